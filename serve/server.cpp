#include "server.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "access_log.h"
#include "calc/text.h"
#include "descriptors.h"
#include "library_recv.h"
#include "request_stream.h"

namespace gascalc_serve {

namespace {

using clock_type = std::chrono::steady_clock;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch())
      .count();
}

}  // namespace

// One connection: what the watch on its deadlines sees, and the reading of
// its bytes before the library reads them.
struct http_server::link final : recv_hook {
  enum phase { head, body, work };
  link(http_server& s, MHD_Connection* c, int socket, std::string address,
       std::shared_ptr<budget_account> who)
      : server(s), connection(c), fd(socket), client(std::move(address)), account(std::move(who)) {}

  ssize_t receive(recv_function real, int socket, void* buffer, size_t size, int flags) override;
  // Moves the body's rate window on to `now`; false when the last
  // --timeout seconds brought less than --min-body-rate a second.
  bool body_keeps_pace(long long now, long long timeout_ms, double rate);

  http_server& server;
  MHD_Connection* connection;
  int fd;
  std::string client;
  std::shared_ptr<budget_account> account;  // what its requests hold of the memory
  std::atomic<int> at{head};
  std::atomic<long long> since_ms{now_ms()};    // when `at` began
  std::atomic<unsigned long long> received{0};  // bytes read from the client, in all
  std::atomic<bool> mid_body{false};            // its bytes end inside a body
  std::atomic<bool> cut{false};                 // an answer cut short: it is closing
  std::atomic<uint64_t> bodies{0};              // bodies begun
  const char* dropped = nullptr;                // why the watch closed it (under links_mutex_)
  bool drop_logged = false;                     // with the request it cut (under links_mutex_)
  // The rate window of a body: the bytes received at each eighth of
  // --timeout since its start (under links_mutex_).
  std::array<unsigned long long, 9> marks{};
  long long marks_taken = 0;
  uint64_t marks_of = 0;        // the body they are of, by `bodies`
  unsigned long long seen = 0;  // `received` at the watch's last look

  // On the connection's thread only:
  request_stream stream;  // the client's bytes as read so far
  bool carry_cr = false;  // a CR read and held back until its LF comes
  bool refusal_answered = false;
  bool refusal_in_body = false;          // the fault is in a body, not a head
  unsigned long long refusal_bytes = 0;  // of its answer's body, sent
  uint64_t requests_ended = 0;           // of the heads the stream let through
  exchange* current = nullptr;           // the request in progress
};

// Wakes a connection set aside: from the compute pool when its answer, or
// the next piece of its answer, is ready. Shared by what may wake it, so
// that a late wake finds it alive.
struct http_server::waker {
  std::mutex mutex;
  http_server* server = nullptr;
  MHD_Connection* connection = nullptr;
  bool suspended = false;  // under `mutex`

  void wake() {
    std::lock_guard<std::mutex> lock(mutex);
    if (!suspended) return;
    suspended = false;
    MHD_resume_connection(connection);
    --server->suspended_;
  }
};

// One request from its head to its end, in one state at a time:
// - receiving: its body comes, kept (a request without a body is there at
//   once);
// - discarding: refused on its head or past a limit of its body; the body
//   is read and thrown away, `answer` is the refusal sent at its end;
// - working: set aside while the compute pool works the answer out;
// - worked: the pool's answer is in `answer`, to be sent;
// - lost: the pool could not make even an error; the connection closes;
// - answered: a response is queued.
struct http_server::exchange {
  enum class stage { receiving, discarding, working, worked, lost, answered };
  exchange(memory_budget& budget, std::shared_ptr<budget_account> who)
      : memory(memory_claim::open(budget, std::move(who))) {}
  // What its body, answer and work hold; shared with a body made while it is
  // sent, which may outlive the exchange.
  std::shared_ptr<memory_claim> memory;
  request req;
  clock_type::time_point start = clock_type::now();
  link* conn = nullptr;
  std::string client;
  std::shared_ptr<waker> wake;
  stage at = stage::receiving;
  std::optional<response> answer;  // discarding: the refusal; worked: the answer
  bool close = false;              // the connection closes after the answer
  size_t body_held = 0;            // of `memory`, for the body
  unsigned long long discarded = 0;
  int status = 0;
  unsigned long long bytes = 0;
};

