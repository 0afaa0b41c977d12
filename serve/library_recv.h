// Every byte a client sends, seen before the HTTP library reads it: the
// library (libmicrohttpd) reads its sockets with recv(), and this program
// defines recv() itself, so that the library's calls come here for the
// sockets of its connections. libmicrohttpd 0.9.75 reads heads leniently
// (a space before a colon, a folded line, HTTP/1.2 as 1.1) and answers some
// faults with HTML of its own; with each connection's bytes checked here
// first (request_stream), it is given only heads that every reader reads
// the same way.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace gascalc_serve {

// The system's recv.
using recv_function = ssize_t (*)(int fd, void* buffer, size_t size, int flags);

// What reads a connection's bytes for the library.
class recv_hook {
 public:
  // As recv(fd, buffer, size, flags), through `real`.
  virtual ssize_t receive(recv_function real, int fd, void* buffer, size_t size, int flags) = 0;

 protected:
  ~recv_hook() = default;
};

// Makes room for descriptors below `count` (at start, before any hook).
// Allocates.
void reserve_hooks(size_t count);

// The hook of socket `fd` from now on. A descriptor at or past the room
// made is left to the system.
void hook_socket(int fd, recv_hook* hook);

// Socket `fd` has no hook from now on, if `hook` is still its hook (not that
// of a new connection that took the descriptor since): recv is the system's.
void unhook_socket(int fd, recv_hook* hook);

}  // namespace gascalc_serve
