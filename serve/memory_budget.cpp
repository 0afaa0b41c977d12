#include "memory_budget.h"

namespace gascalc_serve {

bool memory_budget::take(size_t n) {
  size_t used = used_.load();
  do {
    if (n > limit_ || used > limit_ - n) return false;
  } while (!used_.compare_exchange_weak(used, used + n));
  return true;
}

}  // namespace gascalc_serve
