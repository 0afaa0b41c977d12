#include "server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <optional>

#include "access_log.h"

namespace gascalc_serve {

// One request from its headers to its end.
struct http_server::exchange {
  explicit exchange(memory_budget& budget) : memory(budget) {}
  memory_claim memory;  // what its body and answer hold
  request req;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string client;
  int status = 0;
  unsigned long long bytes = 0;
  std::optional<response> refused;  // the error to answer, found on the headers
  bool answered = false;            // a response is queued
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
// How much of an over-long body of unknown length is read and thrown away
// before the connection is closed without an answer.
constexpr unsigned long long discard_limit = 256ull << 20;

MHD_Result as_result(int ok) { return ok != 0 ? MHD_YES : MHD_NO; }

MHD_Result on_request_cb(void* cls, MHD_Connection* c, const char* url, const char* method,
                         const char*, const char* upload, size_t* upload_size, void** state) {
  return as_result(
      static_cast<http_server*>(cls)->on_request(c, url, method, upload, upload_size, state));
}

void on_completed_cb(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode t) {
  static_cast<http_server*>(cls)->on_completed(c, state, static_cast<int>(t));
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

// A body made while it is sent, and where to count its bytes.
struct streamed {
  std::unique_ptr<body_source> source;
  unsigned long long* bytes;
};

ssize_t read_piece(void* cls, uint64_t, char* out, size_t max) {
  auto* s = static_cast<streamed*>(cls);
  try {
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
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO | MHD_USE_ITC;
  daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &on_request_cb, this,
                             MHD_OPTION_LISTEN_SOCKET, listen_fd_, MHD_OPTION_THREAD_POOL_SIZE,
                             opt_.threads > 1 ? opt_.threads : 0u, MHD_OPTION_CONNECTION_TIMEOUT,
                             opt_.timeout, MHD_OPTION_CONNECTION_LIMIT, opt_.max_connections,
                             // Each connection's memory: the request line and headers must fit in
                             // it, and the pieces of bodies are read and sent through it.
                             MHD_OPTION_CONNECTION_MEMORY_LIMIT, connection_memory,
                             MHD_OPTION_CONNECTION_MEMORY_INCREMENT, connection_memory / 16,
                             MHD_OPTION_NOTIFY_COMPLETED, &on_completed_cb, this, MHD_OPTION_END);
  if (daemon_ == nullptr) {
    error = "the HTTP library could not start";
    return false;
  }
  return true;
}

void http_server::quiesce() {
  closing_ = true;
  if (daemon_ != nullptr) MHD_quiesce_daemon(daemon_);
}

void http_server::stop() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_), daemon_ = nullptr;
  if (listen_fd_ >= 0) ::close(listen_fd_), listen_fd_ = -1;
}

int http_server::on_request(void* connection, const char* url, const char* method,
                            const char* upload, size_t* upload_size, void** state) {
  auto* c = static_cast<MHD_Connection*>(connection);
  auto* x = static_cast<exchange*>(*state);
  try {
    if (x == nullptr) {
      // The headers are in: the request begins.
      x = new exchange(memory_);
      *state = x;
      ++in_flight_;
      return begin(c, *x, url, method);
    }
    if (*upload_size > 0) {
      const size_t n = *upload_size;
      *upload_size = 0;
      return body_piece(*x, upload, n);
    }
    if (x->answered) return 1;
    // The whole request is in.
    if (x->refused) return send(c, *x, std::move(*x->refused));
    if (x->too_large) return send(c, *x, routes_.body_too_large());
    if (x->busy) return send(c, *x, memory_busy(memory_.limit()));
    return send(c, *x, routes_.answer(x->req));
  } catch (const std::exception& e) {
    if (x == nullptr || x->answered) return 0;
    return send(c, *x, error_response(server_error, e.what()));
  }
}

int http_server::begin(void* connection, exchange& x, const char* url, const char* method) {
  auto* c = static_cast<MHD_Connection*>(connection);
  request& r = x.req;
  r.memory = &x.memory;
  r.method = method;
  r.path = url;
  MHD_get_connection_values_n(c, MHD_GET_ARGUMENT_KIND, &add_query, &r.query);
  r.host = header(c, MHD_HTTP_HEADER_HOST);
  r.content_type = header(c, MHD_HTTP_HEADER_CONTENT_TYPE);
  const std::string length = header(c, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length.empty()) r.content_length = std::strtoull(length.c_str(), nullptr, 10);
  if (!opt_.quiet) x.client = client_of(c);
  // A body of announced length takes its memory at once.
  const bool announced = r.content_length && *r.content_length <= routes_.max_body();
  x.busy = announced && !x.memory.grow(static_cast<size_t>(*r.content_length));
  if (announced && !x.busy) r.body.reserve(static_cast<size_t>(*r.content_length));

  const MHD_ConnectionInfo* size =
      MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (size != nullptr && size->header_size > max_header) {
    x.refused = error_response(header_too_large, "request line and headers over " +
                                                     std::to_string(max_header >> 10) + " KiB");
  } else {
    x.refused = routes_.check(r);
  }
  if (!x.refused && x.busy) x.refused = memory_busy(memory_.limit());
  // An answer queued now closes the connection after it, with the body
  // unread: only for a refused request that has a body coming. Any other
  // is answered once the request is whole, keeping the connection.
  const bool body_coming =
      r.content_length.value_or(0) > 0 || !header(c, MHD_HTTP_HEADER_TRANSFER_ENCODING).empty();
  if (x.refused && body_coming) return send(c, x, std::move(*x.refused));
  return 1;
}

int http_server::body_piece(exchange& x, const char* data, size_t n) {
  if (x.answered) return 1;
  if (!x.too_large && x.req.body.size() + n > routes_.max_body()) {
    x.too_large = true;
    std::string().swap(x.req.body);
  }
  // A body of no announced length takes its memory as it comes.
  if (!x.too_large && !x.busy && !x.req.content_length && !x.memory.grow(n)) {
    x.busy = true;
    std::string().swap(x.req.body);
  }
  if (x.too_large || x.busy) {
    // Thrown away, up to a point, so that the answer can still be read.
    x.discarded += n;
    return x.discarded <= discard_limit ? 1 : 0;
  }
  x.req.body.append(data, n);
  return 1;
}

int http_server::send(void* connection, exchange& x, response&& r) {
  auto* c = static_cast<MHD_Connection*>(connection);
  MHD_Response* m = nullptr;
  if (r.source) {
    auto* s = new streamed{std::move(r.source), &x.bytes};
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
  if (closing_) MHD_add_response_header(m, MHD_HTTP_HEADER_CONNECTION, "close");
  x.status = r.status;
  x.answered = true;
  const MHD_Result queued = MHD_queue_response(c, static_cast<unsigned>(r.status), m);
  MHD_destroy_response(m);
  return queued == MHD_YES ? 1 : 0;
}

void http_server::on_completed(void*, void** state, int reason) {
  auto* x = static_cast<exchange*>(*state);
  if (x == nullptr) return;
  *state = nullptr;
  if (!opt_.quiet) {
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - x->start)
            .count();
    write_log(access_line({x->client, &x->req, x->status, x->bytes, ms, ended_reason(reason)}));
  }
  delete x;
  --in_flight_;
}

}  // namespace gascalc_serve
