// The row reader: inputs in any fields or constants, cells as spreadsheets
// write them, gaps and totals, bad rows quoting their text, and each unit's
// arithmetic bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bits.h"
#include "number/number.h"
#include "table/record.h"

using namespace gascalc_table;
using namespace gascalc_number;
using gascalc::unit;
using gascalc::text::quote;

using gascalc_test::bits;

namespace {

// A layout with the five inputs in `fields` (zero-based; -1: the constant
// `constant`), the default units.
layout layout_of(std::array<int, 5> fields, double constant = 0) {
  // Each of the five inputs starts in its default unit, and inputs[5], the patm source, keeps what
  // a new layout holds. A test that needs another unit or a patm sets it on the returned layout.
  layout lay;
  for (size_t k = 0; k < 5; ++k) {
    lay.inputs[k].unit = default_unit(input(k));
    if (fields[k] >= 0) {
      lay.inputs[k].from = source::kind::field;
      lay.inputs[k].field = fields[k];
    } else {
      lay.inputs[k].from = source::kind::constant;
      lay.inputs[k].value = constant;
    }
  }
  // Runs after the loop has set the sources and units. A test that changes either of them
  // afterwards has to call prepare again before it reads a line.
  prepare(lay);
  return lay;
}

// The same record read the plain way: every field split out, each input
// field read by read_field_number; the first fault in field order.
record_status by_fields(std::string_view line, const layout& lay, separator sep, decimal_mark mark,
                        std::array<double, all_inputs>& v, std::string& error) {
  const std::vector<std::string_view> fields = all_fields(line, sep);
  // Starting from the constants lets an input without a field keep its value, since the loop
  // writes only the slots whose field holds a number.
  v = lay.constants;
  // Set once an input field holds a number or text that should have been one. It decides between
  // gap and bad at the end; a missing or empty field or an outage mark leaves it false.
  bool present = false;
  std::string fault;
  // The bound is the number of fields the layout needs, not the number the line has, so a short
  // line reaches the "missing" branch instead of ending early.
  for (int i = 0; i < lay.fields_needed; ++i) {
    // The role turns a field's place into the index of the input it feeds. It is negative for a
    // field that no input reads, so a date or a label there can neither fail the row nor count as
    // present.
    const int k = lay.role[static_cast<size_t>(i)];
    if (k < 0) continue;
    // Messages count fields from 1 while the index counts from 0: i = 2 in the first-five layout
    // gives "field 3 (den): ".
    const std::string head = "field " + std::to_string(i + 1) + " (" + name_of(input(k)) + "): ";
    if (i >= static_cast<int>(fields.size())) {
      // Only the first fault is kept, here and below, but the loop goes on, because a later field
      // can still set present and turn a gap into a bad row.
      if (fault.empty()) fault = head + "missing";
      continue;
    }
    const std::string_view f = fields[static_cast<size_t>(i)];
    switch (read_field_number(f, mark, v[static_cast<size_t>(k)])) {
      case number_status::ok:
        present = true;
        break;
      case number_status::empty:
        if (fault.empty()) fault = head + "empty";
        break;
      case number_status::invalid:
        // An outage mark such as "-" is tested only once the text has failed as a number. It is a
        // fault but not a value: a row with nothing else in its input fields is a gap, while
        // "-,300,0.7,1,1" is bad with "no value ('-')".
        if (is_outage_mark(f)) {
          if (fault.empty()) fault = head + "no value (" + quote(f) + ")";
          break;
        }
        present = true;
        if (fault.empty()) fault = head + "not a number: " + quote(f);
        break;
      case number_status::other_mark:
        // A number written with the other decimal mark is still content, so such a row is bad and
        // never a gap.
        present = true;
        if (fault.empty()) fault = head + other_mark_reason(f, mark);
        break;
    }
  }
  // No fault is tested before present, because a layout made only of constants reads no field and
  // yet gives a record. A gap returns without touching error, which the comparison with
  // read_record relies on.
  if (fault.empty()) return record_status::ok;
  if (!present) return record_status::gap;
  error = fault;
  return record_status::bad;
}

// What one line gave: in holds the converted record only when status is ok, and otherwise stays at
// -1 throughout.
struct read {
  record_status status;
  gascalc::gas_input in;
  std::string error;
};

// The table's decimal mark: `mark`, or when 0 a point in a comma table and
// a comma in others.
read read_line(std::string_view line, const layout& lay, separator sep, char mark = 0) {
  read r{record_status::bad, {-1, -1, -1, -1, -1}, ""};
  // An explicit '.' wins, then a ',' or any separator but the comma gives the comma, and what
  // remains is a comma table with a point. So mark 0 reads "0,7" as one number in a ';' table and
  // as two fields in a ',' table.
  const decimal_mark m = mark == '.'                 ? decimal_mark::point
                         : mark == ',' || sep != ',' ? decimal_mark::comma
                                                     : decimal_mark::point;
  gascalc::record_result computed;
  r.status = read_record(line, lay, sep, m, computed, r.error);
  if (r.status == record_status::ok) r.in = computed.input;
  return r;
}

const layout first_five = first_five_layout();

TEST(TableRecord, InputsInAnyFields) {
  // Here fields 0 and 1 are a date and a time. In reversed, field 0 is n2 and field 4 is p. In
  // sparse, p and t come from fields 1 and 3 and the other three inputs are the constant 0.7.
  const layout dated = layout_of({2, 3, 4, 5, 6});
  const layout reversed = layout_of({4, 3, 2, 1, 0});
  const layout sparse = layout_of({1, 3, -1, -1, -1}, 0.7);
  const struct {
    std::string line;
    const layout* lay;
    separator sep;
    gascalc::gas_record expected;  // as typed; n2 < 0: the row is bad, see error
    const char* error;
    char mark = 0;  // the table's decimal mark (read_line)
  } cases[] = {
      {"5,300,0.7,1,1", &first_five, ',', {5, 300, 0.7, 1, 1}, ""},
      {" 5 , 300 ,0.7,1,1 ,tail,more", &first_five, ',', {5, 300, 0.7, 1, 1}, ""},
      {"+5,300,.7,1.,1E0", &first_five, ',', {5, 300, 0.7, 1, 1}, ""},
      {"01.01.2024;10:00;5;300;0,7;1;1;Итого", &dated, ';', {5, 300, 0.7, 1, 1}, ""},
      {"1\t1,5\t0,7\t300\t5", &reversed, '\t', {5, 300, 0.7, 1.5, 1}, ""},
      {"x 5 y 300", &sparse, ' ', {5, 300, 0.7, 0.7, 0.7}, ""},
      {"  5   300\t0,7 1 1  ", &first_five, ' ', {5, 300, 0.7, 1, 1}, ""},
      // Cells: quoted numbers, a quoted decimal comma, no-break spaces.
      {"\"5\",\"300\",\"0,5474\",1,1", &first_five, ',', {5, 300, 0.5474, 1, 1}, "", ','},
      {"5;\xC2\xA0"
       "300\xC2\xA0;0,7;1;1",
       &first_five,
       ';',
       {5, 300, 0.7, 1, 1},
       ""},
      {"5;\xA0"
       "300\xA0;0,7;1;1",
       &first_five,
       ';',
       {5, 300, 0.7, 1, 1},
       ""},
      {"\" 5\xC2\xA0\";300;0,7;1;1", &first_five, ';', {5, 300, 0.7, 1, 1}, ""},
      // Bad rows, the first fault in field order, the text quoted.
      {"5,300,,1,1", &first_five, ',', {0, 0, 0, 0, -1}, "field 3 (den): empty"},
      {"5,300,0.7", &first_five, ',', {0, 0, 0, 0, -1}, "field 4 (co2): missing"},
      {"5 300", &first_five, ' ', {0, 0, 0, 0, -1}, "field 3 (den): missing"},
      {"5,300,0.7x,1,1", &first_five, ',', {0, 0, 0, 0, -1}, "field 3 (den): not a number: '0.7x'"},
      {"5;300;1.5,3;1;1",
       &first_five,
       ';',
       {0, 0, 0, 0, -1},
       "field 3 (den): not a number: '1.5,3'"},
      {"5,300,0,7,1", &first_five, ',', {5, 300, 0, 7, 1}, ""},  // the comma separates
      {"1;1;x;300;", &reversed, ';', {0, 0, 0, 0, -1}, "field 3 (den): not a number: 'x'"},
      {"5 300 0.7 1 1x",
       &first_five,
       ' ',
       {0, 0, 0, 0, -1},
       "field 5 (n2): not a number: '1x'",
       '.'},
      {"5;300;  очень длинный текст в поле ;1;1",
       &first_five,
       ';',
       {0, 0, 0, 0, -1},
       "field 3 (den): not a number: 'очень длинный текст в поле'"},
      {"5;300;a\tb\x01;1;1",
       &first_five,
       ';',
       {0, 0, 0, 0, -1},
       "field 3 (den): not a number: 'a\\tb\\x01'"},
      {"5,300,0.7,1,inf", &first_five, ',', {0, 0, 0, 0, -1}, "field 5 (n2): not a number: 'inf'"},
  };
  for (const auto& c : cases) {
    const read r = read_line(c.line, *c.lay, c.sep, c.mark);
    // An n2 of -1 marks the cases that must fail; the zeros beside it are never compared.
    if (c.expected.n2 < 0) {
      EXPECT_EQ(r.status, record_status::bad) << c.line;
      EXPECT_EQ(r.error, c.error) << c.line;
      continue;
    }
    ASSERT_EQ(r.status, record_status::ok) << c.line << ": " << r.error;
    // The expected record is written as typed, with co2 and n2 in percent, so it goes through the
    // library's own conversion before it is compared with the reader's fractions.
    const gascalc::gas_input want = gascalc::to_fractions(c.expected);
    // Comparing bytes also tells 0 from -0, which == would take as equal.
    EXPECT_EQ(std::memcmp(&r.in, &want, sizeof want), 0) << c.line;
  }
}

TEST(TableRecord, GapsAndTotals) {
  const layout dated = layout_of({2, 3, 4, 5, 6});
  // Only the input fields decide. In the dated layout they are indices 2 to 6, so the total
  // 123456,7 at index 7 leaves its row a gap, while the 5 at index 2 makes the other total row
  // bad.
  const struct {
    const char* line;
    const layout* lay;
    separator sep;
    record_status status;
  } cases[] = {
      {";;;;", &first_five, ';', record_status::gap},
      {" ; \xC2\xA0;\"\" ;\t;", &first_five, ';', record_status::gap},
      {"Итого;;;;;;;123456,7", &dated, ';', record_status::gap},
      {"Итого", &dated, ';', record_status::gap},
      {"01.01.2024;10:00", &dated, ';', record_status::gap},
      {"x", &first_five, ' ', record_status::bad},  // text where p is
      {"Итого;;5;;;;;123456,7", &dated, ';', record_status::bad},
      {"5", &first_five, ',', record_status::bad},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read_line(c.line, *c.lay, c.sep).status, c.status) << c.line;
  // With every input a constant there is no gap: each line is the record.
  const read r = read_line("", layout_of({-1, -1, -1, -1, -1}, 1), ',');
  EXPECT_EQ(r.status, record_status::ok);
}

// The reader takes exactly what the plain field by field reading takes, on
// lines made to hit the edges of its shortcut.
TEST(TableRecord, SameAsFieldByField) {
  // Some cells hold a separator themselves, so a joined line can have more fields than cells:
  // "0,7" is two fields in a comma table. Both readers must still agree on where each field ends.
  const std::vector<std::string> cells = {
      "5",
      " 5 ",
      "\t5",
      "+5",
      "-0",
      ".5",
      "5.",
      "1e3",
      "1E+3",
      "0,7",
      ",5",
      "1,5e3",
      "1,2.3",
      "1.2,3",
      "",
      "  ",
      "\"5\"",
      "\"0,7\"",
      " \"5\" ",
      "\"5",
      "x",
      "5x",
      "1e",
      "1e+",
      "inf",
      "5 6",
      "\xC2\xA0"
      "5",
      "5\xA0",
      "\"a;b,c\"",
      "1e999",
      "-",
      "н/д",
      "1 234,5",
      "12\xC2\xA0"
      "345",
      "1\xA0"
      "234.5",
      "1 23",
      "\xE2\x88\x92"
      "5",
      "\xE2\x80\x89"
      "5\xE2\x80\xAF",
      "1,234",
      "1.234",
      "1.234,5",
      "\"1,234\"",
      "0,5e3",
      "\"N/A\"",
      "5\"x\"",
      "\"\"",
      "0x1",
      "5\t\t",
  };
  // The third layout skips fields 0, 2, 4 and 7 and needs nine fields, so many of the shorter
  // lines end before its last input.
  const layout layouts[] = {first_five, layout_of({4, 3, 2, 1, 0}), layout_of({1, 3, 5, 6, 8})};
  const separator seps[] = {',', ';', '\t', ' '};
  unsigned state = 7;
  // A small generator with a fixed seed, so a failing line comes back on the next run. Unsigned
  // overflow wraps by definition, and the division drops the low bits, which repeat soonest.
  auto pick = [&] { return (state = state * 1103515245u + 12345u) / 65536u % cells.size(); };
  for (int n = 0; n < 4000; ++n) {
    const separator sep = seps[n % 4];
    // The separator changes with n % 4 and the mark with n % 8, so eight rounds pair each
    // separator with both marks, and 4000 rounds give each pair 500 lines.
    const decimal_mark mark = n % 8 < 4 ? decimal_mark::point : decimal_mark::comma;
    std::string line;
    const int count = 1 + static_cast<int>(pick() % 10);
    for (int i = 0; i < count; ++i) line += (i > 0 ? std::string(1, sep) : "") + cells[pick()];
    for (const layout& lay : layouts) {
      gascalc::record_result computed;
      std::string error, want_error;
      const record_status got = read_record(line, lay, sep, mark, computed, error);
      std::array<double, all_inputs> v{};
      const record_status want = by_fields(line, lay, sep, mark, v, want_error);
      ASSERT_EQ(got, want) << "[" << line << "] sep " << sep;
      // Checked for gaps and records too, where both texts have to stay empty.
      EXPECT_EQ(error, want_error) << "[" << line << "]";
      if (got == record_status::ok) {
        const auto& s = lay.inputs;
        // by_fields leaves the numbers as typed while read_record has already converted them, so
        // they are converted here in the layout's units before the bytes are compared.
        const gascalc::gas_input w =
            gascalc::convert({v[0], v[1], v[2], v[3], v[4]},
                             {s[0].unit, s[1].unit, s[2].unit, s[3].unit, s[4].unit});
        EXPECT_EQ(std::memcmp(&computed.input, &w, sizeof w), 0) << "[" << line << "]";
      }
    }
  }
}

// Each unit through the reader: the value the library's conversion gives
// (tests/units_test.cpp pins that conversion), bit for bit.
TEST(TableRecord, UnitsBitForBit) {
  const struct {
    input in;
    unit u;
    const char* text;
    double value;  // the text's number
  } cases[] = {
      {input::p, unit::mpa, "5,5", 5.5},
      {input::p, unit::kpa, "550,3", 550.3},
      {input::p, unit::pa, "550300", 550300},
      {input::p, unit::bar, "55,03", 55.03},
      {input::p, unit::kgf_cm2, "56,1", 56.1},
      {input::p, unit::atm, "54,3", 54.3},
      {input::p, unit::mmhg, "41275", 41275},
      {input::p, unit::psi, "798,1", 798.1},
      {input::t, unit::k, "293,15", 293.15},
      {input::t, unit::c, "26,85", 26.85},
      {input::t, unit::c, "-12,3", -12.3},
      {input::t, unit::f, "80,33", 80.33},
      {input::den, unit::kg_m3, "0,7123", 0.7123},
      {input::co2, unit::percent, "1,1", 1.1},
      {input::co2, unit::fraction, "0,011", 0.011},
      {input::n2, unit::percent, "0,9", 0.9},
      {input::n2, unit::fraction, "0,009", 0.009},
  };
  for (const auto& c : cases) {
    layout lay = layout_of({0, 1, 2, 3, 4});
    lay.inputs[static_cast<size_t>(c.in)].unit = c.u;
    // layout_of has already prepared the layout with the default units, so it is prepared again
    // for the changed one.
    prepare(lay);
    std::string line = "5;300;0,7;1;1";
    std::vector<std::string> fields = {"5", "300", "0,7", "1", "1"};
    fields[static_cast<size_t>(c.in)] = c.text;
    line = fields[0] + ";" + fields[1] + ";" + fields[2] + ";" + fields[3] + ";" + fields[4];
    const read r = read_line(line, lay, ';');
    ASSERT_EQ(r.status, record_status::ok) << line;
    double rec[] = {5, 300, 0.7, 1, 1};
    rec[static_cast<size_t>(c.in)] = c.value;
    gascalc::record_units units;
    // The slots stand in the order of the input enumeration, as do rec, got and want, so c.in
    // indexes them all. In the last two, co2 is xy and n2 is xa.
    unit* const slot[] = {&units.p, &units.t, &units.den, &units.co2, &units.n2};
    *slot[static_cast<size_t>(c.in)] = c.u;
    const gascalc::gas_input w = gascalc::convert({rec[0], rec[1], rec[2], rec[3], rec[4]}, units);
    const double got[] = {r.in.p, r.in.t, r.in.den, r.in.xy, r.in.xa};
    const double want[] = {w.p, w.t, w.den, w.xy, w.xa};
    EXPECT_EQ(bits(got[static_cast<size_t>(c.in)]), bits(want[static_cast<size_t>(c.in)]))
        << c.text << " " << gascalc::unit_name(c.u);
  }
}

// A gauge pressure: the converted p plus the converted patm, from a field or
// a constant, each in its own unit.
TEST(TableRecord, GaugePressure) {
  const struct {
    source patm;
    unit p_unit;
    const char* line;
    // In MPa, each term converted before the sum, as the bits depend on that order: 5.2 *
    // 0.0980665 + 1.033 * 0.0980665 is about 0.61125, but adding 5.2 and 1.033 first could round
    // differently in the last bit.
    double expected;
  } cases[] = {
      {{source::kind::constant, -1, 1.033, unit::kgf_cm2},
       unit::kgf_cm2,
       "5,2;20;0,7;1;1",
       5.2 * 0.0980665 + 1.033 * 0.0980665},
      {{source::kind::field, 5, 0, unit::mmhg},
       unit::kgf_cm2,
       "5,2;20;0,7;1;1;745",
       5.2 * 0.0980665 + 745 * 0.000133322368421052632},
      {{source::kind::field, 5, 0, unit::kpa},
       unit::mpa,
       "0,35;20;0,7;1;1;101,3",
       0.35 + 101.3 / 1000},
      {{source::kind::constant, -1, 0.101325, unit::mpa},
       unit::bar,
       "3;20;0,7;1;1",
       3.0 / 10 + 0.101325},
  };
  for (const auto& c : cases) {
    layout lay = layout_of({0, 1, 2, 3, 4});
    lay.inputs[0].unit = c.p_unit;
    lay.inputs[1].unit = unit::c;
    lay.inputs[5] = c.patm;
    prepare(lay);
    const read r = read_line(c.line, lay, ';');
    ASSERT_EQ(r.status, record_status::ok) << c.line;
    EXPECT_EQ(bits(r.in.p), bits(c.expected)) << c.line;
    // The patm must change p alone: t is still 20 °C plus 273.15.
    EXPECT_EQ(bits(r.in.t), bits(20 + 273.15)) << c.line;
  }
  // patm missing on a row with the other inputs: a bad row.
  layout lay = layout_of({0, 1, 2, 3, 4});
  // Index 6 is the seventh field and the line has five. The sixth is absent too, but no input
  // reads it, so the message names field 7.
  lay.inputs[5] = {source::kind::field, 6, 0, unit::mpa};
  prepare(lay);
  EXPECT_EQ(read_line("5;300;0,7;1;1", lay, ';').error, "field 7 (patm): missing");
}

// In the default units a record reads as it always has: the same doubles,
// and the library's results for them bit for bit.
TEST(TableRecord, DefaultUnitsAreTheRecordAsTyped) {
  const gascalc::gas_record records[] = {
      {5, 300, 0.7, 1, 1}, {0.1, 250, 0.66, 15, 15}, {12, 340, 1.05, 0, 0}, {8, 280, 0.85, 7.5, 3}};
  for (const auto& rec : records) {
    char line[160];
    // Seventeen significant digits bring a double back exactly: 0.1 is written as
    // 0.10000000000000001 and reads as the same bits. Five such numbers, at most 24 characters
    // each, fit in the buffer with their commas.
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g,%.17g,%.17g", rec.p, rec.t, rec.den,
                  rec.co2, rec.n2);
    const read r = read_line(line, first_five, ',');
    ASSERT_EQ(r.status, record_status::ok);
    // One side evaluates the input the reader converted, the other the record as typed, so a
    // difference in conversion shows up in the results.
    const gascalc::gas_evaluation a = gascalc::evaluate_input(r.in);
    const gascalc::gas_evaluation b = gascalc::evaluate(rec);
    EXPECT_EQ(a.limit, b.limit) << line;
    EXPECT_EQ(std::memcmp(&a.results, &b.results, sizeof a.results), 0) << line;
  }
}

}  // namespace
