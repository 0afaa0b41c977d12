// The library's units: their spellings, and each conversion bit for bit
// against its formula as documented.
#include <gascalc/inputs.h>
#include <gascalc/units.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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
      {"доли", unit::fraction},
      {"доля", unit::fraction},
      {"мол. доля", unit::fraction},
      {"Молярная доля", unit::fraction},
      {" M\xC2\xA0Pa ", unit::mpa},
      {"hPa", unit::hpa},
      {"гПа", unit::hpa},
      {"mbar", unit::mbar},
      {"мбар", unit::mbar},
      // A final period, as in "Рабс, атм.".
      {"атм.", unit::atm},
      {"ат.", unit::kgf_cm2},
      {"МПа.", unit::mpa},
      {"кПа.", unit::kpa},
      {"бар.", unit::bar},
      {"oC", unit::c},  // a letter o for the degree
      {"оС", unit::c},  // both Cyrillic
      {"гр.C", unit::c},
      {"гр. С", unit::c},
      {"", std::nullopt},
      {".", std::nullopt},
      {"kelvin", std::nullopt},
      {"г/л", std::nullopt},
      {"атм..", std::nullopt},
      // A kind of pressure: parse_unit_kind's, never a plain unit.
      {"МПа изб", std::nullopt},
      {"barg", std::nullopt},
      {"ата", std::nullopt},
      {"a very long text that is no unit at all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(gascalc::parse_unit(c.spelling), c.u) << c.spelling;
}

