// The library's units: their spellings, and each conversion bit for bit
// against its formula as documented.
#include <gascalc/inputs.h>
#include <gascalc/units.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bits.h"

using gascalc::unit;

using gascalc_test::bits;

namespace {

TEST(Units, Spellings) {
  const struct {
    const char* spelling;
    std::optional<unit> u;
  } cases[] = {
      {"MPa", unit::mpa},
      {"мпа", unit::mpa},
      {"МПа", unit::mpa},
      {"kPa", unit::kpa},
      {"кПа", unit::kpa},
      {"Pa", unit::pa},
      {"Па", unit::pa},
      {"bar", unit::bar},
      {"бар", unit::bar},
      {"kgf/cm2", unit::kgf_cm2},
      {"кгс/см2", unit::kgf_cm2},
      {"кгс/см²", unit::kgf_cm2},
      {"кг/см2", unit::kgf_cm2},
      {"kg/cm²", unit::kgf_cm2},
      {"ат", unit::kgf_cm2},
      {"atm", unit::atm},
      {"атм", unit::atm},
      {"mmHg", unit::mmhg},
      {"мм рт. ст.", unit::mmhg},
      {"мм рт.ст.", unit::mmhg},
      {"мм.рт.ст", unit::mmhg},
      {"psi", unit::psi},
      {"K", unit::k},
      {"К", unit::k},
      {"C", unit::c},
      {"°C", unit::c},
      {"°С", unit::c},  // Cyrillic С
      {"degC", unit::c},
      {"℃", unit::c},
      {"град. С", unit::c},
      {"F", unit::f},
      {"°F", unit::f},
      {"kg/m3", unit::kg_m3},
      {"кг/м3", unit::kg_m3},
      {"кг/м³", unit::kg_m3},
      {"%", unit::percent},
      {"% мол.", unit::percent},
      {"мол. %", unit::percent},
      {"fraction", unit::fraction},
      {"mole fraction", unit::fraction},
      {"д.е.", unit::fraction},
      {"д. ед.", unit::fraction},
      {" M\xC2\xA0Pa ", unit::mpa},
      {"", std::nullopt},
      {"kelvin", std::nullopt},
      {"mbar", std::nullopt},
      {"г/л", std::nullopt},
      {"МПа изб", std::nullopt},
      {"a very long text that is no unit at all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gascalc::parse_unit(c.spelling), c.u) << c.spelling;
}

// Every unit there is: the values of the enumeration up to the first that
// has no name (unit_name names each enumerator, and only those).
std::vector<unit> every_unit() {
  std::vector<unit> all;
  for (int i = 0; *gascalc::unit_name(static_cast<unit>(i)) != '\0'; ++i) {
    all.push_back(static_cast<unit>(i));
  }
  return all;
}

// The names in a list such as unit_names gives ("K, C, F").
std::vector<std::string> split_names(const char* list) {
  std::vector<std::string> names;
  std::string rest = list;
  for (size_t at; (at = rest.find(", ")) != std::string::npos; rest.erase(0, at + 2)) {
    names.push_back(rest.substr(0, at));
  }
  names.push_back(rest);
  return names;
}

TEST(Units, EveryUnitNamedAndListed) {
  const std::vector<unit> all = every_unit();
  ASSERT_EQ(all.size(), static_cast<size_t>(unit::m3) + 1)
      << "the walk missed units (m3 is the last)";
  for (const unit u : all) {
    const char* name = gascalc::unit_name(u);
    EXPECT_EQ(gascalc::parse_unit(name), u) << name;
    const std::vector<std::string> listed =
        split_names(gascalc::unit_names(gascalc::quantity_of(u)));
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
        << name << " is not among the " << gascalc::quantity_name(gascalc::quantity_of(u))
        << " units " << gascalc::unit_names(gascalc::quantity_of(u));
  }
}

TEST(Units, NamesAndQuantities) {
  EXPECT_STREQ(gascalc::unit_name(unit::kgf_cm2), "kgf/cm2");
  EXPECT_STREQ(gascalc::unit_name(unit::c), "C");
  EXPECT_EQ(gascalc::quantity_of(unit::psi), gascalc::quantity::pressure);
  EXPECT_EQ(gascalc::quantity_of(unit::f), gascalc::quantity::temperature);
  EXPECT_EQ(gascalc::quantity_of(unit::kg_m3), gascalc::quantity::density);
  EXPECT_EQ(gascalc::quantity_of(unit::fraction), gascalc::quantity::content);
  EXPECT_STREQ(gascalc::unit_names(gascalc::quantity::temperature), "K, C, F");
}

// Every input by its name, in a unit of its own quantity by default.
TEST(Inputs, NamesQuantitiesAndDefaults) {
  using gascalc::input;
  EXPECT_EQ(gascalc::input_names(), "p, t, den, co2, n2, patm, v");
  for (const input in : gascalc::inputs_in_order) {
    EXPECT_EQ(gascalc::input_named(gascalc::input_name(in)), in);
    EXPECT_EQ(gascalc::quantity_of(gascalc::default_unit(in)), gascalc::quantity_of(in));
  }
  EXPECT_EQ(gascalc::input_named("P"), std::nullopt);
  EXPECT_EQ(gascalc::quantity_of(input::patm), gascalc::quantity::pressure);
  EXPECT_EQ(gascalc::patm_unit(std::nullopt, unit::kpa), unit::kpa);
  EXPECT_EQ(gascalc::patm_unit(unit::mmhg, unit::kpa), unit::mmhg);
}

// A unit for an input: its own quantity's, or refused naming the input and
// its units.
TEST(Inputs, UnitForAnInput) {
  using gascalc::input;
  const struct {
    input in;
    std::string spelling;
    std::optional<unit> u;
    std::string message;
  } cases[] = {
      {input::p, "кПа", unit::kpa, ""},
      {input::patm, "mm Hg", unit::mmhg, ""},
      {input::t, "°С", unit::c, ""},
      {input::p, "K", std::nullopt,
       "K is not a pressure unit; p takes MPa, kPa, Pa, bar, kgf/cm2, atm, mmHg, psi"},
      {input::co2, "kg/m3", std::nullopt, "kg/m3 is not a content unit; co2 takes %, fraction"},
      {input::den, "lb/ft3", std::nullopt, "unknown unit 'lb/ft3' for den; den takes kg/m3"},
      {input::t, "a\tb", std::nullopt, "unknown unit 'a\\tb' for t; t takes K, C, F"},
      {input::t, std::string(80, 'x') + "more", std::nullopt,
       "unknown unit '" + std::string(80, 'x') + "...' for t; t takes K, C, F"},
  };
  for (const auto& c : cases) {
    const gascalc::input_unit got = gascalc::parse_input_unit(c.in, c.spelling);
    EXPECT_EQ(got.u, c.u) << c.spelling;
    EXPECT_EQ(got.message, c.message) << c.spelling;
  }
}

// The limits in the order they are checked, each read by first_failed_limit.
TEST(Inputs, LimitsTable) {
  using gascalc::gas_limit;
  const gas_limit order[] = {gas_limit::den, gas_limit::n2, gas_limit::co2, gas_limit::t,
                             gas_limit::p};
  const gascalc::gas_input inside{5, 300, 0.7, 0.01, 0.01};
  ASSERT_EQ(gascalc::first_failed_limit(inside), gas_limit::none);
  for (size_t i = 0; i < gascalc::method_limits.size(); ++i) {
    const gascalc::method_limit& m = gascalc::method_limits[i];
    EXPECT_EQ(m.limit, order[i]);
    gascalc::gas_input x = inside;
    x.*m.value = m.upper;
    EXPECT_EQ(gascalc::first_failed_limit(x), gas_limit::none) << gascalc::limit_name(m.limit);
    x.*m.value = std::nextafter(m.upper, 1e9);
    EXPECT_EQ(gascalc::first_failed_limit(x), m.limit);
    x.*m.value = std::nextafter(m.lower, -1e9);
    EXPECT_EQ(gascalc::first_failed_limit(x), m.limit);
  }
}

// A unit of another quantity makes no number: each conversion gives NaN for
// it, and a record with it is outside the limits, never computed.
TEST(Units, WrongQuantityRefused) {
  const struct {
    gascalc::quantity q;
    double (*to)(double, unit);
  } conversions[] = {
      {gascalc::quantity::pressure, gascalc::to_mpa},
      {gascalc::quantity::temperature, gascalc::to_kelvin},
      {gascalc::quantity::density, gascalc::to_kg_m3},
      {gascalc::quantity::content, gascalc::to_fraction},
  };
  for (const auto& c : conversions) {
    for (const unit u : every_unit()) {
      EXPECT_EQ(std::isnan(c.to(5, u)), gascalc::quantity_of(u) != c.q)
          << gascalc::unit_name(u) << " to " << gascalc::quantity_name(c.q);
    }
  }
  gascalc::record_units units;
  units.den = unit::c;
  const gascalc::gas_evaluation e =
      gascalc::evaluate_input(gascalc::convert({5, 300, 0.7, 1, 1}, units));
  EXPECT_EQ(e.limit, gascalc::gas_limit::den);
  EXPECT_TRUE(std::isnan(e.results.k));
}

TEST(Units, ConversionsBitForBit) {
  const double values[] = {0, 1, 0.1, 5.5, 101.325, 273.15, -40, 760, 1e-3, 12345.678};
  for (const double v : values) {
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::mpa)), bits(v));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::kpa)), bits(v / 1000));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::pa)), bits(v / 1000000));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::bar)), bits(v / 10));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::kgf_cm2)), bits(v * 0.0980665));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::atm)), bits(v * 0.101325));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::mmhg)), bits(v * 0.000133322368421052632));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::psi)), bits(v * 0.006894757293168361));
    EXPECT_EQ(bits(gascalc::to_kelvin(v, unit::k)), bits(v));
    EXPECT_EQ(bits(gascalc::to_kelvin(v, unit::c)), bits(v + 273.15));
    EXPECT_EQ(bits(gascalc::to_kelvin(v, unit::f)), bits((v + 459.67) / 1.8));
    EXPECT_EQ(bits(gascalc::to_fraction(v, unit::percent)), bits(v / 100));
    EXPECT_EQ(bits(gascalc::to_fraction(v, unit::fraction)), bits(v));
  }
  // Percent as the library has always divided it: 15 % is exactly 0.15.
  EXPECT_EQ(gascalc::to_fraction(15, unit::percent), 0.15);
}

