// The ring: batch number n lives in slot n % size. The reader fills slots in
// order, workers take them in order but finish in any, the writer waits for
// the next in order. One mutex guards the counters and states; the work and
// the writing run outside it.
#include "pipeline.h"

#include <algorithm>

namespace gascalc_batch {

namespace {

// Batches a worker: while one worker is held up (its processor taken by
// another program), the others go on with later batches instead of waiting
// for it to be written. Bounded, for the memory.
size_t ring_size(int workers) { return std::min<size_t>(40, 4 * static_cast<size_t>(workers) + 4); }

constexpr size_t keep_buffer = size_t{4} << 20;  // a buffer grown past this is freed

}  // namespace

ordered_pipeline::ordered_pipeline(int workers, work_fn work, write_fn write)
    : work_(std::move(work)), write_(std::move(write)), inline_(workers <= 1) {
  const size_t size = inline_ ? 1 : ring_size(workers);
  for (size_t i = 0; i < size; ++i) slots_.push_back(std::make_unique<batch>());
  states_.assign(size, state::free);
  if (inline_) return;
  for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work_loop(); });
  threads_.emplace_back([this] { write_loop(); });
}

ordered_pipeline::~ordered_pipeline() { finish(); }

batch* ordered_pipeline::acquire() {
  std::unique_lock lock(mutex_);
  const size_t i = filled_ % slots_.size();
  slot_free_.wait(lock, [&] { return stopped_ || states_[i] == state::free; });
  if (stopped_) return nullptr;
  states_[i] = state::filling;
  batch* b = slots_[i].get();
  b->clear();
  return b;
}

void ordered_pipeline::submit(batch* b) {
  if (inline_) {
    work_(*b);
    const bool go_on = write_(*b);
    b->unit.text.release_above(keep_buffer);
    b->out.release_above(keep_buffer);
    std::lock_guard lock(mutex_);
    states_[0] = state::free;
    ++filled_;
    stopped_ = stopped_ || !go_on;
    return;
  }
  std::lock_guard lock(mutex_);
  states_[filled_ % slots_.size()] = state::queued;
  ++filled_;
  work_ready_.notify_one();
}

void ordered_pipeline::work_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return taken_ < filled_ || closing_; });
    if (taken_ == filled_) return;  // closing, nothing left
    const size_t i = taken_++ % slots_.size();
    lock.unlock();
    if (!stopped()) work_(*slots_[i]);
    lock.lock();
    states_[i] = state::done;
    if (i == written_ % slots_.size()) done_.notify_one();  // the one the writer waits for
  }
}

void ordered_pipeline::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    const size_t i = written_ % slots_.size();
    done_.wait(lock, [&] {
      return (written_ < filled_ && states_[i] == state::done) || (closing_ && written_ == filled_);
    });
    if (written_ == filled_) return;
    const bool skip = stopped_;
    lock.unlock();
    batch& b = *slots_[i];
    const bool go_on = skip || write_(b);
    b.unit.text.release_above(keep_buffer);
    b.out.release_above(keep_buffer);
    lock.lock();
    if (!go_on) stopped_ = true;
    states_[i] = state::free;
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
