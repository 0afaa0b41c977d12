/*
 * Defines recv for the whole program and passes each call to the hook stored for its descriptor,
 * or to the system's recv when there is none. The slots are atomic, so hooks can change while
 * other threads read them. reserve_hooks must run first: until then hook_count is 0 and
 * hook_socket does nothing.
 */
#include "library_recv.h"

#include <dlfcn.h>

#include <atomic>
#include <memory>

namespace gascalc_serve {

namespace {

// The hooks by descriptor, set once at start and read by every recv.
std::unique_ptr<std::atomic<recv_hook*>[]> hooks;
size_t hook_count = 0;

recv_function system_recv() {
  // RTLD_NEXT finds the definition after this one; calling recv by name here would come back to
  // this program's own.
  static const auto real = reinterpret_cast<recv_function>(dlsym(RTLD_NEXT, "recv"));
  return real;
}

}  // namespace

void reserve_hooks(size_t count) {
  system_recv();  // looked up before any thread calls it
  hooks = std::make_unique<std::atomic<recv_hook*>[]>(count);
  hook_count = count;
}

void hook_socket(int fd, recv_hook* hook) {
  if (fd >= 0 && static_cast<size_t>(fd) < hook_count) hooks[static_cast<size_t>(fd)] = hook;
}

void unhook_socket(int fd, recv_hook* hook) {
  if (fd >= 0 && static_cast<size_t>(fd) < hook_count) {
    hooks[static_cast<size_t>(fd)].compare_exchange_strong(hook, nullptr);
  }
}

}  // namespace gascalc_serve

extern "C" ssize_t recv(int fd, void* buffer, size_t size, int flags) {
  using namespace gascalc_serve;
  const recv_function real = system_recv();
  recv_hook* hook = fd >= 0 && static_cast<size_t>(fd) < hook_count
                        ? hooks[static_cast<size_t>(fd)].load()
                        : nullptr;
  return hook != nullptr ? hook->receive(real, fd, buffer, size, flags)
                         : real(fd, buffer, size, flags);
}
