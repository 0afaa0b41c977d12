#include "server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "access_log.h"
#include "calc/text.h"
#include "descriptors.h"

namespace gascalc_serve {

namespace {

using clock_type = std::chrono::steady_clock;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now().time_since_epoch())
      .count();
}

}  // namespace

// One connection, as the watch on deadlines sees it.
struct http_server::link {
  enum phase { head, body, work };
  MHD_Connection* connection;
  int fd;
  std::string client;
  std::atomic<int> at{head};
  std::atomic<long long> since_ms{now_ms()};  // when `at` began
  std::atomic<unsigned long long> body_bytes{0};
  const char* dropped = nullptr;  // why the watch closed it (under links_mutex_)
  bool drop_logged = false;       // with the request it cut (under links_mutex_)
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

// One request from its request line to its end.
struct http_server::exchange {
  explicit exchange(memory_budget& budget) : memory(budget) {}
  memory_claim memory;  // what its body and answer hold
  request req;
  clock_type::time_point start = clock_type::now();
  link* conn = nullptr;
  std::string client;
  std::shared_ptr<waker> wake;
  size_t body_held = 0;   // of `memory`, for the body
  bool begun = false;     // its head is in
  bool nul_path = false;  // its path has %00
  int status = 0;
  unsigned long long bytes = 0;
  std::optional<response> refused;  // the error to answer, found on the head
  std::optional<response> worked;   // the answer, worked out on the pool
  bool working = false;             // set aside for the pool
  bool lost = false;                // the pool could not make even an error: closed
  bool answered = false;            // a response is queued
  bool close = false;               // the connection closes after the answer
  bool too_large = false;           // the body went over max_body: the rest is thrown away
  bool busy = false;                // the body did not fit in the memory budget: thrown away
  unsigned long long discarded = 0;
};

namespace {

// The memory of a connection, taken as it is used: the request line and
// headers must fit in it; body pieces are read and sent through it.
constexpr size_t connection_memory = size_t{1} << 20;
// The longest request line and headers answered; past it, 431.
constexpr size_t max_header = size_t{64} << 10;
// The size of the pieces of a body made while it is sent.
constexpr size_t piece_size = size_t{256} << 10;
// How much of a refused body is read and thrown away before the answer, so
// that a client that sends all of its body before reading sees the answer
// and not a reset. Past it the answer goes at once and the connection closes.
constexpr unsigned long long discard_limit = 256ull << 20;
// The first allocation of a body of no announced length.
constexpr size_t first_body_capacity = size_t{16} << 10;
// How often the watch looks at the deadlines.
constexpr auto watch_period = std::chrono::milliseconds(100);

// The answer when not even an error fits in the memory budget: a constant,
// sent from where it is.
constexpr std::string_view no_memory_body =
    "{\"error\":\"the requests in progress hold the server's memory (gascalc-serve "
    "--max-memory); try again\"}\n";

MHD_Result as_result(int ok) { return ok != 0 ? MHD_YES : MHD_NO; }

MHD_Result on_request_cb(void* cls, MHD_Connection* c, const char* url, const char* method,
                         const char* version, const char* upload, size_t* upload_size,
                         void** state) {
  return as_result(static_cast<http_server*>(cls)->on_request(c, url, method, version, upload,
                                                              upload_size, state));
}

void* on_request_line_cb(void* cls, const char* uri, MHD_Connection* c) {
  return static_cast<http_server*>(cls)->on_request_line(c, uri);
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

// The headers that say how the body is framed, all of their copies.
struct framing {
  int hosts = 0;
  int lengths = 0;
  std::string length;  // the first
  int codings = 0;
  std::string coding;  // the first Transfer-Encoding
  bool expect_continue = false;
};

MHD_Result add_framing(void* cls, MHD_ValueKind, const char* key, size_t key_size,
                       const char* value, size_t value_size) {
  auto* f = static_cast<framing*>(cls);
  const std::string_view name(key, key_size);
  const std::string_view v =
      value == nullptr ? std::string_view() : std::string_view(value, value_size);
  if (gascalc::text::same_ignoring_case(name, "host")) {
    ++f->hosts;
  } else if (gascalc::text::same_ignoring_case(name, "content-length")) {
    if (f->lengths++ == 0) f->length = gascalc::text::ascii_lower(gascalc::text::trim(v));
  } else if (gascalc::text::same_ignoring_case(name, "transfer-encoding")) {
    if (f->codings++ == 0) f->coding = gascalc::text::ascii_lower(gascalc::text::trim(v));
  } else if (gascalc::text::same_ignoring_case(name, "expect")) {
    f->expect_continue = gascalc::text::ascii_lower(gascalc::text::trim(v)) == "100-continue";
  }
  return MHD_YES;
}

// Why the head's framing is refused (400, and the connection closed, since
// where its body ends is not known for sure), or "".
std::string framing_refused(const framing& f, std::string_view version) {
  if (f.hosts > 1) return "more than one Host header";
  if (f.lengths > 1) return "more than one Content-Length header";
  if (f.lengths == 1 &&
      (f.length.empty() || f.length.find_first_not_of("0123456789") != std::string::npos)) {
    return "Content-Length is not a number of bytes";
  }
  if (f.codings > 0 && f.lengths > 0) return "both Content-Length and Transfer-Encoding";
  if (f.codings > 1 || (f.codings == 1 && f.coding != "chunked")) {
    return "a Transfer-Encoding other than chunked";
  }
  if (f.codings == 1 && version == "HTTP/1.0") return "Transfer-Encoding in an HTTP/1.0 request";
  return {};
}

// A body made while it is sent, and where to count its bytes.
struct streamed {
  std::unique_ptr<body_source> source;
  unsigned long long* bytes;
  std::shared_ptr<http_server::waker> wake;
};

ssize_t read_piece(void* cls, uint64_t, char* out, size_t max) {
  auto* s = static_cast<streamed*>(cls);
  try {
    {
      // Not ready: the connection waits aside until the pool has the piece.
      std::lock_guard<std::mutex> lock(s->wake->mutex);
      const std::shared_ptr<http_server::waker> w = s->wake;
      if (!s->source->ready([w] { w->wake(); })) {
        return s->wake->server->suspend(*s->wake) ? 0 : MHD_CONTENT_READER_END_WITH_ERROR;
      }
    }
    const size_t n = s->source->read(out, max);
    if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
    *s->bytes += n;
    return static_cast<ssize_t>(n);
  } catch (const std::exception&) {
    // No memory for the rest: the client sees the body cut short.
    return MHD_CONTENT_READER_END_WITH_ERROR;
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
      MHD_OPTION_NOTIFY_CONNECTION, &on_connection_cb, this, MHD_OPTION_URI_LOG_CALLBACK,
      &on_request_line_cb, this, MHD_OPTION_END);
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
    auto* l = new link{c, info != nullptr ? info->connect_fd : -1, client_of(c)};
    *context = l;
    ++open_;
    std::lock_guard<std::mutex> lock(links_mutex_);
    links_.insert(l);
    return;
  }
  auto* l = static_cast<link*>(*context);
  if (l == nullptr) return;
  *context = nullptr;
  {
    std::lock_guard<std::mutex> lock(links_mutex_);
    links_.erase(l);
  }
  if (l->dropped != nullptr && !l->drop_logged && !opt_.quiet) {
    // Closed before a request line came: a line of its own.
    request none;
    none.method.assign(1, '-');  // not = "-", which GCC 12 at -O3 misreads
    none.path.assign(1, '-');
    const double ms = static_cast<double>(now_ms() - l->since_ms.load());
    write_log(access_line({l->client, &none, 0, 0, ms, l->dropped}));
  }
  --open_;
  delete l;
}

void http_server::watch() {
  const long long head_ms = static_cast<long long>(opt_.header_timeout) * 1000;
  const long long grace_ms = static_cast<long long>(opt_.timeout) * 1000;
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
      const long long since = l->since_ms.load();
      const int at = l->at.load();
      if (at == link::head && now - since > head_ms) {
        l->dropped = "head-too-slow";
      } else if (at == link::body && rate > 0 &&
                 static_cast<double>(now - since - grace_ms) >
                     1000.0 * static_cast<double>(l->body_bytes.load()) / rate) {
        l->dropped = "body-too-slow";
      } else {
        continue;
      }
      // The library sees the connection end and closes it; the socket
      // stays open until it does, which is after it is taken off links_.
      ::shutdown(l->fd, SHUT_RDWR);
    }
  }
}