namespace {

// The memory of a connection, taken as it is used: the request line and
// headers must fit in it; body pieces are read and sent through it.
constexpr size_t connection_memory = size_t{1} << 20;
// The size of the pieces of a body made while it is sent.
constexpr size_t piece_size = size_t{256} << 10;
// How much of a refused body is read and thrown away before the answer, so
// that a client that sends all of its body before reading sees the answer
// and not a reset. Past it the answer goes at once and the connection closes.
constexpr unsigned long long discard_limit = 256ull << 20;
// The first allocation of a body of no announced length.
constexpr size_t first_body_capacity = size_t{16} << 10;
// A request that held this much at once: its memory is returned to the
// system when it ends.
constexpr size_t large_request = size_t{32} << 20;
// How often the watch looks at the deadlines.
constexpr auto watch_period = std::chrono::milliseconds(100);

MHD_Result as_result(int ok) { return ok != 0 ? MHD_YES : MHD_NO; }

MHD_Result on_request_cb(void* cls, MHD_Connection* c, const char* url, const char* method,
                         const char* version, const char* upload, size_t* upload_size,
                         void** state) {
  return as_result(static_cast<http_server*>(cls)->on_request(c, url, method, version, upload,
                                                              upload_size, state));
}

void on_completed_cb(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode t) {
  static_cast<http_server*>(cls)->on_completed(c, state, static_cast<int>(t));
}

void on_connection_cb(void* cls, MHD_Connection* c, void** context,
                      MHD_ConnectionNotificationCode code) {
  static_cast<http_server*>(cls)->on_connection(c, context, code == MHD_CONNECTION_NOTIFY_STARTED);
}

MHD_Result accept_cb(void* cls, const sockaddr*, socklen_t) {
  return as_result(static_cast<http_server*>(cls)->accepts());
}

MHD_Result add_query(void* cls, MHD_ValueKind, const char* key, size_t key_size, const char* value,
                     size_t value_size) {
  static_cast<name_values*>(cls)->emplace_back(
      std::string(key, key_size),
      value == nullptr ? std::string() : std::string(value, value_size));
  return MHD_YES;
}

std::string header(MHD_Connection* c, const char* name) {
  const char* v = MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
  return v == nullptr ? std::string() : std::string(v);
}

std::string client_of(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "-";
  char text[INET6_ADDRSTRLEN] = "-";
  const sockaddr* a = info->client_addr;
  if (a->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  } else if (a->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  }
  return text;
}

bool starts_without_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

// A target in absolute form ("http://host:port/path"): its authority goes
// to `authority` and `path` keeps the path ("/" for none). False for the
// usual "/path".
bool split_absolute(std::string& path, std::string& authority) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!starts_without_case(path, scheme)) continue;
    const size_t slash = path.find('/', scheme.size());
    authority = path.substr(scheme.size(), slash - scheme.size());
    path = slash == std::string::npos ? std::string("/") : path.substr(slash);
    return true;
  }
  return false;
}

