// The sequence of math-library calls that one report computation makes.
#pragma once

#include <cstddef>
#include <cstdint>

struct math_call {
  bool is_exp;  // exp(x) when set, otherwise pow(x, y)
  double x, y;
};

// The six report values: Z, ZC, K, R, U and W.
struct report_values {
  double z, zc, k, r, u, w;
};

// Computes the report for p, t, den, xy, xa (percent already divided by 100)
// with the logging copy of the calculation. Stores at most `capacity` calls
// in `calls` and returns how many were made. With `perturb` set to a call's
// index, that call's result is slightly changed: the calls whose arguments
// change with it are the ones that depend on it.
size_t record_report(const double input[5], math_call* calls, size_t capacity, report_values* out,
                     size_t perturb = SIZE_MAX);
