// The report computation (compute_z through compute_w, no I/O) next to the
// same sequence of pow and exp calls alone, on the same arguments: what the
// calculation costs beyond its math-library calls. Then the library loop of
// the gross method beside NX19 mod's over the same rows: with one analysis
// for all of them (kept by a gas_evaluator), and with a new one every row. The calls are replayed
// twice: with the data dependencies they have in the report, and all
// independent of each other, which lets the processor overlap them.
//
// The arguments come from a logging copy of the calculation (recorder.cpp);
// before anything is timed, that copy's report is checked bit for bit against
// the real one, so the logged calls are the ones the real code makes.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <gascalc/gas.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench/recorder.h"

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
  // For each call, the earlier calls whose results its argument is computed
  // from directly (not only through another call).
  std::vector<std::vector<int>> inputs_from;
};

// The data dependencies between the calls: call j depends on call i when a
// change of i's result changes j's arguments. Keeps the direct ones only.
std::vector<std::vector<int>> call_dependencies(const double in[5],
                                                const std::vector<math_call>& calls) {
  const size_t n = calls.size();
  std::vector<std::vector<bool>> after(n, std::vector<bool>(n, false));  // after[i][j]
  for (size_t i = 0; i < n; ++i) {
    math_call changed[64];
    report_values unused;
    const size_t m = record_report(in, changed, 64, &unused, i);
    for (size_t j = i + 1; j < n; ++j) {
      after[i][j] = m != n || changed[j].x != calls[j].x || changed[j].y != calls[j].y;
    }
  }
  std::vector<std::vector<int>> direct(n);
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < j; ++i) {
      if (!after[i][j]) continue;
      bool through_another = false;
      for (size_t k = i + 1; k < j && !through_another; ++k) {
        through_another = after[i][k] && after[k][j];
      }
      if (!through_another) direct[j].push_back(static_cast<int>(i));
    }
  }
  return direct;
}

report_values real_report(const gascalc::gas_input& in) {
  report_values v;
  const gascalc::z_terms zt = gascalc::compute_z(in);
  v.z = zt.z;
  v.zc = gascalc::compute_zc(in);
  v.k = zt.z / v.zc;
  v.r = gascalc::compute_r(in, v.k);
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
      std::vector<math_call> sequence(calls, calls + n);
      std::vector<std::vector<int>> deps = call_dependencies(in, sequence);
      r.push_back({gi, std::move(sequence), std::move(deps)});
    }
    return r;
  }();
  return all;
}

// Recorded before main, so that no benchmark's instruction count includes it.
const std::vector<recorded_input>& recorded_at_start = recorded();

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
    for (const recorded_input* rec : inputs) {
      gascalc::gas_input in = rec->in;
      benchmark::DoNotOptimize(in);
      const gascalc::z_terms zt = gascalc::compute_z(in);
      const double zc = gascalc::compute_zc(in);
      const double k = zt.z / zc;
      const double r = gascalc::compute_r(in, k);
      const double u = gascalc::compute_viscosity(in, zt);
      const double w = gascalc::compute_w(in);
      benchmark::DoNotOptimize(zt.z);
      benchmark::DoNotOptimize(zc);
      benchmark::DoNotOptimize(k);
      benchmark::DoNotOptimize(r);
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

// The same calls with the same data dependencies as in the report: a call
// starts only once the calls its argument is computed from have returned.
// The wait is two bitwise operations per dependency, with a zero mask the
// compiler cannot see through, so every argument keeps its recorded value.
volatile uint64_t zero_bits = 0;

void BM_math_calls_dependent(benchmark::State& state) {
  const auto inputs = selected(state);
  double zero;
  const uint64_t bits = zero_bits;
  memcpy(&zero, &bits, sizeof zero);
  const __m128d mask = _mm_set_sd(zero);
  __m128d results[64];
  for (auto _ : state) {
    for (const recorded_input* r : inputs) {
      const size_t n = r->calls.size();
      for (size_t j = 0; j < n; ++j) {
        const math_call& c = r->calls[j];
        __m128d x = _mm_set_sd(c.x);
        for (const int i : r->inputs_from[j]) x = _mm_or_pd(x, _mm_and_pd(results[i], mask));
        const double a = _mm_cvtsd_f64(x);
        results[j] = _mm_set_sd(c.is_exp ? exp(a) : pow(a, c.y));
      }
      benchmark::DoNotOptimize(results);
    }
  }
  label(state);
}

// Rows over the limits both methods share: p and t across them, and den, co2
// and n2 either one analysis for all rows (an archive's) or another every row.
std::vector<gascalc::gas_input> loop_rows(bool new_analysis) {
  std::vector<gascalc::gas_input> rows;
  constexpr int n = 1024;
  for (int i = 0; i < n; ++i) {
    const double f = (i * 0.618033988749895) - static_cast<int>(i * 0.618033988749895);
    const double g = (i * 0.414213562373095) - static_cast<int>(i * 0.414213562373095);
    gascalc::gas_input in{0.1 + 11.9 * f, 251 + 87 * g, 0.7, 0.01, 0.01};
    if (new_analysis) {
      in.den = 0.72 + 0.06 * g;
      in.xy = 0.03 * f;
      in.xa = 0.03 * (1 - g);
    }
    // Every row computed by both, so that no refusal makes a loop cheaper.
    if (gascalc::evaluate_input(in, gascalc::gas_method::nx19).limit != gascalc::gas_limit::none ||
        gascalc::evaluate_input(in, gascalc::gas_method::gross).limit != gascalc::gas_limit::none) {
      fprintf(stderr, "calc_bench: a loop row outside a method's limits\n");
      abort();
    }
    rows.push_back(in);
  }
  return rows;
}

// The rows' results summed, so that none is left out.
template <typename Evaluate>
void loop(benchmark::State& state, bool new_analysis, Evaluate evaluate) {
  const std::vector<gascalc::gas_input> rows = loop_rows(new_analysis);
  for (auto _ : state) {
    double sum = 0;
    for (const gascalc::gas_input& in : rows) {
      const gascalc::gas_evaluation e = evaluate(in);
      sum += e.results.k + e.results.u + e.results.w;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_nx19_loop(benchmark::State& state) {
  loop(state, state.range(0) != 0, [](const gascalc::gas_input& in) {
    return gascalc::evaluate_input(in, gascalc::gas_method::nx19);
  });
}

void BM_gross_loop(benchmark::State& state) {
  gascalc::gas_evaluator kept(gascalc::gas_method::gross);
  loop(state, state.range(0) != 0, [&](const gascalc::gas_input& in) { return kept.evaluate(in); });
}

// The state-less call: the analysis made again for every row, as where it
// changes from row to row.
void BM_gross_fresh_loop(benchmark::State& state) {
  loop(state, state.range(0) != 0, [](const gascalc::gas_input& in) {
    return gascalc::evaluate_input(in, gascalc::gas_method::gross);
  });
}

BENCHMARK(BM_report)->DenseRange(0, n_inputs);
BENCHMARK(BM_math_calls)->DenseRange(0, n_inputs);
BENCHMARK(BM_math_calls_dependent)->DenseRange(0, n_inputs);
// Argument 0: one analysis for all rows; 1: a new one every row.
BENCHMARK(BM_nx19_loop)->DenseRange(0, 1);
BENCHMARK(BM_gross_loop)->DenseRange(0, 1);
BENCHMARK(BM_gross_fresh_loop)->DenseRange(0, 1);

}  // namespace

BENCHMARK_MAIN();
