// The working volume brought to standard conditions, as a flow corrector does.
#include <gascalc/gas.h>

namespace gascalc {

double compute_vc(double v, double p, double t, double k) {
  // Left to right, one rounding a step: the order is part of the result.
  return v * p / 0.101325 * 293.15 / t / k;
}

}  // namespace gascalc