const char* reason_phrase(int status) {
  switch (status) {
    case bad_request:
      return "Bad Request";
    case uri_too_long:
      return "URI Too Long";
    case header_too_large:
      return "Request Header Fields Too Large";
    case version_not_supported:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// A body made while it is sent, and where to count its bytes.
struct streamed {
  std::unique_ptr<body_source> source;
  unsigned long long* bytes;
  std::shared_ptr<http_server::waker> wake;
  std::shared_ptr<memory_claim> memory;  // what making it holds
  http_server::link* conn;               // its connection, or null
};

// Ends a body without its last chunk, so that the client sees it cut
// short, at once. The library asks for a piece only once the pieces before
// it are all with the system, so the sending side is shut here, after
// them: the library in turbo mode does not shut a socket it closes, and
// would close this one only at its deadline. Set aside and woken, a
// connection is out of the library's epoll set until a write would block,
// so no event of its socket comes, and a closed one is let go of only when
// the library looks at it again; a connection of a deadline of its own is
// looked at on every turn, so given one of a second it goes a second later
// at most, not --timeout later. Only the sending side: a byte the client
// sends after a socket is shut both ways resets it, and what it still
// had to send is lost. Until the close the watch reads and drops what the
// client sends (drop_unread).
ssize_t cut_body(const streamed& s) {
  if (s.conn != nullptr) {
    ::shutdown(s.conn->fd, SHUT_WR);
    s.conn->cut = true;
  }
  MHD_set_connection_option(s.wake->connection, MHD_CONNECTION_OPTION_TIMEOUT, 1u);
  return MHD_CONTENT_READER_END_WITH_ERROR;
}

// Reads and drops what a client has sent to a connection whose answer was
// cut, at most a few MiB a look: a socket closed with bytes unread is
// reset, and the end of the answer still queued for the client is lost
// with it. Not through recv, which is the library's.
void drop_unread(int fd) {
  char sink[65536];
  for (int i = 0; i < 64; ++i) {
    if (::recvfrom(fd, sink, sizeof sink, MSG_DONTWAIT, nullptr, nullptr) <= 0) return;
  }
}

ssize_t read_piece(void* cls, uint64_t, char* out, size_t max) {
  auto* s = static_cast<streamed*>(cls);
  try {
    const charging scope(s->memory.get());
    {
      // Not ready: the connection waits aside until the pool has the piece.
      std::lock_guard<std::mutex> lock(s->wake->mutex);
      const std::shared_ptr<http_server::waker> w = s->wake;
      if (!s->source->ready([w] { w->wake(); })) {
        return s->wake->server->suspend(*s->wake) ? 0 : cut_body(*s);
      }
    }
    const size_t n = s->source->read(out, max);
    if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    *s->bytes += n;
    return static_cast<ssize_t>(n);
  } catch (const std::exception&) {
    // A fault in the rest, or no memory for it.
    return cut_body(*s);
  }
}

void free_streamed(void* cls) { delete static_cast<streamed*>(cls); }

const char* ended_reason(int reason) {
  switch (reason) {
    case MHD_REQUEST_TERMINATED_COMPLETED_OK:
      return nullptr;
    case MHD_REQUEST_TERMINATED_TIMEOUT_REACHED:
      return "timed-out";
    case MHD_REQUEST_TERMINATED_DAEMON_SHUTDOWN:
      return "shut-down";
    case MHD_REQUEST_TERMINATED_CLIENT_ABORT:
      return "client-closed";
    default:
      return "error";
  }
}

}  // namespace

ssize_t http_server::link::receive(recv_function real, int socket, void* buffer, size_t size,
                                   int flags) {
  // A refusal answered: the library sees the end of the connection.
  if (refusal_answered) return 0;
  if (stream.refused()) {
    // A request before it is still in progress: answered at its end.
    errno = EAGAIN;
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  size_t have = 0;
  if (carry_cr && size == 1) {
    // Room for the held CR alone: it goes once its LF is there to follow.
    char next = 0;
    const ssize_t seen = real(socket, &next, 1, flags | MSG_PEEK | MSG_DONTWAIT);
    if (seen <= 0) return seen;
    if (next == '\n') {
      carry_cr = false;
      out[0] = '\r';
      return 1;
    }
  }
  if (carry_cr && size > 1) out[0] = '\r', have = 1, carry_cr = false;
  const ssize_t k = real(socket, out + have, size - have, flags);
  if (k <= 0) {
    if (k < 0 && have == 1) carry_cr = true;
    return k;
  }
  received += static_cast<unsigned long long>(k);
  const size_t ok = stream.scan(std::string_view(out + have, static_cast<size_t>(k)));
  size_t pass = have + ok;
  if (stream.refused()) {
    // Nothing of the refused head goes to the library, not even a CR.
    if (pass > 0 && out[pass - 1] == '\r') --pass;
    refusal_in_body = stream.in_body();
    // Answered now when nothing before it is in progress (the library then
    // sees the end of the connection), else at the end of what is.
    if (refusal_in_body || stream.heads() == requests_ended) server.answer_refusal(*this);
    if (pass == 0 && !refusal_answered) {
      errno = EAGAIN;
      return -1;
    }
    return static_cast<ssize_t>(pass);
  }
  mid_body = stream.in_body();
  if (stream.holding_cr()) --pass, carry_cr = true;
  if (pass == 0) {
    errno = EAGAIN;
    return -1;
  }
  return static_cast<ssize_t>(pass);
}

bool http_server::link::body_keeps_pace(long long now, long long timeout_ms, double rate) {
  const long long step = std::max(1LL, timeout_ms / 8);
  // The body's number first: its start is written before it.
  if (const uint64_t body = bodies.load(); body != marks_of) marks_of = body, marks_taken = 0;
  const long long start = since_ms.load();
  bool keeps = true;
  while (start + marks_taken * step <= now) {
    const long long k = marks_taken++;
    marks[static_cast<size_t>(k % 9)] = received.load();
    if (k >= 8) {
      const unsigned long long brought =
          marks[static_cast<size_t>(k % 9)] - marks[static_cast<size_t>((k - 8) % 9)];
      keeps = keeps && static_cast<double>(brought) >= rate * static_cast<double>(8 * step) / 1000;
    }
  }
  return keeps;
}

http_server::~http_server() { stop(); }

bool http_server::start(std::string& error) {
  const listen_address& a = opt_.listen;
  listen_fd_ = ::socket(a.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  if (listen_fd_ < 0 || ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
      ::bind(listen_fd_, reinterpret_cast<const sockaddr*>(&a.addr), a.length) != 0 ||
      ::listen(listen_fd_, 1024) != 0) {
    error = std::strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  reserve_hooks(std::min<size_t>(files.rlim_cur, size_t{1} << 22));

  const unsigned flags =
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME;
  // The library's own limit is above ours, which accepts() keeps: a
  // connection over ours is closed at once, never left in the kernel's queue.
  const unsigned library_limit = opt_.max_connections + connection_margin(opt_.threads);
  daemon_ = MHD_start_daemon(
      flags, 0, &accept_cb, this, &on_request_cb, this, MHD_OPTION_LISTEN_SOCKET, listen_fd_,
      MHD_OPTION_THREAD_POOL_SIZE, opt_.threads > 1 ? opt_.threads : 0u,
      MHD_OPTION_CONNECTION_TIMEOUT, opt_.timeout, MHD_OPTION_CONNECTION_LIMIT, library_limit,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, opt_.max_per_client,
      // Each connection's memory: the request line and headers must fit in
      // it, and the pieces of bodies are read and sent through it.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory, MHD_OPTION_CONNECTION_MEMORY_INCREMENT,
      connection_memory / 16, MHD_OPTION_NOTIFY_COMPLETED, &on_completed_cb, this,
      MHD_OPTION_NOTIFY_CONNECTION, &on_connection_cb, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    error = "the HTTP library could not start";
    return false;
  }
  watcher_ = std::thread([this] { watch(); });
  return true;
}

void http_server::quiesce() {
  closing_ = true;
  if (daemon_ == nullptr || listen_fd_ < 0) return;
  // Closed rather than left unwatched, so that a new connection is refused
  // instead of waiting in the kernel's queue.
  const MHD_socket fd = MHD_quiesce_daemon(daemon_);
  if (fd >= 0) ::close(fd);
  listen_fd_ = -1;
}

void http_server::stop() {
  if (daemon_ != nullptr) {
    // The library may not stop with connections set aside: no more are,
    // and those that are come back once the pool has their work done.
    stopping_ = true;
    while (suspended_.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MHD_stop_daemon(daemon_), daemon_ = nullptr;
  }
  if (watcher_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(links_mutex_);
      watch_end_ = true;
    }
    watch_wake_.notify_all();
    watcher_.join();
  }
  if (listen_fd_ >= 0) ::close(listen_fd_), listen_fd_ = -1;
}

bool http_server::accepts() {
  if (closing_) return false;
  if (open_.load() < static_cast<long>(opt_.max_connections)) return true;
  ++refused_;
  return false;
}

bool http_server::suspend(waker& w) {
  // Counted before stopping_ is read, and stop() sets stopping_ before it
  // reads the count: one of the two sees the other.
  ++suspended_;
  if (stopping_) {
    --suspended_;
    return false;
  }
  w.suspended = true;
  MHD_suspend_connection(w.connection);
  return true;
}

void http_server::on_connection(void* connection, void** context, bool started) {
  auto* c = static_cast<MHD_Connection*>(connection);
  if (started) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
    std::string client = client_of(c);
    auto* l = new link(*this, c, info != nullptr ? info->connect_fd : -1, client,
                       memory_.account(client));
    *context = l;
    ++open_;
    hook_socket(l->fd, l);
    std::lock_guard<std::mutex> lock(links_mutex_);
    links_.insert(l);
    return;
  }
  auto* l = static_cast<link*>(*context);
  if (l == nullptr) return;
  *context = nullptr;
  unhook_socket(l->fd, l);
  {
    std::lock_guard<std::mutex> lock(links_mutex_);
    links_.erase(l);
  }
  if (l->dropped != nullptr && !l->drop_logged && !opt_.quiet) {
    // Closed before a request's head came whole: a line of its own.
    request none;
    none.method.assign(1, '-');  // not = "-", which GCC 12 at -O3 misreads
    none.path.assign(1, '-');
    const double ms = static_cast<double>(now_ms() - l->since_ms.load());
    write_log(access_line({l->client, &none, 0, 0, ms, l->dropped}));
  }
  --open_;
  delete l;
}

void http_server::answer_refusal(link& l) {
  if (l.refusal_answered) return;
  l.refusal_answered = true;
  const stream_refusal& why = l.stream.refusal();
  exchange* x = l.current;
  if (x != nullptr && x->at == exchange::stage::answered) {
    // Its answer is on its way already: the connection just ends.
    ::shutdown(l.fd, SHUT_RDWR);
    return;
  }
  response r = error_response(why.status, why.message);
  std::string raw = "HTTP/1.1 " + std::to_string(why.status) + " " + reason_phrase(why.status) +
                    "\r\nContent-Type: " + r.content_type +
                    "\r\nContent-Length: " + std::to_string(r.body.size()) +
                    "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store"
                    "\r\nConnection: close\r\n\r\n" +
                    r.body;
  // The socket's buffer is empty between requests: the answer goes in one
  // send, and the connection then ends.
  const ssize_t sent = ::send(l.fd, raw.data(), raw.size(), MSG_NOSIGNAL);
  ::shutdown(l.fd, SHUT_RDWR);
  l.refusal_bytes = sent > 0 ? r.body.size() : 0;
  // A fault in a body: the request's own line in the log says it.
  if (l.refusal_in_body || opt_.quiet) return;
  request req;
  req.method = why.method.empty() ? std::string(1, '-') : why.method;
  req.path = why.target.empty() ? std::string(1, '-') : why.target;
  if (why.target.size() > max_quoted) req.path.resize(max_quoted), req.path += "...";
  const double ms = static_cast<double>(now_ms() - l.since_ms.load());
  write_log(
      access_line({l.client, &req, why.status, l.refusal_bytes, ms, sent > 0 ? nullptr : "error"}));
}

void http_server::watch() {
  const long long head_ms = static_cast<long long>(opt_.header_timeout) * 1000;
  const long long timeout_ms = static_cast<long long>(opt_.timeout) * 1000;
  const double rate = static_cast<double>(opt_.min_body_rate);
  std::unique_lock<std::mutex> lock(links_mutex_);
  long long said_ms = now_ms();
  while (!watch_end_) {
    watch_wake_.wait_for(lock, watch_period);
    const long long now = now_ms();
    if (now - said_ms >= 1000 && refused_.load() > 0) {
      // At most a line a second, however many are refused.
      write_log("gascalc-serve: " + std::to_string(refused_.exchange(0)) +
                " connections closed at once, over --max-connections " +
                std::to_string(opt_.max_connections) + "\n");
      said_ms = now;
    }
    for (link* l : links_) {
      if (l->dropped != nullptr || l->fd < 0) continue;
      if (l->cut.load()) {
        drop_unread(l->fd);
        continue;
      }
      const int at = l->at.load();
      const unsigned long long received = l->received.load();
      const bool progress = received != l->seen;
      l->seen = received;
      if (at == link::head && now - l->since_ms.load() > head_ms) {
        l->dropped = "head-too-slow";
      } else if (at == link::body && rate > 0 && !l->body_keeps_pace(now, timeout_ms, rate)) {
        l->dropped = "body-too-slow";
      } else if (at == link::body && !progress && l->mid_body.load()) {
        // A client that has closed its side mid-body never ends its request:
        // gone, once the system holds nothing more of it to read.
        pollfd p{l->fd, POLLRDHUP, 0};
        int unread = 0;
        if (::poll(&p, 1, 0) <= 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0 ||
            ::ioctl(l->fd, FIONREAD, &unread) != 0 || unread > 0) {
          continue;
        }
        l->dropped = "client-gone";
      } else {
        continue;
      }
      // The library sees the connection end and closes it; the socket
      // stays open until it does, which is after it is taken off links_.
      ::shutdown(l->fd, SHUT_RDWR);
    }
  }
}

int http_server::on_request(void* connection, const char* url, const char* method,
                            const char* version, const char* upload, size_t* upload_size,
                            void** state) {
  auto* c = static_cast<MHD_Connection*>(connection);
  auto* x = static_cast<exchange*>(*state);
  using stage = exchange::stage;
  try {
    if (x == nullptr) {
      // The head is in: the request begins.
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
      link* l = info != nullptr ? static_cast<link*>(info->socket_context) : nullptr;
      *state = x = new exchange(memory_, l != nullptr ? l->account : memory_.account("-"));
      x->conn = l;
      if (l != nullptr) x->client = l->client, l->current = x;
      ++in_flight_;
      x->req.path = url;
      return begin(c, *x, method, version);
    }
    if (*upload_size > 0) {
      const size_t n = *upload_size;
      *upload_size = 0;
      return body_piece(*x, upload, n);
    }
    switch (x->at) {
      case stage::answered:
      case stage::working:
        return 1;
      case stage::lost:
        return 0;
      case stage::worked: {
        // Back from the pool with the answer.
        response r = std::move(*x->answer);
        x->answer.reset();
        return send(c, *x, std::move(r));
      }
      case stage::receiving:
      case stage::discarding:
        return complete(c, *x);
    }
    return 0;
  } catch (const std::exception& e) {
    if (x == nullptr || x->at == stage::answered) return 0;
    return send(c, *x, error_response(server_error, e.what()));
  }
}

int http_server::begin(void* connection, exchange& x, const char* method, const char* version) {
  auto* c = static_cast<MHD_Connection*>(connection);
  request& r = x.req;
  r.memory = x.memory;
  r.method = method;
  r.version = version == nullptr ? "" : version;
  MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &add_query, &r.query);
  r.host = header(c, MHD_HTTP_HEADER_HOST);
  // A target with its authority (http://host/path) names the host itself.
  split_absolute(r.path, r.host);
  r.content_type = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
  r.origin = header(c, "Origin");
  // The framing headers were checked as the head came: one length, in digits,
  // or chunked.
  const std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length.empty()) r.content_length = std::strtoull(length.c_str(), nullptr, 10);
  const bool chunked = !header(c, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty();
  const bool body_coming = r.content_length.value_or(0) > 0 || chunked;
  std::string expect = header(c, MHD_HTTP_HEADER_EXPECT);
  for (char& ch : expect) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (x.conn != nullptr) {
    x.conn->since_ms = now_ms();
    if (body_coming) ++x.conn->bodies;
    x.conn->at = body_coming ? link::body : link::work;
  }

  x.answer = routes_.check(r);
  if (!x.answer) return 1;
  x.at = exchange::stage::discarding;
  if (!body_coming) return 1;
  // A refused request with a body: the connection closes after the answer.
  // A client that waits for 100 Continue, or a body past what is read and
  // thrown away, is answered at once; any other body is read and thrown
  // away first, so that a client that sends it all before reading sees
  // the answer.
  x.close = true;
  if (expect.find("100-continue") != std::string::npos ||
      r.content_length.value_or(0) > discard_limit) {
    response refusal = std::move(*x.answer);
    x.answer.reset();
    return send(c, x, std::move(refusal));
  }
  return 1;
}

int http_server::body_piece(exchange& x, const char* data, size_t n) {
  using stage = exchange::stage;
  if (x.at == stage::answered) return 1;
  std::string& body = x.req.body;
  if (x.at == stage::receiving && body.size() + n > routes_.max_body()) {
    x.at = stage::discarding;
    x.answer = routes_.body_too_large();
    x.close = true;
  }
  if (x.at == stage::receiving && body.size() + n > x.body_held) {
    // The budget is claimed as the body comes, never on its announced
    // length: announcing a large body holds nothing. A body of announced
    // length is given its room at once, which the system makes memory only
    // as the bytes are written.
    const size_t need = body.size() + n;
    size_t grown = std::max({need, 2 * x.body_held, first_body_capacity});
    if (x.req.content_length) {
      if (body.capacity() < *x.req.content_length) body.reserve(*x.req.content_length);
      grown = need;
    }
    if (x.memory->grow(grown - x.body_held)) {
      body.reserve(grown);
      x.body_held = grown;
    } else {
      x.at = stage::discarding;
      x.answer = memory_busy(*x.memory);
      x.close = true;
    }
  }
  if (x.at == stage::discarding) {
    if (x.body_held > 0) {
      std::string().swap(body);
      x.memory->shrink(x.body_held);
      x.body_held = 0;
    }
    // Thrown away, up to a point, so that the answer can still be read.
    x.discarded += n;
    return x.discarded <= discard_limit ? 1 : 0;
  }
  body.append(data, n);
  return 1;
}

int http_server::complete(void* connection, exchange& x) {
  auto* c = static_cast<MHD_Connection*>(connection);
  if (x.conn != nullptr) x.conn->at = link::work;
  if (x.at == exchange::stage::discarding) {
    response refusal = std::move(*x.answer);
    x.answer.reset();
    return send(c, x, std::move(refusal));
  }
  if (!routes_.on_pool(x.req)) {
    std::optional<response> r;
    try {
      const charging scope(x.memory.get());
      r = routes_.answer(x.req);
    } catch (const std::bad_alloc&) {
    }
    return send(c, x, r ? std::move(*r) : memory_busy(*x.memory));
  }
  // Set aside while the pool works the answer out; woken with it.
  x.wake = std::make_shared<waker>();
  x.wake->server = this;
  x.wake->connection = c;
  std::lock_guard<std::mutex> lock(x.wake->mutex);
  if (!suspend(*x.wake)) return send(c, x, routes_.answer(x.req));
  x.at = exchange::stage::working;
  exchange* job = &x;
  pool_.run([this, job] {
    const std::shared_ptr<waker> w = job->wake;
    std::optional<response> r;
    bool no_memory = false;
    try {
      // Everything the work allocates counts against the request's memory.
      const charging scope(job->memory.get());
      r = routes_.answer(job->req);
    } catch (const std::bad_alloc&) {
      no_memory = true;
    } catch (const std::exception& e) {
      try {
        r = error_response(server_error, e.what());
      } catch (const std::exception&) {
      }
    }
    try {
      if (no_memory) r = memory_busy(*job->memory);
    } catch (const std::exception&) {
    }
    if (r) {
      job->answer = std::move(*r);
      job->at = exchange::stage::worked;
    } else {
      job->at = exchange::stage::lost;  // no memory: the connection is closed
    }
    w->wake();  // `job` may be gone after this
  });
  return 1;
}

int http_server::send(void* connection, exchange& x, response&& r) {
  auto* c = static_cast<MHD_Connection*>(connection);
  MHD_Response* m = nullptr;
  // Every answer counts against the budget: the library's copy of a body,
  // or the buffer of pieces of a body made while it is sent, which holds
  // too, before its status goes, what making the rest needs.
  const size_t held = r.source ? piece_size : r.body.size();
  if (!x.memory->grow(held) || (r.source && !r.source->keep_to_finish(*x.memory))) {
    // Past the budget: the 503 instead, whose few bytes are not counted.
    r = memory_busy(*x.memory);
    x.close = true;
    x.bytes = r.body.size();
    m = MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_MUST_COPY);
  } else if (r.source) {
    if (!x.wake) {
      x.wake = std::make_shared<waker>();
      x.wake->server = this;
      x.wake->connection = c;
    }
    auto* s = new streamed{std::move(r.source), &x.bytes, x.wake, x.memory, x.conn};
    m = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, piece_size, &read_piece, s,
                                          &free_streamed);
    if (m == nullptr) delete s;
  } else {
    x.bytes = r.body.size();
    m = MHD_create_response_from_buffer(r.body.size(), r.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (m == nullptr) return 0;
  MHD_add_response_header(m, MHD_HTTP_HEADER_CONTENT_TYPE, r.content_type.c_str());
  MHD_add_response_header(m, "X-Content-Type-Options", "nosniff");
  bool cache_given = false;
  for (const auto& [name, value] : r.headers) {
    MHD_add_response_header(m, name.c_str(), value.c_str());
    cache_given = cache_given || name == MHD_HTTP_HEADER_CACHE_CONTROL;
  }
  if (!cache_given) MHD_add_response_header(m, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  if (closing_ || x.close) MHD_add_response_header(m, MHD_HTTP_HEADER_CONNECTION, "close");
  x.status = r.status;
  x.at = exchange::stage::answered;
  const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return queued == MHD_YES ? 1 : 0;
}

void http_server::on_completed(void* connection, void** state, int reason) {
  (void)connection;
  auto* x = static_cast<exchange*>(*state);
  if (x == nullptr) return;
  *state = nullptr;
  link* l = x->conn;
  const char* dropped = nullptr;
  if (l != nullptr) {
    std::lock_guard<std::mutex> lock(links_mutex_);
    dropped = l->dropped;
    l->drop_logged = dropped != nullptr;
  }
  if (!opt_.quiet) {
    // assign(1, '-'): GCC 12 at -O3 misreads assigning "-" as an overlapping copy.
    if (x->req.method.empty()) x->req.method.assign(1, '-');
    const double ms =
        std::chrono::duration<double, std::milli>(clock_type::now() - x->start).count();
    // A request cut by a fault of its body was answered with it.
    const bool refused = l != nullptr && l->refusal_answered && l->refusal_in_body;
    if (refused && x->status == 0) {
      x->status = l->stream.refusal().status;
      x->bytes = l->refusal_bytes;
    }
    write_log(access_line({x->client, &x->req, x->status, x->bytes, ms,
                           dropped != nullptr ? dropped
                           : refused          ? nullptr
                                              : ended_reason(reason)}));
  }
  if (l != nullptr) {
    // The connection may carry another request: its head's deadline starts.
    l->current = nullptr;
    l->since_ms = now_ms();
    l->at = link::head;
    ++l->requests_ended;
    // A refused head after this request: its answer now, as nothing else
    // is in progress.
    if (l->stream.refused() && l->stream.heads() == l->requests_ended) answer_refusal(*l);
  }
  --in_flight_;
  const bool large = x->memory->peak() >= large_request;
  delete x;
  // What a large request held goes back to the system, not only to the
  // allocator's free lists, so that the server's size follows its load.
  if (large) ::malloc_trim(0);
}

}  // namespace gascalc_serve