void* http_server::on_request_line(void* connection, const char* uri) {
  auto* c = static_cast<MHD_Connection*>(connection);
  auto* x = new exchange(memory_);
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  x->conn = info != nullptr ? static_cast<link*>(info->socket_context) : nullptr;
  if (x->conn != nullptr) x->client = x->conn->client;
  // The library decodes the path into a C string, which %00 would cut.
  const std::string_view raw(uri);
  const std::string_view path = raw.substr(0, raw.find('?'));
  x->nul_path = path.find("%00") != std::string_view::npos;
  x->req.path = std::string(path.substr(0, max_quoted + 4));
  return x;
}

int http_server::on_request(void* connection, const char* url, const char* method,
                            const char* version, const char* upload, size_t* upload_size,
                            void** state) {
  auto* c = static_cast<MHD_Connection*>(connection);
  auto* x = static_cast<exchange*>(*state);
  try {
    if (x == nullptr) *state = x = new exchange(memory_);
    if (!x->begun) {
      // The head is in: the request begins.
      x->begun = true;
      ++in_flight_;
      x->req.path = url;
      return begin(c, *x, method, version);
    }
    if (*upload_size > 0) {
      const size_t n = *upload_size;
      *upload_size = 0;
      return body_piece(*x, upload, n);
    }
    if (x->answered) return 1;
    if (x->worked) {
      // Back from the pool with the answer.
      response r = std::move(*x->worked);
      x->worked.reset();
      return send(c, *x, std::move(r));
    }
    if (x->lost) return 0;
    if (x->working) return 1;
    return complete(c, *x);
  } catch (const std::exception& e) {
    if (x == nullptr || x->answered) return 0;
    return send(c, *x, error_response(server_error, e.what()));
  }
}

