// The limits table as the evaluations read it.
#pragma once

#include <gascalc/inputs.h>

namespace gascalc {

// `method`'s row for `limit`, or nullptr when the method has no such limit.
const method_limit* find_limit(gas_method method, gas_limit limit);

// `v` within the row's bounds (a NaN is within none).
bool within_limit(const method_limit& m, double v);

}  // namespace gascalc
