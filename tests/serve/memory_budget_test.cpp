// The memory budget's charging of allocations: each block's bytes go back to
// the claim that made it, whatever thread frees it and whatever scope is
// alive there, also after the claim has closed; and a claim charged from
// several threads at once keeps its count.
#include "memory_budget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

namespace {

using gascalc_serve::charging;
using gascalc_serve::memory_budget;
using gascalc_serve::memory_claim;

// A block of `n` bytes through the program's operator new (a call, which
// the compiler may not leave out as it may a new-expression).
struct block {
  explicit block(size_t size) : n(size), p(::operator new(size)) {}
  ~block() { ::operator delete(p); }
  block(const block&) = delete;
  block& operator=(const block&) = delete;
  size_t n;
  void* p;
};

constexpr size_t kib = 1024;

TEST(ServeMemory, AFreeAnywhereGivesBackToTheClaimThatMadeIt) {
  memory_budget budget(4096 * kib, 0);
  auto who = budget.account("a");
  auto made_here = memory_claim::open(budget, who);
  auto other = memory_claim::open(budget, who);
  auto* b = [&] {
    const charging scope(made_here.get());
    return new block(1024 * kib);
  }();
  EXPECT_GE(budget.used(), 1024 * kib);
  // Freed on another thread, under another request's scope.
  std::thread([&] {
    const charging scope(other.get());
    delete b;
  }).join();
  // What is left is spare blocks of the two claims, not the megabyte.
  EXPECT_LT(budget.used(), 128 * kib);
  // The other claim was given nothing it did not make: it still has room
  // for all but what the first holds.
  EXPECT_GE(other->room(), 4096 * kib - 128 * kib);
  made_here.reset();
  other.reset();
  EXPECT_EQ(budget.used(), 0u);
  EXPECT_EQ(who->used.load(), 0u);
}

TEST(ServeMemory, ABlockMayOutliveItsClaim) {
  memory_budget budget(4096 * kib, 0);
  auto claim = memory_claim::open(budget, budget.account("a"));
  std::vector<block*> kept;
  {
    const charging scope(claim.get());
    for (int i = 0; i < 3; ++i) kept.push_back(new block(256 * kib));
  }
  EXPECT_GE(budget.used(), 768 * kib);
  // Its holders gone, the claim gives everything back at once; its blocks
  // still find it when they are freed, on any thread (AddressSanitizer sees
  // a use after free if they do not).
  claim.reset();
  EXPECT_EQ(budget.used(), 0u);
  delete kept[0];
  std::thread([&] { delete kept[1]; }).join();
  auto other = memory_claim::open(budget, budget.account("b"));
  {
    const charging scope(other.get());
    delete kept[2];
  }
  EXPECT_EQ(budget.used(), 0u);
}

TEST(ServeMemory, PastTheBudgetOrTheShareAnAllocationFails) {
  const struct {
    size_t limit, per_client;
    bool over_client;
  } rows[] = {{512 * kib, 0, false}, {8192 * kib, 512 * kib, true}};
  for (const auto& row : rows) {
    memory_budget budget(row.limit, row.per_client);
    auto claim = memory_claim::open(budget, budget.account("a"));
    {
      const charging scope(claim.get());
      EXPECT_THROW(block(1024 * kib), std::bad_alloc) << row.limit;
      const block fits(256 * kib);
      EXPECT_LE(budget.used(), 512 * kib);
    }
    EXPECT_EQ(claim->over_client(), row.over_client) << row.limit;
    EXPECT_LT(budget.used(), 64 * kib) << row.limit;  // the block that failed holds nothing
    claim.reset();
    EXPECT_EQ(budget.used(), 0u);
  }
}

// What a claim keeps is its own until it closes: another request cannot
// take it, its allocations and frees do not give it back, and a keep that
// does not fit takes nothing.
TEST(ServeMemory, WhatAClaimKeepsOthersCannotTake) {
  memory_budget budget(2048 * kib, 0);
  auto keeper = memory_claim::open(budget, budget.account("a"));
  auto other = memory_claim::open(budget, budget.account("b"));
  ASSERT_TRUE(keeper->grow(512 * kib));
  // Beyond the 512 KiB it uses.
  ASSERT_TRUE(keeper->keep(1024 * kib));
  EXPECT_GE(budget.used(), 1536 * kib);
  // The rest goes to the other; the keeper cannot keep more than is left.
  EXPECT_FALSE(keeper->keep(1024 * kib));
  EXPECT_TRUE(other->grow(512 * kib));
  EXPECT_FALSE(other->grow(64 * kib));
  {
    // Its allocations use what it keeps, the budget being full.
    const charging scope(keeper.get());
    for (int round = 0; round < 3; ++round) {
      const block a(512 * kib);
      const block b(448 * kib);
    }
  }
  // Freed, it is still kept: the other cannot take it.
  EXPECT_FALSE(other->grow(64 * kib));
  keeper->shrink(512 * kib);
  EXPECT_FALSE(other->grow(64 * kib));
  keeper.reset();
  EXPECT_TRUE(other->grow(1024 * kib));
  other.reset();
  EXPECT_EQ(budget.used(), 0u);
}

// Threads that allocate and free under one claim at once, past its budget
// now and then: the count stays exact (ThreadSanitizer checks the locking).
TEST(ServeMemory, ManyThreadsChargeOneClaim) {
  // Less than one thread holds at its most (8 blocks of up to 64 KiB).
  memory_budget budget(384 * kib, 0);
  auto claim = memory_claim::open(budget, budget.account("a"));
  std::atomic<int> refused{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::vector<block*> held;
      held.reserve(16);
      while (!go.load()) std::this_thread::yield();
      const charging scope(claim.get());
      for (int i = 0; i < 2000; ++i) {
        try {
          held.push_back(new block(static_cast<size_t>(1 + (i * 7 + t) % 64) * kib));
        } catch (const std::bad_alloc&) {
          ++refused;
        }
        if (held.size() > 8) {
          delete held.front();
          held.erase(held.begin());
        }
        EXPECT_LE(budget.used(), 384 * kib);
      }
      for (block* b : held) delete b;
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_GT(refused.load(), 0);  // the budget was met
  EXPECT_LT(budget.used(), 64 * kib);
  claim.reset();
  EXPECT_EQ(budget.used(), 0u);
}

}  // namespace
