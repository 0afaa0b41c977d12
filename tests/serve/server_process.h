// The built gascalc-serve run for a test: on 127.0.0.1 and a free port,
// its standard error collected, stopped by the end of the test.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gascalc_serve_test {

class server_process {
 public:
  // Starts gascalc-serve with `args` (and --listen 127.0.0.1:0 unless they
  // have a --listen) and waits at most ten seconds for the line that names
  // its port; port() is 0 if none came.
  // With `open_files`, its limit of open files (soft and hard) is that;
  // with `processors`, it may run on that many of this process's.
  explicit server_process(const std::vector<std::string>& args = {}, long open_files = 0,
                          int processors = 0);
  // Kills it if it still runs.
  ~server_process();
  server_process(const server_process&) = delete;
  server_process& operator=(const server_process&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // The processor time it has used so far, in seconds (user and system).
  double cpu_seconds() const;
  void signal(int sig);
  // Waits at most `timeout_ms` for the exit: the exit status, or -1 if it
  // is still running or ended by a signal.
  int wait_exit(int timeout_ms);
  // What it has written to standard error so far.
  std::string err();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool exited_ = false;
  int status_ = -1;
  std::mutex mutex_;
  std::string err_;
  std::thread reader_;
};

}  // namespace gascalc_serve_test
