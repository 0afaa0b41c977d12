// Archives as metering engineers have them, through the table library as
// gascalc-batch and the table endpoint run it: every row either computed and
// compared bit for bit with the library after the unit arithmetic written
// out here, or refused with its message. Names understood whole, the kind of
// pressure against barometer columns and constants, the range of patm, row
// widths, outage marks, several files.
#include <gascalc/gas.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "number/number.h"
#include "table/options.h"
#include "table/reader.h"
#include "tests/reader_drain.h"

using namespace gascalc_table;
using namespace gascalc_number;

namespace {

// The options of a command line, as gascalc-batch takes them.
bool take_options(const std::vector<std::string>& args, table_choice& choice, std::string& error) {
  // Options come as name and value pairs, so the loop steps by two; a flag has no value and steps
  // back by one. Each value goes to the table library's own parser, with choice.inputs to fill and
  // error to explain a refusal.
  for (size_t i = 0; i < args.size(); i += 2) {
    const std::string& o = args[i];
    if (o == "--replace" || o == "--header" || o == "--no-header") {  // flags
      if (o == "--replace") choice.replace = true;
      if (o != "--replace")
        choice.header = o == "--header" ? header_mode::present : header_mode::absent;
      // With a flag at index 0 this wraps to the largest size_t, and the loop's += 2 brings it to
      // 1, the next argument; unsigned wrap is well defined.
      --i;
      continue;
    }
    // An option without its value fails with no message of its own, so table() reports a usage
    // error without a reason. An unknown option ends the same way, through the false that closes
    // the chain below.
    if (i + 1 >= args.size()) return false;
    const std::string& v = args[i + 1];
    if (o == "--const-from-title") {
      choice.inputs.const_from_title = v == "yes";
      continue;
    }
    const bool ok = o == "-c"           ? add_column_option(v, choice.inputs, error)
                    : o == "--const"    ? add_const_option(v, choice.inputs, error)
                    : o == "-u"         ? add_unit_option(v, choice.inputs, error)
                    : o == "--pressure" ? add_pressure_option(v, choice.inputs, error)
                                        : false;
    if (!ok) return false;
  }
  // Runs once after the last option, so it sees the whole set, in whatever order the options came.
  return check_options(choice.inputs, error);
}

// The output and the diagnostics of `files` run in turn (a usage error of
// the options as "usage: MESSAGE").
run_output table(const std::vector<std::string>& files, const std::vector<std::string>& args = {}) {
  // Runs the files twice, each time through a fresh reader, and returns the first run's output
  // after comparing the two. So each case that gets past its options also tests input cut at odd
  // places.
  table_choice choice;
  choice.tell = true;
  std::string error;
  // The message takes the place of the diagnostics and no reader is made, so the file contents do
  // not matter for a usage error.
  if (!take_options(args, choice, error)) return {"", "usage: " + error + "\n"};
  // Whole, and in pieces of 1 to 3 bytes: the same bytes either way.
  run_output whole, cut;
  for (run_output* r : {&whole, &cut}) {
    table_reader reader(dialect_choice{}, choice);
    reader_drain drain;
    // Counts over all files and is not reset: pieces go 1, 2, 3, 1 and so on, so a 7-byte first
    // file is cut 1, 2, 3, 1 and the second begins with a piece of 2. The cuts can fall inside
    // multi-byte characters, CR LF pairs and quoted fields.
    size_t piece = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      // Appended, not "f" + string, which GCC 12 at -O3 misreads as an overlapping copy.
      std::string name(1, 'f');
      // Names are f1, f2 and so on, the prefixes that the expected messages carry and errors_only
      // looks for.
      name += std::to_string(i + 1);
      reader.begin_file(name);
      for (std::string_view rest = files[i]; !rest.empty();) {
        const size_t n = r == &whole ? rest.size() : std::min(rest.size(), 1 + piece++ % 3);
        reader.feed(rest.substr(0, n));
        rest.remove_prefix(n);
        drain(reader, *r);
      }
      reader.end_file();
      // A last record with no line end is known to be whole only at end_file, so what it yields
      // has to be collected here.
      drain(reader, *r);
    }
  }
  // EXPECT does not stop the test: the whole run is returned even when the two differ, and the
  // caller's own checks still report.
  EXPECT_EQ(cut.text, whole.text);
  EXPECT_EQ(cut.diagnostics, whole.diagnostics);
  return whole;
}

// The result fields of `in`, as the table writes them after the input
// fields: each after `sep`, shortest digits, decimal `mark`.
std::string results(const gascalc::gas_input& in, char sep = ';', char mark = ',') {
  // Builds the expected fields from the library itself, so the tests check how the table reads and
  // converts its input, not the formulas. The shape is ";1;;z;zc;k;r;u;w;": in_range is 1, limit
  // is empty, and the closing separator leaves the error field empty. That makes nine separators,
  // one for each of the nine result names.
  const gascalc::gas_evaluation e = gascalc::evaluate_input(in);
  // The "1" written below holds only for an input inside the library's limits, so a case outside
  // them fails here.
  EXPECT_EQ(e.limit, gascalc::gas_limit::none);
  std::string s(1, sep);
  s += "1";
  s += sep;
  for (const double v :
       {e.results.z, e.results.zc, e.results.k, e.results.r, e.results.u, e.results.w}) {
    char buf[max_number_text];
    s += sep;
    s.append(buf, format_number(buf, v, 0, mark));
  }
  return s + sep;
}

// Starts with a separator because it is appended straight to a header line; tests of comma tables
// swap each semicolon for a comma. The nine names match the nine separators of results() and of an
// empty or bad row.
const std::string names = ";in_range;limit;z;zc;k;r;u;w;error";

// The diagnostics without the lines that say how each input is read
// ("f1: p: ...", "f1:3: p: ..." for a layout that starts on line 3).
std::string errors_only(const std::string& diagnostics) {
  // Splits at newlines, so the last line needs one too. A line is kept with its newline, which
  // lets callers compare several errors as one string.
  std::string out;
  for (size_t pos = 0; pos < diagnostics.size();) {
    const size_t nl = diagnostics.find('\n', pos);
    const std::string line = diagnostics.substr(pos, nl - pos);
    // said is the text after the first ": ". For "f1:3: p: field 2" that is "p: field 2" and the
    // line is dropped; for "f1:3: field 2 (t): no value" it is "field 2 (t): no value" and the
    // line stays.
    size_t at = line.find(": ");
    if (at != std::string::npos) at += 2;
    const std::string said = at != std::string::npos ? line.substr(at) : "";
    // A line of f1 or f2 without a line number goes whatever it says; one of f3 goes only by the
    // input name tested below.
    bool tell = line.empty() || line.rfind("f1: ", 0) == 0 || line.rfind("f2: ", 0) == 0;
    // A refusal that itself opens with an input's name, such as "f1:1: p: field 1 'Ризб, кгс/см2'
    // says gauge", is dropped here as well. Tests of such messages therefore search the unfiltered
    // diagnostics.
    for (const char* in : {"p: ", "t: ", "den: ", "co2: ", "n2: ", "patm: ", "v: "}) {
      tell = tell || said.rfind(in, 0) == 0;
    }
    if (!tell) out += line + "\n";
    pos = nl + 1;
  }
  return out;
}

