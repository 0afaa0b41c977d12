// A fixed set of threads that do the work of every request: parse its body
// and compute it, and compute the units of tables, so that a large table is
// computed on all processors while its answer streams, the connections'
// threads only read and write, and the threads the server starts stay
// bounded.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace gascalc_serve {

class compute_pool {
 public:
  // Starts `threads` threads (can throw std::system_error).
  explicit compute_pool(unsigned threads);
  // Runs the jobs queued, then ends the threads.
  ~compute_pool();
  compute_pool(const compute_pool&) = delete;
  compute_pool& operator=(const compute_pool&) = delete;

  // Queues `job` to run on one of the threads, in the order queued.
  // Allocates.
  void run(std::function<void()> job);

  // Runs one queued job on the calling thread, if there is one; true when
  // it did. For a job that waits for others queued after it: helping them
  // along, it never waits for a thread that only it could free.
  bool run_one();

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace gascalc_serve
