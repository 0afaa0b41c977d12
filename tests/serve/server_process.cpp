/*
 * Forks a child that runs GASCALC_SERVE_EXE with its standard error on a pipe and learns the port
 * from that text. The constructor starts a reader thread that appends the pipe's bytes to err_,
 * and meanwhile polls err_ for the listening line, both under mutex_. wait_exit is the one place
 * that records an exit in exited_ and status_; signal and the destructor check exited_ first, so
 * that a pid already reaped is not used again. mutex_ guards err_ alone, not the exit fields.
 */
#include "server_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace gascalc_serve_test {

server_process::server_process(const std::vector<std::string>& args, long open_files,
                               int processors) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> argv_text = {GASCALC_SERVE_EXE};
  if (std::find(args.begin(), args.end(), "--listen") == args.end()) {
    argv_text.insert(argv_text.end(), {"--listen", "127.0.0.1:0"});
  }
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  // The pointers lead into argv_text's own strings, so it must stay unchanged and alive until
  // execv.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    if (open_files > 0) {
      const rlimit limit{static_cast<rlim_t>(open_files), static_cast<rlim_t>(open_files)};
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (processors > 0) {
      cpu_set_t mine;
      cpu_set_t fewer;
      CPU_ZERO(&fewer);
      ::sched_getaffinity(0, sizeof mine, &mine);
      // Takes the lowest processors of the inherited set: with 2, 3 and 6 allowed and a count of
      // 2, the server gets 2 and 3.
      for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < processors; ++cpu) {
        if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &fewer), ++n;
      }
      ::sched_setaffinity(0, sizeof fewer, &fewer);
    }
    ::dup2(pipe_fds[1], 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  const int fd = pipe_fds[0];
  // Standard error is drained all along, so that the server never waits on
  // a full pipe.
  reader_ = std::thread([this, fd] {
    char chunk[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      err_.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // The lock ends with this block: wait_exit below may join the reader, which needs mutex_ to
      // finish.
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t at = err_.find("listening on http://127.0.0.1:");
      // The newline must be there too, as a read can stop inside the number: 8080 cut after 80
      // would give port 80.
      if (at != std::string::npos && err_.find('\n', at) != std::string::npos) {
        port_ = std::atoi(err_.c_str() + at + std::strlen("listening on http://127.0.0.1:"));
        return;
      }
    }
    // wait_exit gives -1 for a server ended by a signal as well as for one still running; exited_
    // tells them apart.
    if (wait_exit(0) >= 0 || exited_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

server_process::~server_process() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
}

void server_process::signal(int sig) {
  if (pid_ > 0 && !exited_) ::kill(pid_, sig);
}

int server_process::wait_exit(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_ && pid_ > 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (reader_.joinable()) reader_.join();  // all it wrote is read
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exited_ ? status_ : -1;
}

double server_process::cpu_seconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // After the name in parentheses: fields 3 on; utime and stime are 14 and 15.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i >= 14) ticks += std::atof(field.c_str());
  }
  // 150 ticks at 100 a second are 1.5 s.
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string server_process::err() {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

}  // namespace gascalc_serve_test