int http_server::begin(void* connection, exchange& x, const char* method, const char* version) {
  auto* c = static_cast<MHD_Connection*>(connection);
  request& r = x.req;
  r.memory = &x.memory;
  r.method = method;
  r.version = version == nullptr ? "" : version;
  MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &add_query, &r.query);
  r.host = header(c, MHD_HTTP_HEADER_HOST);
  r.content_type = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
  r.origin = header(c, "Origin");
  framing f;
  MHD_get_connection_values_n(c, MHD_HEADER_KIND, &add_framing, &f);
  if (f.lengths == 1) r.content_length = std::strtoull(f.length.c_str(), nullptr, 10);
  const bool body_coming = r.content_length.value_or(0) > 0 || f.codings > 0;
  if (x.conn != nullptr) {
    x.conn->body_bytes = 0;
    x.conn->since_ms = now_ms();
    x.conn->at = body_coming ? link::body : link::work;
  }

  const MHD_ConnectionInfo* size =
      MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (std::string why = framing_refused(f, version == nullptr ? "" : version); !why.empty()) {
    // Where the body ends is not known for sure: answered at once, closed.
    x.close = true;
    return send(c, x, error_response(bad_request, why));
  }
  if (size != nullptr && size->header_size > max_header) {
    x.refused = error_response(header_too_large, "request line and headers over " +
                                                     std::to_string(max_header >> 10) + " KiB");
  } else if (x.nul_path) {
    x.refused = error_response(bad_request, "a path with %00 in it");
  } else {
    x.refused = routes_.check(r);
  }
  if (!x.refused || !body_coming) return 1;
  // A refused request with a body: the connection closes after the answer.
  // A client that waits for 100 Continue, or a body past what is read and
  // thrown away, is answered at once; any other body is read and thrown
  // away first, so that a client that sends it all before reading sees
  // the answer.
  x.close = true;
  x.too_large = true;  // nothing of the body is kept
  if (f.expect_continue || r.content_length.value_or(0) > discard_limit) {
    return send(c, x, std::move(*x.refused));
  }
  return 1;
}

