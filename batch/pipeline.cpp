// The ring: batch number n lives in slot n % size. The reader fills slots in
// order, workers take them in order but finish in any, the writer waits for
// the next in order. One mutex guards the counters and states; the work and
// the writing run outside it.
#include "pipeline.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace gascalc_batch {

namespace {

// Batches a worker: while one worker is held up (its processor taken by
// another program), the others go on with later batches instead of waiting
// for it to be written. Bounded, for the memory.
size_t ring_size(int workers) { return std::min<size_t>(40, 4 * static_cast<size_t>(workers) + 4); }

// The input bytes in flight beyond which the reader waits: what bounds the
// memory when lines are long and batches big.
constexpr size_t max_in_flight = size_t{4} << 20;

constexpr size_t keep_buffer = size_t{1} << 20;  // a buffer grown past this is freed

// Blocks the stop signals in this thread while alive: threads started
// meanwhile inherit the mask, so the signals go to the calling thread alone.
class signals_blocked {
 public:
  signals_blocked() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~signals_blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  signals_blocked(const signals_blocked&) = delete;
  signals_blocked& operator=(const signals_blocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

ordered_pipeline::ordered_pipeline(int workers, work_fn work, write_fn write,
                                   interrupted_fn interrupted)
    : work_(std::move(work)), write_(std::move(write)), interrupted_(std::move(interrupted)) {
  if (workers > 1) start(workers);
  if (workers_ == 0) {
    slots_.clear();
    slots_.push_back(std::make_unique<batch>());
  }
  states_.assign(slots_.size(), state::free);
  sizes_.assign(slots_.size(), 0);
}

void ordered_pipeline::start(int workers) {
  const size_t size = ring_size(workers);
  for (size_t i = 0; i < size; ++i) slots_.push_back(std::make_unique<batch>());
  states_.assign(size, state::free);
  sizes_.assign(size, 0);
  threads_.reserve(static_cast<size_t>(workers) + 1);
  const signals_blocked blocked;
  try {
    for (int i = 0; i < workers; ++i) {
      threads_.emplace_back([this] { work_loop(); });
      ++workers_;
    }
  } catch (const std::system_error&) {
    // Go on with the workers that started.
  }
  if (workers_ == 0) return;
  try {
    threads_.emplace_back([this] { write_loop(); });
  } catch (const std::system_error&) {
    finish();  // no writer: the workers end, the calling thread does it all
    workers_ = 0;
  }
}

ordered_pipeline::~ordered_pipeline() { finish(); }

batch* ordered_pipeline::acquire() {
  std::unique_lock lock(mutex_);
  const size_t i = filled_ % slots_.size();
  const auto ready = [&] {
    return stopped_ ||
           (states_[i] == state::free && (in_flight_ < max_in_flight || written_ == filled_));
  };
  while (!ready()) {
    if (interrupted_ && interrupted_()) return nullptr;
    slot_free_.wait_for(lock, std::chrono::milliseconds(100), ready);
  }
  if (stopped_) return nullptr;
  states_[i] = state::filling;
  batch* b = slots_[i].get();
  b->clear();
  return b;
}

void ordered_pipeline::submit(batch* b) {
  if (workers_ == 0) {
    bool go_on = false;
    try {
      work_(*b);
      go_on = write_(*b);
    } catch (...) {
      std::lock_guard lock(mutex_);
      fail_locked(std::current_exception());
    }
    b->unit.text.release_above(keep_buffer);
    b->out.release_above(keep_buffer);
    std::lock_guard lock(mutex_);
    states_[0] = state::free;
    ++filled_;
    ++written_;
    stopped_ = stopped_ || !go_on;
    return;
  }
  std::lock_guard lock(mutex_);
  const size_t i = filled_ % slots_.size();
  states_[i] = state::queued;
  sizes_[i] = b->unit.text.size();
  in_flight_ += sizes_[i];
  ++filled_;
  work_ready_.notify_one();
}

void ordered_pipeline::fail_locked(std::exception_ptr e) {
  if (!failure_) failure_ = std::move(e);
  stopped_ = true;
  slot_free_.notify_all();
}

void ordered_pipeline::work_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return taken_ < filled_ || closing_; });
    if (taken_ == filled_) return;  // closing, nothing left
    const size_t i = taken_++ % slots_.size();
    const bool skip = stopped_;
    lock.unlock();
    std::exception_ptr error;
    if (!skip) {
      try {
        work_(*slots_[i]);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (error) fail_locked(std::move(error));
    states_[i] = error ? state::failed : state::done;
    if (i == written_ % slots_.size()) done_.notify_one();  // the one the writer waits for
  }
}

void ordered_pipeline::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const size_t i = written_ % slots_.size();
    done_.wait(lock, [&] {
      return (written_ < filled_ && (states_[i] == state::done || states_[i] == state::failed)) ||
             (closing_ && written_ == filled_);
    });
    if (written_ == filled_) return;
    // The batches before a failed one are written; none after it.
    if (states_[i] == state::failed) write_stopped_ = true;
    const bool skip = write_stopped_;
    lock.unlock();
    batch& b = *slots_[i];
    bool go_on = true;
    std::exception_ptr error;
    if (!skip) {
      try {
        go_on = write_(b);
      } catch (...) {
        error = std::current_exception();
      }
    }
    b.unit.text.release_above(keep_buffer);
    b.out.release_above(keep_buffer);
    lock.lock();
    if (error) fail_locked(std::move(error));
    if (!go_on || error) stopped_ = write_stopped_ = true;
    states_[i] = state::free;
    in_flight_ -= sizes_[i];
    ++written_;
    slot_free_.notify_one();
  }
}

bool ordered_pipeline::stopped() {
  std::lock_guard lock(mutex_);
  return stopped_;
}

void ordered_pipeline::finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    work_ready_.notify_all();
    done_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

}  // namespace gascalc_batch
