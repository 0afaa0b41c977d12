// The units a record may come in, and their conversion to the units of the
// formulas: MPa, K, kg/m3 and fractions. One table holds every unit: its
// quantity, its names, its spellings and its conversion, a fixed, short
// sequence of IEEE operations, so that every result can be reproduced. The
// fronts list the units from it and keep no list of their own.
#pragma once

#include <gascalc/gas.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gascalc {

// The units known, by what they measure; unit_table has a row for each, in
// this order.
enum class unit {
  mpa,
  kpa,
  hpa,
  pa,
  bar,
  mbar,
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
  m3         // volume; the last
};

// The number of units: the enumerators run from 0 to unit_count - 1.
constexpr std::size_t unit_count = static_cast<std::size_t>(unit::m3) + 1;

enum class quantity { pressure, temperature, density, content, volume };

// Whether a pressure is absolute or gauge, or nothing says so.
enum class pressure_kind { unsaid, absolute, gauge };

// One IEEE operation of a conversion: v + by, v * by or v / by, or nothing.
struct conversion_step {
  enum class op { none, add, multiply, divide };
  op how = op::none;
  double by = 0;
  const char* by_text = "";  // the constant as written: "0.0980665"
};

// What the library knows of a unit.
struct unit_facts {
  unit u;
  quantity q;
  const char* name;   // its usual spelling, as messages and options write it: "kgf/cm2"
  const char* label;  // its Russian label, as the page shows it: "кгс/см²"
  const char* also;  // other spellings that listings show: "кгс/см2, кг/см2, ат" ("" for none)
  // The conversion to the formulas' unit of `q`: `first`, then `then`, on v.
  conversion_step first;
  conversion_step then;
  // Every spelling read as the unit, folded as parse_unit folds (lower
  // case, blanks left out), '|' between them.
  const char* spellings;
};

// The units in the order of `unit`: unit_table[static_cast<size_t>(u)] is u's.
extern const std::array<unit_facts, unit_count> unit_table;

// u's row of unit_table.
const unit_facts& facts_of(unit u);

// What `u` measures.
quantity quantity_of(unit u);

// The quantity's name: "pressure", "temperature", "density", "content" or
// "volume".
// A static string.
const char* quantity_name(quantity q);

// The unit that `spelling` names, or nullopt: Latin or Cyrillic letters in
// any case (UTF-8), blanks ignored, a final '.' too, e.g. "MPa", "кПа",
// "гПа", "kgf/cm2", "кгс/см²", "мм рт. ст.", "атм.", "°C", "degC", "°С"
// (Cyrillic С), "oC", "%", "д.е.", "доля", "mole fraction". A spelling that
// says a pressure kind ("barg") is none of them: see parse_unit_kind.
// Allocates nothing.
std::optional<unit> parse_unit(std::string_view spelling);

// A unit as written, with the kind of pressure its spelling says.
struct unit_reading {
  unit u;
  pressure_kind kind = pressure_kind::unsaid;
};

// parse_unit's spellings (kind unsaid), and a pressure unit with a mark of
// its kind: gauge "barg", "bar(g)", "psig", "kPa(g)", "МПа(и)", "МПа изб.",
// "кгс/см2 (изб.)", "ати" (kgf/cm2); absolute "bara", "psia", "MPa(a)",
// "МПа(а)", "МПа абс.", "ата" (kgf/cm2). nullopt for anything else.
// Allocates nothing.
std::optional<unit_reading> parse_unit_kind(std::string_view spelling);

// The unit's usual spelling: "MPa", "kPa", "hPa", "Pa", "bar", "mbar",
// "kgf/cm2", "atm", "mmHg", "psi", "K", "C", "F", "kg/m3", "%", "fraction",
// "m3"; "" for a value that is no unit. A static string.
const char* unit_name(unit u);

// The usual spellings of the units of `q` in the table's order, for
// messages, e.g. "MPa, kPa, hPa, Pa, bar, mbar, kgf/cm2, atm, mmHg, psi". A
// static string.
const char* unit_names(quantity q);

// The conversion as the docs write it: "v", "v / 1000", "v * 0.0980665",
// "v + 273.15", "(v + 459.67) / 1.8". Allocates.
std::string conversion_text(unit u);

// A pressure in MPa: kPa v / 1000; hPa and mbar v / 10000; Pa v / 1000000;
// bar v / 10; kgf/cm2 v * 0.0980665; atm v * 0.101325; mmHg
// v * 0.000133322368421052632; psi v * 0.006894757293168361; MPa v itself.
// NaN when `u` is not a pressure unit: a unit of another quantity is
// refused, never read as MPa.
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
