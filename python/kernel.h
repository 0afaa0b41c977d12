// One element of evaluate: the inputs in the caller's units through the
// library's record rules, which check, convert and evaluate them.
#pragma once

#include <gascalc/gas.h>
#include <gascalc/messages.h>
#include <gascalc/record.h>

#include <cstdint>
#include <limits>
#include <string>

namespace gascalc_python {

// The rules of a call's elements: `form` (the options') with v when
// `volume`, and, where some of p..patm vary by row (bit k of `row_inputs`
// set: input k is no single number), the others shared by every row, no
// part of the no-data rule. Those of the last call are kept, so that a loop
// of calls alike sets them up once. Call with the GIL held; the reference
// lasts until the next call.
const gascalc::record_rules& rules_for(const gascalc::record_form& form, unsigned row_inputs,
                                       bool volume);

// What a row without a verdict gives: no limit named and six NaN. A row is
// so when it has no data (its inputs missing) or is masked.
inline gascalc::gas_evaluation no_data_evaluation() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {gascalc::gas_limit::none, {nan, nan, nan, nan, nan, nan}};
}

// The library's refusal of an element as the module says it, the fix spelled
// as its keywords take it: "gascalc.evaluate: 1 MPa is not an atmospheric
// pressure (0.05 to 0.115 MPa); in bar? units={'patm': 'bar'}". Allocates.
std::string refusal_message(const gascalc::refusal& why);

// The code points of `limit`'s name in a '<U3' element, padded with zeros.
inline void write_limit(gascalc::gas_limit limit, std::uint32_t* out) {
  const char* name = gascalc::limit_name(limit);
  for (int c = 0; c < 3; ++c) {
    out[c] = static_cast<unsigned char>(*name);
    if (*name != '\0') ++name;
  }
}

}  // namespace gascalc_python
