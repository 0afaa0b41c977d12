#include "memory_budget.h"

#include <malloc.h>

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

memory_claim::~memory_claim() {
  if (held_ > 0) budget_.give_back(*who_, held_);
}

bool memory_claim::hold(size_t n) {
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
  // A spare block is kept for what comes next; more goes back.
  const size_t spare = held_ - used_ - made_;
  if (spare > 2 * block) {
    const size_t back = spare - block;
    budget_.give_back(*who_, back);
    held_ -= back;
  }
}

bool memory_claim::grow(size_t n) {
  if (!hold(n)) return false;
  used_ += n;
  return true;
}

void memory_claim::shrink(size_t n) {
  used_ -= n < used_ ? n : used_;
  trim();
}

bool memory_claim::made(size_t n) {
  if (!hold(n)) return false;
  made_ += n;
  return true;
}

void memory_claim::freed(size_t n) {
  made_ -= n < made_ ? n : made_;
  trim();
}

charging::charging(memory_claim* claim) : outer_(charged) { charged = claim; }

charging::~charging() { charged = outer_; }

}  // namespace gascalc_serve

// Every allocation of the program goes through these: charged to the
// thread's claim while a `charging` scope is alive, else as the library's
// own. malloc_usable_size is what each block really holds, the same when
// it is allocated and when it is freed.
namespace {

void* allocate(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  if (gascalc_serve::memory_claim* c = gascalc_serve::charged; c != nullptr) {
    if (!c->made(malloc_usable_size(p))) {
      std::free(p);
      throw std::bad_alloc();
    }
  }
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  if (gascalc_serve::memory_claim* c = gascalc_serve::charged; c != nullptr) {
    c->freed(malloc_usable_size(p));
  }
  std::free(p);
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
