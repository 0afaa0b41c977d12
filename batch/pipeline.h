// The ordered parallel pipeline: the calling thread fills batches, worker
// threads compute them in any order, and one writer thread takes them in the
// order they were filled. A fixed ring of batches bounds the memory; batches
// are reused, so their buffers are allocated once.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch.h"

namespace gascalc_batch {

class ordered_pipeline {
 public:
  using work_fn = std::function<void(batch&)>;
  using write_fn = std::function<bool(batch&)>;  // false: stop the pipeline

  // With `workers` 1 everything runs in the calling thread, one batch at a
  // time. Otherwise starts `workers` threads and the writer (can throw
  // std::system_error if a thread cannot be started).
  ordered_pipeline(int workers, work_fn work, write_fn write);
  ~ordered_pipeline();
  ordered_pipeline(const ordered_pipeline&) = delete;
  ordered_pipeline& operator=(const ordered_pipeline&) = delete;

  // A cleared batch to fill; waits while all are in use. nullptr once the
  // writer has stopped the pipeline.
  batch* acquire();
  // Hands the batch from acquire() on to be computed and written.
  void submit(batch* b);
  // Waits until every submitted batch is written (or the pipeline stopped)
  // and ends the threads.
  void finish();
  // True once the writer has stopped the pipeline.
  bool stopped();

 private:
  enum class state { free, filling, queued, done };
  void work_loop();
  void write_loop();

  work_fn work_;
  write_fn write_;
  std::vector<std::unique_ptr<batch>> slots_;
  std::vector<state> states_;
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait: a batch submitted
  std::condition_variable done_;        // the writer waits: a batch computed
  std::condition_variable slot_free_;   // the reader waits: a batch written
  unsigned long filled_ = 0;            // batches submitted
  unsigned long taken_ = 0;             // batches a worker has taken
  unsigned long written_ = 0;           // batches the writer is done with
  bool closing_ = false;
  bool stopped_ = false;
  bool inline_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace gascalc_batch
