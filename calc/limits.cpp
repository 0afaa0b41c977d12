// Applicability limits of the method.
#include "gas.h"

namespace gascalc {

namespace {
// Rejects a value below its lower or above its upper bound.
bool within(double v, double lower, double upper) { return !(v < lower || v > upper); }
}  // namespace

bool in_method_range(const gas_input& in) {
  // Tested in this order; the first failure rejects.
  return within(in.den, 0.66, 1.05)  // standard density, kg/m3
         && within(in.xa, 0, 0.15)   // nitrogen fraction
         && within(in.xy, 0, 0.15)   // carbon dioxide fraction
         && within(in.t, 250, 340)   // temperature, K
         && within(in.p, 0.1, 12);   // pressure, MPa
}

}  // namespace gascalc
