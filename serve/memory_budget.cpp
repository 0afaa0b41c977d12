#include "memory_budget.h"

#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace gascalc_serve {

namespace {

// The claim this thread's allocations are charged to, if any.
thread_local memory_claim* charged = nullptr;

// A claim takes the budget in blocks of at least this, so that a run of
// small allocations touches the shared counters once in a while.
constexpr size_t block = size_t{16} << 10;

bool take_from(std::atomic<size_t>& used, size_t limit, size_t n) {
  size_t now = used.load();
  do {
    if (n > limit || now > limit - n) return false;
  } while (!used.compare_exchange_weak(now, now + n));
  return true;
}

}  // namespace

std::shared_ptr<budget_account> memory_budget::account(const std::string& address) {
  const charging none(nullptr);  // kept while the address has connections, not a request's
  std::lock_guard<std::mutex> lock(accounts_mutex_);
  std::weak_ptr<budget_account>& slot = accounts_[address];
  std::shared_ptr<budget_account> a = slot.lock();
  if (!a) {
    // Accounts of addresses gone are dropped as others come.
    for (auto it = accounts_.begin(); it != accounts_.end();) {
      it = it->second.expired() && it->first != address ? accounts_.erase(it) : std::next(it);
    }
    a = std::make_shared<budget_account>();
    a->address = address;
    accounts_[address] = a;
  }
  return a;
}

memory_budget::taken memory_budget::take(budget_account& who, size_t n) {
  if (!take_from(used_, limit_, n)) return taken::over_all;
  if (per_client_ > 0 && !take_from(who.used, per_client_, n)) {
    used_ -= n;
    return taken::over_client;
  }
  if (per_client_ == 0) who.used += n;
  return taken::yes;
}

void memory_budget::give_back(budget_account& who, size_t n) {
  used_ -= n;
  who.used -= n;
}

size_t memory_budget::room(const budget_account& who) const {
  const size_t all = limit_ - std::min(used_.load(), limit_);
  if (per_client_ == 0) return all;
  return std::min(all, per_client_ - std::min(who.used.load(), per_client_));
}

std::shared_ptr<memory_claim> memory_claim::open(memory_budget& budget,
                                                 std::shared_ptr<budget_account> who) {
  const charging none(nullptr);  // the claim's own memory is no request's
  return {new memory_claim(budget, std::move(who)), [](memory_claim* c) { c->close(); }};
}

void memory_claim::close() {
  std::shared_ptr<budget_account> who;
  bool gone = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (held_ > 0) budget_.give_back(*who_, held_);
    held_ = used_ = 0;
    closed_ = true;
    who = std::move(who_);
    gone = made_ == 0;
  }
  if (gone) delete this;
}

bool memory_claim::hold(size_t n) {
  if (closed_) return true;  // counted outside the budget
  const size_t spare = held_ - used_ - made_;
  if (spare >= n) return true;
  const size_t need = n - spare;
  size_t ask = need < block ? block : need;
  memory_budget::taken t = budget_.take(*who_, ask);
  if (t != memory_budget::taken::yes && ask > need) {
    ask = need;
    t = budget_.take(*who_, ask);
  }
  if (t != memory_budget::taken::yes) {
    over_client_ = t == memory_budget::taken::over_client;
    return false;
  }
  held_ += ask;
  if (held_ > peak_) peak_ = held_;
  return true;
}

void memory_claim::trim() {
  if (closed_) return;
  // A spare block is kept for what comes next; more goes back, but not
  // what keep() holds.
  const size_t spare = held_ - used_ - made_;
  if (spare > 2 * block && held_ > kept_) {
    const size_t back = std::min(spare - block, held_ - kept_);
    budget_.give_back(*who_, back);
    held_ -= back;
  }
}

bool memory_claim::keep(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return true;
  const size_t base = std::max(kept_, used_ + made_);
  if (n > SIZE_MAX - base) return false;
  const size_t want = base + n;
  if (want > held_) {
    const memory_budget::taken t = budget_.take(*who_, want - held_);
    if (t != memory_budget::taken::yes) {
      over_client_ = t == memory_budget::taken::over_client;
      return false;
    }
    held_ = want;
    if (held_ > peak_) peak_ = held_;
  }
  kept_ = want;
  return true;
}

bool memory_claim::grow(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hold(n)) return false;
  used_ += n;
  return true;
}

void memory_claim::shrink(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  used_ -= n < used_ ? n : used_;
  trim();
}

bool memory_claim::made(size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!hold(n)) return false;
  made_ += n;
  return true;
}

void memory_claim::freed(size_t n) {
  bool gone = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    made_ -= n;
    gone = closed_ && made_ == 0;
    trim();
  }
  // The last block of a closed claim: nothing can reach it any more.
  if (gone) delete this;
}

size_t memory_claim::room() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_) return 0;
  return held_ - used_ - made_ + budget_.room(*who_);
}

bool memory_claim::over_client() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return over_client_;
}

size_t memory_claim::peak() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

charging::charging(memory_claim* claim) : outer_(charged) { charged = claim; }

charging::~charging() { charged = outer_; }

}  // namespace gascalc_serve

// Every allocation of the program goes through these. Each block starts
// with a header naming the claim it is charged to (none when no `charging`
// scope was alive), so that its delete gives its bytes back to that claim,
// whatever thread frees it. malloc_usable_size is what each block really
// holds, the same when it is allocated and when it is freed.
namespace {

using gascalc_serve::memory_claim;

// The header keeps the blocks aligned as malloc's are.
constexpr size_t header = alignof(std::max_align_t);
static_assert(header >= sizeof(memory_claim*));

void* allocate(size_t n) {
  if (n > SIZE_MAX - header) throw std::bad_alloc();
  void* base = std::malloc(n + header);
  if (base == nullptr) throw std::bad_alloc();
  memory_claim* c = gascalc_serve::charged;
  if (c != nullptr && !c->made(malloc_usable_size(base))) {
    std::free(base);
    throw std::bad_alloc();
  }
  *static_cast<memory_claim**>(base) = c;
  return static_cast<char*>(base) + header;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  void* base = static_cast<char*>(p) - header;
  memory_claim* const c = *static_cast<memory_claim**>(base);
  const size_t n = c != nullptr ? malloc_usable_size(base) : 0;
  std::free(base);
  if (c != nullptr) c->freed(n);
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
