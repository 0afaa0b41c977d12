/*
 * Talks HTTP/1.1 over one blocking loopback socket. Received bytes pass through fill(), which
 * appends them to buffer_ and notes when they came; read() cuts one response off the front, so
 * bytes of a following response wait there for the next call. The reading calls turn their timeout
 * into one steady-clock deadline that their waits share. A failed setup leaves fd_ at -1, which
 * the other methods check first.
 */
#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace gascalc_serve_test {

namespace {

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

connection::connection(int port, const char* source) : last_byte_ms_(now_ms()) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 in the bind lets the system pick the source port; only the address is fixed. It must
  // come before connect(), which would otherwise choose the address itself.
  if (fd_ >= 0 && source != nullptr) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

connection::~connection() {
  if (fd_ >= 0) ::close(fd_);
}

// A send may take part of the bytes, so the rest is sent again until none are left. MSG_NOSIGNAL
// turns a write to a closed connection into an error instead of a SIGPIPE that would end the test
// program. A reset met here is kept for the reply of a later read().
bool connection::send(std::string_view bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) reset_ = true;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return fd_ >= 0;
}

void connection::close_sending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Bytes already in buffer_ are invisible to poll(), so they are looked at first.
bool connection::readable(int timeout_ms) {
  if (!buffer_.empty() || closed_) return true;
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

bool connection::closed_by_server(int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (!closed_ && fill(deadline)) {
  }
  return closed_;
}

// One wait and at most one recv(). False means a timeout as well as an end; closed_ tells the two
// apart.
bool connection::fill(long long deadline_ms) {
  if (closed_ || fd_ < 0) return false;
  const long long left = deadline_ms - now_ms();
  if (left <= 0) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char chunk[65536];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
  if (n < 0 && errno == ECONNRESET) reset_ = true;
  if (n <= 0) {
    closed_ = true;
    closed_ms_ = now_ms();
    return false;
  }
  buffer_.append(chunk, static_cast<size_t>(n));
  last_byte_ms_ = now_ms();
  return true;
}

reply connection::read(int timeout_ms, bool head) {
  const long long deadline = now_ms() + timeout_ms;
  reply r;
  size_t end = 0;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill(deadline)) {
      r.reset = reset_;
      return r;
    }
  }
  const std::string head_text = buffer_.substr(0, end);
  buffer_.erase(0, end + 4);
  size_t line_end = head_text.find("\r\n");
  const std::string status_line = head_text.substr(0, line_end);
  const size_t space = status_line.find(' ');
  const int status = space == std::string::npos ? 0 : std::atoi(status_line.c_str() + space + 1);
  while (line_end != std::string::npos) {
    const size_t next = head_text.find("\r\n", line_end + 2);
    // For the last header line next is npos; the count is then past the end and substr() stops at
    // the end of the head.
    const std::string line = head_text.substr(line_end + 2, next - line_end - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      r.headers[lower(line.substr(0, colon))] = line.substr(v);
    }
    line_end = next;
  }
  if (head || status == 204 || status == 304) {  // no body, whatever the headers say
    r.status = status;
    return r;
  }
  // The head came: from here an incomplete response is one cut short.
  const auto cut = [&] {
    r.cut = status;
    r.reset = reset_;
    return r;
  };
  if (lower(r.header("transfer-encoding")) == "chunked") {
    for (;;) {
      size_t crlf = 0;
      while ((crlf = buffer_.find("\r\n")) == std::string::npos) {
        if (!fill(deadline)) return cut();
      }
      // strtoul stops at the first character that is no hex digit, so a chunk extension is
      // ignored: "1A;x" gives 26.
      const size_t size = std::strtoul(buffer_.c_str(), nullptr, 16);
      // Waits for size line, data and the CRLF after it: for "5\r\nhello\r\n", crlf is 1 and 10
      // bytes are needed.
      while (buffer_.size() < crlf + 2 + size + 2) {
        if (!fill(deadline)) return cut();
      }
      r.body.append(buffer_, crlf + 2, size);
      buffer_.erase(0, crlf + 2 + size + 2);
      if (size == 0) break;
    }
  } else if (!r.header("content-length").empty()) {
    const size_t size = std::strtoul(r.header("content-length").c_str(), nullptr, 10);
    while (buffer_.size() < size) {
      if (!fill(deadline)) return cut();
    }
    r.body = buffer_.substr(0, size);
    buffer_.erase(0, size);
  } else {
    // With neither header the body ends where the connection does, so a deadline met while it is
    // still open means a short body.
    while (fill(deadline)) {
    }
    if (!closed_) return cut();
    r.body = std::move(buffer_);
    buffer_.clear();
  }
  r.status = status;
  return r;
}

std::string request_text(const std::string& method, const std::string& target,
                         const std::string& body, const std::string& type,
                         const std::string& host) {
  std::string raw = method + " " + target + " HTTP/1.1\r\n";
  if (!host.empty()) raw += "Host: " + host + "\r\n";
  if (!type.empty()) {
    raw += "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return raw + "\r\n" + body;
}

reply round_trip(int port, const std::string& raw, int timeout_ms) {
  connection c(port);
  if (!c.send(raw)) return {};
  // A HEAD answer may announce a Content-Length without a body; read() has to know, or it would
  // wait for those bytes.
  return c.read(timeout_ms, raw.compare(0, 5, "HEAD ") == 0);
}

}  // namespace gascalc_serve_test
