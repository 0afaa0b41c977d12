// Header names as people write them, the options that place the inputs,
// Windows-1251 headers, the header rule and title lines, and the messages of
// every usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "table/layout.h"
#include "table/start.h"
#include "tests/bits.h"

using namespace gascalc_table;
using gascalc_test::bits;

namespace {

// The options of a command line: {"-c", "p=3", "--const", "den=0.7", ...}.
input_options options(const std::vector<std::string>& args, std::string* error = nullptr) {
  // The options pass through the same add_* functions in the order given, so a later pair meets
  // what the earlier ones left. That is how {"-c", "p=3", "--const", "p=5"} comes to report p as
  // given twice.
  input_options opts;
  std::string e;
  // Arguments are taken in pairs, an option and its value. The i + 1 bound drops a last option
  // that has no value instead of reading past the end.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    // This switch is set by hand, since it takes no INPUT=VALUE list for the add_* functions to
    // read. It cannot fail, so it skips the check of ok below.
    if (args[i] == "--const-from-title") {
      // Exactly "yes" turns the switch on; another value turns it off.
      opts.const_from_title = args[i + 1] == "yes";
      continue;
    }
    // The last branch takes every option that is neither -c nor --const for a unit option, so a
    // misspelt option in a case is read as -u and not reported as unknown.
    const bool ok = args[i] == "-c"        ? add_column_option(args[i + 1], opts, e)
                    : args[i] == "--const" ? add_const_option(args[i + 1], opts, e)
                                           : add_unit_option(args[i + 1], opts, e);
    // Stopping at the first failure keeps its message in e; a later pair could otherwise overwrite
    // it. The options returned then hold what the pairs read so far have set.
    if (!ok) break;
  }
  // The caller's string is overwritten on success too, with an empty text, so it need not be
  // cleared first. A caller that passes no pointer gets no sign that an option was refused.
  if (error != nullptr) *error = e;
  return opts;
}

// Puts "; " between the lines, so a description of several lines can be written as one expected
// string: {"-c", "p=1"} becomes "-c; p=1".
std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  // The separator depends on whether s is still empty, not on the position, so an empty line at
  // the start leaves no "; " behind it.
  for (const std::string& l : lines) s += (s.empty() ? "" : "; ") + l;
  return s;
}

// What map_header makes of a header: the description, or the error.
std::string mapped(const std::string& line, separator sep, const std::vector<std::string>& args,
                   text_encoding enc = text_encoding::utf8) {
  std::string error;
  // The error must be asked for here: without it a refused option would go unnoticed and the
  // header would be mapped with half of the options.
  const input_options opts = options(args, &error);
  // The prefix keeps a refused option apart from a refusal by map_header, as both come back in the
  // same string and a case may expect either a description or an error.
  if (!error.empty()) return "option error: " + error;
  table_map map;
  // On failure the whole message is returned, with its further lines, so the callers that compare
  // for equality check every word of it.
  if (!map_header(line, sep, enc, opts, map, error)) return error;
  return joined(describe(map));
}

// An input that is not set becomes "-", the mark the case tables use for a field that names no
// input, so both outcomes compare as plain text.
const char* name_of_field(const header_field& h) { return h.names ? name_of(*h.names) : "-"; }

// The close pairs among the cases carry the rule. "Pатм" with a Latin P folds to "patm", while
// "Ратм" in Cyrillic throughout stays a Russian word; a lone Cyrillic Р still becomes "p".
// Likewise "Tср" splits into "t ср", but "Tсредн" stays whole, since only the exact ending counts
// as an average.
TEST(TableHeader, NamesAreFolded) {
  const struct {
    // Some literals are cut in two before a digit because a \x escape takes every hex digit that
    // follows: "\x9E2" would be one escape too big for a char. Before the letter O no cut is
    // needed.
    const char* text;
    const char* folded;
  } cases[] = {
      {"  \"Давление   газа\" ", "давление газа"},
      {"ТЕМПЕРАТУРА", "температура"},
      {"Ёмкость", "ёмкость"},
      {"\xD0\xA1\xD0\x9E"
       "2",
       "co2"},                // С and О Cyrillic
      {"\xD0\xA1O2", "co2"},  // С Cyrillic, O Latin
      {"N₂", "n2"},
      {"CO₂", "co2"},
      {"\xD0\xA0", "p"},  // Р Cyrillic
      {"\xD0\xA2", "t"},  // Т Cyrillic
      {"Pатм", "patm"},   // Latin P: every other letter looks Latin
      {"Ратм", "ратм"},   // all Cyrillic: a Russian word
      {"Ризб", "ризб"},   // not every letter looks Latin
      {"Темп.", "темп"},
      {"Плотность при с.у.", "плотность при с.у"},
      {"Ρ", "ρ"},  // Greek capital rho
      {"p\xC2\xA0\tatm", "p atm"},
      {"T_C", "t_c"},
      // An average fused to a name is a word of its own.
      {"Tср", "t ср"},
      {"Рср.", "p ср"},
      {"Pабс.ср.", "pабс ср"},
      {"Tсредн", "tсредн"},  // not "ср" alone
  };
  for (const auto& c : cases) EXPECT_EQ(fold_name(c.text), c.folded) << c.text;
}

