// Unit names and their arithmetic. Every conversion is written as the
// operations it is documented to be, one rounding each, in that order.
#include <gascalc/units.h>
#include <math.h>

#include <cstring>

namespace gascalc {

namespace {

// `text` with ASCII and Cyrillic capitals in lower case (UTF-8) and blanks
// (space, tab, no-break space) left out, into `out`; false when it does not
// fit.
template <size_t N>
bool fold(std::string_view text, char (&out)[N], size_t& size) {
  size = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == ' ' || c == '\t') continue;
    if (c == 0xC2 && next == 0xA0) {  // no-break space
      ++i;
      continue;
    }
    if (size + 2 > N) return false;
    if (c >= 'A' && c <= 'Z') {
      out[size++] = static_cast<char>(c - 'A' + 'a');
    } else if (c == 0xD0 && next >= 0x90 && next <= 0x9F) {  // А..П
      out[size++] = '\xD0', out[size++] = static_cast<char>(next + 0x20), ++i;
    } else if (c == 0xD0 && next >= 0xA0 && next <= 0xAF) {  // Р..Я
      out[size++] = '\xD1', out[size++] = static_cast<char>(next - 0x20), ++i;
    } else if (c == 0xD0 && next == 0x81) {  // Ё
      out[size++] = '\xD1', out[size++] = '\x91', ++i;
    } else {
      out[size++] = static_cast<char>(c);
    }
  }
  return true;
}

// Each unit's spellings, folded as `fold` folds them.
const struct {
  const char* spelling;
  unit u;
} spellings[] = {
    {"mpa", unit::mpa},
    {"мпа", unit::mpa},
    {"kpa", unit::kpa},
    {"кпа", unit::kpa},
    {"pa", unit::pa},
    {"па", unit::pa},
    {"bar", unit::bar},
    {"бар", unit::bar},
    {"kgf/cm2", unit::kgf_cm2},
    {"kgf/cm²", unit::kgf_cm2},
    {"kgf/cm^2", unit::kgf_cm2},
    {"кгс/см2", unit::kgf_cm2},
    {"кгс/см²", unit::kgf_cm2},
    {"кгс/см^2", unit::kgf_cm2},
    {"кг/см2", unit::kgf_cm2},  // the older name of the same unit
    {"кг/см²", unit::kgf_cm2},
    {"kg/cm2", unit::kgf_cm2},
    {"kg/cm²", unit::kgf_cm2},
    {"ат", unit::kgf_cm2},  // the technical atmosphere, one kgf/cm2
    {"at", unit::kgf_cm2},
    {"atm", unit::atm},
    {"атм", unit::atm},
    {"mmhg", unit::mmhg},
    {"ммрт.ст.", unit::mmhg},
    {"мм.рт.ст.", unit::mmhg},
    {"ммрт.ст", unit::mmhg},
    {"мм.рт.ст", unit::mmhg},
    {"ммртст", unit::mmhg},
    {"psi", unit::psi},
    {"k", unit::k},
    {"к", unit::k},  // Cyrillic К
    {"c", unit::c},
    {"°c", unit::c},
    {"degc", unit::c},
    {"℃", unit::c},
    {"с", unit::c},   // Cyrillic С
    {"°с", unit::c},  // Cyrillic С
    {"градс", unit::c},
    {"град.с", unit::c},
    {"градc", unit::c},
    {"град.c", unit::c},
    {"гр.с", unit::c},
    {"гр.c", unit::c},
    {"f", unit::f},
    {"°f", unit::f},
    {"degf", unit::f},
    {"℉", unit::f},
    {"kg/m3", unit::kg_m3},
    {"kg/m³", unit::kg_m3},
    {"kg/m^3", unit::kg_m3},
    {"кг/м3", unit::kg_m3},
    {"кг/м³", unit::kg_m3},
    {"%", unit::percent},
    {"percent", unit::percent},
    {"mol%", unit::percent},
    {"mol.%", unit::percent},
    {"%mol", unit::percent},
    {"мол%", unit::percent},
    {"мол.%", unit::percent},
    {"%мол", unit::percent},
    {"%мол.", unit::percent},
    {"fraction", unit::fraction},
    {"molefraction", unit::fraction},
    {"д.е.", unit::fraction},
    {"д.е", unit::fraction},
    {"д.ед.", unit::fraction},
    {"д.ед", unit::fraction},
    {"доли", unit::fraction},
    {"frac", unit::fraction},
    {"m3", unit::m3},
    {"m³", unit::m3},
    {"m^3", unit::m3},
    {"м3", unit::m3},
    {"м³", unit::m3},
    {"м^3", unit::m3},
    {"куб.м", unit::m3},
    {"куб.м.", unit::m3},
};

}  // namespace

