// The memory that requests may hold at once, bodies and answers together,
// so that many large requests at a time meet a 503 instead of exhausting
// the machine.
#pragma once

#include <atomic>
#include <cstddef>

namespace gascalc_serve {

class memory_budget {
 public:
  explicit memory_budget(size_t limit) : limit_(limit) {}
  // Takes `n` bytes of the budget; false (nothing taken) when they do not fit.
  bool take(size_t n);
  void give_back(size_t n) { used_ -= n; }
  size_t limit() const { return limit_; }

 private:
  const size_t limit_;
  std::atomic<size_t> used_{0};
};

// What one request holds of the budget; given back when it ends.
class memory_claim {
 public:
  explicit memory_claim(memory_budget& budget) : budget_(budget) {}
  ~memory_claim() { budget_.give_back(held_); }
  memory_claim(const memory_claim&) = delete;
  memory_claim& operator=(const memory_claim&) = delete;

  // Holds `n` bytes more; false when they do not fit.
  bool grow(size_t n) {
    if (!budget_.take(n)) return false;
    held_ += n;
    return true;
  }
  size_t limit() const { return budget_.limit(); }
  // Holds `n` bytes less (what was freed early).
  void shrink(size_t n) {
    n = n < held_ ? n : held_;
    budget_.give_back(n);
    held_ -= n;
  }

 private:
  memory_budget& budget_;
  size_t held_ = 0;
};

}  // namespace gascalc_serve
