// The handler only records the signal and writes a byte to a pipe, which the
// reader polls beside its input: a signal that lands just before the reader
// sleeps still wakes it.
#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace gascalc_batch {

namespace {

volatile std::sig_atomic_t caught = 0;
int wake_pipe[2] = {-1, -1};

extern "C" void on_stop_signal(int sig) {
  if (caught == 0) caught = sig;
  if (wake_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &byte, 1);
  }
}

}  // namespace

void catch_stop_signals() {
  if (wake_pipe[0] < 0 && ::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe[0] = wake_pipe[1] = -1;
  }
  for (const int sig : {SIGINT, SIGTERM}) {
    struct sigaction old = {};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked call returns. A second signal ends the
    // process at once, should the output be stuck.
    action.sa_flags = SA_RESETHAND;
    sigaction(sig, &action, nullptr);
  }
}

int stop_signal() { return caught; }

int stop_signal_fd() { return wake_pipe[0]; }

void end_by_stop_signal() {
  const int sig = caught;
  if (sig == 0) return;
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached
}

}  // namespace gascalc_batch
