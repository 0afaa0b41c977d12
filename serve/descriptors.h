// The file descriptors the server needs: one per connection and a few of
// its own. With fewer, accepting a connection fails while the listening
// socket stays ready, and the event loop would spin on it.
#pragma once

#include <string>

namespace gascalc_serve {

// Connections the HTTP library may hold beyond --max-connections, so that
// it never reaches its own limit (past which it stops accepting, and new
// connections wait in the kernel's queue) before the server closes those
// over --max-connections.
unsigned connection_margin(unsigned threads);

// Makes room for `max_connections` connections on `threads` threads: raises
// the process's soft limit of open files towards its hard limit as needed,
// and when that is not enough lowers `max_connections` to what fits. Returns
// "" when nothing was lowered, the message saying so when it was, and sets
// `error` when not even one connection fits.
std::string fit_descriptors(unsigned& max_connections, unsigned threads, std::string& error);

}  // namespace gascalc_serve
