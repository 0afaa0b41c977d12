// The HTTP server: libmicrohttpd's event loops, a fixed number of threads
// each watching many connections, so that a slow or idle client holds a
// socket and a little memory but no thread. Requests go to the router; a
// request with work in it (a body to parse and compute) is set aside while
// the compute pool does it, and its connection's thread serves the others.
//
// What a client may make it hold is bounded: connections (all of them, and
// per client address), the time of a request's head and the rate of its
// body over a moving window, and memory (memory_budget), counted as it is
// made, in all and per client address. Every byte a client sends is read
// by request_stream before the library sees it (library_recv.h), so that a
// head the library would read leniently is refused instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>

#include "command_line.h"
#include "compute_pool.h"
#include "memory_budget.h"
#include "router.h"

struct MHD_Daemon;

namespace gascalc_serve {

class http_server {
 public:
  // Requests hold their bodies and answers within `memory`; their work
  // runs on `pool`.
  http_server(const serve_options& opt, const router& routes, memory_budget& memory,
              compute_pool& pool)
      : opt_(opt), routes_(routes), memory_(memory), pool_(pool) {}
  ~http_server();
  http_server(const http_server&) = delete;
  http_server& operator=(const http_server&) = delete;

  // Listens on the options' address and starts the threads. On failure
  // returns false and sets `error` (the system's reason).
  bool start(std::string& error);

  // The port listened on (the one chosen for port 0).
  int port() const { return port_; }

  // Stops taking connections at once: the listening socket is closed, so
  // that new ones are refused. Requests in flight go on, and their answers
  // say that the connection closes.
  void quiesce();

  // Requests whose head is in and whose answer is not yet sent.
  long in_flight() const { return in_flight_.load(); }

  // Closes every connection and ends the threads.
  void stop();

  // For the callbacks of the HTTP library; not for other callers.
  struct exchange;
  struct link;
  struct waker;
  int on_request(void* connection, const char* url, const char* method, const char* version,
                 const char* upload, size_t* upload_size, void** state);
  void on_completed(void* connection, void** state, int reason);
  void on_connection(void* connection, void** context, bool started);
  // True when a new connection may be taken; counts those that may not.
  bool accepts();
  // Sets the connection of `w` aside until w.wake(); false (nothing done)
  // once the server stops.
  bool suspend(waker& w);

 private:
  // The request's head is in: reads it, refuses what is refused.
  int begin(void* connection, exchange& x, const char* method, const char* version);
  // A piece of the body: kept, or thrown away past a limit.
  int body_piece(exchange& x, const char* data, size_t n);
  // The whole request is in: answers it, or sets it aside for the pool.
  int complete(void* connection, exchange& x);
  // Queues the answer.
  int send(void* connection, exchange& x, response&& r);
  // Closes the connections past their deadlines, too slow or whose client
  // is gone, until stop().
  void watch();
  // Answers the refusal that `l`'s bytes met, on its socket, and ends it.
  void answer_refusal(link& l);

  const serve_options& opt_;
  const router& routes_;
  memory_budget& memory_;
  compute_pool& pool_;
  MHD_Daemon* daemon_ = nullptr;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<long> in_flight_{0};
  std::atomic<bool> closing_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<long> suspended_{0};  // connections set aside, to be woken
  std::atomic<long> open_{0};       // connections open
  std::atomic<long> refused_{0};    // over max_connections, not yet said

  // The connections, for the watch on their deadlines.
  std::mutex links_mutex_;
  std::unordered_set<link*> links_;
  std::condition_variable watch_wake_;
  bool watch_end_ = false;
  std::thread watcher_;
};

}  // namespace gascalc_serve