int http_server::body_piece(exchange& x, const char* data, size_t n) {
  if (x.answered) return 1;
  if (x.conn != nullptr) x.conn->body_bytes += n;
  std::string& body = x.req.body;
  if (!x.too_large && !x.busy && body.size() + n > routes_.max_body()) {
    x.too_large = true;
    x.close = true;
  }
  if (!x.too_large && !x.busy && body.size() + n > x.body_held) {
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
    if (x.memory.grow(grown - x.body_held)) {
      body.reserve(grown);
      x.body_held = grown;
    } else {
      x.busy = true;
      x.close = true;
    }
  }
  if (x.too_large || x.busy) {
    if (x.body_held > 0) {
      std::string().swap(body);
      x.memory.shrink(x.body_held);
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
  if (x.refused) return send(c, x, std::move(*x.refused));
  if (x.too_large) return send(c, x, routes_.body_too_large());
  if (x.busy) return send(c, x, memory_busy(memory_.limit()));
  if (!routes_.on_pool(x.req)) return send(c, x, routes_.answer(x.req));
  // Set aside while the pool works the answer out; woken with it.
  x.wake = std::make_shared<waker>();
  x.wake->server = this;
  x.wake->connection = c;
  std::lock_guard<std::mutex> lock(x.wake->mutex);
  if (!suspend(*x.wake)) return send(c, x, routes_.answer(x.req));
  x.working = true;
  exchange* job = &x;
  pool_.run([this, job] {
    const std::shared_ptr<waker> w = job->wake;
    try {
      job->worked = routes_.answer(job->req);
    } catch (const std::exception& e) {
      try {
        job->worked = error_response(server_error, e.what());
      } catch (const std::exception&) {
        job->lost = true;  // no memory: the connection is closed
      }
    }
    job->working = false;
    w->wake();  // `job` may be gone after this
  });
  return 1;
}

int http_server::send(void* connection, exchange& x, response&& r) {
  auto* c = static_cast<MHD_Connection*>(connection);
  MHD_Response* m = nullptr;
  // Every answer counts against the budget: the library's copy of a body,
  // or the buffer of pieces of a body made while it is sent.
  const size_t held = r.source ? piece_size : r.body.size();
  if (!x.memory.grow(held)) {
    r = response{};
    r.status = unavailable;
    r.headers.emplace_back("Retry-After", "1");
    x.close = true;
    m = MHD_create_response_from_buffer(
        no_memory_body.size(), const_cast<char*>(no_memory_body.data()), MHD_RESPMEM_PERSISTENT);
    r.content_type = "application/json; charset=utf-8";
    x.bytes = no_memory_body.size();
  } else if (r.source) {
    if (!x.wake) {
      x.wake = std::make_shared<waker>();
      x.wake->server = this;
      x.wake->connection = c;
    }
    auto* s = new streamed{std::move(r.source), &x.bytes, x.wake};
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
  x.answered = true;
  const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return queued == MHD_YES ? 1 : 0;
}

void http_server::on_completed(void* connection, void** state, int reason) {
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
    int status = x->status;
    if (status == 0) {
      // The library's own answer (a request it could not read), if any.
      const MHD_ConnectionInfo* info = MHD_get_connection_info(
          static_cast<MHD_Connection*>(connection), MHD_CONNECTION_INFO_HTTP_STATUS);
      if (info != nullptr) status = static_cast<int>(info->http_status);
    }
    // assign(1, '-'): GCC 12 at -O3 misreads assigning "-" as an overlapping copy.
    if (x->req.method.empty()) x->req.method.assign(1, '-');
    const double ms =
        std::chrono::duration<double, std::milli>(clock_type::now() - x->start).count();
    write_log(access_line({x->client, &x->req, status, x->bytes, ms,
                           dropped != nullptr ? dropped : ended_reason(reason)}));
  }
  if (l != nullptr) {
    // The connection may carry another request: its head's deadline starts.
    l->since_ms = now_ms();
    l->at = link::head;
  }
  if (x->begun) --in_flight_;
  delete x;
}

}  // namespace gascalc_serve