// One table of a header and one row.
struct computed_case {
  const char* what;
  // header and row are given without line ends, which the loop adds, and both are expected back
  // byte for byte before what is appended to them.
  std::string header;
  std::string row;
  std::vector<std::string> args;
  // The order is p in MPa, t in K, den in kg/m3, then co2 and n2 as fractions. It does not follow
  // the header: in the case with nitrogen before CO2, the row's 1,5;0,5 becomes 0.5 / 100, 1.5 /
  // 100.
  gascalc::gas_input in;  // in the formulas' units, by the arithmetic written out
  const char* told;       // a line the per-file lines must hold ("" for none)
};

TEST(TableArchives, ComputedFromWhatIsUnderstood) {
  // MPa in one mmHg and in one kgf/cm2. A gauge pressure of 5.2 kgf/cm2 with the barometer at 748
  // mmHg is 0.5099458 + 0.0997251 = 0.6096709 MPa.
  const double mmhg = 0.000133322368421052632, kgf = 0.0980665;
  // The arithmetic has to take the same steps as the table, because a difference in the last bit
  // can show in the shortest digits: each pressure is converted first and patm added after, and
  // kPa and bar are divided by 1000 and 10, not multiplied by 0.001 and 0.1. Without a unit, p
  // counts as MPa, t as K, co2 and n2 as percent. A --const patm without a unit of its own is in
  // p's unit: beside bar, 1,013 is 0.1013 MPa.
  const computed_case cases[] = {
      // An absolute pressure beside a barometer: the barometer is carried.
      {"Рабс and Ратм",
       "Дата;Рабс., МПа;Ратм, мм рт.ст.;Т, °С;den;co2;n2",
       "01.01;0,5686;748;10;0,7;1;1",
       {},
       {0.5686, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: patm: field 3 'Ратм, мм рт.ст.' is carried, not used: p is absolute"},
      {"Давление абсолютное",
       "Давление абсолютное, МПа;Ратм, мм рт.ст.;t, °C;den;co2;n2",
       "0,5686;748;10;0,7;1;1",
       {},
       {0.5686, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'Давление абсолютное, МПа', MPa, absolute (the name says so)"},
      {"P abs",
       "P abs;patm;t;den;co2;n2",
       "0,5686;0,1;283,15;0,7;1;1",
       {},
       {0.5686, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'P abs', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute (the "
       "name says so)"},
      {"(абс.)",
       "Давление (абс.), МПа;Барометрическое давление, мм рт.ст.;t;den;co2;n2",
       "0,5686;748;283,15;0,7;1;1",
       {},
       {0.5686, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      // The decimal mark comes from the input fields, not from a date or time.
      {"a short date",
       "Дата;Время;p;t;den;co2;n2",
       "15.01;10.00;5;300;0,7;1;1",
       {},
       {5, 300, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      // Fused names: the gas's own values, the air's carried.
      {"Рг Тг, said gauge",
       "Дата;Рг, МПа;Тг, °С;Р атм, кПа;Т нв, °С;den;co2;n2",
       "01.01;0,5;12;99,8;-15;0,7;1;1",
       {"--pressure", "gauge"},
       {0.5 + 99.8 / 1000, 12 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: t: field 3 'Тг, °С', C"},
      {"Pгаза Тгаза",
       "Pгаза, кгс/см2;Тгаза, °С;den;co2;n2",
       "5,2;10,5;0,7;1;1",
       {},
       {5.2 * kgf, 10.5 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"Ргаз tг",
       "Ргаз, МПа;tг, °C;den;co2;n2",
       "0,6;-5;0,7;1;1",
       {},
       {0.6, -5 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      // Qualifiers.
      {"газа, при с.у., ср.",
       "Давление газа, МПа;Температура газа ср., °С;Плотность при с.у., кг/м3;Содержание "
       "азота, %;CO2 (мол.доля), %",
       "0,6;5;0,7;1,5;0,5",
       {},
       {0.6, 5 + 273.15, 0.7, 0.5 / 100, 1.5 / 100},
       ""},
      {"ст. усл.",
       "p;t;Плотность газа при ст. усл.;co2;n2",
       "0,6;280;0,7;1;1",
       {},
       {0.6, 280, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      // Gauge units and names, with patm.
      {"barg",
       "P, barg;t, C;den;co2;n2",
       "5;10;0,7;1;1",
       {"--const", "patm=1,013"},
       {5.0 / 10 + 1.013 / 10, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'P, barg', bar, gauge (the name says so): patm is added"},
      {"bar(g)",
       "P bar(g);t, C;den;co2;n2",
       "5;10;0,7;1;1",
       {"--const", "patm=1,013"},
       {5.0 / 10 + 1.013 / 10, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"psig",
       "P (psig);t, C;den;co2;n2",
       "80;10;0,7;1;1",
       {"--const", "patm=14,7"},
       {80 * 0.006894757293168361 + 14.7 * 0.006894757293168361, 10 + 273.15, 0.7, 1.0 / 100,
        1.0 / 100},
       ""},
      {"kPag",
       "P, kPag;t, C;den;co2;n2",
       "500;10;0,7;1;1",
       {"--const", "patm=101"},
       {500.0 / 1000 + 101.0 / 1000, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"кгс/см2 изб.",
       "Давление, кгс/см2 изб.;Ратм, мм рт. ст.;t, C;den;co2;n2",
       "5,2;748;10;0,7;1;1",
       {},
       {5.2 * kgf + 748 * mmhg, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"ати",
       "P, ати;t, C;den;co2;n2",
       "5,2;10;0,7;1;1",
       {"--const", "patm=748", "-u", "patm=mmHg"},
       {5.2 * kgf + 748 * mmhg, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"ата is absolute",
       "P, ата;t, C;den;co2;n2",
       "6,2;10;0,7;1;1",
       {},
       {6.2 * kgf, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'P, ата', kgf/cm2, absolute (the name says so)"},
      {"Ризб with a barometer",
       "Ризб, кгс/см2;Pб, мм рт.ст.;t, C;den;co2;n2",
       "5,2;748;10;0,7;1;1",
       {},
       {5.2 * kgf + 748 * mmhg, 10 + 273.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      // Unsaid p: -c or --const patm makes it gauge, because the user said so.
      {"unsaid, --const patm",
       "p, kPa;t;den;co2;n2",
       "500;283,15;0,7;1;1",
       {"--const", "patm=101,325"},
       {500.0 / 1000 + 101.325 / 1000, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'p, kPa', kPa, gauge (as patm is given): patm is added"},
      {"unsaid, -c patm",
       "p, kPa;Barometer [mmHg];t;den;co2;n2",
       "500;748;283,15;0,7;1;1",
       {"-c", "patm=barometer"},
       {500.0 / 1000 + 748 * mmhg, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
      {"unsaid beside a barometer, --pressure absolute",
       "p;Ратм, кПа;t;den;co2;n2",
       "0,6;99;283,15;0,7;1;1",
       {"--pressure", "absolute"},
       {0.6, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       "f1: p: field 1 'p', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute "
       "(--pressure)"},
      {"-u p=barg",
       "p;t;den;co2;n2",
       "5;283,15;0,7;1;1",
       {"-u", "p=barg", "--const", "patm=1"},
       {5.0 / 10 + 1.0 / 10, 283.15, 0.7, 1.0 / 100, 1.0 / 100},
       ""},
  };
  for (const computed_case& c : cases) {
    const run_output r = table({c.header + "\n" + c.row + "\n"}, c.args);
    // The input fields keep their own spelling, decimal commas included; the table only appends,
    // names to the header and results to the row.
    EXPECT_EQ(r.text, c.header + names + "\n" + c.row + results(c.in) + "\n") << c.what;
    EXPECT_EQ(errors_only(r.diagnostics), "") << c.what;
    // The newline added to told makes it match to the end of its line, so a told that is only the
    // beginning of a longer line fails. The unfiltered diagnostics are searched, since errors_only
    // would drop these lines.
    if (*c.told != '\0') {
      EXPECT_NE(r.diagnostics.find(std::string(c.told) + "\n"), std::string::npos) << c.what << "\n"
                                                                                   << r.diagnostics;
    }
  }
}

// Headers refused, each with the message that names the fix.
TEST(TableArchives, RefusedWithTheFix) {
  // A message that ends with a newline here also pins the end of its line: "names no field for t"
  // and a newline proves that t is the only input missing. The others give as much of the message
  // as the case needs.
  const struct {
    const char* what;
    std::string header;
    std::vector<std::string> args;
    const char* error;  // the start of the message
  } cases[] = {
      {"absolute p, --const patm",
       "Рабс, МПа;t;den;co2;n2",
       {"--const", "patm=0,1"},
       "f1:1: p is absolute (field 1 'Рабс, МПа') but --const patm gives an atmospheric "
       "pressure, which is added to a gauge p only: drop it, or say --pressure gauge if p is "
       "gauge"},
      {"absolute p, -c patm",
       "P abs;B;t;den;co2;n2",
       {"-c", "patm=2"},
       "f1:1: p is absolute (field 1 'P abs') but -c patm gives"},
      {"unsaid p beside a barometer",
       "Дата;Рг, МПа;Тг, °С;Р атм, кПа;Т нв, °С;den;co2;n2",
       {},
       "f1:1: field 4 'Р атм, кПа' is an atmospheric pressure, and nothing says whether p is "
       "absolute or gauge: say --pressure gauge (patm is added to p) or --pressure absolute"},
      {"gauge p without patm",
       "P, psig;t;den;co2;n2",
       {},
       "f1:1: p is a gauge pressure (field 1 'P, psig'): give the atmospheric pressure"},
      {"name and option disagree",
       "Ризб, кгс/см2;t;den;co2;n2",
       {"--pressure", "absolute", "--const", "patm=1"},
       "f1:1: p: field 1 'Ризб, кгс/см2' says gauge, --pressure absolute says absolute: make "
       "them agree"},
      {"both in one name",
       "P abs (g);t;den;co2;n2",
       {},
       "f1:1: field 1 'P abs (g)' says both absolute and gauge"},
      {"an impossible patm",
       "p, kPa;t;den;co2;n2",
       {"--const", "patm=745"},
       "f1:1: --const patm=745: 745 kPa is not an atmospheric pressure (0.05 to 0.115 MPa); in "
       "mmHg? -u patm=mmHg"},
      {"patm in MPa as p",
       "p;t;den;co2;n2",
       {"--const", "patm=1,013"},
       "f1:1: --const patm=1.013: 1.013 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); "
       "in bar? -u patm=bar"},
      // Words that make a name something else.
      {"air temperature",
       "p;Температура наружного воздуха;den;co2;n2",
       {},
       "f1:1: the header names no field for t\n"},
      {"dew point",
       "p;Температура точки росы, °С;den;co2;n2",
       {},
       "f1:1: the header names no field for t\n"},
      {"minimum pressure",
       "Давление (мин);t;den;co2;n2",
       {},
       "f1:1: the header names no field for p\n"},
      {"relative density",
       "p;t;Плотность относительная;co2;n2",
       {},
       "f1:1: the header names no field for den\n"},
      {"relative density in brackets",
       "p;t;Плотность (отн.);co2;n2",
       {},
       "f1:1: the header names no field for den\n"},
      {"Р бар", "Р бар;t;den;co2;n2", {}, "f1:1: the header names no field for p\n"},
      {"a pressure drop",
       "Перепад давления, кПа;t;den;co2;n2",
       {},
       "f1:1: the header names no field for p\n"},
      // A name split by an unquoted comma; two units.
      {"unquoted comma",
       "Давление, кгс/см2,t,den,co2,n2",
       {},
       "f1:1: field 2 'кгс/см2' is only a unit: if it belongs to the name before it, quote"},
      {"two units",
       "P (MPa) [bar];t;den;co2;n2",
       {},
       "f1:1: field 1 'P (MPa) [bar]': two units, 'MPa' and 'bar': say which with -u p=UNIT"},
      {"gauge-looking unit not known",
       "P, torr(g);t;den;co2;n2",
       {},
       "f1:1: field 1 'P, torr(g)': unknown unit 'torr(g)' for p; p takes MPa, kPa, hPa, Pa, "
       "bar, mbar, kgf/cm2, atm, mmHg, psi; or say it with -u p=UNIT; for a gauge pressure give "
       "p's unit without its gauge mark and say --pressure gauge, with patm"},
  };
  for (const auto& c : cases) {
    const run_output r = table({c.header + "\n5;300;0,7;1;1\n"}, c.args);
    // rfind from position 0 matches at the very start only, so the refusal must come ahead of all
    // other diagnostics.
    EXPECT_EQ(r.diagnostics.rfind(c.error, 0), 0u) << c.what << "\n" << r.diagnostics;
    EXPECT_EQ(r.text, "") << c.what;
  }
  // The field that looks like the input is named, with the option that takes it.
  const run_output air = table({"p;Температура наружного воздуха;den;co2;n2\n5;300;0,7;1;1\n"});
  // Searched for anywhere, as this hint comes after the message that t has no field. The 2 in -c
  // t=2 is the field's number, counted from 1.
  EXPECT_NE(air.diagnostics.find("field 2 'Температура наружного воздуха' looks like t, but its "
                                 "other words make it something else; if it is t, take it with "
                                 "-c t=2"),
            std::string::npos)
      << air.diagnostics;
  // The file text "x" is never read: take_options fails first, and its message comes back behind
  // "usage: ".
  EXPECT_EQ(table({"x"}, {"--pressure", "relative"}).diagnostics,
            "usage: --pressure relative: absolute or gauge\n");
  EXPECT_EQ(table({"x"}, {"-u", "patm=barg"}).diagnostics,
            "usage: -u patm=barg: only p is absolute or gauge; give patm's unit without gauge\n");
}

// patm read from a field is an atmospheric pressure, or the row is bad.
TEST(TableArchives, BarometerValuesInRange) {
  const std::string head = "Ризб, кгс/см2;Pатм, кПа;t, C;den;co2;n2";
  // 99,5 kPa is 0.0995 MPa, within 0.05 to 0.115, so p is 0.5099458 + 0.0995 = 0.6094458 MPa. 745
  // kPa is 0.745 MPa and fails, though 745 is an ordinary reading in mmHg, which is what the
  // message suggests. The bad row leaves the good one as it was.
  const run_output r = table({head + "\n5,2;99,5;10;0,7;1;1\n5,2;745;10;0,7;1;1\n"});
  const double kgf = 0.0980665;
  // A bad row keeps its inputs, then has eight empty results and the message as the ninth field.
  // The message is quoted because it contains the table's separator.
  EXPECT_EQ(r.text, head + names + "\n5,2;99,5;10;0,7;1;1" +
                        results({5.2 * kgf + 99.5 / 1000, 10 + 273.15, 0.7, 0.01, 0.01}) +
                        "\n5,2;745;10;0,7;1;1;;;;;;;;;\"field 2 (patm): 745 kPa is not an "
                        "atmospheric pressure (0.05 to 0.115 MPa); in mmHg? -u patm=mmHg\"\n");
  EXPECT_EQ(errors_only(r.diagnostics),
            "f1:3: field 2 (patm): 745 kPa is not an atmospheric pressure (0.05 to 0.115 MPa); "
            "in mmHg? -u patm=mmHg\n");
}

// Results always sit under their own names, whatever the width of a row.
TEST(TableArchives, RowWidths) {
  // Every row below that is computed gives these same values, so the cases differ in width only.
  const gascalc::gas_input in{5, 300, 0.7, 0.01, 0.01};
  const std::string ok = results(in);
  // Nine separators leave all nine result fields empty, the last being error; a bad row appends
  // its message straight after them.
  const std::string empty = ";;;;;;;;;";
  // out is the input part as it should be written, with blank fields past the header dropped,
  // missing ones added and text past it left, then the results or the empties. Under 6 header
  // fields, "Итого" becomes "Итого;;;;;": five separators make the six fields, and the results
  // start at field 7.
  const struct {
    std::string header;
    std::string row;
    std::string out;    // the output line of the row
    const char* error;  // its diagnostic, or ""
  } cases[] = {
      // A trailing separator on the data rows only: dropped.
      {"p;t;den;co2;n2", "5;300;0,7;1;1;", "5;300;0,7;1;1" + ok, ""},
      {"p;t;den;co2;n2", "5;300;0,7;1;1;;  ;", "5;300;0,7;1;1" + ok, ""},
      {"p;t;den;co2;n2;Счётчик", "5;300;0,7;1;1;A1;", "5;300;0,7;1;1;A1" + ok, ""},
      // A carried field missing: added empty.
      {"p;t;den;co2;n2;Счётчик", "5;300;0,7;1;1", "5;300;0,7;1;1;" + ok, ""},
      // Text beyond the header: bad, both counts named.
      {"p;t;den;co2;n2", "5;300;0,7;1;1;5", "5;300;0,7;1;1;5" + empty,
       "6 fields where the header has 5: field 6 is not empty"},
      {"p,t,den,co2,n2", "5,300,0.7,1,1,5", "5,300,0.7,1,1,5,,,,,,,,,",
       "6 fields where the header has 5: field 6 is not empty"},
      // A gap, however short, gets its empty results under their names.
      {"Дата;p;t;den;co2;n2", "Итого", "Итого;;;;;" + empty, ""},
      {"Дата;p;t;den;co2;n2", "Итого;;;;;;", "Итого;;;;;" + empty, ""},
      // A total after the header's last field: a gap still, as it came.
      {"Дата;p;t;den;co2;n2", "Итого;;;;;;123", "Итого;;;;;;123" + empty, ""},
      // Fewer fields than the inputs need.
      {"p;t;den;co2;n2", "5;300;0,7", "5;300;0,7" + empty,
       "3 fields where the header has 5: co2 (field 4) is missing"},
  };
  for (const auto& c : cases) {
    const run_output r = table({c.header + "\n" + c.row + "\n"});
    // A header with no semicolon marks the comma table; names is spelled with semicolons and gets
    // the table's separator below.
    const char sep = c.header.find(';') != std::string::npos ? ';' : ',';
    std::string head = c.header + names;
    for (char& ch : head) ch = ch == ';' ? sep : ch;
    // Whichever separator applies, the message, if there is one, goes after the nine separators
    // already in c.out. The messages here hold neither a comma nor a semicolon, so no quotes are
    // expected around them.
    std::string out = c.out;
    if (sep == ',' && *c.error != '\0') out += c.error;
    if (sep == ';') out += c.error;
    EXPECT_EQ(r.text, head + "\n" + out + "\n") << c.row;
    EXPECT_EQ(errors_only(r.diagnostics),
              *c.error == '\0' ? "" : "f1:2: " + std::string(c.error) + "\n")
        << c.row;
  }
  // Without a header the first record gives the width.
  const run_output bare = table({"5;300;0,7;1;1;A\n5;300;0,7;1;1\n5;300;0,7;1;1;A;B\n"});
  // No names appear, since there is no header to extend. The first record sets six fields: the
  // second row, with five, gets an empty sixth, and the third is bad because its seventh field
  // holds B.
  EXPECT_EQ(bare.text, "5;300;0,7;1;1;A" + ok + "\n5;300;0,7;1;1;" + ok + "\n5;300;0,7;1;1;A;B" +
                           empty + "7 fields where the table has 6: field 7 is not empty\n");
}

// Headers in several rows: a units row under the names, a group row above.
TEST(TableArchives, HeadersInSeveralRows) {
  const double kgf = 0.0980665;
  const std::string names_row = "Дата;Давление;Температура;Плотность;CO2;N2";
  // The units row may have blanks: the date has no unit, and den without one is taken in kg/m3, so
  // 0,7 stays 0.7.
  const std::string units_row = ";кгс/см2;°С;;%;%";
  const std::string row = "01.01;5,2;10;0,7;1;1";
  const run_output r = table({names_row + "\n" + units_row + "\n" + row + "\n"});
  // Only the names row gains the result names; the units row passes as it came, shorter by nine
  // fields.
  EXPECT_EQ(r.text, names_row + names + "\n" + units_row + "\n" + row +
                        results({5.2 * kgf, 10 + 273.15, 0.7, 0.01, 0.01}) + "\n");
  EXPECT_EQ(errors_only(r.diagnostics), "");
  // With no patm and no mark of gauge, p counts as absolute. Only the part up to that word is
  // compared, as more may follow on the line.
  EXPECT_NE(r.diagnostics.find("f1: p: field 2 'Давление', kgf/cm2 (units row), absolute"),
            std::string::npos)
      << r.diagnostics;
  // A gauge unit there makes p gauge.
  const run_output g = table({"Давление;t;den;co2;n2\nкгс/см2 изб.;K;;;\n5,2;283,15;0,7;1;1\n"},
                             {"--const", "patm=1"});
  // patm=1 has no unit and takes p's, here found in the units row: 5.2 + 1 kgf/cm2 is 0.6080123
  // MPa.
  EXPECT_EQ(g.text, "Давление;t;den;co2;n2" + names + "\nкгс/см2 изб.;K;;;\n5,2;283,15;0,7;1;1" +
                        results({5.2 * kgf + 1 * kgf, 283.15, 0.7, 0.01, 0.01}) + "\n");
  // A unit in the row that contradicts the name's.
  const run_output c = table({"Давление, МПа;t;den;co2;n2\nкгс/см2;K;;;\n5;300;0,7;1;1\n"});
  EXPECT_EQ(errors_only(c.diagnostics),
            "f1:1: field 1 'Давление, МПа': the name says 'МПа', the units row says 'кгс/см2': "
            "make them agree, or say the unit with -u\n");
  // A group row above the names is a title line.
  const std::string group = "Дата;Газ;;;;";
  const std::string head = "Дата;Давление, МПа;Температура, °С;den;co2;n2";
  const run_output t = table({group + "\n" + head + "\n01.01;5;26,85;0,7;1;1\n"});
  // The group row comes out unchanged; the result names go to the line that names the inputs.
  // 26,85 °C is 300 K, written as a sum so that it rounds as the table's own conversion does.
  EXPECT_EQ(t.text, group + "\n" + head + names + "\n01.01;5;26,85;0,7;1;1" +
                        results({5, 26.85 + 273.15, 0.7, 0.01, 0.01}) + "\n");
}

// Starts of files: a numeric title line, a space-aligned report with titles.
TEST(TableArchives, StartsOfFiles) {
  const gascalc::gas_input in{5, 300, 0.7, 0.01, 0.01};
  const std::string head = "Дата;P, МПа;T, K;den;co2;n2";
  // 03.2026 alone would read as a number and so as a first record; the header on the next line
  // makes it a title, passed through as it came.
  const run_output month = table({"03.2026\n" + head + "\n01.03;5;300;0,7;1;1\n"});
  EXPECT_EQ(month.text, "03.2026\n" + head + names + "\n01.03;5;300;0,7;1;1" + results(in) + "\n");
  EXPECT_EQ(errors_only(month.diagnostics), "");
  const std::string report = "Отчёт за март 2026 г.\nУзел учёта: ГРС-3\n\n";
  const std::string cols = "Дата        P     T      den   co2  n2";
  const std::string row = "01.03.2026  5.2   283.15 0.7   1    1";
  const run_output aligned = table({report + cols + "\n" + row + "\n"});
  // In a table parted by spaces an empty field has to be written as "", or it would vanish between
  // its neighbours. With this separator results() leaves two spaces in a row around the empty
  // limit.
  std::string r = results({5.2, 283.15, 0.7, 0.01, 0.01}, ' ', '.');
  // Turns " 1  0.9" into " 1 "" 0.9". The empty error at the end has a single space before it,
  // which this loop does not match, so its "" is added in the comparison below.
  for (size_t at = r.find("  "); at != std::string::npos; at = r.find("  "))
    r.replace(at, 2, " \"\" ");
  // The blank line between the titles and the header is not written: report ends with two
  // newlines, the expected text has one there.
  EXPECT_EQ(aligned.text, "Отчёт за март 2026 г.\nУзел учёта: ГРС-3\n" + cols +
                              " in_range limit z zc k r u w error\n" + row + r + "\"\"\n");
  EXPECT_EQ(errors_only(aligned.diagnostics), "");
  // A short line of numbers with no header below is the first record still.
  EXPECT_EQ(errors_only(table({"5\n5 300 0.7 1 1\n"}).diagnostics),
            "f1:1: 1 field where the table has 5: t (field 2) is missing\n");
}

// Outage marks in an input field are empty: all of them a gap, some a bad row.
TEST(TableArchives, OutageMarks) {
  const std::string head = "Дата;p;t;den;co2;n2";
  // Each row leaves every input without a value, by a mark, a quoted mark or an empty field, in
  // different mixes.
  const std::string gaps[] = {"01.01;-;-;-;-;-",           "01.01;—;—;—;—;—",
                              "01.01;н/д;н/д;н/д;н/д;н/д", "01.01;нет данных;;;;",
                              "01.01;N/A;#N/A;n/a;;",      "01.01;#Н/Д;\"-\";;;"};
  for (const std::string& g : gaps) {
    const run_output r = table({head + "\n" + g + "\n"});
    // A gap is no error: the marks come back as written, followed by nine empty fields, and no
    // error line is reported.
    EXPECT_EQ(r.text, head + names + "\n" + g + ";;;;;;;;;\n") << g;
    EXPECT_EQ(errors_only(r.diagnostics), "") << g;
  }
  // With the other inputs present, one mark makes the row bad, and the message quotes the mark
  // found.
  const run_output some = table({head + "\n01.01;5;н/д;0,7;1;1\n"});
  EXPECT_EQ(errors_only(some.diagnostics), "f1:2: field 3 (t): no value ('н/д')\n");
  // In Windows-1251 as well.
  const run_output cp = table({"p;t;den;co2;n2\n\xED/\xE4;\x97;;;\n"});
  // In that encoding \xED/\xE4 is н/д and \x97 the long dash. The bytes come back unconverted, so
  // the output keeps the input's encoding.
  EXPECT_EQ(cp.text, "p;t;den;co2;n2" + names + "\n\xED/\xE4;\x97;;;;;;;;;;;;\n");
}

// Numbers as spreadsheets write them, against the table's decimal mark (the
// first input field's that only a decimal mark makes): each row computed bit
// for bit, or bad with the reason that names the fix.
TEST(TableArchives, NumberShapes) {
  const gascalc::gas_input typical{5, 300, 0.7, 0.01, 0.01};
  // An empty error marks a row to be computed from in; a bad row leaves in at {}.
  struct row_case {
    std::string row;
    gascalc::gas_input in;  // when computed
    std::string error;      // when bad
  };
  // The rows of one case share a file, and so one decimal mark. In the last case 0,7 can only be a
  // decimal comma, so 5,125 is 5.125 and not 5125. 1 234,5 kPa is 1.2345 MPa, while 12 34,5 is no
  // number, as its second group has two digits. Literals are broken after \xA0 because the digits
  // that follow would otherwise belong to the escape.
  const struct {
    const char* what;
    std::string header;
    std::vector<row_case> rows;
    // Given apart because it need not be the input's mark: the comma table of quoted decimal
    // commas gets its results with points, which need no quotes there.
    char mark;  // of the results
  } cases[] = {
      {"Excel's grouped thousands, by space and no-break space",
       "p, kPa;t;den;co2;n2",
       {{"1 234,5;300;0,7;1;1", {1234.5 / 1000, 300, 0.7, 0.01, 0.01}, ""},
        {"1\xC2\xA0"
         "234,5;300;0,7;1;1",
         {1234.5 / 1000, 300, 0.7, 0.01, 0.01},
         ""},
        {"1\xA0"
         "234,5;300;0,7;1;1",
         {1234.5 / 1000, 300, 0.7, 0.01, 0.01},
         ""},
        {"12 34,5;300;0,7;1;1", {}, "field 1 (p): not a number: '12 34,5'"}},
       ','},
      {"the minus sign U+2212, thin and narrow no-break spaces around",
       "p;t, °C;den;co2;n2",
       {{"5;\xE2\x88\x92"
         "10,5;0,7;1;1",
         {5, -10.5 + 273.15, 0.7, 0.01, 0.01},
         ""},
        {"\xE2\x80\x89"
         "5\xE2\x80\xAF;26,85;0,7;1;1",
         {5, 26.85 + 273.15, 0.7, 0.01, 0.01},
         ""}},
       ','},
      {"the other mark in a file of decimal commas",
       "p;t;den;co2;n2",
       {{"5;300;0,7;1;1", typical, ""},
        {"5;300;0,7;1.234;1",
         {},
         "field 4 (co2): 1.234 in a file whose decimal mark is a comma: a thousands separator? "
         "write 1234"},
        {"5;300;0.7;1;1",
         {},
         "field 3 (den): 0.7 in a file whose decimal mark is a comma: write 0,7"}},
       ','},
      {"quoted thousands in a comma table of points",
       "\"p, kPa\",t,den,co2,n2",
       {{"500.5,300,0.7,1,1", {500.5 / 1000, 300, 0.7, 0.01, 0.01}, ""},
        {"\"1,234\",300,0.7,1,1",
         {},
         "field 1 (p): 1,234 in a file whose decimal mark is a point: a thousands separator? write "
         "1234"}},
       '.'},
      {"a comma table of quoted decimal commas",
       "p,t,den,co2,n2",
       {{"\"5,1\",300,\"0,7\",1,1", {5.1, 300, 0.7, 0.01, 0.01}, ""},
        {"5.1,300,0.7,1,1",
         {},
         "field 1 (p): 5.1 in a file whose decimal mark is a comma: write 5,1"}},
       '.'},
      {"a mark a thousands separator makes too decides only without another",
       "p;t;den;co2;n2",
       {{"5,125;300;0,7;1;1", {5.125, 300, 0.7, 0.01, 0.01}, ""}},
       ','},
  };
  for (const auto& c : cases) {
    std::string file = c.header + "\n";
    for (const row_case& r : c.rows) file += r.row + "\n";
    const run_output r = table({file});
    const char sep = c.header.find(';') != std::string::npos ? ';' : ',';
    std::string head = c.header + names;
    for (char& ch : head) ch = ch == ';' ? sep : ch;
    std::string text = head + "\n", errors;
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const row_case& row = c.rows[i];
      if (row.error.empty()) {
        text += row.row + results(row.in, sep, c.mark) + "\n";
        continue;
      }
      // A message that holds the separator has to be quoted to stay one field, as "write 5,1" does
      // in a comma table. None of the messages holds a double quote, which would need doubling.
      const bool quote = row.error.find(sep) != std::string::npos;
      text += row.row + std::string(9, sep) + (quote ? "\"" + row.error + "\"" : row.error) + "\n";
      errors += "f1:" + std::to_string(i + 2) + ": " + row.error + "\n";
    }
    EXPECT_EQ(r.text, text) << c.what;
    EXPECT_EQ(errors_only(r.diagnostics), errors) << c.what;
  }
}

// A title line of name;value pairs: a title, never the header; with
// --const-from-title its values are constants, each in its unit, computed
// bit for bit, or refused with the fix named.
TEST(TableArchives, TitleCells) {
  const double mmhg = 0.000133322368421052632, kgf = 0.0980665;
  const std::string analysis = "Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85";
  // Of the inputs this header has p and t only, so den, co2 and n2 have to come from the title; K
  // is carried through.
  const std::string head = "Дата;Р, МПа;Т, °С;K";
  const std::string row = "01.03.2026;0,5;15;0,99";
  // The title's 0,08 and 0,85 are percent, hence the division by 100; 0,6820 is in kg/m3 and
  // stays.
  const gascalc::gas_input in{0.5, 15 + 273.15, 0.682, 0.08 / 100, 0.85 / 100};
  const struct {
    const char* what;
    std::string table;  // its title lines and header; the row follows
    std::string row;
    std::vector<std::string> args;
    // Left at {} for a refused case, which the loop recognises by p being 0; each computed case
    // has a p above 0.
    gascalc::gas_input in;  // when computed
    // A computed case needs a line here up to its end; a refused one may give any part of the
    // diagnostics, which is how the hint on --const-from-title gets a case of its own.
    std::string said;       // a line of what was read, or the usage error
  } cases[] = {
      {"the analysis in the title",
       analysis + "\n" + head,
       row,
       {"--const-from-title", "yes"},
       in,
       "f1: den: 0.682 kg/m3 (the title's 'Плотность, кг/м3')"},
      {"a --const of the same value",
       analysis + "\n" + head,
       row,
       {"--const-from-title", "yes", "--const", "den=0.682"},
       in,
       "f1: den: 0.682 kg/m3 (--const, as the title's 'Плотность, кг/м3')"},
      {"on two lines, a barometer too, with a units row",
       "Отчёт за март\nПлотность;0,7;Ратм, мм рт.ст.;748\nCO2;1;N2;1\nДата;Ризб;t\n;кгс/см2;°C",
       "01.03;5,2;10",
       {"--const-from-title", "yes"},
       {5.2 * kgf + 748 * mmhg, 10 + 273.15, 0.7, 0.01, 0.01},
       "f1: patm: 748 mmHg (the title's 'Ратм, мм рт.ст.'; added to p)"},
      {"no header below it",
       "Плотность;0,68;CO2;1;N2;1",
       "5;300",
       {"--const-from-title", "yes"},
       {5, 300, 0.68, 0.01, 0.01},
       "f1: co2: 1 % (the title's 'CO2', no unit given)"},
      {"a field -c picks wins",
       analysis + "\nДата;Р, МПа;Т, °С;ρ",
       "01.03.2026;0,5;15;0,7",
       {"--const-from-title", "yes", "-c", "den=4"},
       {0.5, 15 + 273.15, 0.7, 0.08 / 100, 0.85 / 100},
       "f1: den: field 4 'ρ', kg/m3 (no unit given)"},
      // Refused, with the fix.
      {"not asked for",
       analysis + "\n" + head,
       row,
       {},
       {},
       "f1:2: the header names no field for den, co2 and n2\n"},
      {"not asked for: how",
       analysis + "\n" + head,
       row,
       {},
       {},
       "\n  a title line gives den, co2 and n2: take them with --const-from-title\n"},
      {"a --const of another value",
       analysis + "\n" + head,
       row,
       {"--const-from-title", "yes", "--const", "den=0.7"},
       {},
       "f1:2: --const den=0.7: the title gives den 0.682 kg/m3 ('Плотность, кг/м3'): make them "
       "agree, or drop one\n"},
      {"-u of another unit",
       analysis + "\n" + head,
       row,
       {"--const-from-title", "yes", "-u", "co2=fraction"},
       {},
       "f1:2: -u co2=fraction: the title gives co2 in % ('CO2, %'): make them agree\n"},
      {"a name that is no input's",
       "Счётчик;12345;Плотность;0,68;CO2;1;N2;1\n" + head,
       row,
       {"--const-from-title", "yes"},
       {},
       "f1:2: the title's 'Счётчик;12345': 'Счётчик' is no input's name; --const-from-title "
       "takes a title line of inputs' names and values only: give the values with --const "
       "INPUT=NUMBER instead\n"},
      {"p in a title",
       "Давление, МПа;0,5;Плотность;0,68;CO2;1;N2;1\nДата;t\n01.03;288,15",
       "02.03;288,15",
       {"--const-from-title", "yes"},
       {},
       "f1:2: the title's 'Давление, МПа;0,5': p is read from each row, not from a title; if it "
       "is the same on every row, give it with --const p=0.5\n"},
      {"a unit not den's",
       "Плотность, г/л;0,682;CO2;1;N2;1\n" + head,
       row,
       {"--const-from-title", "yes"},
       {},
       "f1:2: the title's 'Плотность, г/л;0,682': unknown unit 'г/л' for den; den takes kg/m3\n"},
      {"a value a thousands separator makes",
       "Плотность;1,234;CO2;1;N2;1\n" + head,
       row,
       {"--const-from-title", "yes"},
       {},
       "f1:2: the title's 'Плотность;1,234': 1,234: a thousands separator or a decimal mark?"},
      {"two values of one input",
       "Плотность;0,68;CO2;1;N2;1\nПлотность;0,69\n" + head,
       row,
       {"--const-from-title", "yes"},
       {},
       "f1:3: the title gives den twice: 0.68 ('Плотность') and 0.69 ('Плотность'): make them "
       "agree\n"},
      {"a field of the header names it too",
       analysis + "\nДата;Р, МПа;Т, °С;Плотность",
       "01.03.2026;0,5;15;0,7",
       {"--const-from-title", "yes"},
       {},
       "f1:2: den: the title gives 0.682 kg/m3 ('Плотность, кг/м3') and field 4 'Плотность' "
       "holds den: say which with -c den=4 or --const den=0.682\n"},
  };
  for (const auto& c : cases) {
    const run_output r = table({c.table + "\n" + c.row + "\n"}, c.args);
    if (c.in.p == 0) {  // refused: nothing but the title lines before the header
      EXPECT_NE(r.diagnostics.find(c.said), std::string::npos) << c.what << "\n" << r.diagnostics;
      continue;
    }
    // The title lines and the header pass, the row is computed.
    const size_t last_line = c.table.rfind('\n');
    // Splits c.table at its last newline: the lines before are titles, the last is the header.
    // That does not suit the case with a units row, whose last line is the units, nor the one
    // without a header; both are treated apart below.
    const std::string titles =
        last_line == std::string::npos ? "" : c.table.substr(0, last_line + 1);
    const std::string header = c.table.substr(last_line == std::string::npos ? 0 : last_line + 1);
    // Each header of a computed case has a date column, so a table without "Дата" is title lines
    // only.
    const bool bare = c.table.find("Дата") == std::string::npos;
    // There are three shapes. Without a header nothing gets the result names, and the results are
    // expected with a point, the row 5;300 having no decimal mark of its own. With a units row the
    // names go in just before its line, at the end of the header. Otherwise they follow the last
    // line of the table.
    const std::string want = bare ? c.table + "\n" + c.row + results(c.in, ';', '.') + "\n"
                                  : (c.table.find("\n;кгс") != std::string::npos
                                         ? c.table.substr(0, c.table.find("\n;кгс")) + names +
                                               c.table.substr(c.table.find("\n;кгс"))
                                         : titles + header + names) +
                                        "\n" + c.row + results(c.in) + "\n";
    EXPECT_EQ(r.text, want) << c.what;
    EXPECT_EQ(errors_only(r.diagnostics), "") << c.what;
    EXPECT_NE(r.diagnostics.find(c.said + "\n"), std::string::npos) << c.what << "\n"
                                                                    << r.diagnostics;
  }
}

// Each file is read by its own layout, and so is each part of a file that a
// header line starts; rows never sit under names that are not theirs. Lone
// CR line ends are read as any other; a quote left open that swallows lines
// refuses the rest of its file. Each case whole and in pieces of 1 to 3
// bytes (table()).
TEST(TableArchives, EachLayoutItsOwnHeader) {
  const double kgf = 0.0980665;
  const gascalc::gas_input in{5, 300, 0.7, 0.01, 0.01};
  // cold and kilo are the rows 5;20 and 500;288,15, each under its own units row: the first in MPa
  // and °C, the second in kPa and K, where 500 is 0.5 MPa. A row read by the other file's units
  // would not give these results.
  const gascalc::gas_input cold{5, 20 + 273.15, 0.7, 0.01, 0.01};
  const gascalc::gas_input kilo{500.0 / 1000, 288.15, 0.7, 0.01, 0.01};
  const std::string r = results(in);
  const std::string lone_cr =
      "no header, after a table with one: its rows would be read by "
      "their places, not by the names above them; give it its own "
      "header line, or run it on its own\n";
  const std::string held = "the table already holds results; --replace to compute them again\n";
  // Shaped like results(): in_range 1, an empty limit, six numbers and an empty error. With
  // --replace the expected text has r in its place, so the old fields must be dropped, not
  // followed by a second set.
  const std::string old = ";1;;0,9;0,99;0,91;36;1e-05;1,3;";  // results of an earlier run
  const struct {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> args;
    // An empty text means that the file was refused at its header, before anything was written. A
    // refusal further down keeps the rows already computed, and the next file is still read.
    std::string text;
    // The 43 bytes named for the open quote are 15 + 14 + 14: the row that opens it and the two
    // after it, line ends included.
    std::string errors;
  } cases[] = {
      {"a file without a header after one with a header is refused",
       {"P, кгс/см2;T, °C;den;co2;n2\n5;20;0,7;1;1\n", "5;20;0,7;1;1\n"},
       {},
       "P, кгс/см2;T, °C;den;co2;n2" + names + "\n5;20;0,7;1;1" +
           results({5 * kgf, 20 + 273.15, 0.7, 0.01, 0.01}) + "\n",
       "f2:1: " + lone_cr},
      {"--no-header: every file by the places of its fields",
       {"5;300;0,7;1;1\n", "5;300;0,7;1;1\n"},
       {"--no-header"},
       "5;300;0,7;1;1" + r + "\n5;300;0,7;1;1" + r + "\n",
       ""},
      {"a file with another header writes its own",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\n", "Дата;p;t;den;co2;n2\n01.01;5;300;0,7;1;1\n",
        "Дата;p;t;den;co2;n2\n02.01;5;300;0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\nДата;p;t;den;co2;n2" + names +
           "\n01.01;5;300;0,7;1;1" + r + "\n02.01;5;300;0,7;1;1" + r + "\n",
       ""},
      {"the same header with another units row writes both",
       {"Дата;P;T;den;co2;n2\n;МПа;°С;;;\n01;5;20;0,7;1;1\n",
        "Дата;P;T;den;co2;n2\n;кПа;K;;;\n01;500;288,15;0,7;1;1\n",
        "Дата;P;T;den;co2;n2\n;кПа;K;;;\n02;500;288,15;0,7;1;1\n"},
       {},
       "Дата;P;T;den;co2;n2" + names + "\n;МПа;°С;;;\n01;5;20;0,7;1;1" + results(cold) +
           "\nДата;P;T;den;co2;n2" + names + "\n;кПа;K;;;\n01;500;288,15;0,7;1;1" + results(kilo) +
           "\n02;500;288,15;0,7;1;1" + results(kilo) + "\n",
       ""},
      {"a header mid-file starts a layout (cat a.csv b.csv)",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\nn2;co2;den;t;p\n1;1;0,7;300;5\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\nn2;co2;den;t;p" + names +
           "\n1;1;0,7;300;5" + r + "\n",
       ""},
      {"...with its units row, in a file without a header",
       {"5;300;0,7;1;1\nДата;P;T;den;co2;n2\n;кПа;K;;;\n01;500;288,15;0,7;1;1\n"},
       {},
       "5;300;0,7;1;1" + r + "\nДата;P;T;den;co2;n2" + names +
           "\n;кПа;K;;;\n01;500;288,15;0,7;1;1" + results(kilo) + "\n",
       ""},
      {"...the same header again is not written again",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\np;t;den;co2;n2\n5;300;0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\n5;300;0,7;1;1" + r + "\n",
       ""},
      {"...one that gives no layout refuses the rest of the file",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\np;t;p;co2;n2\n5;300;5;1;1\n",
        "p;t;den;co2;n2\n5;300;0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\n5;300;0,7;1;1" + r + "\n",
       "f1:3: fields 1 'p' and 3 'p' both name p: choose one with -c p=FIELD\n"},
      {"...but a row naming one input is a bad row",
       {"p;t;den;co2;n2\n5;t;0,7;1;1\n5;300;0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;t;0,7;1;1;;;;;;;;;field 2 (t): not a number: 't'\n" +
           "5;300;0,7;1;1" + r + "\n",
       "f1:2: field 2 (t): not a number: 't'\n"},
      {"--no-header: a line of names is a bad row",
       {"5;300;0,7;1;1\np;t;den;co2;n2\n5;300;0,7;1;1\n"},
       {"--no-header"},
       "5;300;0,7;1;1" + r + "\np;t;den;co2;n2;;;;;;;;;field 1 (p): not a number: 'p'\n" +
           "5;300;0,7;1;1" + r + "\n",
       "f1:2: field 1 (p): not a number: 'p'\n"},
      {"a table that holds results is refused",
       {"p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + old + "\n"},
       {},
       "",
       "f1:1: " + held},
      {"...and computed again with --replace, its bad rows too",
       {"p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + old +
        "\n5;x;0,7;1;1;;;;;;;;;field 2 (t): not a number: 'x'\n5;300;0,7;1;1\n"},
       {"--replace"},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r +
           "\n5;x;0,7;1;1;;;;;;;;;field 2 (t): not a number: 'x'\n5;300;0,7;1;1" + r + "\n",
       "f1:3: field 2 (t): not a number: 'x'\n"},
      {"...mid-file too",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\np;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + old + "\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\n",
       "f1:3: " + held},
      {"...never when other fields follow them",
       {"p;t;den;co2;n2" + names + ";note\n5;300;0,7;1;1" + old + ";a\n"},
       {"--replace"},
       "",
       "f1:1: the results in fields 6 to 14 are followed by field 15 'note'; only results that "
       "end the line are computed again: move that field before them, or remove it\n"},
      {"lone CR line ends, a CR in quotes, a blank line",
       {"p;t;den;co2;n2;c\r5;300;0,7;1;1;\"a\rb\"\r\r5;x;0,7;1;1\r"},
       {},
       "p;t;den;co2;n2;c" + names + "\r5;300;0,7;1;1;\"a\rb\"" + r +
           "\r5;x;0,7;1;1;;;;;;;;;field 2 (t): not a number: 'x'\r",
       "f1:5: field 2 (t): not a number: 'x'\n"},
      {"...a file of lone CRs after one of LFs: the run's line end",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\n", "Узел\rp;t;den;co2;n2\r5;300;0,7;1;1"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\nУзел\r5;300;0,7;1;1" + r + "\n",
       ""},
      {"...a CR LF file's CRs stay its line ends",
       {"p;t;den;co2;n2\r\n5;300;0,7;1;1\r\n"},
       {},
       "p;t;den;co2;n2" + names + "\r\n5;300;0,7;1;1" + r + "\r\n",
       ""},
      {"a quote left open that swallows lines refuses the rest of the file",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\n5;300;\"0,7;1;1\n5;300;0,7;1;1\n5;300;0,7;1;1\n",
        "p;t;den;co2;n2\n5;300;0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r + "\n5;300;0,7;1;1" + r + "\n",
       "f1:3: a quote opened in this row is not closed before the end of the file: it would make "
       "the last 3 lines (43 bytes) one field; the rest of the file is not read; close the "
       "quote, or double a quote inside a quoted field (\"\")\n"},
      {"...one open on the last line only is a bad row",
       {"p;t;den;co2;n2\n5;300;0,7;1;1\n5;300;\"0,7;1;1\n"},
       {},
       "p;t;den;co2;n2" + names + "\n5;300;0,7;1;1" + r +
           "\n5;300;\"0,7;1;1\n;;;;;;;;;quote not closed before the end of the file\n",
       "f1:3: quote not closed before the end of the file\n"},
  };
  for (const auto& c : cases) {
    // All files of a case go through one reader, so a header from an earlier file still counts for
    // a later one; the refusal of a file without a header depends on this.
    const run_output out = table(c.files, c.args);
    // Prints both texts raw with --- between them, so that a difference can be found line by line.
    EXPECT_TRUE(out.text == c.text) << c.what << "\n" << out.text << "---\n" << c.text;
    EXPECT_EQ(errors_only(out.diagnostics), c.errors) << c.what;
  }
}

}  // namespace