// Facts that do not come from the formulas above: they would catch a wrong
// constant that the formulas, copied, would not.
TEST(Units, IndependentFacts) {
  // -40 degrees is the same temperature on both scales, and so are the
  // boiling points, within a rounding.
  EXPECT_DOUBLE_EQ(gascalc::to_kelvin(-40, unit::c), gascalc::to_kelvin(-40, unit::f));
  EXPECT_DOUBLE_EQ(gascalc::to_kelvin(212, unit::f), gascalc::to_kelvin(100, unit::c));
  // One standard atmosphere is 760 mm of mercury, 101.325 kPa, 1.01325 bar,
  // within a rounding (EXPECT_DOUBLE_EQ: 4 units in the last place).
  const double atm = gascalc::to_mpa(1, unit::atm);
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(760, unit::mmhg), atm);
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(101.325, unit::kpa), atm);
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1.01325, unit::bar), atm);
  // One kgf/cm2 is 98.0665 kPa; 1 psi is about 6.894757 kPa.
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1, unit::kgf_cm2), gascalc::to_mpa(98.0665, unit::kpa));
  EXPECT_NEAR(gascalc::to_mpa(1, unit::psi), 0.006894757, 1e-9);
}

TEST(Units, RecordsAndGauge) {
  const gascalc::gas_record rec{5.2, 20, 0.7123, 1.1, 0.011};
  const gascalc::record_units units{unit::kgf_cm2, unit::c, unit::kg_m3, unit::percent,
                                    unit::fraction};
  const gascalc::gas_input in = gascalc::convert(rec, units);
  EXPECT_EQ(bits(in.p), bits(5.2 * 0.0980665));
  EXPECT_EQ(bits(in.t), bits(20 + 273.15));
  EXPECT_EQ(bits(in.den), bits(0.7123));
  EXPECT_EQ(bits(in.xy), bits(1.1 / 100));
  EXPECT_EQ(bits(in.xa), bits(0.011));
  const gascalc::gas_input g = gascalc::convert_gauge(rec, units, 745, unit::mmhg);
  EXPECT_EQ(bits(g.p), bits(5.2 * 0.0980665 + 745 * 0.000133322368421052632));
  // In the default units convert is to_fractions.
  const gascalc::gas_input a = gascalc::convert(rec, {});
  const gascalc::gas_input b = gascalc::to_fractions(rec);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

}  // namespace
