// One element of evaluate: the inputs in the caller's units through the
// library's conversion, then the library's evaluation.
#pragma once

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/units.h>

#include <cstdint>
#include <limits>

namespace gascalc_python {

// How the inputs are read: as typed (MPa, K, kg/m3, percent), in other units,
// or with p a gauge pressure and patm the atmosphere's.
enum class reading : std::uint8_t { as_typed, in_units, gauge };

struct conversion {
  reading mode = reading::as_typed;
  gascalc::record_units units;                             // in_units and gauge
  gascalc::unit patm_unit = gascalc::unit::mpa;            // gauge
  gascalc::gas_method method = gascalc::gas_method::nx19;  // method=
};

// The evaluation of one record read by `c`, by c.method with `evaluator`
// (made for it: a thread's, which keeps the gross method's last analysis);
// `patm` counts in gauge mode only. Allocates nothing, cannot fail.
template <reading Mode>
inline gascalc::gas_evaluation evaluate_one(const conversion& c, const gascalc::gas_record& rec,
                                            double patm, gascalc::gas_evaluator& evaluator) {
  if constexpr (Mode == reading::as_typed) {
    return evaluator.evaluate(gascalc::to_fractions(rec));
  } else if constexpr (Mode == reading::in_units) {
    return evaluator.evaluate(gascalc::convert(rec, c.units));
  } else {
    return evaluator.evaluate(gascalc::convert_gauge(rec, c.units, patm, c.patm_unit));
  }
}

// What a row without a verdict gives: no limit named and six NaN. A row is
// so when it has no data (its inputs missing) or is masked.
inline gascalc::gas_evaluation no_data_evaluation() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  return {gascalc::gas_limit::none, {nan, nan, nan, nan, nan, nan}};
}

// The record as `c` converts it: the absolute pressure in MPa and t in K
// that the evaluation used, for vc. Pure.
template <reading Mode>
inline gascalc::gas_input convert_one(const conversion& c, const gascalc::gas_record& rec,
                                      double patm) {
  if constexpr (Mode == reading::as_typed) {
    return gascalc::to_fractions(rec);
  } else if constexpr (Mode == reading::in_units) {
    return gascalc::convert(rec, c.units);
  } else {
    return gascalc::convert_gauge(rec, c.units, patm, c.patm_unit);
  }
}

// The characters of a limit element: '<U3' holds NX19 mod's names, '<U16'
// the gross method's too ("characterisation").
constexpr int limit_chars(gascalc::gas_method m) { return m == gascalc::gas_method::nx19 ? 3 : 16; }

// The code points of `limit`'s name in an element of `chars` characters,
// padded with zeros.
inline void write_limit(gascalc::gas_limit limit, std::uint32_t* out, int chars) {
  const char* name = gascalc::limit_name(limit);
  for (int c = 0; c < chars; ++c) {
    out[c] = static_cast<unsigned char>(*name);
    if (*name != '\0') ++name;
  }
}

}  // namespace gascalc_python