// Each field is read by itself, without a header around it or options, so the cases show what the
// name alone says: the input, the unit, and whether a pressure is gauge.
TEST(TableHeader, FieldNamesAndUnits) {
  const struct {
    const char* field;
    // One extra word can decide this. "Температура (средняя)" is still t, but "Температура
    // (Цельсий)" names nothing, because a word that is not understood makes it another column.
    const char* input;  // "-" for none
    // The unit is expected as it was written, not as a unit the program knows: "кгс/см2 изб" keeps
    // its last word, while "МПа (изб.)" gives "МПа". It may be set even when no input is named, as
    // for "Расход, м3/ч".
    const char* unit;
    // False covers both a name that says absolute, such as "Pабс, МПа", and one that says nothing,
    // such as "p, MPa"; the test does not tell these two apart.
    bool gauge;
  } cases[] = {
      {"p", "p", "", false},
      {"Pressure", "p", "", false},
      {"p, MPa", "p", "MPa", false},
      {"P (кПа)", "p", "кПа", false},
      {"t [°C]", "t", "°C", false},
      {"T_C", "t", "C", false},
      {"t_K", "t", "K", false},
      {"Давление, кгс/см2", "p", "кгс/см2", false},
      {"\"Давление, МПа\"", "p", "МПа", false},
      {"Давление газа", "p", "", false},
      {"Давление газа, кПа", "p", "кПа", false},
      {"Давление кПа", "p", "кПа", false},
      {"Давл., бар", "p", "бар", false},
      {"\xD0\xA0, МПа", "p", "МПа", false},  // Р Cyrillic
      {"Температура, °С", "t", "°С", false},
      {"Температура газа, °C", "t", "°C", false},
      {"t °C", "t", "°C", false},
      {"\xD0\xA2, K", "t", "K", false},  // Т Cyrillic
      {"Температура (средняя)", "t", "", false},
      {"Температура (Цельсий)", "-", "", false},  // a word not understood: another column
      {"Плотность, кг/м3", "den", "кг/м3", false},
      {"Плотность при с.у.", "den", "", false},
      {"Плотность (при с.у.), кг/м3", "den", "кг/м3", false},
      {"Плотность, кг/м3 (с.у.)", "den", "кг/м3", false},
      {"density", "den", "", false},
      {"ρ, кг/м³", "den", "кг/м³", false},
      {"\xD0\xA1\xD0\x9E"
       "2, %",
       "co2", "%", false},
      {"CO₂, %", "co2", "%", false},
      {"xy", "co2", "", false},
      {"Диоксид углерода, %", "co2", "%", false},
      {"Углекислый газ", "co2", "", false},
      {"Мол. доля CO2, %", "co2", "%", false},
      {"co2_fraction", "co2", "fraction", false},
      {"CO2 д.е.", "co2", "д.е.", false},
      {"N2", "n2", "", false},
      {"N₂, %", "n2", "%", false},
      {"xa", "n2", "", false},
      {"Азот, % мол.", "n2", "% мол.", false},
      {"Содержание азота, %", "n2", "%", false},
      {"Давление изб., кгс/см2", "p", "кгс/см2", true},
      {"Давление, МПа (изб.)", "p", "МПа", true},
      {"Давление, кгс/см2 изб", "p", "кгс/см2 изб", true},
      {"Ризб, кгс/см2", "p", "кгс/см2", true},
      {"Избыточное давление", "p", "", true},
      {"P gauge [bar]", "p", "bar", true},
      {"Pабс, МПа", "p", "МПа", false},
      {"p atm", "patm", "", false},
      {"p_atm", "patm", "", false},
      {"patm, kPa", "patm", "kPa", false},
      {"Ратм, мм рт. ст.", "patm", "мм рт. ст.", false},
      {"Атмосферное давление, кПа", "patm", "кПа", false},
      {"Давление атмосферное", "patm", "", false},
      {"Барометрическое давление, мм рт.ст.", "patm", "мм рт.ст.", false},
      // Words of a fraction are a gas's unit where they stand, unless a
      // unit is written.
      {"CO2, mole fraction", "co2", "mole fraction", false},
      {"CO2 [mole fraction]", "co2", "mole fraction", false},
      {"CO2, мол. доля", "co2", "мол. доля", false},
      {"Доля CO2", "co2", "доля", false},
      {"Молярная доля азота", "n2", "молярная доля", false},
      {"CO2, доли", "co2", "доли", false},
      {"CO2 (мол. доля), %", "co2", "%", false},
      // Periods, kinds fused in brackets, hPa and mbar, averages.
      {"Рабс, атм.", "p", "атм.", false},
      {"P, MPa(a)", "p", "MPa(a)", false},
      {"P, МПа(и)", "p", "МПа(и)", true},
      {"p (kPa(g))", "p", "kPa(g)", true},
      {"Pб, гПа", "patm", "гПа", false},
      {"patm [mbar]", "patm", "mbar", false},
      {"T, oC", "t", "oC", false},
      {"Tср, °C", "t", "°C", false},
      {"Pабс.ср., МПа", "p", "МПа", false},
      {"Рбар., мм рт. ст.", "patm", "мм рт. ст.", false},
      // Standard conditions: den's, never the working p or t; normal
      // ones, 0 °C or 20 °C as standards differ, nobody's.
      {"Плотность при 20 °С, кг/м3", "den", "кг/м3", false},
      {"den std", "den", "", false},
      {"Т при с.у., °С", "-", "°С", false},
      {"T std", "-", "", false},
      {"P с.у.", "-", "", false},
      {"Давление при с.у.", "-", "", false},
      {"Плотность норм., кг/м3", "-", "кг/м3", false},
      {"Плотность при н.у.", "-", "", false},
      {"Дата", "-", "", false},
      {"Время", "-", "", false},
      {"Расход, м3/ч", "-", "м3/ч", false},
      {"Перепад давления, кПа", "-", "кПа", false},
      {"Диоксид серы", "-", "", false},
      {"pt", "-", "", false},
      {"", "-", "", false},
  };
  for (const auto& c : cases) {
    const header_field h = read_header_field(c.field);
    // Both sides are C strings, so EXPECT_STREQ is needed to compare their characters; EXPECT_EQ
    // would compare the pointers.
    EXPECT_STREQ(name_of_field(h), c.input) << c.field;
    EXPECT_EQ(h.unit, c.unit) << c.field;
    EXPECT_EQ(h.kind == pressure_kind::gauge, c.gauge) << c.field;
  }
  // A name refused for its conditions still looks like its input, and says
  // why.
  EXPECT_EQ(read_header_field("T std").looks_like, input::t);
  // The table above expects "-" for "T std", so looks_like and conditions are what is left to
  // explain the refusal, and the messages of NamesComputedOrRefused speak of both.
  EXPECT_EQ(read_header_field("T std").conditions, name_conditions::standard);
  EXPECT_EQ(read_header_field("Плотность норм.").looks_like, input::den);
  EXPECT_EQ(read_header_field("Плотность норм.").conditions, name_conditions::normal);
  // Standard conditions are recorded here as well, although this name is accepted: the table above
  // reads "Плотность при с.у." as den. So conditions alone does not mean that a name was refused.
  EXPECT_EQ(read_header_field("Плотность при с.у.").conditions, name_conditions::standard);
}

