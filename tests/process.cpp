/*
 * Runs a program in a forked child with its standard streams set up as the options ask, then
 * gathers what it writes and how it ended. Pipes, input file, arguments and environment are
 * prepared before the fork; the parent then closes the child's output ends and loops on poll,
 * feeding input and draining both outputs together so that neither side stalls on a full pipe. A
 * signal goes out only once the input is taken and /proc shows the program waiting. The loop ends
 * when both outputs close or the deadline passes, and the child is reaped.
 */
#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace gascalc_test {

namespace {

// True once `pid` sleeps inside read(2) on descriptor 0, or in poll(2)
// without a timeout, waiting for its input.
bool blocked_reading(pid_t pid) {
  // The file gives the system call number, then its arguments in hexadecimal: on x86-64 Linux 0 is
  // read and 7 is poll, whose third argument is the timeout, -1 showing as 0xffffffff. For a
  // running process it holds a word instead, so the extraction fails, the strings stay empty and
  // the result is false.
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  std::string fd, count, timeout;
  syscall >> number >> fd >> count >> timeout;
  return (number == 0 && fd == "0x0") || (number == 7 && timeout == "0xffffffff");
}

// True when the pipe whose end is `fd` holds no unread bytes: a program seen
// waiting for input has taken all that was sent, and is not merely yet to
// wake up for the last piece.
bool pipe_drained(int fd) {
  int unread = 0;
  return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
}

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

run_result run_program(const std::string& input, const run_options& options,
                       const std::string& exe) {
  run_result result;
  signal(SIGPIPE, SIG_IGN);  // the program may stop reading early
  int in_pipe[2] = {-1, -1}, out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return result;
  }
  int in_fd = -1;
  using input_kind = run_options::input;
  if (options.stdin_kind == input_kind::pipe) {
    if (pipe(in_pipe) != 0) return result;
  } else if (options.stdin_kind == input_kind::file) {
    char name[] = "/tmp/gascalc-input-XXXXXX";
    in_fd = mkstemp(name);
    // Only the name goes: the file lives on until its last descriptor is closed, so no run leaves
    // one behind.
    unlink(name);
    if (write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
      ADD_FAILURE() << "write temporary input";
    }
    // Parent and child share this offset after the fork, so the child starts at byte 0 and the
    // parent can later tell how far it read.
    lseek(in_fd, 0, SEEK_SET);
  } else if (options.stdin_kind == input_kind::path) {
    in_fd = open(options.stdin_path.c_str(), O_RDONLY);
  }

  // The argument vector, built before fork.
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The environment likewise: the test's own, each variable named in
  // `environment` set or left out.
  std::vector<std::string> settings;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var(*e);
    // Names match whole, up to the '=': an entry for LANG drops LANG=C but keeps LANGUAGE=en.
    const bool named =
        std::any_of(options.environment.begin(), options.environment.end(),
                    [&](const auto& s) { return var.substr(0, var.find('=')) == s.first; });
    if (!named) settings.emplace_back(var);
  }
  for (const auto& [name, value] : options.environment) {
    if (!value.empty()) settings.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // Pointers are taken only once `settings` is complete, since a growing vector may move its
  // strings.
  for (std::string& s : settings) envp.push_back(s.data());
  envp.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    if (options.stdin_kind == input_kind::pipe)
      dup2(in_pipe[0], 0);
    else if (in_fd >= 0)
      dup2(in_fd, 0);
    else
      close(0);
    int broken[2];
    if (options.stdout_broken_pipe && pipe(broken) == 0) {
      close(broken[0]);
      dup2(broken[1], 1);
    } else if (!options.stdout_path.empty()) {
      const int fd = open(options.stdout_path.c_str(),
                          O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC), 0644);
      dup2(fd, 1);
    } else {
      dup2(out_pipe[1], 1);
    }
    dup2(err_pipe[1], 2);
    // Among these are copies of the pipe ends; still holding the write end of its own input, the
    // program would never see end of file.
    for (int fd = 3; fd < 64; ++fd) close(fd);
    const rlimit no_core = {0, 0};  // an abnormal end dumps no core
    setrlimit(RLIMIT_CORE, &no_core);
    for (const auto& [resource, value] : options.limits) {
      const rlimit limit = {value, value};
      setrlimit(static_cast<__rlimit_resource_t>(resource), &limit);
    }
    // An ignored signal stays ignored across execve, so the parent's SIG_IGN has to be undone
    // here.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGINT, options.ignore_sigint ? SIG_IGN : SIG_DFL);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  // If the parent kept these write ends, its own reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (in_pipe[0] >= 0) close(in_pipe[0]);
  int to_child = in_pipe[1];
  size_t written = 0;
  if (to_child >= 0) set_nonblocking(to_child);
  // Without a signal the loop closes the pipe only after a write, so empty input needs its end of
  // file given here.
  if (to_child >= 0 && input.empty() && options.signal == 0) {
    close(to_child);
    to_child = -1;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool signalled = options.signal == 0;
  int open_outputs = 2;
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  while (open_outputs > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program hangs";
      kill(pid, SIGKILL);
      break;
    }
    if (!signalled && written == input.size() && (to_child < 0 || pipe_drained(to_child)) &&
        blocked_reading(pid)) {
      kill(pid, options.signal);
      signalled = true;
      if (to_child >= 0) {
        const std::string& rest = options.after_signal;
        if (write(to_child, rest.data(), rest.size()) != static_cast<ssize_t>(rest.size()))
          ADD_FAILURE() << "write input after the signal";
        close(to_child);
        to_child = -1;
      }
    }
    pollfd fds[3];
    int n = 0;
    fds[n++] = {out_fd, POLLIN, 0};
    fds[n++] = {err_fd, POLLIN, 0};
    if (to_child >= 0 && written < input.size()) fds[n++] = {to_child, POLLOUT, 0};
    // No event marks the program falling asleep in a read, so the wait is 5 ms until the signal is
    // sent; afterwards 100 ms is enough to recheck the deadline.
    poll(fds, static_cast<nfds_t>(n), signalled ? 100 : 5);
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == to_child) {
        const ssize_t k = write(to_child, input.data() + written, input.size() - written);
        if (k > 0) written += static_cast<size_t>(k);
        if (k < 0 && errno != EAGAIN) written = input.size();  // the program has gone
        if (written == input.size() && options.signal == 0) {
          close(to_child);
          to_child = -1;
        }
        continue;
      }
      char buf[65536];
      const ssize_t k = read(fds[i].fd, buf, sizeof buf);
      if (k > 0) {
        (fds[i].fd == out_fd ? result.out : result.err).append(buf, static_cast<size_t>(k));
      } else if (fds[i].fd == out_fd && out_fd >= 0) {
        out_fd = -1, --open_outputs;
      } else if (fds[i].fd == err_fd && err_fd >= 0) {
        err_fd = -1, --open_outputs;
      }
    }
    // poll ignores negative descriptors: nothing more to do for closed ones.
    if (out_fd < 0 && err_fd < 0) break;
  }
  if (to_child >= 0) close(to_child);
  close(out_pipe[0]);
  close(err_pipe[0]);

  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.term_signal = WTERMSIG(status);
  if (in_fd >= 0) {
    result.stdin_offset = lseek(in_fd, 0, SEEK_CUR);
    close(in_fd);
  }
  return result;
}

}  // namespace gascalc_test
