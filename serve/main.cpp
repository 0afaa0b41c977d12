// gascalc-serve: the gas calculation as a web page and an HTTP API. The
// options, the server, then the wait for SIGTERM, SIGINT or SIGHUP (all
// three stop it): new connections are refused at once, requests in flight
// get --drain-timeout seconds to finish, then the rest are closed.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <iostream>
#include <string>

#include "command_line.h"
#include "compute_pool.h"
#include "descriptors.h"
#include "host_check.h"
#include "router.h"
#include "server.h"

using namespace gascalc_serve;

namespace {

// Waits for SIGINT, SIGTERM or SIGHUP for at most `ms` milliseconds (forever when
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
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  const std::string lowered = fit_descriptors(opt.max_connections, opt.threads, error);
  if (!error.empty()) {
    std::cerr << "gascalc-serve: " << error << '\n';
    return 1;
  }
  if (!lowered.empty()) std::cerr << "gascalc-serve: " << lowered << std::endl;
  if (!opt.listen.loopback && opt.allow_hosts.empty()) {
    std::cerr << "gascalc-serve: warning: listening on " << opt.listen.host
              << " without --allow-host: requests are answered whatever their Host, so a page "
                 "elsewhere can reach this server through a name it controls; give the "
                 "server's names with --allow-host"
              << std::endl;
  }

  compute_pool pool(opt.threads);
  const router routes(host_check(opt.listen, opt.allow_hosts), opt.max_body, pool,
                      opt.allow_origins);
  memory_budget memory(opt.max_memory, opt.max_memory_per_client);
  http_server server(opt, routes, memory, pool);
  if (!server.start(error)) {
    std::cerr << "gascalc-serve: cannot listen on " << opt.listen.host << ':' << opt.listen.port
              << ": " << error << '\n';
    return 1;
  }
  std::cerr << "gascalc-serve: listening on http://" << opt.listen.host << ':' << server.port()
            << "/ with " << opt.threads << " threads" << std::endl;

  const int sig = wait_signal(stop_signals, -1);
  server.quiesce();
  std::cerr << "gascalc-serve: "
            << (sig == SIGINT   ? "SIGINT"
                : sig == SIGHUP ? "SIGHUP"
                                : "SIGTERM")
            << ": finishing " << server.in_flight() << " requests in flight, for at most "
            << opt.drain_timeout << " s" << std::endl;
  // A second signal stops at once.
  bool forced = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(opt.drain_timeout);
  while (server.in_flight() > 0 && !forced && std::chrono::steady_clock::now() < deadline) {
    forced = wait_signal(stop_signals, 20) != 0;
  }
  const long left = server.in_flight();
  server.stop();
  if (forced) {
    std::cerr << "gascalc-serve: stopped by a second signal" << std::endl;
  } else if (left > 0) {
    std::cerr << "gascalc-serve: stopped, closing " << left
              << " requests still in flight after --drain-timeout" << std::endl;
  } else {
    std::cerr << "gascalc-serve: stopped" << std::endl;
  }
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