// The names of archives as correctors write them, each through the layout
// and the row: computed in the units and kind its name says (the arithmetic
// written out), or refused with a message that says what to do.
TEST(TableHeader, NamesComputedOrRefused) {
  // Factors to MPa, the unit the computed p is expected in. A pressure of 49 atm is 49 * 0.101325
  // = 4.964925 MPa, and 50 kgf/cm2 is 50 * 0.0980665 = 4.903325 MPa.
  constexpr double atm = 0.101325, at = 0.0980665, mmhg = 0.000133322368421052632;
  const struct {
    // Fields are split at ';', which leaves the comma inside a field free to set off its unit.
    // "Рабс, атм." is computed in atmospheres, but "Рабс атм" is refused under -c p=1, because
    // there "атм" could as well belong to the name.
    const char* header;
    // The header with "Рабс, атм." appears with and without -c p=1 and expects the same result, so
    // picking a field by number must not lose the unit its name gives.
    std::vector<std::string> args;
    // Numbers are written with a decimal comma, as the row is read with decimal_mark::comma. It
    // stays empty in the refused cases, which end before a row is read.
    const char* row;
    // Gas contents are fractions here whatever the column held: 1 in a percent column and 0,01 in
    // a fraction column both give 0.01. A gauge pressure has the atmospheric one added: 4900 kPa
    // and 1013 mbar give 4900 / 1000 + 1013 / 10000 = 5.0013 MPa.
    gascalc::gas_input in;  // when computed
    // Only a part has to match, so a case can leave out the end of a long message. The empty
    // string has to mean "computed", because an empty part would be found in any message.
    const char* refusal;    // "" when computed; else a part of the message
  } cases[] = {
      {"p;t;den;CO2, mole fraction;n2", {}, "5;300;0,7;0,01;1", {5, 300, 0.7, 0.01, 1.0 / 100}, ""},
      {"p;t;den;CO2 [mole fraction];n2", {}, "5;300;0,7;0,01;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"p;t;den;CO2, мол. доля;n2", {}, "5;300;0,7;0,01;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"p;t;den;CO2, доля;n2", {}, "5;300;0,7;0,01;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"p;t;den;Доля CO2;n2", {}, "5;300;0,7;0,01;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"p;t;den;Молярная доля CO2, %;n2", {}, "5;300;0,7;1;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"Рабс, атм.;t;den;co2;n2", {}, "49;300;0,7;1;1", {49 * atm, 300, 0.7, 0.01, 0.01}, ""},
      {"Рабс, атм.;t;den;co2;n2",
       {"-c", "p=1"},
       "49;300;0,7;1;1",
       {49 * atm, 300, 0.7, 0.01, 0.01},
       ""},
      {"P, ат.;t;den;co2;n2", {}, "51;300;0,7;1;1", {51 * at, 300, 0.7, 0.01, 0.01}, ""},
      {"P, МПа.;t;den;co2;n2", {}, "5;300;0,7;1;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"P, кПа.;t;den;co2;n2", {}, "5000;300;0,7;1;1", {5000.0 / 1000, 300, 0.7, 0.01, 0.01}, ""},
      {"P, бар.;t;den;co2;n2", {}, "50;300;0,7;1;1", {50.0 / 10, 300, 0.7, 0.01, 0.01}, ""},
      {"P, МПа(а);t;den;co2;n2", {}, "5;300;0,7;1;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"P, bar(a);t;den;co2;n2", {}, "50;300;0,7;1;1", {50.0 / 10, 300, 0.7, 0.01, 0.01}, ""},
      {"p, kPa(g);patm, mbar;t;den;co2;n2",
       {},
       "4900;1013;300;0,7;1;1",
       {4900.0 / 1000 + 1013.0 / 10000, 300, 0.7, 0.01, 0.01},
       ""},
      {"Ризб, кПа;x;Pб, гПа;t;den;co2;n2",
       {"-c", "patm=3"},
       "4900;1;1013;300;0,7;1;1",
       {4900.0 / 1000 + 1013.0 / 10000, 300, 0.7, 0.01, 0.01},
       ""},
      {"Ризб., кгс/см2;Рбар., мм рт. ст.;T;den;co2;n2",
       {},
       "50;750;300;0,7;1;1",
       {50 * at + 750 * mmhg, 300, 0.7, 0.01, 0.01},
       ""},
      {"T, oC;p;den;co2;n2", {}, "26,85;5;0,7;1;1", {5, 26.85 + 273.15, 0.7, 0.01, 0.01}, ""},
      {"T, гр.C;p;den;co2;n2", {}, "26,85;5;0,7;1;1", {5, 26.85 + 273.15, 0.7, 0.01, 0.01}, ""},
      {"Tср, °C;Рср, МПа;den;co2;n2",
       {},
       "26,85;5;0,7;1;1",
       {5, 26.85 + 273.15, 0.7, 0.01, 0.01},
       ""},
      {"Pабс.ср., МПа;T;den;co2;n2", {}, "5;300;0,7;1;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      {"p;t;Плотность при 20 °С, кг/м3;co2;n2", {}, "5;300;0,7;1;1", {5, 300, 0.7, 0.01, 0.01}, ""},
      // Beside the standard density, a density that says no conditions is
      // another one.
      {"p;t;Плотность;Плотность при с.у.;co2;n2",
       {},
       "5;300;30;0,7;1;1",
       {5, 300, 0.7, 0.01, 0.01},
       ""},
      // -c picks the field; its name still says the unit and the kind.
      {"Ризб (мин), кгс/см2;Ратм, кгс/см2;t;den;co2;n2",
       {"-c", "p=1"},
       "40;1,033;300;0,7;1;1",
       {40 * at + 1.033 * at, 300, 0.7, 0.01, 0.01},
       ""},
      {"Давление (мин);t;den;co2;n2",
       {"-c", "p=1", "-u", "p=kPa"},
       "4000;300;0,7;1;1",
       {4000.0 / 1000, 300, 0.7, 0.01, 0.01},
       ""},
      // Refused: the field is not the working value, or the unit is not
      // read.
      {"Т при с.у., °С;p;den;co2;n2",
       {},
       "",
       {},
       "field 1 'Т при с.у., °С' is t at standard conditions, not the working t; if it is the "
       "working t, take it with -c t=1"},
      {"T std;p;den;co2;n2", {}, "", {}, "field 1 'T std' is t at standard conditions"},
      {"P std;t;den;co2;n2", {}, "", {}, "field 1 'P std' is p at standard conditions"},
      {"P с.у.;t;den;co2;n2", {}, "", {}, "field 1 'P с.у.' is p at standard conditions"},
      {"Давление при с.у.;t;den;co2;n2",
       {},
       "",
       {},
       "field 1 'Давление при с.у.' is p at standard conditions"},
      {"p;t;Плотность норм.;co2;n2",
       {},
       "",
       {},
       "field 3 'Плотность норм.' is den at normal conditions, which are 0 °C by some standards "
       "and 20 °C by others; den is the density at 20 °C and 101.325 kPa: if it is that, take it "
       "with -c den=3"},
      {"Рабс атм;t;den;co2;n2",
       {"-c", "p=1"},
       "",
       {},
       "field 1 'Рабс атм': 'атм' may be its unit or a part of its name: write the unit after a "
       "comma, or say it with -u p=UNIT"},
      {"Рабс, кгс;t;den;co2;n2",
       {"-c", "p=1"},
       "",
       {},
       "field 1 'Рабс, кгс': 'кгс' is no unit known for p (p takes MPa, kPa, hPa, Pa, bar, mbar, "
       "kgf/cm2, atm, mmHg, psi); say the field's unit with -u p=UNIT"},
      {"P, furlong;t;den;co2;n2", {}, "", {}, "field 1 'P, furlong': unknown unit 'furlong' for p"},
      {"P, доля;t;den;co2;n2",
       {"-c", "p=1"},
       "",
       {},
       "field 1 'P, доля': fraction is not a pressure unit"},
  };
  for (const auto& c : cases) {
    // The header and the options are added to each failure inside this iteration, which the checks
    // on error and on the numbers would not name by themselves.
    SCOPED_TRACE(std::string(c.header) + " " + joined(c.args));
    std::string error;
    const input_options opts = options(c.args, &error);
    // A refused option means that the case itself is wrong. ASSERT leaves the whole test here, so
    // the cases after it are not run either.
    ASSERT_EQ(error, "");
    table_map map;
    const bool mapped_ok = map_header(c.header, ';', text_encoding::utf8, opts, map, error);
    // The cases part here: a refused one needs map_header to fail and ends, a computed one goes on
    // to read its row through the layout just made.
    if (*c.refusal != '\0') {
      EXPECT_FALSE(mapped_ok);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      // After a refusal there is no layout to read a row with, and the row and input of such a
      // case are empty.
      continue;
    }
    // An ASSERT and not an EXPECT, since read_record below works from map.lay, which is of use
    // only when the header was mapped.
    ASSERT_TRUE(mapped_ok) << error;
    gascalc::record_result computed;
    // The row goes through the layout that the header produced, so this checks the units and the
    // kind of pressure as they are applied, not only as they are described.
    ASSERT_EQ(read_record(c.row, map.lay, ';', decimal_mark::comma, computed, error),
              record_status::ok)
        << error;
    const gascalc::gas_input& in = computed.input;
    // The order has to be that of the input enumeration, because the loop turns the index back
    // into a name with input(k). Hence xy stands in the place of co2 and xa in that of n2.
    const double got[] = {in.p, in.t, in.den, in.xy, in.xa};
    const double want[] = {c.in.p, c.in.t, c.in.den, c.in.xy, c.in.xa};
    // Bits are compared, so a difference in the last place fails. That is why the expected values
    // are written as the steps of the conversion, such as 26.85 + 273.15 or 4000.0 / 1000, and not
    // as rounded results.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(bits(got[k]), bits(want[k])) << name_of(input(k));
  }
}

// A corrector's own K, Z and Vc, for comparison: by the whole name, with a
// unit that fits, never an input's name, never a name with more in it.
TEST(TableHeader, ArchivedValuesByWholeName) {
  // Near misses make up the second half of the cases. "Vс, м3" is vc, but "Vс, тыс. м3" is not, as
  // its unit does not fit; "Z" is z, but "Z при с.у." is not, as a condition is added.
  const struct {
    const char* field;
    const char* archived;  // "-" for none
  } cases[] = {
      {"K", "k"},
      {"\xD0\x9A", "k"},  // К Cyrillic
      {"Kсж", "k"},
      {"Ксж", "k"},
      {"К сж.", "k"},
      {"Коэффициент сжимаемости", "k"},
      {"Коэф. сжимаемости", "k"},
      {"\"коэффициент сжимаемости газа\"", "k"},
      {"Z", "z"},
      {"Фактор сжимаемости", "z"},
      {"compressibility factor", "z"},
      {"Vс, м3", "vc"},  // с Cyrillic
      {"Vc", "vc"},
      {"Vст, м3", "vc"},
      {"Vst [m3]", "vc"},
      {"V с.у., м³", "vc"},
      {"Vс.у.", "vc"},
      {"V (с.у.)", "vc"},
      {"Объем (стандартные условия), м3", "vc"},
      {"Объём при с.у., м3", "vc"},
      {"Standard volume, m3", "vc"},
      // Not them: more in the name, a unit that does not fit, another
      // quantity or another condition.
      {"K, %", "-"},
      {"Vс, тыс. м3", "-"},
      {"Vс, кг", "-"},
      {"Vс (м3) [л]", "-"},
      {"K (мин)", "-"},
      {"Kсж ср. за час", "-"},
      {"Коэффициент", "-"},
      {"Коэффициент приведения", "-"},
      {"Коэффициент сжимаемости при с.у.", "-"},
      {"Z при с.у.", "-"},
      {"Zc", "-"},
      {"Vн, м3", "-"},
      {"V н.у., м3", "-"},
      {"Объем, м3", "-"},
      {"Vр, м3", "-"},  // the working volume: the input v
      {"V", "-"},
      {"Температура, K", "-"},
      {"Vс накопленный", "-"},
  };
  for (const auto& c : cases) {
    const header_field h = read_header_field(c.field);
    // The value of the enumeration is used as an index into all_compared_names, so the names there
    // have to stand in the same order as the values of compared. The "-" for an unset value
    // matches the case table.
    EXPECT_STREQ(h.archived ? all_compared_names[static_cast<size_t>(*h.archived)] : "-",
                 c.archived)
        << c.field;
  }
  // A units row's unit is held to the same rule.
  EXPECT_TRUE(archived_unit(compared::vc, "м3"));
  // A blank unit is accepted for k, just as the bare name "K" is; a written one such as "%" on the
  // next line is refused.
  EXPECT_TRUE(archived_unit(compared::k, " "));
  EXPECT_FALSE(archived_unit(compared::k, "%"));
  EXPECT_FALSE(archived_unit(compared::vc, "°C"));
}

TEST(TableHeader, Windows1251) {
  // "Давление, МПа" and "Температура, °С" as Windows-1251 saves them.
  const std::string pressure = "\xC4\xE0\xE2\xEB\xE5\xED\xE8\xE5, \xCC\xCF\xE0";
  const std::string temperature = "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0, \xB0\xD1";
  // The results are compared with literals in this source, so the source itself has to be saved
  // and compiled as UTF-8.
  EXPECT_EQ(cp1251_to_utf8(pressure), "Давление, МПа");
  EXPECT_EQ(cp1251_to_utf8(temperature), "Температура, °С");
  // Bytes outside the run of letters: 0xA0 becomes the two bytes of a no-break space, and 0x98,
  // which Windows-1251 leaves without a character, becomes U+FFFD, the replacement character.
  EXPECT_EQ(cp1251_to_utf8("\xA8\xB8\xB9\xA0\x98"), "Ёё№\xC2\xA0\xEF\xBF\xBD");
  // The program's own words back into a Windows-1251 table: the superscripts
  // as digits, a character it has no byte for as '?'.
  EXPECT_EQ(utf8_to_cp1251("Давление, МПа"), pressure);
  // With the line before, this closes the round trip: the same byte strings that were decoded
  // above have to come back from the text.
  EXPECT_EQ(utf8_to_cp1251("Температура, °С"), temperature);
  EXPECT_EQ(utf8_to_cp1251("Ёё№ «—–»"), "\xA8\xB8\xB9 \xAB\x97\x96\xBB");
  // The way back loses something by design: "см²" becomes "см2" and ρ becomes '?', while € has a
  // byte of its own, 0x88. The expected literal is cut after \xEC because the digit behind it
  // would be taken into the escape.
  EXPECT_EQ(utf8_to_cp1251("кгс/см² м³ ρ €"),
            "\xEA\xE3\xF1/\xF1\xEC"
            "2 \xEC"
            "3 ? \x88");
  // For a table in UTF-8 the words pass through unchanged.
  EXPECT_EQ(from_utf8("кПа", text_encoding::utf8), "кПа");

  // The refused samples break different rules of UTF-8: 0xC3 followed by a byte that cannot
  // continue it, a three-byte sequence cut after two, a surrogate, an overlong form, and a value
  // above U+10FFFF. The last sample is a valid four-byte character, so length alone is no reason
  // to refuse.
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"p;t", true},
      {"Давление", true},
      {pressure, false},
      {"\xC3\x28", false},
      {"\xE2\x82", false},
      {"\xED\xA0\x80", false},  // a surrogate
      {"\xC0\xAF", false},
      {"\xF4\x90\x80\x80", false},  // overlong; too big
      {"\xF0\x9F\x98\x80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.text), c.utf8) << c.text;

  // A mixed header, with three Cyrillic names in Windows-1251 bytes and three ASCII names that
  // read the same in both encodings. The latter are found whichever encoding is used; only p and t
  // depend on it.
  const std::string header =
      "\xC4\xE0\xF2\xE0;" + pressure + ";" + temperature + ";den;co2;n2";  // "Дата;..."
  // Without an encoding given the bytes decide, and this header is not valid UTF-8.
  EXPECT_EQ(encoding_of(header, std::nullopt), text_encoding::cp1251);
  // An encoding that is given wins over the bytes, even where they are not valid in it.
  EXPECT_EQ(encoding_of(header, text_encoding::utf8), text_encoding::utf8);
  EXPECT_EQ(encoding_of("Давление", std::nullopt), text_encoding::utf8);
  // The field names come out in UTF-8 in the description though the header came in as
  // Windows-1251, and the description opens by saying which encoding was used. With
  // text_encoding::utf8 no such line is expected in the other tests.
  EXPECT_EQ(mapped(header, ';', {}, text_encoding::cp1251),
            "header read as Windows-1251; p: field 2 'Давление, МПа', MPa, absolute (nothing says "
            "so; --pressure gauge if it is gauge); t: field 3 'Температура, °С', C; den: field 4 "
            "'den', kg/m3 (no unit given); co2: field 5 'co2', % (no unit given); n2: field 6 "
            "'n2', % (no unit given)");
  // Read as UTF-8 the Cyrillic names are not found.
  EXPECT_EQ(mapped(header, ';', {}, text_encoding::utf8)
                .rfind("the header names no field for p and t", 0),
            0u);

  EXPECT_EQ(encoding_named("UTF-8"), text_encoding::utf8);
  EXPECT_EQ(encoding_named("cp1251"), text_encoding::cp1251);
  EXPECT_EQ(encoding_named("Windows-1251"), text_encoding::cp1251);
  // A name that is not known gives no value, which leaves it to the caller to report it; it does
  // not fall back to an encoding.
  EXPECT_EQ(encoding_named("koi8-r"), std::nullopt);
}

// Covers the choices map_header makes once the names are read: which field an input takes, whose
// unit counts, and whether a pressure is gauge. An option wins over the header: with -u p=kPa the
// field "Давление, МПа" is read in kPa and marked "(-u)".
TEST(TableHeader, HeadersMapToLayouts) {
  const struct {
    const char* line;
    separator sep;
    // A comma inside a value does not have to end it. "p=p2, мпа" is one field name, since no
    // INPUT= follows the comma, and it finds "P2, МПа" without regard to case;
    // "den=0,7123,co2=1.1" holds two constants, the first with a decimal comma.
    std::vector<std::string> args;
    // One case holds an error in place of a description: with an atmospheric pressure in the
    // header and a p that says neither absolute nor gauge, map_header refuses rather than guess.
    // Giving patm by --const settles the question, and p is then taken as gauge.
    const char* description;
  } cases[] = {
      {"p,t,den,co2,n2",
       ',',
       {},
       "p: field 1 'p', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute (nothing says "
       "so; --pressure gauge if it is gauge); t: field 2 't', K (no unit given); den: field 3 "
       "'den', kg/m3 (no unit given); co2: field 4 'co2', % (no unit given); n2: field 5 'n2', % "
       "(no unit given)"},
      {"Дата;Время;Давление, МПа;Температура, °С;Плотность, кг/м3;СО2, %;N2, %",
       ';',
       {},
       "p: field 3 'Давление, МПа', MPa, absolute (nothing says so; --pressure gauge if it is "
       "gauge); t: field 4 'Температура, °С', C; den: field 5 'Плотность, кг/м3', kg/m3; co2: "
       "field 6 'СО2, %', %; n2: field 7 'N2, %', %"},
      {"time\tP (кПа)\tt [°F]\tden\txy_fraction\txa_%",
       '\t',
       {},
       "p: field 2 'P (кПа)', kPa, absolute (nothing says so; --pressure gauge if it is gauge); t: "
       "field 3 't [°F]', F; den: field 4 'den', kg/m3 (no unit given); co2: field 5 "
       "'xy_fraction', fraction; n2: field 6 'xa_%', %"},
      // A month's analysis as constants; units by option win over the header.
      {"Дата;Давление, кгс/см2;Температура",
       ';',
       {"--const", "den=0,7123,co2=1.1", "--const", "n2=0.9", "-u", "t=C"},
       "p: field 2 'Давление, кгс/см2', kgf/cm2, absolute (nothing says so; --pressure gauge if it "
       "is gauge); t: field 3 'Температура', C (-u); den: 0.7123 kg/m3; co2: 1.1 %; n2: 0.9 %"},
      {"Дата;Давление, МПа;Температура, K",
       ';',
       {"--const", "den=0.7,co2=1,n2=1", "-u", "p=kPa,t=C"},
       "p: field 2 'Давление, МПа', kPa (-u), absolute (nothing says so; --pressure gauge if it is "
       "gauge); t: field 3 'Температура, K', C (-u); den: 0.7 kg/m3; co2: 1 %; n2: 1 %"},
      // Columns by number and by name; the named field is not also matched.
      {"a;b;c;d;e;f",
       ';',
       {"-c", "p=6,t=5", "-c", "den=4", "-c", "co2=3,n2=2"},
       "p: field 6 'f', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute (nothing says "
       "so; --pressure gauge if it is gauge); t: field 5 'e', K (no unit given); den: field 4 'd', "
       "kg/m3 (no unit given); co2: field 3 'c', % (no unit given); n2: field 2 'b', % (no unit "
       "given)"},
      {"P1, МПа;P2, МПа;T;den;co2;n2",
       ';',
       {"-c", "p=p2, мпа"},
       "p: field 2 'P2, МПа', MPa, absolute (nothing says so; --pressure gauge if it is gauge); t: "
       "field 3 'T', K (no unit given); den: field 4 'den', kg/m3 (no unit given); co2: field 5 "
       "'co2', % (no unit given); n2: field 6 'n2', % (no unit given)"},
      {"Давление, МПа;Давление газа, МПа;t;den;co2;n2",
       ';',
       {"-c", "p=2"},
       "p: field 2 'Давление газа, МПа', MPa, absolute (nothing says so; --pressure gauge if it is "
       "gauge); t: field 3 't', K (no unit given); den: field 4 'den', kg/m3 (no unit given); co2: "
       "field 5 'co2', % (no unit given); n2: field 6 'n2', % (no unit given)"},
      // Gauge pressure: patm's unit is p's unless said.
      {"Ризб, кгс/см2;Т, °С;den;co2;n2",
       ';',
       {"--const", "patm=1.033"},
       "p: field 1 'Ризб, кгс/см2', kgf/cm2, gauge (the name says so): patm is added; t: field 2 "
       "'Т, °С', C; den: field 3 'den', kg/m3 (no unit given); co2: field 4 'co2', % (no unit "
       "given); n2: field 5 'n2', % (no unit given); patm: 1.033 kgf/cm2 (as p)"},
      {"p, kPa;Ратм, мм рт. ст.;t;den;co2;n2",
       ';',
       {},
       "field 2 'Ратм, мм рт. ст.' is an atmospheric pressure, and nothing says whether p is "
       "absolute or gauge: say --pressure gauge (patm is added to p) or --pressure absolute (the "
       "field is carried, not used)"},
      {"p;t;den;co2;n2",
       ';',
       {"--const", "patm=101.325", "-u", "patm=kPa"},
       "p: field 1 'p', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), gauge (as patm is given): "
       "patm is added; t: field 2 't', K (no unit given); den: field 3 'den', kg/m3 (no unit "
       "given); co2: field 4 'co2', % (no unit given); n2: field 5 'n2', % (no unit given); patm: "
       "101.325 kPa (-u)"},
      // Two fields for one input are no error when an option decides it.
      {"Давление;Давление газа;t;den;co2;n2",
       ';',
       {"--const", "p=5"},
       "p: 5 MPa, absolute (nothing says so; --pressure gauge if it is gauge); t: field 3 't', K "
       "(no unit given); den: field 4 'den', kg/m3 (no unit given); co2: field 5 'co2', % (no unit "
       "given); n2: field 6 'n2', % (no unit given)"},
  };
  for (const auto& c : cases) EXPECT_EQ(mapped(c.line, c.sep, c.args), c.description) << c.line;
}

// Mistakes in the header and in the options are both reported by map_header here, because they
// show only when the two are put together: "-c p=9" is well formed, but wrong for a header of five
// fields.
TEST(TableHeader, UsageErrorsSayWhatIsWrong) {
  const struct {
    const char* line;
    // These options have to pass their own parsing. If one failed there, mapped would return its
    // message behind "option error: ", and the case would not match.
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {"p;t;den;co2;n2", {"-c", "p=9"}, "-c p=9: the header has 5 fields"},
      {"p;t;den;co2;n2",
       {"-c", "p=Давление"},
       "-c p=Давление: no field of the header is named so; its fields: 1 'p' 2 't' 3 'den' 4 "
       "'co2' 5 'n2'"},
      {"P1;P1;t;den;co2;n2",
       {"-c", "p=p1"},
       "-c p=p1: fields 1 and 2 are both named so; give the field's number"},
      {"a;b;t;den;co2;n2", {"-c", "p=1,patm=1"}, "-c: field 1 is given for both p and patm"},
      {"Давление, МПа;t;den;co2;n2;Давление газа, МПа",
       {},
       "fields 1 'Давление, МПа' and 6 'Давление газа, МПа' both name p: choose one with -c "
       "p=FIELD"},
      {"p;t;den;co2;n2;P", {}, "fields 1 'p' and 6 'P' both name p: choose one with -c p=FIELD"},
      {"Давление, Мпа изм;t;den;co2;n2",
       {},
       "field 1 'Давление, Мпа изм': unknown unit 'Мпа изм' for p; p takes MPa, kPa, hPa, Pa, "
       "bar, mbar, kgf/cm2, atm, mmHg, psi; or say it with -u p=UNIT"},
      {"p;Температура, °Ц;den;co2;n2",
       {},
       "field 2 'Температура, °Ц': unknown unit '°Ц' for t; t takes K, C, F; or say it with -u "
       "t=UNIT"},
      {"p;Температура, МПа;den;co2;n2",
       {},
       "field 2 'Температура, МПа': MPa is not a temperature unit; t takes K, C, F; or say it "
       "with -u t=UNIT"},
      {"p;t;den, г/л;co2;n2",
       {},
       "field 3 'den, г/л': unknown unit 'г/л' for den; den takes kg/m3; or say it with -u "
       "den=UNIT"},
      {"Давление изб., кгс/см2;t;den;co2;n2",
       {},
       "p is a gauge pressure (field 1 'Давление изб., кгс/см2'): give the atmospheric pressure "
       "with --const patm=NUMBER (in p's unit, or -u patm=UNIT) or -c patm=FIELD"},
      {"p;t;den;co2;n2",
       {"-u", "patm=kPa"},
       "-u patm=kPa: patm is not read; give it with -c patm=FIELD or --const patm=NUMBER"},
  };
  // The separator is fixed to ';' for this whole table, so the commas in its headers belong to the
  // names and units.
  for (const auto& c : cases) EXPECT_EQ(mapped(c.line, ';', c.args), c.error) << c.line;
}

// The whole message for a header that cannot be mapped.
TEST(TableHeader, UnmappedHeaderShowsFieldsNamesAndOptions) {
  // The constant for co2 takes it off the list of missing inputs, and "Давление, МПа" is marked
  // "(p)" because it was understood, which leaves t, den and n2. The list of accepted names is
  // taken from accepted_names() and not written out, so adding a name does not break this test.
  EXPECT_EQ(mapped("Дата;Время;Давление, МПа;Т возд;Расход", ';', {"--const", "co2=1"}),
            std::string("the header names no field for t, den and n2\n"
                        "  its fields: 1 'Дата', 2 'Время', 3 'Давление, МПа' (p), 4 'Т возд', 5 "
                        "'Расход'\n"
                        "  field 4 'Т возд' looks like t, but its other words make it something "
                        "else; if it is t, take it with -c t=4\n") +
                accepted_names() +
                "\n  or say where each input is with -c INPUT=FIELD, a field number or a name "
                "(e.g. -c t=N for field N), or give it with --const INPUT=NUMBER");
  // The third name is longer than the message will show: its first 80 characters are kept, up to
  // "corrector, a", and "..." stands for the rest.
  const std::string long_names = mapped(
      "Дата;Время;a very long name for a column, as it was written by the export of a "
      "corrector, and more;x",
      ';', {});
  EXPECT_NE(long_names.find("3 'a very long name for a column, as it was written by the export of "
                            "a corrector, a...'"),
            std::string::npos)
      << long_names;
}

// A wide header is shown by its first 40 fields, and by its first 10 that
// look like an input; the rest are counted.
TEST(TableHeader, WideHeadersShownShort) {
  // Fields 1 to 4 name every needed input but p, so p alone is missing and the fields added below
  // are the ones that look like it.
  std::string line = "t;den;co2;n2";
  // Fields 5 to 60 follow. Each number that 4 divides, from 8 to 60, gets a pressure name that its
  // extra word keeps from being p: 14 fields that look like p among 56.
  for (int i = 5; i <= 60; ++i) line += i % 4 == 0 ? ";Давление (мин)" : ";x" + std::to_string(i);
  const std::string missing = mapped(line, ';', {});
  // Of 60 fields 40 are listed, which leaves "20 more".
  EXPECT_NE(missing.find(" 39 'x39', 40 'Давление (мин)', and 20 more\n"), std::string::npos)
      << missing;
  // Ten of the 14 lookalikes get a line of their own, fields 8, 12 and so on up to 44, and the
  // other four, 48 to 60, are only counted.
  EXPECT_NE(missing.find("take it with -c p=44\n  and 4 more fields look like p\n"),
            std::string::npos)
      << missing;
  // Field 48 is the eleventh lookalike, so its hint must be absent. This catches a limit that is
  // one too high, which the check before it could miss.
  EXPECT_EQ(missing.find("-c p=48"), std::string::npos) << missing;
  // The same limit holds on another path, the message for a -c name that the header does not have.
  // Its list has no commas between the fields, so the expected pieces differ from those above.
  const std::string unnamed = mapped(line, ';', {"-c", "p=Расход"});
  EXPECT_NE(unnamed.find("its fields: 1 't' 2 'den'"), std::string::npos) << unnamed;
  EXPECT_NE(unnamed.find(" 40 'Давление (мин)' and 20 more"), std::string::npos) << unnamed;
  // Field 41 is the first past the limit, and since 4 does not divide 41 it has the distinct name
  // "x41", which can be searched for.
  EXPECT_EQ(unnamed.find("x41"), std::string::npos) << unnamed;
}

// Only the parsing of options is tested, with no header at hand, so an accepted "-c t=Температура"
// says nothing about whether such a field exists. Giving an input twice is refused within one
// value, as in "p=3,p=4", and across options, as with -c p=3 and --const p=5.
TEST(TableHeader, OptionValues) {
  const struct {
    std::vector<std::string> args;
    // The message starts with the option and its value as they were typed, so a user with several
    // options can tell which one is meant. Of two options it is the second that is quoted when it
    // repeats the first.
    const char* error;  // "" when accepted
  } cases[] = {
      {{"-c", "p=3,t=4"}, ""},
      {{"-c", "P=Давление, МПа,t=Температура"}, ""},
      {{"-c", "p = 3 , t = 4"}, ""},
      {{"--const", "co2=1,1,n2=0,9"}, ""},
      {{"-u", "p=кгс/см2,t=°С,co2=д.е."}, ""},
      {{"-u", "patm=мм рт. ст."}, ""},
      {{"-c", "p3"},
       "-c p3: expected INPUT=VALUE; the inputs are p, t, den, co2, n2, patm, v, v_index"},
      {{"-c", "q=3"},
       "-c q=3: unknown input 'q'; the inputs are p, t, den, co2, n2, patm, v, v_index"},
      {{"-c", "p="}, "-c p=: no field given for p"},
      {{"-c", "p=0"}, "-c p=0: field numbers run from 1"},
      {{"-c", "p=3,p=4"}, "-c p=3,p=4: p is given twice"},
      {{"-c", "p=3", "--const", "p=5"}, "--const p=5: p is given twice"},
      {{"--const", "den=abc"}, "--const den=abc: 'abc' is not a number"},
      {{"--const", "den=1e999"}, "--const den=1e999: '1e999' is not a number"},
      {{"-u", "t=kelvin"}, "-u t=kelvin: unknown unit 'kelvin' for t; t takes K, C, F"},
      {{"-u", "t=kPa"}, "-u t=kPa: kPa is not a temperature unit; t takes K, C, F"},
      {{"-u", "den=%"}, "-u den=%: % is not a density unit; den takes kg/m3"},
      {{"-u", "p=bar", "-u", "p=MPa"}, "-u p=MPa: the unit of p is given twice"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The returned options are dropped on purpose; here only the message counts, and what gets
    // stored is checked after the loop.
    options(c.args, &error);
    EXPECT_EQ(error, c.error) << c.args[1];
  }
  // Each of the two values holds a comma that must not split it: the one before МПа belongs to the
  // field name and the one in "1,1" is a decimal comma, whereas the comma before "t=" does start a
  // new input.
  const input_options opts = options({"-c", "P=Давление, МПа,t=4", "--const", "co2=1,1"});
  // The name is kept as typed, with its capitals and its unit, although the input before the '='
  // was accepted as a capital P.
  EXPECT_EQ(opts.column[0].name, "Давление, МПа");
  // Fields are numbered from 1 in the option and from 0 in the structure, so t=4 is stored as 3.
  // The refusal of p=0 above fits this: it would come out as -1.
  EXPECT_EQ(opts.column[1].field, 3);
  // Index 3 is co2, after p, t and den. The constant is stored as the number that was typed, 1.1,
  // not yet as the fraction 0.011.
  EXPECT_EQ(opts.column[3].value, 1.1);
}

// With no names to go by, position decides. After "-c t=1" and "-c patm=7" the inputs still open
// take fields 2 to 5 in the order p, den, co2, n2; a constant takes up no field.
TEST(TableHeader, WithoutHeader) {
  const struct {
    std::vector<std::string> args;
    const char* description;
  } cases[] = {
      {{},
       "p: field 1, MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute (nothing says so; "
       "--pressure gauge if it is gauge); t: field 2, K (no unit given); den: field 3, kg/m3 (no "
       "unit given); co2: field 4, % (no unit given); n2: field 5, % (no unit given)"},
      // The open inputs take the lowest fields the options leave.
      {{"-c", "p=2", "--const", "den=0.7,co2=1,n2=1", "-u", "t=C"},
       "p: field 2, MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute (nothing says so; "
       "--pressure gauge if it is gauge); t: field 1, C (-u); den: 0.7 kg/m3; co2: 1 %; n2: 1 %"},
      {{"-c", "t=1", "-c", "patm=7", "-u", "p=bar"},
       "p: field 2, bar (-u), gauge (as patm is given): patm is added; t: field 1, K (no unit "
       "given); den: field 3, kg/m3 (no unit given); co2: field 4, % (no unit given); n2: field 5, "
       "% (no unit given); patm: field 7, bar (as p)"},
      {{"-c", "p=Давление"},
       "-c p=Давление: the table has no header to find the name in; give the field's number"},
  };
  for (const auto& c : cases) {
    table_map map;
    std::string error;
    // No error pointer goes to options() here, so a mistake in a case's own options would show
    // only as a wrong description. A name in -c is accepted by the parser and refused here,
    // because there is no header to look it up in.
    const bool ok = map_without_header(options(c.args), map, error);
    // One column of the table serves both outcomes: the description when the mapping worked, the
    // message when it did not.
    EXPECT_EQ(ok ? joined(describe(map)) : error, c.description);
  }
}

// What counts is text in a place where an input would be read. "A,5,300,0.7,1,1" is a header as
// long as p is expected in field 1, but data once -c puts the inputs in fields 2 to 6; text after
// the inputs, as in "meter A", does not matter.
TEST(TableHeader, HeaderRule) {
  const struct {
    const char* line;
    separator sep;
    // Options change the answer for the same kind of line: "5;300" is data when constants cover
    // the other three inputs, but a header when -c gives a name, since that name has to be found
    // somewhere.
    std::vector<std::string> args;
    bool header;
  } cases[] = {
      {"p,t,den,co2,n2", ',', {}, true},
      {"5,300,0.7,1,1", ',', {}, false},
      {"5,300,0.7,1,1,meter A", ',', {}, false},  // text after the inputs: data
      {"5;300;0,7;1;1;Итого", ';', {}, false},
      {"A,5,300,0.7,1,1", ',', {}, true},  // text where p would be
      {"A,5,300,0.7,1,1", ',', {"-c", "p=2,t=3,den=4,co2=5,n2=6"}, false},
      {"meter,x,y", ',', {}, true},
      {"5,300,,1,1", ',', {}, false},                 // empty is no text
      {"x;Давление", ';', {"--const", "p=1"}, true},  // names an input
      {"5;300", ';', {"--const", "den=0.7,co2=1,n2=1"}, false},
      {"5;300", ';', {"-c", "p=Давление"}, true},  // a name to find: a header
      {"Отчёт за январь", ' ', {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_header_line(c.line, c.sep, std::nullopt, options(c.args)), c.header) << c.line;
  }
}

// The start of a table is worked out twice for each case, once from the lines together and once as
// they arrive one by one, and both ways have to agree. The pairs in a title line are then checked
// in detail.
TEST(TableHeader, TitleLinesBeforeTheHeader) {
  const struct {
    // The views point into string literals, which last as long as the program, so they can be
    // copied from vector to vector without keeping the text alive.
    std::vector<std::string_view> lines;
    // The two forced modes overrule what the line looks like: "1;2;3;4;5" is the header under
    // present, and "p;t;den;co2;n2" is data under absent.
    header_mode mode;
    std::vector<std::string> args;
    // Blank lines and rows of bare separators count as titles too: ";;;;", an empty line, ";;" and
    // "Отчёт" before the header make 4. It is thus the number of lines to skip before the header
    // or the first data row.
    size_t titles;
    bool header;
    // It comes from the line where the table starts, not from the titles above it. In the case
    // where "Отчёт" stays the header, the blank is expected, as that line has no other separator,
    // even though ';' is used below it.
    separator sep;
  } cases[] = {
      {{"p;t;den;co2;n2", "5;300;0,7;1;1"}, header_mode::automatic, {}, 0, true, ';'},
      {{"5;300;0,7;1;1"}, header_mode::automatic, {}, 0, false, ';'},
      {{"", "  ", "5,300,0.7,1,1"}, header_mode::automatic, {}, 2, false, ','},
      {{"Отчёт узла учёта газа", "Период: 01.01.2024 - 31.01.2024", "",
        "Дата;Давление, МПа;Температура, °С;Плотность;СО2;N2", "01.01.2024;5;20;0,7;1;1"},
       header_mode::automatic,
       {},
       3,
       true,
       ';'},
      {{"Суточный отчёт;;;;;", "Дата;P, кгс/см2;T, °C;;", "01.01;5;20;;"},
       header_mode::automatic,
       {"--const", "den=0.7,co2=1,n2=1"},
       1,
       true,
       ';'},
      // The header that follows is incomplete: it is still the one to report.
      {{"Отчёт", "Дата;P, кгс/см2;T, °C", "01.01;5;20"}, header_mode::automatic, {}, 1, true, ';'},
      // No header before the data: the first line stays the header.
      {{"Отчёт", "5;300;0,7;1;1", "p;t;den;co2;n2"}, header_mode::automatic, {}, 0, true, ' '},
      {{"Отчёт", "Давление;Температура;Плотность;CO2;N2", "кгс/см2;°С;кг/м3;%;%", "5;20;0,7;1;1"},
       header_mode::automatic,
       {},
       1,
       true,
       ';'},
      // A title line of name;value pairs is a title, never the header, even
      // where its names would make one.
      {{"Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85", "Дата;Р, МПа;Т, °С;K",
        "01.03.2026;0,5;15;0,99"},
       header_mode::automatic,
       {},
       1,
       true,
       ';'},
      {{"Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85", "Дата;Р, МПа;Т, °С;K",
        "01.03.2026;0,5;15;0,99"},
       header_mode::automatic,
       {"--const-from-title", "yes"},
       1,
       true,
       ';'},
      {{"Отчёт", "Плотность;0,68", "CO2;1;N2;1", "p;t", "5;300"},
       header_mode::automatic,
       {"--const-from-title", "yes"},
       3,
       true,
       ';'},
      {{"Плотность;0,68;CO2;1;N2;1", "5;300;0,7;1;1"},
       header_mode::automatic,
       {"--const", "p=5,t=300"},
       1,
       false,
       ';'},
      {{"Счётчик;12345", "p;t;den;co2;n2", "5;300;0,7;1;1"},
       header_mode::automatic,
       {},
       1,
       true,
       ';'},
      // Empty rows above the titles and between them and the header.
      {{";;;;", "", ";;", "Отчёт", "p;t;den;co2;n2", "5;300;0,7;1;1"},
       header_mode::automatic,
       {},
       4,
       true,
       ';'},
      {{";;;;", "Отчёт", ";;", "p;t;den;co2;n2", "5;300;0,7;1;1"},
       header_mode::automatic,
       {},
       3,
       true,
       ';'},
      {{"1;2;3;4;5", "6;7;8;9;10"}, header_mode::present, {}, 0, true, ';'},
      {{"p;t;den;co2;n2"}, header_mode::absent, {}, 0, false, ';'},
  };
  for (const auto& c : cases) {
    const input_options opts = options(c.args);
    // The result for the full set of lines is the reference for the run below, so a mistake in
    // both ways would show only in the three checks against the case.
    const table_start s = find_table_start(c.lines, std::nullopt, c.mode, std::nullopt, opts);
    EXPECT_EQ(s.titles, c.titles) << c.lines[0];
    EXPECT_EQ(s.header, c.header) << c.lines[0];
    EXPECT_EQ(s.sep, c.sep) << c.lines[0];
    // The lines one by one, what is found of each kept between the calls:
    // the same decision.
    start_memo memo;
    // The structure, like the memo, is made anew for each case, so nothing found for one table can
    // reach the next.
    table_start one;
    std::vector<std::string_view> come;
    bool decided = false;
    // The loop ends at the first n that allows a decision, which may come before the last line; a
    // decision made early must not differ from the one made with every line known.
    for (size_t n = 1; n <= c.lines.size() && !decided; ++n) {
      // All lines so far are handed over again at each step, not just the new one, and the memo
      // carries what was found of the earlier ones. The cast gives the signed type that iterator
      // arithmetic works in.
      come.assign(c.lines.begin(), c.lines.begin() + static_cast<long>(n));
      // The second argument tells that no more lines will come. Until then the function may return
      // false to ask for another line; with the last one it has to decide.
      decided = decide_table_start(come, n == c.lines.size(), std::nullopt, c.mode, std::nullopt,
                                   opts, one, &memo);
    }
    // If no decision came, the fields of one would still be at their defaults and might match by
    // chance, so this is checked before them.
    EXPECT_TRUE(decided) << c.lines[0];
    EXPECT_EQ(one.titles, s.titles) << c.lines[0];
    EXPECT_EQ(one.header, s.header) << c.lines[0];
    // The case table has no column for the units row; it is checked only for being the same in
    // both ways of reading.
    EXPECT_EQ(one.units_row, s.units_row) << c.lines[0];
    // Only the number of pairs is compared here; their contents are checked on the title line
    // below.
    EXPECT_EQ(one.title_values.size(), s.title_values.size()) << c.lines[0];
  }
  // The title's pairs, read with what each gives.
  const table_start t =
      find_table_start({"Плотность, кг/м3;0,6820;CO2, %;0,08;Счётчик;1,234", "p;t", "5;300"},
                       std::nullopt, header_mode::automatic, std::nullopt, options({}));
  // The indexes below would run past the end of a shorter list, hence an ASSERT.
  ASSERT_EQ(t.title_values.size(), 3u);
  EXPECT_EQ(t.title_values[0].in, input::den);
  // "0,6820" has to give the same double as 0.682, to the last bit: the decimal comma and the
  // trailing zero must leave no trace.
  EXPECT_EQ(bits(t.title_values[0].value), bits(0.682));
  EXPECT_EQ(t.title_values[0].unit, gascalc::unit::kg_m3);
  EXPECT_EQ(t.title_values[1].problem, title_problem::none);
  // The unit comes from the name in the pair: "CO2, %" gives percent, just as "Плотность, кг/м3"
  // gave kg/m3 above.
  EXPECT_EQ(t.title_values[1].unit, gascalc::unit::percent);
  // A pair that names no input is kept in the list with its reason instead of being dropped, which
  // leaves its name available for a message.
  EXPECT_EQ(t.title_values[2].problem, title_problem::not_an_input);
  EXPECT_EQ(t.title_values[2].name, "Счётчик");
  // A forced separator and encoding are kept.
  const std::vector<std::string_view> cp1251 = {"\xCE\xF2\xF7\xE5\xF2", "p,t,den,co2,n2"};
  // The separator is passed in as ';' although the second line is written with commas. That line
  // is then a single field and is not recognised as the header.
  const table_start s =
      find_table_start(cp1251, ';', header_mode::automatic, std::nullopt, options({}));
  EXPECT_EQ(s.sep, ';');
  // With no header recognised further down, the first line is not counted as a title and stays the
  // start of the table.
  EXPECT_EQ(s.titles, 0u);
  // The first line cannot be UTF-8, because 0xCE announces a continuation byte and 0xF2 is not
  // one, so the table is taken for Windows-1251.
  EXPECT_EQ(s.encoding, text_encoding::cp1251);
}

}  // namespace
