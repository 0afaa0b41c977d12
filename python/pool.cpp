// A fixed set of worker threads that help whichever call is waiting: calls
// queue their work, each worker takes a slot in the first call that wants
// more help, and chunks are handed out one at a time by an atomic counter.
#include "pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "unwind.h"

namespace gascalc_python {

namespace {

// One call's work as the pool sees it.
struct job {
  chunked_work* work;
  std::size_t chunks;
  unsigned wanted;                   // helpers asked for
  std::atomic<std::size_t> next{0};  // the next chunk to hand out
  std::atomic<bool> stopped{false};  // keep_going said no
  unsigned joined = 0;               // helper slots handed out (under the pool's mutex)
  unsigned active = 0;               // helpers still inside (under the pool's mutex)
  std::condition_variable idle;      // active fell to 0
};

// Takes chunks of `j` until there are none or the work is stopped.
void take_chunks(job& j, unsigned slot) {
  while (!j.stopped.load(std::memory_order_relaxed)) {
    const std::size_t chunk = j.next.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= j.chunks) return;
    j.work->run(chunk, slot);
  }
}

class pool {
 public:
  GASCALC_HANDLES_THREAD_END bool run(chunked_work& work, std::size_t chunks, unsigned helpers) {
    job j;
    j.work = &work;
    j.chunks = chunks;
    {
      const std::lock_guard lock(mutex_);
      j.wanted = grow(helpers);
      if (j.wanted > 0) {
        queue_.push_back(&j);
        // As many as can join: a worker busy elsewhere finds the job when it
        // is done there.
        for (unsigned k = 0; k < j.wanted; ++k) wake_.notify_one();
      }
    }
    try {
      for (;;) {
        if (j.stopped.load(std::memory_order_relaxed)) break;
        const std::size_t chunk = j.next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= chunks) break;
        work.run(chunk, 0);
        if (!work.keep_going()) j.stopped.store(true, std::memory_order_relaxed);
      }
    } catch (const abi::__forced_unwind&) {
      // The thread is ending (keep_going): the job and the work on its stack
      // go with it, once the helpers are out of them.
      j.stopped.store(true, std::memory_order_relaxed);
      leave(j);
      throw;
    }
    leave(j);
    return !j.stopped.load(std::memory_order_relaxed);
  }

 private:
  // Starts workers until there are `wanted` of them, or the system refuses
  // one (or the memory for it); returns how many there are, at most
  // `wanted`. Called under mutex_.
  unsigned grow(unsigned wanted) {
    while (threads_.size() < wanted) {
      try {
        threads_.reserve(wanted);
        threads_.emplace_back([this] { serve(); });
        // As top and /proc show it, named before it can be counted.
        pthread_setname_np(threads_.back().native_handle(), "gascalc");
      } catch (const std::exception&) {
        break;
      }
    }
    return std::min(wanted, static_cast<unsigned>(threads_.size()));
  }

  // No helper joins `j` after this; returns when those inside have left.
  void leave(job& j) {
    std::unique_lock lock(mutex_);
    std::erase(queue_, &j);
    j.idle.wait(lock, [&] { return j.active == 0; });
  }

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      job& j = *queue_.front();
      const unsigned slot = ++j.joined;
      if (j.joined == j.wanted) queue_.pop_front();
      ++j.active;
      lock.unlock();
      take_chunks(j, slot);
      lock.lock();
      if (--j.active == 0) j.idle.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<job*> queue_;
  std::vector<std::thread> threads_;
};

// The pool, made on first use. It is never destroyed: its workers wait for
// work until the process ends, and a call still running on another thread at
// exit finds it intact. A child process after fork has none of the parent's
// threads and starts a pool of its own (the parent's copy is left as it is,
// its mutex possibly held by a thread that does not exist there).
std::atomic<pool*> the_pool{nullptr};
std::once_flag fork_handler;

pool& get_pool() {
  std::call_once(fork_handler,
                 [] { pthread_atfork(nullptr, nullptr, [] { the_pool.store(nullptr); }); });
  pool* p = the_pool.load();
  if (p != nullptr) return *p;
  auto* made = new pool;
  if (the_pool.compare_exchange_strong(p, made)) return *made;
  delete made;
  return *p;
}

}  // namespace

bool run_chunks(chunked_work& work, std::size_t chunks, unsigned helpers) {
  if (helpers == 0 || chunks < 2) {
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
      work.run(chunk, 0);
      if (!work.keep_going()) return false;
    }
    return true;
  }
  return get_pool().run(work, chunks, std::min<std::size_t>(helpers, chunks - 1));
}

unsigned affinity_count() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return count > 0 ? static_cast<unsigned>(count) : 1;
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace gascalc_python