quantity quantity_of(unit u) {
  switch (u) {
    case unit::mpa:
    case unit::kpa:
    case unit::pa:
    case unit::bar:
    case unit::kgf_cm2:
    case unit::atm:
    case unit::mmhg:
    case unit::psi:
      return quantity::pressure;
    case unit::k:
    case unit::c:
    case unit::f:
      return quantity::temperature;
    case unit::kg_m3:
      return quantity::density;
    case unit::percent:
    case unit::fraction:
      return quantity::content;
    case unit::m3:
      return quantity::volume;
  }
  return quantity::pressure;  // no unit: every enumerator is a case above
}

const char* quantity_name(quantity q) {
  switch (q) {
    case quantity::pressure:
      return "pressure";
    case quantity::temperature:
      return "temperature";
    case quantity::density:
      return "density";
    case quantity::content:
      return "content";
    case quantity::volume:
      return "volume";
  }
  return "";
}

std::optional<unit> parse_unit(std::string_view spelling) {
  char folded[32];
  size_t size = 0;
  if (!fold(spelling, folded, size) || size == 0) return std::nullopt;
  const std::string_view key(folded, size);
  for (const auto& s : spellings) {
    if (key == s.spelling) return s.u;
  }
  return std::nullopt;
}

const char* unit_name(unit u) {
  switch (u) {
    case unit::mpa:
      return "MPa";
    case unit::kpa:
      return "kPa";
    case unit::pa:
      return "Pa";
    case unit::bar:
      return "bar";
    case unit::kgf_cm2:
      return "kgf/cm2";
    case unit::atm:
      return "atm";
    case unit::mmhg:
      return "mmHg";
    case unit::psi:
      return "psi";
    case unit::k:
      return "K";
    case unit::c:
      return "C";
    case unit::f:
      return "F";
    case unit::kg_m3:
      return "kg/m3";
    case unit::percent:
      return "%";
    case unit::fraction:
      return "fraction";
    case unit::m3:
      return "m3";
  }
  return "";
}

const char* unit_names(quantity q) {
  switch (q) {
    case quantity::pressure:
      return "MPa, kPa, Pa, bar, kgf/cm2, atm, mmHg, psi";
    case quantity::temperature:
      return "K, C, F";
    case quantity::density:
      return "kg/m3";
    case quantity::content:
      return "%, fraction";
    case quantity::volume:
      return "m3";
  }
  return "";
}

// The switches below name every unit, with no default, so that -Wswitch
// points at each of them when a unit is added. A unit of another quantity
// gives NaN: no number is made from it, and a NaN is inside no limit.

double to_mpa(double v, unit u) {
  switch (u) {
    case unit::mpa:
      return v;
    case unit::kpa:
      return v / 1000;
    case unit::pa:
      return v / 1000000;
    case unit::bar:
      return v / 10;
    case unit::kgf_cm2:
      return v * 0.0980665;
    case unit::atm:
      return v * 0.101325;
    case unit::mmhg:
      return v * 0.000133322368421052632;
    case unit::psi:
      return v * 0.006894757293168361;
    case unit::k:
    case unit::c:
    case unit::f:
    case unit::kg_m3:
    case unit::percent:
    case unit::fraction:
    case unit::m3:
      break;
  }
  return NAN;
}

double to_kelvin(double v, unit u) {
  switch (u) {
    case unit::k:
      return v;
    case unit::c:
      return v + 273.15;
    case unit::f:
      return (v + 459.67) / 1.8;
    case unit::mpa:
    case unit::kpa:
    case unit::pa:
    case unit::bar:
    case unit::kgf_cm2:
    case unit::atm:
    case unit::mmhg:
    case unit::psi:
    case unit::kg_m3:
    case unit::percent:
    case unit::fraction:
    case unit::m3:
      break;
  }
  return NAN;
}

double to_kg_m3(double v, unit u) {
  switch (u) {
    case unit::kg_m3:
      return v;
    case unit::mpa:
    case unit::kpa:
    case unit::pa:
    case unit::bar:
    case unit::kgf_cm2:
    case unit::atm:
    case unit::mmhg:
    case unit::psi:
    case unit::k:
    case unit::c:
    case unit::f:
    case unit::percent:
    case unit::fraction:
    case unit::m3:
      break;
  }
  return NAN;
}

double to_fraction(double v, unit u) {
  switch (u) {
    case unit::percent:
      return v / 100;
    case unit::fraction:
      return v;
    case unit::mpa:
    case unit::kpa:
    case unit::pa:
    case unit::bar:
    case unit::kgf_cm2:
    case unit::atm:
    case unit::mmhg:
    case unit::psi:
    case unit::k:
    case unit::c:
    case unit::f:
    case unit::kg_m3:
    case unit::m3:
      break;
  }
  return NAN;
}

gas_input convert(const gas_record& rec, const record_units& units) {
  return {to_mpa(rec.p, units.p), to_kelvin(rec.t, units.t), to_kg_m3(rec.den, units.den),
          to_fraction(rec.co2, units.co2), to_fraction(rec.n2, units.n2)};
}

gas_input convert_gauge(const gas_record& rec, const record_units& units, double patm,
                        unit patm_unit) {
  gas_input in = convert(rec, units);
  in.p = in.p + to_mpa(patm, patm_unit);
  return in;
}

}  // namespace gascalc
