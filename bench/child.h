// What the benchmark programs share: one run of a program over a file, and
// the figure rows that bench/run.sh reads.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace gascalc_bench {

struct child_run {
  double wall_seconds;
  double cpu_seconds;  // user and system
  long peak_kib;       // peak resident memory
};

// Starts `argv` with standard input from the file `input` and standard
// output to /dev/null.
inline pid_t start_child(const std::vector<std::string>& argv, const std::string& input) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Runs `n` copies of `argv` at once, each as run_child runs it, and waits for
// all; each one's wall time is from the common start to its own end. Exits
// the benchmark with status 2 when one fails (a status over `worst_status`,
// or a signal).
inline std::vector<child_run> run_copies(const std::vector<std::string>& argv,
                                         const std::string& input, unsigned n,
                                         int worst_status = 0) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> pids;
  for (unsigned i = 0; i < n; ++i) pids.push_back(start_child(argv, input));
  std::vector<child_run> runs;
  // Polled while more than one runs, so that each one's end is seen when it
  // comes, whatever the order.
  while (!pids.empty()) {
    for (size_t i = 0; i < pids.size(); ++i) {
      int status = 0;
      rusage usage{};
      const int flags = pids.size() > 1 ? WNOHANG : 0;
      if (wait4(pids[i], &status, flags, &usage) != pids[i]) continue;
      const double wall =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (!WIFEXITED(status) || WEXITSTATUS(status) > worst_status) {
        std::fprintf(stderr, "bench: %s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(2);
      }
      const double cpu =
          static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      runs.push_back({wall, cpu, usage.ru_maxrss});
      pids.erase(pids.begin() + static_cast<long>(i--));
    }
    if (!pids.empty()) usleep(200);
  }
  return runs;
}

// Runs `argv` with standard input from the file `input` and standard output
// to /dev/null, and waits for it. Exits the benchmark with status 2 when the
// program fails (a status over `worst_status`, or a signal).
inline child_run run_child(const std::vector<std::string>& argv, const std::string& input,
                           int worst_status = 0) {
  return run_copies(argv, input, 1, worst_status).front();
}

// Prints one figure: "figure|ours|base|ratio|target"; a ratio of 0 is a
// figure shown on its own ("-").
inline void row(const char* figure, const std::string& ours, const std::string& base, double ratio,
                const char* target) {
  if (ratio == 0) {
    std::printf("%s|%s|%s|-|%s\n", figure, ours.c_str(), base.c_str(), target);
  } else {
    std::printf("%s|%s|%s|%.3f|%s\n", figure, ours.c_str(), base.c_str(), ratio, target);
  }
  std::fflush(stdout);
}

}  // namespace gascalc_bench
