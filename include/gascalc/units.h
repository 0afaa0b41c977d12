// The units a record may come in, and their conversion to the units of the
// formulas: MPa, K, kg/m3 and fractions. Each conversion is a fixed, short
// sequence of IEEE operations, so that every result can be reproduced.
#pragma once

#include <gascalc/gas.h>

#include <optional>
#include <string_view>

namespace gascalc {

// The units known, by what they measure.
enum class unit {
  mpa,
  kpa,
  pa,
  bar,
  kgf_cm2,
  atm,
  mmhg,
  psi,  // pressure
  k,
  c,
  f,      // temperature
  kg_m3,  // density
  percent,
  fraction,  // gas content
  m3         // volume
};

enum class quantity { pressure, temperature, density, content, volume };

// What `u` measures.
quantity quantity_of(unit u);

// The quantity's name: "pressure", "temperature", "density", "content" or
// "volume".
// A static string.
const char* quantity_name(quantity q);

// The unit that `spelling` names, or nullopt: Latin or Cyrillic letters in
// any case (UTF-8), blanks ignored, e.g. "MPa", "кПа", "kgf/cm2", "кгс/см²",
// "мм рт. ст.", "°C", "degC", "°С" (Cyrillic С), "%", "д.е.". Allocates
// nothing.
std::optional<unit> parse_unit(std::string_view spelling);

// The unit's usual spelling: "MPa", "kPa", "Pa", "bar", "kgf/cm2", "atm",
// "mmHg", "psi", "K", "C", "F", "kg/m3", "%", "fraction", "m3". A static
// string.
const char* unit_name(unit u);

// The usual spellings of the units of `q`, for messages, e.g. "MPa, kPa, Pa,
// bar, kgf/cm2, atm, mmHg, psi". A static string.
const char* unit_names(quantity q);

// A pressure in MPa: kPa v / 1000; Pa v / 1000000; bar v / 10; kgf/cm2
// v * 0.0980665; atm v * 0.101325; mmHg v * 0.000133322368421052632; psi
// v * 0.006894757293168361; MPa v itself. NaN when `u` is not a pressure
// unit: a unit of another quantity is refused, never read as MPa.
double to_mpa(double v, unit u);

// A temperature in K: C v + 273.15; F (v + 459.67) / 1.8; K v itself. NaN
// when `u` is not a temperature unit.
double to_kelvin(double v, unit u);

// A density in kg/m3: kg/m3 v itself. NaN when `u` is not a density unit.
double to_kg_m3(double v, unit u);

// A gas content as the formulas' fraction: % v / 100; fraction v itself.
// NaN when `u` is not a content unit.
double to_fraction(double v, unit u);

// The units of a record's inputs. The default is the formulas' own, with
// the gas contents in percent: converting with it is to_fractions.
struct record_units {
  unit p = unit::mpa;
  unit t = unit::k;
  unit den = unit::kg_m3;
  unit co2 = unit::percent;
  unit n2 = unit::percent;
};

// The record in the formulas' units. An input whose unit measures another
// quantity becomes NaN, which no limit lets through, so such a record is
// never computed. Pure; allocates nothing.
gas_input convert(const gas_record& rec, const record_units& units);

// The same with `rec.p` a gauge pressure: the absolute pressure is the
// converted p plus the converted `patm` (in `patm_unit`).
gas_input convert_gauge(const gas_record& rec, const record_units& units, double patm,
                        unit patm_unit);

}  // namespace gascalc
