// The HTTP server: libmicrohttpd's event loops, a fixed number of threads
// each watching many connections, so that a slow or idle client holds a
// socket and a little memory but no thread. Requests go to the router.
#pragma once

#include <atomic>
#include <string>

#include "memory_budget.h"
#include "options.h"
#include "router.h"

struct MHD_Daemon;

namespace gascalc_serve {

class http_server {
 public:
  // Requests hold their bodies and answers within `memory`.
  http_server(const serve_options& opt, const router& routes, memory_budget& memory)
      : opt_(opt), routes_(routes), memory_(memory) {}
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Listens on the options' address and starts the threads. On failure
  // returns false and sets `error` (the system's reason).
  bool start(std::string& error);

  // The port listened on (the one chosen for port 0).
  int port() const { return port_; }

  // Stops taking connections; requests in flight go on, and their answers
  // say that the connection closes.
  void quiesce();

  // Requests whose headers are in and whose answer is not yet sent.
  long in_flight() const { return in_flight_.load(); }

  // Closes every connection and ends the threads.
  void stop();

  // For the callbacks of the HTTP library; not for other callers.
  struct exchange;
  int on_request(void* connection, const char* url, const char* method, const char* upload,
                 size_t* upload_size, void** state);
  void on_completed(void* connection, void** state, int reason);

 private:
  // The request's headers are in: reads them, refuses what is refused.
  int begin(void* connection, exchange& x, const char* url, const char* method);
  // A piece of the body: kept, or thrown away past a limit.
  int body_piece(exchange& x, const char* data, size_t n);
  // Queues the answer.
  int send(void* connection, exchange& x, response&& r);

  const serve_options& opt_;
  const router& routes_;
  memory_budget& memory_;
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<long> in_flight_{0};
  std::atomic<bool> closing_{false};
};

}  // namespace gascalc_serve
