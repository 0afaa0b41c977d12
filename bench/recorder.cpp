// Built with record_math.h force-included, like the logging copy of the
// calculation: the names gascalc, pow and exp here are the logging ones.
#include "bench/recorder.h"

#include <gascalc/gas.h>
#include <stdint.h>

namespace {
math_call* log_calls;
size_t log_capacity;
size_t log_count;
size_t perturbed_call = SIZE_MAX;

void note(bool is_exp, double x, double y) {
  if (log_count < log_capacity) log_calls[log_count] = math_call{is_exp, x, y};
  ++log_count;
}

// The result of the call being perturbed, slightly changed, so that every
// later argument computed from it changes too.
double result(double v) {
  if (log_count - 1 != perturbed_call) return v;
  return v != 0 ? v * (1 + 0x1p-20) : 0x1p-1000;
}
}  // namespace

#undef pow
#undef exp

double recorded_pow(double x, double y) {
  note(false, x, y);
  return result(::pow(x, y));
}

double recorded_exp(double x) {
  note(true, x, 0);
  return result(::exp(x));
}

size_t record_report(const double input[5], math_call* calls, size_t capacity, report_values* out,
                     size_t perturb) {
  perturbed_call = perturb;
  log_calls = calls;
  log_capacity = capacity;
  log_count = 0;
  const gascalc::gas_input in{input[0], input[1], input[2], input[3], input[4]};
  const gascalc::z_terms zt = gascalc::compute_z(in);
  out->z = zt.z;
  out->zc = gascalc::compute_zc(in);
  out->k = zt.z / out->zc;
  out->r = gascalc::compute_r(in, out->k);
  out->u = gascalc::compute_viscosity(in, zt);
  out->w = gascalc::compute_w(in);
  return log_count;
}
