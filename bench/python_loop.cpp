// The plain C++ loop that the Python module's array call is measured against:
// gascalc::evaluate over an array of records into a vector of its results.
// Loaded by bench/python_bench.py (ctypes) so that both run in one process.
#include <gascalc/gas.h>
#include <string.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

std::uint64_t bits(double v) {
  std::uint64_t b = 0;
  memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace

// Evaluates the `n` records at `rows` (five doubles each: p, t, den, co2, n2)
// into a new vector of results and returns the seconds that took, allocation
// included. Then stores the number of rows in range and the sum of the six
// results' bit patterns (modulo 2^64), for the caller to compare with its own.
// Can throw std::bad_alloc (and so end the process) when memory runs out.
extern "C" __attribute__((visibility("default"))) double gascalc_plain_loop(
    const gascalc::gas_record* rows, std::size_t n, std::uint64_t* in_range, std::uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<gascalc::gas_evaluation> results(n);
  for (std::size_t i = 0; i < n; ++i) results[i] = gascalc::evaluate(rows[i]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

  *in_range = 0;
  *sum = 0;
  for (const gascalc::gas_evaluation& e : results) {
    *in_range += e.limit == gascalc::gas_limit::none ? 1 : 0;
    const gascalc::gas_results& v = e.results;
    *sum += bits(v.z) + bits(v.zc) + bits(v.k) + bits(v.r) + bits(v.u) + bits(v.w);
  }
  return took.count();
}
