// gascalc-serve: the gas calculation as a web page and an HTTP API. The
// options, the server, then the wait for SIGTERM or SIGINT: requests in
// flight are finished before the exit.
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <iostream>
#include <string>

#include "compute_pool.h"
#include "host_check.h"
#include "options.h"
#include "router.h"
#include "server.h"

using namespace gascalc_serve;

namespace {

// Waits for SIGINT or SIGTERM for at most `ms` milliseconds (forever when
// negative); returns it, or 0.
int wait_signal(const sigset_t& set, long ms) {
  for (;;) {
    int sig = 0;
    if (ms < 0) {
      if (sigwait(&set, &sig) == 0) return sig;
      continue;
    }
    const timespec t{ms / 1000, (ms % 1000) * 1000000};
    sig = sigtimedwait(&set, nullptr, &t);
    if (sig > 0) return sig;
    if (errno != EINTR) return 0;
  }
}

int run(int argc, char** argv) {
  serve_options opt;
  if (const auto status = parse_options(argc, argv, opt)) return *status;

  // The signals are taken by this thread alone: every thread started after
  // this has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  compute_pool pool(opt.threads);
  const router routes(host_check(opt.listen, opt.allow_hosts), opt.max_body, pool);
  memory_budget memory(opt.max_memory);
  http_server server(opt, routes, memory);
  std::string error;
  if (!server.start(error)) {
    std::cerr << "gascalc-serve: cannot listen on " << opt.listen.host << ':' << opt.listen.port
              << ": " << error << '\n';
    return 1;
  }
  std::cerr << "gascalc-serve: listening on http://" << opt.listen.host << ':' << server.port()
            << "/ with " << opt.threads << " threads" << std::endl;

  const int sig = wait_signal(stop_signals, -1);
  std::cerr << "gascalc-serve: " << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ": finishing "
            << server.in_flight() << " requests in flight" << std::endl;
  server.quiesce();
  // A second signal stops at once.
  bool forced = false;
  while (server.in_flight() > 0 && !forced) forced = wait_signal(stop_signals, 20) != 0;
  server.stop();
  std::cerr << "gascalc-serve: " << (forced ? "stopped by a second signal" : "stopped")
            << std::endl;
  return forced ? 1 : 0;
}

}  // namespace

// What can still throw is a failure of the system: no thread, no memory.
int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "gascalc-serve: " << e.what() << '\n';
    return 1;
  }
}
