/*
 * Fits the connection limit to the process's limit of open files, first by raising the soft limit
 * and only then by lowering the number of connections.
 */
#include "descriptors.h"

#include <sys/resource.h>

namespace gascalc_serve {

namespace {

// Besides connections: standard streams, the listening socket, each
// thread's event queue and wake-up pipe, and some to spare (the log, a
// library's own).
rlim_t own_descriptors(unsigned threads) { return 16 + rlim_t{4} * threads; }

}  // namespace

unsigned connection_margin(unsigned threads) { return 8 + 2 * threads; }

std::string fit_descriptors(unsigned& max_connections, unsigned threads, std::string& error) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  // Four threads reserve 16 + 16 of the server's own and a margin of 8 + 8, 48 in all, so 1000
  // connections need 1048.
  const rlim_t reserve = own_descriptors(threads) + connection_margin(threads);
  const rlim_t need = max_connections + reserve;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    rlimit raised = limit;
    raised.rlim_cur =
        limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= need ? need : limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= need) return {};
  // This also returns "", so a caller must look at `error` before taking "" as success.
  if (limit.rlim_cur <= reserve) {
    error = "the limit of open files (" + std::to_string(limit.rlim_cur) +
            ", ulimit -n) leaves no room for connections; raise it above " +
            std::to_string(reserve);
    return {};
  }
  // Between 1 and max_connections - 1 here, so the cast loses nothing: a limit of 1024 with 48
  // reserved leaves 976.
  const auto fits = static_cast<unsigned>(limit.rlim_cur - reserve);
  std::string message = "--max-connections lowered from " + std::to_string(max_connections) +
                        " to " + std::to_string(fits) + " to fit the limit of open files (" +
                        std::to_string(limit.rlim_cur) + ", ulimit -n)";
  max_connections = fits;
  return message;
}

}  // namespace gascalc_serve
