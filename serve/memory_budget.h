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
//   and fails with std::bad_alloc past the budget. Each block names the
//   claim it was charged to, so that its operator delete gives the bytes
//   back to that claim, whatever thread frees it and whatever scope is alive
//   there.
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
  // is open. Allocates (charged to no request).
  std::shared_ptr<budget_account> account(const std::string& address);

  enum class taken { yes, over_all, over_client };
  // Takes `n` bytes for `who`; nothing is taken unless yes.
  taken take(budget_account& who, size_t n);
  void give_back(budget_account& who, size_t n);
  // What `who` could take now: the least of what the budget and its share
  // have left.
  size_t room(const budget_account& who) const;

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

// What one request holds of the budget, shared by every thread that works
// for it (the connection's, the pool's). It is open while a holder keeps the
// pointer open() gives; when the last holder lets go, everything it holds
// goes back to the budget at once. Blocks charged to it and freed later
// still find it: it lasts until the last of them is freed, counting them
// outside the budget.
class memory_claim {
 public:
  // A claim for a request of `who`; `budget` outlives its holders.
  // Allocates (charged to no request).
  static std::shared_ptr<memory_claim> open(memory_budget& budget,
                                            std::shared_ptr<budget_account> who);
  memory_claim(const memory_claim&) = delete;
  memory_claim& operator=(const memory_claim&) = delete;

  // Holds `n` bytes more; false when they do not fit (over_client() says
  // which limit). Allocates nothing.
  bool grow(size_t n);
  // Holds `n` bytes less (what was freed early); never below nothing.
  void shrink(size_t n);
  // The same for what a `charging` scope counts: a block made and freed,
  // on any thread. Kept apart from the bytes grow() counts, and exact: each
  // block's bytes are given back once, by the block itself.
  bool made(size_t n);
  void freed(size_t n);

  // Holds `n` bytes more than it uses or keeps now, from now until it
  // closes: what a request must be able to allocate to finish work it has
  // begun (an answer whose status has gone), which the requests beside it
  // cannot take meanwhile. Its allocations use them first. False, taking
  // nothing, when they do not fit. Allocates nothing.
  bool keep(size_t n);

  // What it could hold more now, its spare block included (others may take
  // it first).
  size_t room() const;
  // The last refusal was the client's share, not the whole budget.
  bool over_client() const;
  // The most it has held at once.
  size_t peak() const;
  const memory_budget& budget() const { return budget_; }

 private:
  memory_claim(memory_budget& budget, std::shared_ptr<budget_account> who)
      : budget_(budget), who_(std::move(who)) {}
  ~memory_claim() = default;
  // The last holder has let go.
  void close();
  // Takes `n` more from the budget, or part of the spare block.
  bool hold(size_t n);
  // Gives back what is held past a spare block.
  void trim();

  mutable std::mutex mutex_;  // over everything below
  memory_budget& budget_;
  std::shared_ptr<budget_account> who_;
  bool closed_ = false;
  size_t held_ = 0;  // taken from the budget (nothing once closed)
  size_t used_ = 0;  // of held_, counted by grow()
  size_t made_ = 0;  // counted by made(): of held_ while open; the rest is a spare block
  size_t kept_ = 0;  // held_ never goes below it while open (keep())
  size_t peak_ = 0;
  bool over_client_ = false;
};

// While alive, the allocations of this thread are charged to `claim` (none
// when it is null), which must be open meanwhile; scopes nest. Allocates
// nothing.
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
