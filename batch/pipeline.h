// The ordered parallel pipeline: the calling thread fills batches, worker
// threads compute them in any order, and one writer thread takes them in the
// order they were filled. The bytes in flight (input, and output as batches
// have grown so far) bound the memory; batches are pooled and reused, so
// their buffers are allocated once.
//
// No failure ends the process: a thread that cannot start leaves the work to
// those that did, and a failure inside a stage stops the pipeline after the
// batches before it are written.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "batch.h"

namespace gascalc_batch {

class ordered_pipeline {
 public:
  // Computes a chunk into its output; it may keep state from chunk to chunk
  // (a worker's evaluators), as each worker has its own.
  using work_fn = std::function<void(const chunk&, row_output&)>;
  // Makes one worker's work function, in the thread that runs it.
  using make_work_fn = std::function<work_fn()>;
  // Writes a computed chunk; false: stop the pipeline.
  using write_fn = std::function<bool(const chunk&, const row_output&)>;

  // Starts up to `workers` threads and the writer; when no worker or no
  // writer can start (or `workers` is 1), everything runs in the calling
  // thread, one batch at a time. The threads take no signals. Each worker
  // (or the calling thread) computes with a work function `make_work` made
  // for it. Throws only std::bad_alloc.
  ordered_pipeline(int workers, make_work_fn make_work, write_fn write);
  ~ordered_pipeline();
  ordered_pipeline(const ordered_pipeline&) = delete;
  ordered_pipeline& operator=(const ordered_pipeline&) = delete;

  // The worker threads running; 0 when all runs in the calling thread.
  int workers() const { return workers_; }

  // A cleared batch to fill; waits while too many are in flight. nullptr
  // once the pipeline has stopped.
  batch* acquire();
  // Hands the batch from acquire() on to be computed and written (in the
  // calling thread: computes and writes it before returning).
  void submit(batch* b);
  // Waits until every submitted batch is written (or the pipeline stopped)
  // and ends the threads. Never throws.
  void finish();
  // The failure that stopped the pipeline (a worker's or the writer's), or
  // null. Read after finish().
  std::exception_ptr failure() const { return failure_; }

 private:
  enum class state { free, filling, queued, done, failed };
  struct slot {
    std::unique_ptr<batch> b;  // null while free: its batch is in the pool
    state st = state::free;
    size_t bytes = 0;  // its input bytes, while in flight
  };

  void start(int workers);
  void work_loop();
  void write_loop();
  void free_locked(slot& s);
  bool over_budget_locked() const;
  void fail_locked(std::exception_ptr e);

  make_work_fn make_work_;
  work_fn work_;  // the calling thread's, when no worker runs
  write_fn write_;
  std::vector<slot> ring_;
  std::vector<std::unique_ptr<batch>> pool_;  // batches of free slots, for reuse
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait: a batch submitted
  std::condition_variable done_;        // the writer waits: a batch computed
  std::condition_variable slot_free_;   // the reader waits: a batch written
  unsigned long filled_ = 0;            // batches submitted
  unsigned long taken_ = 0;             // batches a worker has taken
  unsigned long written_ = 0;           // batches the writer is done with
  size_t in_flight_ = 0;                // input bytes submitted, not yet written
  double growth_ = 10;                  // output bytes per input byte, as the batches written grew
  bool closing_ = false;
  bool stopped_ = false;        // no more batches are taken or computed
  bool write_stopped_ = false;  // no more batches are written
  int workers_ = 0;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace gascalc_batch
