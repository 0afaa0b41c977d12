// The memory that requests may hold at once, bodies, answers and the work
// between them together, so that many large requests at a time meet a 503
// instead of exhausting the machine; and each client address's share of it,
// so that one client cannot hold it all.
//
// A request's memory is counted two ways, never both for the same bytes:
// - its body and the library's copy of its answer, which the server
//   charges explicitly (memory_claim::grow) as the bytes come and go;
// - everything its work allocates, in any code (the table library, JSON),
//   charged as it is allocated: while a `charging` scope is alive on a
//   thread, each operator new of the thread is charged to the scope's claim
//   and fails with std::bad_alloc past the budget, and each operator delete
//   gives its bytes back.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace gascalc_serve {

// What one client address holds.
struct budget_account {
  std::string address;
  std::atomic<size_t> used{0};
};

class memory_budget {
 public:
  // `per_client` 0: a client may hold the whole `limit`.
  memory_budget(size_t limit, size_t per_client) : limit_(limit), per_client_(per_client) {}

  // The account of a client address, shared by its connections while any
  // is open. Allocates.
  std::shared_ptr<budget_account> account(const std::string& address);

  enum class taken { yes, over_all, over_client };
  // Takes `n` bytes for `who`; nothing is taken unless yes.
  taken take(budget_account& who, size_t n);
  void give_back(budget_account& who, size_t n);

  size_t limit() const { return limit_; }
  size_t per_client() const { return per_client_; }
  size_t used() const { return used_.load(); }

 private:
  const size_t limit_;
  const size_t per_client_;
  std::atomic<size_t> used_{0};
  std::mutex accounts_mutex_;
  std::unordered_map<std::string, std::weak_ptr<budget_account>> accounts_;
};

// What one request holds of the budget; all given back when it ends. Used
// from one thread at a time (the request's work moves from the connection's
// thread to the pool and back, never on two at once).
class memory_claim {
 public:
  memory_claim(memory_budget& budget, std::shared_ptr<budget_account> who)
      : budget_(budget), who_(std::move(who)) {}
  ~memory_claim();
  memory_claim(const memory_claim&) = delete;
  memory_claim& operator=(const memory_claim&) = delete;

  // Holds `n` bytes more; false when they do not fit (over_client() says
  // which limit). Allocates nothing.
  bool grow(size_t n);
  // Holds `n` bytes less (what was freed early); never below nothing.
  void shrink(size_t n);
  // The same for what a `charging` scope counts: an allocation made and
  // freed. Kept apart from the bytes grow() counts, so that freeing in a
  // scope what was not made in one (a body, a buffer of the library's)
  // never gives back those.
  bool made(size_t n);
  void freed(size_t n);

  // The last refusal was the client's share, not the whole budget.
  bool over_client() const { return over_client_; }
  // The most it has held at once.
  size_t peak() const { return peak_; }
  const memory_budget& budget() const { return budget_; }

 private:
  memory_budget& budget_;
  std::shared_ptr<budget_account> who_;
  // Takes `n` more from the budget, or part of the spare block.
  bool hold(size_t n);
  // Gives back what is held past a spare block.
  void trim();

  size_t held_ = 0;  // taken from the budget
  size_t used_ = 0;  // of held_, counted by grow()
  size_t made_ = 0;  // of held_, counted by made(); the rest is a spare block
  size_t peak_ = 0;
  bool over_client_ = false;
};

// While alive, the allocations of this thread are charged to `claim` (none
// when it is null); scopes nest. Allocates nothing.
class charging {
 public:
  explicit charging(memory_claim* claim);
  ~charging();
  charging(const charging&) = delete;
  charging& operator=(const charging&) = delete;

 private:
  memory_claim* outer_;
};

}  // namespace gascalc_serve
