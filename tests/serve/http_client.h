// A small HTTP/1.1 client for the server's tests: raw bytes out over one
// connection to 127.0.0.1, one response read back, every wait bounded.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace gascalc_serve_test {

struct reply {
  int status = 0;                              // 0: no complete response in time
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // chunked bodies decoded
  // Why a response is not complete (status 0): its head came with this
  // status but its body ended short; or the server reset the connection.
  int cut = 0;
  bool reset = false;

  // "200", "200 cut short", "reset" or "no answer": for a test's messages.
  std::string seen() const {
    if (status != 0) return std::to_string(status);
    if (cut != 0) return std::to_string(cut) + " cut short";
    return reset ? "reset" : "no answer";
  }

  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

class connection {
 public:
  // Connects to 127.0.0.1:port from `source` (another loopback address,
  // for a second client); connected() tells whether it did.
  explicit connection(int port, const char* source = nullptr);
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Sends all of `bytes`; false when the connection is gone.
  bool send(std::string_view bytes);
  // Closes the sending side (the server reads its end), still reading.
  void close_sending();
  // Reads one response, waiting at most `timeout_ms` in all. With `head`
  // the response has no body whatever its headers say.
  reply read(int timeout_ms = 10000, bool head = false);
  // Waits at most `timeout_ms` for the server to close the connection
  // (reading and dropping what comes before); true when it did.
  bool closed_by_server(int timeout_ms);
  // True when bytes (or the end) are there to read within `timeout_ms`.
  bool readable(int timeout_ms);
  // The bytes read and not yet taken by read().
  const std::string& pending() const { return buffer_; }
  // Once the server has closed: the milliseconds from its last byte (or
  // from the connection's start) to the close, as read here; else -1.
  long long close_delay_ms() const { return closed_ ? closed_ms_ - last_byte_ms_ : -1; }

 private:
  bool fill(long long deadline_ms);
  int fd_ = -1;
  std::string buffer_;
  bool closed_ = false;
  bool reset_ = false;  // a send or a read met a reset
  long long last_byte_ms_ = 0;
  long long closed_ms_ = 0;
};

// A request: the method, the target, the Host header (none when empty) and
// the body with its type (none when the type is empty), as raw bytes.
std::string request_text(const std::string& method, const std::string& target,
                         const std::string& body = "", const std::string& type = "",
                         const std::string& host = "127.0.0.1");

// One request on a connection of its own.
reply round_trip(int port, const std::string& raw, int timeout_ms = 10000);
inline reply get(int port, const std::string& target) {
  return round_trip(port, request_text("GET", target));
}
inline reply post(int port, const std::string& target, const std::string& body,
                  const std::string& type) {
  return round_trip(port, request_text("POST", target, body, type));
}

}  // namespace gascalc_serve_test
