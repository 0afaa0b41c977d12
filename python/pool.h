// The module's worker threads: one pool for the life of the process, shared by
// every Python thread that calls into the module.
#pragma once

#include <cstddef>

namespace gascalc_python {

// The work of one call, split into chunks numbered 0 .. chunks - 1.
class chunked_work {
 public:
  virtual ~chunked_work() = default;
  // Does chunk `chunk` on the thread that owns `slot` (0 is the calling
  // thread, 1 .. helpers the workers): no two threads share a slot at once.
  // Runs without the GIL; must not throw.
  virtual void run(std::size_t chunk, unsigned slot) = 0;
  // Called on the calling thread between its chunks; false stops the work
  // (no chunk starts after it). Throws nothing but a forced unwind: the
  // interpreter ends a daemon thread that takes the GIL back at exit.
  virtual bool keep_going() = 0;
};

// Does every chunk of `work` on the calling thread and on up to `helpers`
// workers of the pool, which grows to that many threads if it has fewer (the
// callers ask for at most affinity_count() - 1, so that the pool never holds
// more workers than the process has processors, less one).
// Returns when no chunk is running any more: true when all were done, false
// when keep_going returned false (even after the last chunk). A forced
// unwind from keep_going passes through once no helper is inside the work.
// Several threads may call it at once; each call makes progress on its own
// thread whatever the others do. Call it without the GIL. Allocates the
// threads it adds; when the system refuses one, the work runs on those there
// are. Cannot fail otherwise.
bool run_chunks(chunked_work& work, std::size_t chunks, unsigned helpers);

// The number of processors this process may run on (its CPU affinity mask),
// at least 1.
unsigned affinity_count();

}  // namespace gascalc_python