// A pressure unit with a mark of its kind, in any of the ways it is
// written; a mark after a unit of another quantity, or alone, is nothing.
TEST(Units, KindSpellings) {
  using gascalc::pressure_kind;
  constexpr pressure_kind unsaid = pressure_kind::unsaid;
  constexpr pressure_kind gauge = pressure_kind::gauge;
  constexpr pressure_kind absolute = pressure_kind::absolute;
  const struct {
    const char* spelling;
    std::optional<unit> u;
    pressure_kind kind;
  } cases[] = {
      {"kPa", unit::kpa, unsaid},
      {"mmHg", unit::mmhg, unsaid},  // its g is no mark
      {"barg", unit::bar, gauge},
      {"bar(g)", unit::bar, gauge},
      {"psig", unit::psi, gauge},
      {"kPa(g)", unit::kpa, gauge},
      {"kPag", unit::kpa, gauge},
      {"mbarg", unit::mbar, gauge},
      {"МПа(и)", unit::mpa, gauge},
      {"кПа (изб.)", unit::kpa, gauge},
      {"МПа изб.", unit::mpa, gauge},
      {"кгс/см2 изб", unit::kgf_cm2, gauge},
      {"bar gauge", unit::bar, gauge},
      {"ати", unit::kgf_cm2, gauge},
      {"ати.", unit::kgf_cm2, gauge},
      {"bara", unit::bar, absolute},
      {"psia", unit::psi, absolute},
      {"MPa(a)", unit::mpa, absolute},
      {"МПа(а)", unit::mpa, absolute},  // Cyrillic а
      {"bar(a)", unit::bar, absolute},
      {"МПа абс.", unit::mpa, absolute},
      {"кгс/см2 (абс)", unit::kgf_cm2, absolute},
      {"ата", unit::kgf_cm2, absolute},
      {"°Cg", std::nullopt, unsaid},
      {"%(a)", std::nullopt, unsaid},
      {"g", std::nullopt, unsaid},
      {"(a)", std::nullopt, unsaid},
      {"изб.", std::nullopt, unsaid},
      {"МПа(x)", std::nullopt, unsaid},
  };
  for (const auto& c : cases) {
    const std::optional<gascalc::unit_reading> r = gascalc::parse_unit_kind(c.spelling);
    EXPECT_EQ(r ? std::optional(r->u) : std::nullopt, c.u) << c.spelling;
    if (r) {
      EXPECT_EQ(r->kind, c.kind) << c.spelling;
    }
  }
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
  ASSERT_EQ(all.size(), gascalc::unit_count) << "the walk missed units (m3 is the last)";
  for (const unit u : all) {
    const char* name = gascalc::unit_name(u);
    EXPECT_EQ(gascalc::parse_unit(name), u) << name;
    EXPECT_EQ(gascalc::facts_of(u).u, u) << name;
    // Every spelling of its row reads as it, and its label too.
    std::string_view spellings = gascalc::facts_of(u).spellings;
    while (!spellings.empty()) {
      const std::string_view one = spellings.substr(0, spellings.find('|'));
      EXPECT_EQ(gascalc::parse_unit(one), u) << one;
      spellings.remove_prefix(std::min(spellings.size(), one.size() + 1));
    }
    EXPECT_EQ(gascalc::parse_unit(gascalc::facts_of(u).label), u) << name;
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
  EXPECT_STREQ(gascalc::unit_names(gascalc::quantity::pressure),
               "MPa, kPa, hPa, Pa, bar, mbar, kgf/cm2, atm, mmHg, psi");
  EXPECT_EQ(gascalc::conversion_text(unit::mpa), "v");
  EXPECT_EQ(gascalc::conversion_text(unit::kpa), "v / 1000");
  EXPECT_EQ(gascalc::conversion_text(unit::mmhg), "v * 0.000133322368421052632");
  EXPECT_EQ(gascalc::conversion_text(unit::c), "v + 273.15");
  EXPECT_EQ(gascalc::conversion_text(unit::f), "(v + 459.67) / 1.8");
}

// The listing of --help and the docstring: each quantity's inputs, then one
// line a unit with its conversion, in the table's order.
TEST(Units, Listing) {
  const std::string listing = gascalc::units_listing(2);
  EXPECT_EQ(listing.substr(0, listing.find('\n')), "  p, patm  MPa (default; МПа)             v");
  size_t at = 0;
  for (const gascalc::unit_facts& f : gascalc::unit_table) {
    const size_t line = listing.find(std::string(f.name) + " ", at);
    ASSERT_NE(line, std::string::npos) << f.name << " missing, or out of order";
    const size_t end = listing.find('\n', line);
    const std::string text = listing.substr(line, end - line);
    const std::string conversion = gascalc::conversion_text(f.u);
    EXPECT_EQ(text.substr(text.size() - conversion.size()), conversion) << text;
    at = end;
  }
  EXPECT_NE(listing.find("\n  t        K (default; К)"), std::string::npos) << listing;
  EXPECT_NE(listing.find("\n  co2, n2  % (default; мол. %)"), std::string::npos) << listing;
}

// gascalc-batch(1)'s table of units is the library's, row for row: the
// inputs, each unit with its spellings, its conversion; gascalc-serve(1)
// names each unit its parameters take.
TEST(Units, ManualPageListsTheTable) {
  std::ifstream in(std::string(GASCALC_SOURCE_DIR) + "/man/gascalc-batch.1");
  std::stringstream page;
  page << in.rdbuf();
  const std::string text = page.str();
  const size_t section = text.find(".SH UNITS\n");
  ASSERT_NE(section, std::string::npos);
  const size_t start = text.find(".TS\nl l l.\n", section);
  const size_t end = text.find(".TE\n", start);
  ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
  // Roff's escapes as the page uses them: \[uXXXX], \(de, \-.
  std::string rows;
  const std::string table = text.substr(start + 11, end - start - 11);
  for (size_t i = 0; i < table.size(); ++i) {
    if (table.compare(i, 3, "\\[u") == 0) {
      const unsigned long c = std::stoul(table.substr(i + 3, 4), nullptr, 16);
      rows += static_cast<char>(0xC0 | (c >> 6));
      rows += static_cast<char>(0x80 | (c & 0x3F));
      i += 7;
    } else if (table.compare(i, 4, "\\(de") == 0) {
      rows += "°", i += 3;
    } else if (table.compare(i, 2, "\\-") == 0) {
      rows += '-', i += 1;
    } else {
      rows += table[i];
    }
  }
  // The listing's columns, tab-separated as tbl has them.
  std::string want;
  const std::string listing = gascalc::units_listing(0);
  for (size_t pos = 0; pos < listing.size();) {
    const size_t nl = listing.find('\n', pos);
    std::string line = listing.substr(pos, nl - pos);
    pos = nl + 1;
    std::string cells;
    for (size_t i = 0; i < line.size();) {
      const size_t gap = line.find("  ", i);
      if (gap == std::string::npos) {
        cells += line.substr(i);
        break;
      }
      cells += line.substr(i, gap - i) + "\t";
      i = line.find_first_not_of(' ', gap);
    }
    want += cells + "\n";
  }
  EXPECT_EQ(rows, want);
  // The server's page names every unit that its parameters take.
  std::ifstream serve_page(std::string(GASCALC_SOURCE_DIR) + "/man/gascalc-serve.1");
  std::stringstream serve;
  serve << serve_page.rdbuf();
  ASSERT_FALSE(serve.str().empty());
  for (const gascalc::unit_facts& f : gascalc::unit_table) {
    if (f.q == gascalc::quantity::volume) continue;  // v takes no unit parameter
    EXPECT_NE(serve.str().find(std::string("\n.BR ") + f.name + " "), std::string::npos) << f.name;
  }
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
       "K is not a pressure unit; p takes MPa, kPa, hPa, Pa, bar, mbar, kgf/cm2, atm, mmHg, psi"},
      {input::p, "barg", unit::bar, ""},
      {input::patm, "гПа", unit::hpa, ""},
      {input::patm, "mbarg", std::nullopt,
       "'mbarg' says gauge pressure, but only p is absolute or gauge: give patm's unit without it "
       "('mbar')"},
      {input::t, "°Cg", std::nullopt, "unknown unit '°Cg' for t; t takes K, C, F"},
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

// p's unit says a kind that the presence of patm must agree with: a gauge
// p needs patm, an absolute one refuses it.
TEST(Inputs, KindOfPressureAgainstPatm) {
  const struct {
    const char* spelling;
    bool patm;
    const char* refusal;
  } cases[] = {
      {"bar", false, ""},
      {"bar", true, ""},
      {"barg", true, ""},
      {"psia", false, ""},
      {"ата", false, ""},
      {"barg", false,
       "p's unit 'barg' says gauge pressure, which needs patm, the atmospheric pressure: give "
       "patm, or 'bar' for an absolute p"},
      {"ати", false,
       "p's unit 'ати' says gauge pressure, which needs patm, the atmospheric pressure: give "
       "patm, or 'kgf/cm2' for an absolute p"},
      {"psia", true,
       "p's unit 'psia' says absolute pressure, but patm is given, which makes p a gauge pressure: "
       "leave patm out, or give p's unit as 'psi'"},
  };
  for (const auto& c : cases) {
    const gascalc::input_unit u = gascalc::parse_input_unit(gascalc::input::p, c.spelling);
    ASSERT_TRUE(u.u) << c.spelling;
    EXPECT_EQ(gascalc::kind_refusal(u, c.spelling, c.patm), c.refusal) << c.spelling;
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
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::hpa)), bits(v / 10000));
    EXPECT_EQ(bits(gascalc::to_mpa(v, unit::mbar)), bits(v / 10000));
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
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1013.25, unit::hpa), atm);
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1013.25, unit::mbar), atm);
  // A hectopascal is a millibar, 100 Pa.
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1, unit::hpa), gascalc::to_mpa(100, unit::pa));
  EXPECT_DOUBLE_EQ(gascalc::to_mpa(1000, unit::mbar), gascalc::to_mpa(1, unit::bar));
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
