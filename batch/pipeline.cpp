// The ring: batch number n lives in slot n % size. The reader fills slots in
// order, workers take them in order but finish in any, the writer waits for
// the next in order. One mutex guards the counters and states; the work and
// the writing run outside it.
#include "pipeline.h"

#include <signal.h>

#include <algorithm>
#include <system_error>

namespace gascalc_batch {

namespace {

// Batches in flight: while one worker is held up (its processor taken by
// another program), the others go on with later batches instead of waiting
// for it to be written. The memory of the batches in flight, not their
// count, is what bounds them (below), so that short and long lines alike
// have as many as the memory allows.
size_t ring_size(int workers) {
  return std::min<size_t>(256, 16 * static_cast<size_t>(workers) + 8);
}

// The bytes of input and output in flight beyond which the reader waits. The
// output of a batch is reckoned from the input as the batches written so far
// grew (an output line of a bare record is ten times its input line).
constexpr size_t in_flight_budget = size_t{12} << 20;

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

ordered_pipeline::ordered_pipeline(int workers, make_work_fn make_work, write_fn write)
    : make_work_(std::move(make_work)), write_(std::move(write)) {
  if (workers > 1) start(workers);
  if (workers_ == 0) {
    work_ = make_work_();
    ring_.clear();
    ring_.resize(1);
    ring_[0].b = std::make_unique<batch>();
  }
}

void ordered_pipeline::start(int workers) {
  ring_.resize(ring_size(workers));
  pool_.reserve(ring_.size());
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
  slot& s = ring_[filled_ % ring_.size()];
  const auto ready = [&] {
    return stopped_ || (s.st == state::free && (in_flight_ == 0 || !over_budget_locked()));
  };
  slot_free_.wait(lock, ready);
  if (stopped_) return nullptr;
  if (!s.b) {
    // The batches last freed are reused first, so that few batches, and only
    // as many buffers as have been in flight at once, exist.
    if (pool_.empty()) {
      s.b = std::make_unique<batch>();
    } else {
      s.b = std::move(pool_.back());
      pool_.pop_back();
    }
  }
  s.st = state::filling;
  s.b->clear();
  return s.b.get();
}

void ordered_pipeline::submit(batch* b) {
  if (workers_ == 0) {
    bool go_on = false;
    try {
      work_(b->in, b->out);
      go_on = write_(b->in, b->out);
    } catch (...) {
      std::lock_guard lock(mutex_);
      fail_locked(std::current_exception());
    }
    std::lock_guard lock(mutex_);
    ++filled_;
    ++written_;
    free_locked(ring_[0]);
    stopped_ = stopped_ || !go_on;
    return;
  }
  std::lock_guard lock(mutex_);
  slot& s = ring_[filled_ % ring_.size()];
  s.st = state::queued;
  s.bytes = b->in.text.size();
  in_flight_ += s.bytes;
  ++filled_;
  work_ready_.notify_one();
}

bool ordered_pipeline::over_budget_locked() const {
  return static_cast<double>(in_flight_) * (1 + growth_) >= static_cast<double>(in_flight_budget);
}

void ordered_pipeline::fail_locked(std::exception_ptr e) {
  if (!failure_) failure_ = std::move(e);
  stopped_ = true;
  slot_free_.notify_all();
}

void ordered_pipeline::free_locked(slot& s) {
  s.b->in.text.release_above(keep_buffer);
  s.b->out.release_above(keep_buffer);
  if (workers_ > 0) pool_.push_back(std::move(s.b));
  s.st = state::free;
  in_flight_ -= s.bytes;
  s.bytes = 0;
  slot_free_.notify_one();
}

void ordered_pipeline::work_loop() {
  work_fn work;
  std::exception_ptr made;
  try {
    work = make_work_();
  } catch (...) {
    made = std::current_exception();
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return taken_ < filled_ || closing_; });
    if (taken_ == filled_) return;  // closing, nothing left
    slot& s = ring_[taken_++ % ring_.size()];
    const bool skip = stopped_;
    lock.unlock();
    std::exception_ptr error;
    if (!skip && made) {
      error = made;  // this worker could not make its work function
    } else if (!skip) {
      try {
        work(s.b->in, s.b->out);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    s.st = error ? state::failed : state::done;
    if (error) fail_locked(std::move(error));
    if (&s == &ring_[written_ % ring_.size()]) done_.notify_one();  // the one the writer waits for
  }
}

void ordered_pipeline::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    slot& s = ring_[written_ % ring_.size()];
    done_.wait(lock, [&] {
      return (written_ < filled_ && (s.st == state::done || s.st == state::failed)) ||
             (closing_ && written_ == filled_);
    });
    if (written_ == filled_) return;
    // The batches before a failed one are written; none after it.
    if (s.st == state::failed) write_stopped_ = true;
    const bool skip = write_stopped_;
    const row_output& out = s.b->out;
    lock.unlock();
    bool go_on = true;
    std::exception_ptr error;
    if (!skip) {
      try {
        go_on = write_(s.b->in, out);
      } catch (...) {
        error = std::current_exception();
      }
    }
    lock.lock();
    if (s.bytes > 0) {
      const double growth = static_cast<double>(out.bytes()) / static_cast<double>(s.bytes);
      growth_ += (growth - growth_) / 8;
    }
    if (!go_on || error) stopped_ = write_stopped_ = true;
    if (error) fail_locked(std::move(error));
    ++written_;
    free_locked(s);
  }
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
