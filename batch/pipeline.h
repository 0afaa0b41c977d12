// The ordered parallel pipeline: the calling thread fills batches, worker
// threads compute them in any order, and one writer thread takes them in the
// order they were filled. A fixed ring of batches, and a bound on the bytes
// in flight, bound the memory; batches are reused, so their buffers are
// allocated once. No failure ends the process: a thread that cannot start
// leaves the work to those that did, and a failure inside a stage stops the
// pipeline after the batches before it are written.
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
  using work_fn = std::function<void(batch&)>;
  using write_fn = std::function<bool(batch&)>;  // false: stop the pipeline
  using interrupted_fn = std::function<bool()>;  // true: acquire gives up waiting

  // Starts up to `workers` threads and the writer; when no worker or no
  // writer can start (or `workers` is 1), everything runs in the calling
  // thread, one batch at a time. The threads take no signals. Throws only
  // std::bad_alloc.
  ordered_pipeline(int workers, work_fn work, write_fn write, interrupted_fn interrupted = {});
  ~ordered_pipeline();
  ordered_pipeline(const ordered_pipeline&) = delete;
  ordered_pipeline& operator=(const ordered_pipeline&) = delete;

  // The worker threads running; 0 when all runs in the calling thread.
  int workers() const { return workers_; }

  // A cleared batch to fill; waits while all are in use. nullptr once the
  // pipeline has stopped, or when `interrupted` says so while it waits.
  batch* acquire();
  // Hands the batch from acquire() on to be computed and written (in the
  // calling thread: computes and writes it before returning).
  void submit(batch* b);
  // Waits until every submitted batch is written (or the pipeline stopped)
  // and ends the threads. Never throws.
  void finish();
  // True once the writer, or a failure, has stopped the pipeline.
  bool stopped();
  // The failure that stopped the pipeline (a worker's or the writer's), or
  // null. Read after finish().
  std::exception_ptr failure() const { return failure_; }

 private:
  enum class state { free, filling, queued, done, failed };
  void start(int workers);
  void work_loop();
  void write_loop();
  void fail_locked(std::exception_ptr e);

  work_fn work_;
  write_fn write_;
  interrupted_fn interrupted_;
  std::vector<std::unique_ptr<batch>> slots_;
  std::vector<state> states_;
  std::vector<size_t> sizes_;  // input bytes of each batch in flight
  std::mutex mutex_;
  std::condition_variable work_ready_;  // workers wait: a batch submitted
  std::condition_variable done_;        // the writer waits: a batch computed
  std::condition_variable slot_free_;   // the reader waits: a batch written
  unsigned long filled_ = 0;            // batches submitted
  unsigned long taken_ = 0;             // batches a worker has taken
  unsigned long written_ = 0;           // batches the writer is done with
  size_t in_flight_ = 0;                // input bytes submitted, not yet written
  bool closing_ = false;
  bool stopped_ = false;        // no more batches are taken or computed
  bool write_stopped_ = false;  // no more batches are written
  int workers_ = 0;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

}  // namespace gascalc_batch
