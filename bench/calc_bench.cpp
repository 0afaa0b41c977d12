// The report computation (compute_z through compute_w, no I/O) next to the
// same sequence of pow and exp calls alone, on the same arguments: what the
// calculation costs beyond its math-library calls.
//
// The arguments come from a logging copy of the calculation (recorder.cpp);
// before anything is timed, that copy's report is checked bit for bit against
// the real one, so the logged calls are the ones the real code makes.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench/recorder.h"
#include "calc/gas.h"

namespace {

// Inputs as typed (percent): one per correction region, the low-pressure
// viscosity branch, and a point outside every region.
constexpr double typed_inputs[][5] = {
    {5, 300, 0.7, 1, 1},       // region 1
    {0.1, 293.15, 0.7, 0, 0},  // region 2, p below 0.5
    {7.5, 280, 0.75, 2, 3},    // region 2
    {12, 340, 1.0, 0, 0},      // region 3
    {12, 340, 0.66, 15, 0},    // no region
};
constexpr int n_inputs = sizeof typed_inputs / sizeof typed_inputs[0];

struct recorded_input {
  gascalc::gas_input in;
  std::vector<math_call> calls;
};

report_values real_report(const gascalc::gas_input& in) {
  report_values v;
  const gascalc::z_terms zt = gascalc::compute_z(in);
  v.z = zt.z;
  v.zc = gascalc::compute_zc(in);
  v.r = zt.z / v.zc;
  v.denr = gascalc::compute_denr(in, v.r);
  v.u = gascalc::compute_viscosity(in, zt);
  v.w = gascalc::compute_w(in);
  return v;
}

const std::vector<recorded_input>& recorded() {
  static const std::vector<recorded_input> all = [] {
    std::vector<recorded_input> r;
    for (const auto& t : typed_inputs) {
      const double in[5] = {t[0], t[1], t[2], t[3] / 100, t[4] / 100};
      math_call calls[64];
      report_values logged;
      const size_t n = record_report(in, calls, 64, &logged);
      const gascalc::gas_input gi{in[0], in[1], in[2], in[3], in[4]};
      const report_values real = real_report(gi);
      if (n == 0 || n > 64 || memcmp(&logged, &real, sizeof real) != 0) {
        fprintf(stderr, "calc_bench: the logging copy does not match the calculation\n");
        abort();
      }
      r.push_back({gi, std::vector<math_call>(calls, calls + n)});
    }
    return r;
  }();
  return all;
}

// Argument: an input's index, or n_inputs for all of them in turn.
std::vector<const recorded_input*> selected(const benchmark::State& state) {
  std::vector<const recorded_input*> s;
  const int i = static_cast<int>(state.range(0));
  for (int k = 0; k < n_inputs; ++k)
    if (i == n_inputs || i == k) s.push_back(&recorded()[k]);
  return s;
}

void label(benchmark::State& state) {
  const int i = static_cast<int>(state.range(0));
  if (i == n_inputs) {
    state.SetLabel("all inputs");
  } else {
    char text[96];
    const auto& t = typed_inputs[i];
    snprintf(text, sizeof text, "%g %g %g %g %g", t[0], t[1], t[2], t[3], t[4]);
    state.SetLabel(text);
  }
}

void BM_report(benchmark::State& state) {
  const auto inputs = selected(state);
  for (auto _ : state) {
    for (const recorded_input* r : inputs) {
      gascalc::gas_input in = r->in;
      benchmark::DoNotOptimize(in);
      const gascalc::z_terms zt = gascalc::compute_z(in);
      const double zc = gascalc::compute_zc(in);
      const double k = zt.z / zc;
      const double denr = gascalc::compute_denr(in, k);
      const double u = gascalc::compute_viscosity(in, zt);
      const double w = gascalc::compute_w(in);
      benchmark::DoNotOptimize(zt.z);
      benchmark::DoNotOptimize(zc);
      benchmark::DoNotOptimize(k);
      benchmark::DoNotOptimize(denr);
      benchmark::DoNotOptimize(u);
      benchmark::DoNotOptimize(w);
    }
  }
  label(state);
}

void BM_math_calls(benchmark::State& state) {
  const auto inputs = selected(state);
  for (auto _ : state) {
    for (const recorded_input* r : inputs) {
      for (const math_call& c : r->calls) {
        const double v = c.is_exp ? exp(c.x) : pow(c.x, c.y);
        benchmark::DoNotOptimize(v);
      }
    }
  }
  label(state);
}

BENCHMARK(BM_report)->DenseRange(0, n_inputs);
BENCHMARK(BM_math_calls)->DenseRange(0, n_inputs);

}  // namespace

BENCHMARK_MAIN();
