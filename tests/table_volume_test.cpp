// Volumes at standard conditions and the comparison with a corrector's own
// values: vc and the deviations bit for bit against their formulas, the
// summary's figures on a small archive worked out here, the names of v, the
// exact sums, and gascalc-batch's exit status.
#include <gascalc/units.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bits.h"
#include "number/number.h"
#include "process.h"
#include "table/chunk.h"
#include "table/reader.h"
#include "table/summary.h"

using namespace gascalc_table;
using namespace gascalc_number;
using gascalc_test::bits;

namespace {

struct table_run {
  std::string text;
  std::vector<std::string> summary;
  bool beyond = false;
};

// The table through the reader, fed in pieces of `piece` bytes with a flush
// after each (so units are cut anywhere), computed and summed as the fronts do.
table_run run_table(const std::string& text, const std::vector<std::string>& options,
                    size_t piece = 1 << 20) {
  table_choice choice;
  std::string error;
  for (const std::string& o : options) {
    const std::string value = o.substr(o.find(' ') + 1);
    bool ok = true;
    if (o.rfind("-c ", 0) == 0) ok = add_column_option(value, choice.inputs, error);
    if (o.rfind("--const ", 0) == 0) ok = add_const_option(value, choice.inputs, error);
    if (o.rfind("-u ", 0) == 0) ok = add_unit_option(value, choice.inputs, error);
    if (o.rfind("--compare ", 0) == 0) ok = add_compare_option(value, choice.inputs, error);
    if (o.rfind("--tolerance ", 0) == 0) ok = add_tolerance_option(value, choice.inputs, error);
    EXPECT_TRUE(ok) << error;
  }
  run_summary summary(choice.inputs.tolerance);
  table_reader reader({';', '.', 0}, choice);
  reader.begin_file("a.csv");
  table_run r;
  chunk chunk;
  row_output out;
  line_numbers lines;
  const auto drain = [&] {
    while (reader.next(chunk)) {
      if (chunk.info.kind == chunk_kind::note) continue;
      compute_chunk(chunk, out);
      const long first = lines.first_line(chunk.info);
      lines.advance(out);
      static const layout none;
      summary.add(chunk.info.file, first, chunk.info.lay ? *chunk.info.lay : none, out.summary);
      r.text += out.text.view();
    }
  };
  for (size_t i = 0; i < text.size(); i += piece) {
    reader.feed(std::string_view(text).substr(i, piece));
    reader.flush();
    drain();
  }
  reader.end_file();
  drain();
  r.summary = summary_lines(summary.figures());
  r.beyond = summary.beyond_tolerance();
  return r;
}

// The fields of the output line `n` (from 0) of `text`, split at ';'.
std::vector<std::string> fields_of(const std::string& text, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n; ++i) pos = text.find('\n', pos) + 1;
  const std::string line = text.substr(pos, text.find('\n', pos) - pos);
  std::vector<std::string> f;
  size_t a = 0;
  for (size_t b; (b = line.find(';', a)) != std::string::npos; a = b + 1) {
    f.push_back(line.substr(a, b - a));
  }
  f.push_back(line.substr(a));
  return f;
}

double number(const std::string& text) {
  double v = 0;
  EXPECT_EQ(parse_number(text, false, v), number_status::ok) << text;
  return v;
}

std::string fixed(double v, int decimals) {
  char s[64];
  std::snprintf(s, sizeof s, "%.*f", decimals, v);
  return s;
}

// The formula as written, left to right.
double vc_formula(double v, double p, double t, double k) {
  return v * p / 0.101325 * 293.15 / t / k;
}

TEST(TableVolume, VcBitForBitWithGaugePressureAndUnits) {
  using gascalc::unit;
  const struct {
    double p, patm, t, v;  // p kPa gauge, patm mmHg, t °C, v m3
  } rows[] = {
      {450, 745, 5.5, 120.25}, {1200.5, 760.2, -10, 3}, {50, 731, 25.75, 0}, {600, 750, 12, 1e6}};
  std::string text = "P изб., кПа;Ратм, мм рт.ст.;T, °C;V, м3\n";
  for (const auto& r : rows) {
    text +=
        fixed(r.p, 4) + ";" + fixed(r.patm, 4) + ";" + fixed(r.t, 4) + ";" + fixed(r.v, 4) + "\n";
  }
  const table_run out = run_table(text, {"--const den=0.7,co2=1.2,n2=0.8"});
  EXPECT_EQ(fields_of(out.text, 0)[12], "vc");
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& r = rows[i];
    // p absolute: the gauge p in MPa, then plus patm in MPa; t in K.
    const double p = r.p / 1000 + r.patm * 0.000133322368421052632;
    const double t = r.t + 273.15;
    const gascalc::gas_evaluation e = gascalc::evaluate_input({p, t, 0.7, 1.2 / 100, 0.8 / 100});
    ASSERT_EQ(e.limit, gascalc::gas_limit::none);
    const double want = vc_formula(r.v, p, t, e.results.k);
    const std::vector<std::string> f = fields_of(out.text, i + 1);
    EXPECT_EQ(bits(number(f[12])), bits(want)) << i;
    EXPECT_EQ(bits(gascalc::compute_vc(r.v, p, t, e.results.k)), bits(want));
  }
}

TEST(TableVolume, DeviationsAgainstTheirFormula) {
  // archived k, z: a value, empty, an outage mark; text that is no number is a bad row.
  const char* const text =
      "p;t;den;co2;n2;K;Z\n"
      "5;300;0.7;1;1;0.91;0.9\n"
      "5;300;0.7;1;1;;0.92\n"
      "5;300;0.7;1;1;-;н/д\n"
      "5;300;0.7;1;1;0,9x;0.92\n";
  const table_run out = run_table(text, {"--compare k=K", "--compare z=Z"});
  const std::vector<std::string> head = fields_of(out.text, 0);
  ASSERT_EQ(head.size(), 18u);
  EXPECT_EQ(head[15], "k_dev");
  EXPECT_EQ(head[16], "z_dev");
  const gascalc::gas_evaluation e = gascalc::evaluate({5, 300, 0.7, 1, 1});
  const auto dev = [](double a, double c) { return (a - c) / c * 100; };
  std::vector<std::string> f = fields_of(out.text, 1);
  EXPECT_EQ(bits(number(f[15])), bits(dev(0.91, e.results.k)));
  EXPECT_EQ(bits(number(f[16])), bits(dev(0.9, e.results.z)));
  f = fields_of(out.text, 2);
  EXPECT_EQ(f[15], "");
  EXPECT_EQ(bits(number(f[16])), bits(dev(0.92, e.results.z)));
  f = fields_of(out.text, 3);
  EXPECT_EQ(f[15], "");
  EXPECT_EQ(f[16], "");
  f = fields_of(out.text, 4);
  EXPECT_EQ(f[17], "field 6 (k compared): not a number: '0,9x'");
}

// A corrector's small archive: two rows compared (one with K 1.2 % high), a
// row computed without an archived K, a gap holding a volume, a bad row, a
// row outside the t limit, each with its volume (binary fractions, so that
// the sums are exact as written here).
TEST(TableVolume, SummaryOfASmallArchive) {
  const double p = 0.5, den = 0.7;
  const double t[] = {280, 281, 282};
  double k[3], vc[3];
  const double v[] = {100, 50.5, 0.125};
  for (int i = 0; i < 3; ++i) {
    const gascalc::gas_evaluation e = gascalc::evaluate({p, t[i], den, 1, 1});
    k[i] = e.results.k;
    vc[i] = vc_formula(v[i], p, t[i], k[i]);
  }
  const std::string k_text[] = {fixed(k[0], 5), fixed(k[1] * 1.012, 5)};
  const std::string vc_text[] = {fixed(vc[0], 2), fixed(vc[1], 2)};
  const std::string text =
      "Время;P, МПа;T, K;V, м3;K;Vс, м3\n"
      "01:00;0.5;280;100;" +
      k_text[0] + ";" + vc_text[0] +
      "\n"
      "02:00;0.5;281;50.5;" +
      k_text[1] + ";" + vc_text[1] +
      "\n"
      "03:00;;;25;;\n"
      "04:00;0.5;abc;12.25;;\n"
      "05:00;0.5;600;8;;\n"
      "06:00;0.5;282;0.125;;\n";
  const std::vector<std::string> options = {"--const den=0.7,co2=1,n2=1", "--compare k=K",
                                            "--compare vc=Vс"};
  const table_run out = run_table(text, options);
  const double dev_k[] = {deviation(number(k_text[0]), k[0]), deviation(number(k_text[1]), k[1])};
  const double dev_vc[] = {deviation(number(vc_text[0]), vc[0]),
                           deviation(number(vc_text[1]), vc[1])};
  // Three terms whose exponents lie within 11 of each other add exactly in
  // the 64-bit long double; one rounding to double then gives the exact sum.
  const double vc_sum = static_cast<double>(static_cast<long double>(vc[0]) + vc[1] + vc[2]);
  const double a = number(vc_text[0]) + number(vc_text[1]);  // two terms: one rounding
  const double r = vc[0] + vc[1];
  // Deviations to 4 significant digits, signed; sums at their terms' decimals.
  const auto pct = [](double x) { return significant_text(x, 4, true) + " %"; };
  const auto allowance = [](const std::string& archived, int decimals) {
    return 0.1 + std::fabs(0.5 * std::pow(10.0, -decimals) / number(archived)) * 100;
  };
  const auto range = [](double a, double b) {
    return significant_text(std::min(a, b), 4, false) + " % to " +
           significant_text(std::max(a, b), 4, false) + " % by row";
  };
  const bool vc_first = std::fabs(dev_vc[0]) >= std::fabs(dev_vc[1]);
  const std::string left =
      "; left out: 1 no archived value, 1 without data, 1 outside the limits, 1 bad";
  // How the archived K sits against each method, likewise.
  double dev_gross[2];
  for (int i = 0; i < 2; ++i) {
    const double g = gascalc::evaluate({p, t[i], den, 1, 1}, gascalc::gas_method::gross).results.k;
    dev_gross[i] = deviation(number(k_text[i]), g);
  }
  const auto sig = [](double x) { return significant_text(x, 4, true); };
  const std::string against = "archived k against nx19: mean " + sig((dev_k[0] + dev_k[1]) / 2) +
                              " %, from " + sig(std::min(dev_k[0], dev_k[1])) + " % to " +
                              sig(std::max(dev_k[0], dev_k[1])) + " %; against gross: mean " +
                              sig((dev_gross[0] + dev_gross[1]) / 2) + " %, from " +
                              sig(std::min(dev_gross[0], dev_gross[1])) + " % to " +
                              sig(std::max(dev_gross[0], dev_gross[1])) + " %";
  const std::vector<std::string> want = {
      "3 rows computed by nx19, 1 outside the limits (1 t), 1 without data, 1 bad row",
      "volumes: sum v 195.875 m3 in all rows; 3 rows computed: sum v 150.625 m3, sum vc " +
          fixed_text(vc_sum, 2) + " m3 recomputed",
      "volume not converted: outside the t limit 1 row, sum v 8.000 m3; without data 1 row, sum "
      "v 25.000 m3; bad 1 row, sum v 12.250 m3",
      "k_dev in 2 rows: from " + pct(std::min(dev_k[0], dev_k[1])) + " to " +
          pct(std::max(dev_k[0], dev_k[1])) + ", mean " + pct((dev_k[0] + dev_k[1]) / 2) +
          ", largest " + pct(dev_k[1]) + " at a.csv:3" + left,
      "k_dev allowance: 0.1 % plus the resolution of k's 5 decimals, " +
          range(allowance(k_text[0], 5), allowance(k_text[1], 5)),
      "k_dev: 1 beyond the allowance: a.csv:3",
      against,
      "vc compared in 2 rows: sum vc archived " + fixed_text(a, 2) + " m3, recomputed " +
          fixed_text(r, 2) + " m3, difference " + fixed_text(a - r, 2) + " m3, " +
          pct((a - r) / r * 100) + " (the volume-weighted difference)",
      "vc_dev in 2 rows: from " + pct(std::min(dev_vc[0], dev_vc[1])) + " to " +
          pct(std::max(dev_vc[0], dev_vc[1])) + ", mean " + pct((dev_vc[0] + dev_vc[1]) / 2) +
          ", largest " + pct(vc_first ? dev_vc[0] : dev_vc[1]) +
          " at a.csv:" + (vc_first ? "2" : "3") + left,
      "vc_dev allowance: 0.1 % plus the resolution of vc's 2 decimals, " +
          range(allowance(vc_text[0], 2), allowance(vc_text[1], 2)),
      "vc_dev: 0 beyond the allowance"};
  EXPECT_EQ(out.summary, want);
  EXPECT_TRUE(out.beyond);
  EXPECT_FALSE(run_table(text, {options[0], options[1], "--tolerance 1.5"}).beyond);
  // The same bytes and the same summary however the rows are cut into units.
  for (const size_t piece : {1, 2, 3, 7, 40}) {
    const table_run cut = run_table(text, options, piece);
    EXPECT_EQ(cut.text, out.text) << piece;
    EXPECT_EQ(cut.summary, out.summary) << piece;
  }
}

// An hour without flow: a computed vc of 0 agrees with an archived 0 (no
// deviation, nothing compared), and is beyond any tolerance against an
// archived volume.
TEST(TableVolume, AgainstAComputedZero) {
  const table_run out =
      run_table("p;t;den;co2;n2;V;Vc\n5;300;0.7;1;1;0;0\n5;300;0.7;1;1;0;3\n", {"--compare vc=Vc"});
  EXPECT_EQ(fields_of(out.text, 1)[16], "");  // vc_dev
  EXPECT_EQ(fields_of(out.text, 2)[16], "");
  const std::vector<std::string> tail(out.summary.end() - 3, out.summary.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{
                "vc_dev in 0 rows: none compared; left out: 1 zero flow", "vc_dev allowance: 0.1 %",
                "vc_dev: 1 beyond the allowance (1 where the computed vc is 0 and the "
                "archived not): a.csv:3"}));
  EXPECT_TRUE(out.beyond);
}

TEST(TableVolume, NamesOfTheWorkingVolume) {
  const struct {
    const char* name;
    bool v;
  } cases[] = {{"V", true},
               {"V, м3", true},
               {"Vр, м3", true},
               {"Vраб., м³", true},
               {"Vw (m3)", true},
               {"volume", true},
               {"объем (рабочие условия), м3", true},
               {"Объём при рабочих условиях", true},
               {"Vс, м3", false},
               {"Vст", false},
               {"V с.у., м3", false},
               {"V ст. усл.", false},
               {"объем (стандартные условия)", false},
               {"Vc", false}};
  for (const auto& c : cases) {
    const header_field h = read_header_field(c.name);
    EXPECT_EQ(h.names == input::v, c.v) << c.name;
  }
}

TEST(TableVolume, RowsAndOptionsRefused) {
  const table_run out = run_table("p;t;den;co2;n2;V\n5;300;0.7;1;1;-3\n5;300;0.7;1;1;\n", {});
  EXPECT_EQ(fields_of(out.text, 1).back(),
            "field 6 (v): -3 is no volume: a working volume is not negative");
  EXPECT_EQ(fields_of(out.text, 2).back(), "field 6 (v): empty");
  input_options opts;
  std::string error;
  EXPECT_FALSE(add_compare_option("r=3", opts, error));
  EXPECT_FALSE(add_tolerance_option("-1", opts, error));
  ASSERT_TRUE(add_compare_option("vc=3", opts, error));
  table_map map;
  EXPECT_FALSE(map_header("p;t;Vс;den;co2;n2", ';', text_encoding::utf8, opts, map, error));
  EXPECT_NE(error.find("-c v=FIELD"), std::string::npos) << error;
}

TEST(TableVolume, ExactSums) {
  const struct {
    std::vector<double> terms;
    double sum;
  } cases[] = {{{}, 0},
               {{0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, 1},
               {{1e100, 1, -1e100}, 1},
               {{1e308, 1e308, -1e308}, 1e308},
               {{0x1p-1074, 0x1p-1074}, 0x1p-1073},
               {{1, 0x1p-53}, 1},
               {{1, 0x1p-53, 0x1p-80}, 1 + 0x1p-52},
               {{-5.5, 2.25}, -3.25}};
  for (const auto& c : cases) {
    exact_sum s, halves[2];
    for (size_t i = 0; i < c.terms.size(); ++i) {
      s.add(c.terms[i]);
      halves[i % 2].add(c.terms[i]);
    }
    halves[0].add(halves[1]);
    EXPECT_EQ(bits(s.value()), bits(c.sum));
    EXPECT_EQ(bits(halves[0].value()), bits(c.sum));
  }
}

// Terms of every magnitude that cancel in pairs but for one, added in a
// shuffled order, in parts of random sizes combined as chunks are: the one
// is the sum, bit for bit. A cleared part adds nothing.
TEST(TableVolume, ExactSumsCancelAcrossMagnitudesAndParts) {
  std::mt19937_64 random(20261231);
  for (int round = 0; round < 20; ++round) {
    std::vector<double> terms;
    for (int i = 0; i < 500; ++i) {
      uint64_t b = random() & ~(uint64_t{1} << 63);
      if (i % 3 == 0) b = (b & ((uint64_t{1} << 52) - 1)) | (uint64_t{1000 + random() % 100} << 52);
      double x = 0;
      std::memcpy(&x, &b, sizeof x);
      if (!std::isfinite(x) || x > 1e300) continue;
      terms.push_back(x);
      terms.push_back(-x);
    }
    const double one = round % 2 == 0 ? 1234.5678 : -0x1p-1070;
    terms.push_back(one);
    std::shuffle(terms.begin(), terms.end(), random);
    exact_sum total, part;
    part.add(1e300);  // then cleared: nothing of it is left
    part.clear();
    EXPECT_TRUE(part.empty());
    for (const double x : terms) {
      part.add(x);
      if (random() % 50 == 0) {
        total.add(part);
        part.clear();
      }
    }
    total.add(part);
    EXPECT_EQ(bits(total.value()), bits(one)) << "round " << round;
  }
}

TEST(TableVolume, ExitStatusOfABatchRun) {
  const std::string text =
      "p;t;den;co2;n2;V;K\n"
      "5;300;0.7;1;1;10;0.9200\n"
      "5;300;0.7;1;1;10;0.9166\n";
  const auto status = [&](const std::string& more, std::vector<std::string> args) {
    gascalc_test::run_options o;
    args.insert(args.begin(), "-q");
    o.args = std::move(args);
    return gascalc_test::run_program(text + more, o, GASCALC_BATCH_EXE).exit_status;
  };
  EXPECT_EQ(status("", {}), 0);
  EXPECT_EQ(status("", {"--compare", "k=K"}), 4);  // 0.9200 is 0.37 % above
  EXPECT_EQ(status("5;x;0.7;1;1;10;0.92\n", {"--compare", "k=K"}), 5);
  EXPECT_EQ(status("5;x;0.7;1;1;10;0.92\n", {"--compare", "k=K", "--tolerance", "0.5"}), 1);
  EXPECT_EQ(status("", {"--compare", "k=K", "--tolerance", "0.5"}), 0);
  EXPECT_EQ(status("", {"--compare", "q=K"}), 2);
}

// A compared field's unit, from its name or the units row: vc in m3 (or no
// unit), k and z as plain ratios. Any other is refused before a row, never
// compared as though the unit were not there ("K, %" holding 91 for 0.91).
TEST(TableVolume, ComparedFieldsInTheirOwnUnitsOnly) {
  const struct {
    const char* header;  // the names, and a units row if any
    const char* option;
    const char* message;  // "" when the table is compared
  } rows[] = {
      {"p;t;den;co2;n2;K, %\n", "k=6",
       "--compare k: field 6 'K, %' is in '%', but k is compared as a plain ratio"},
      {"p;t;den;co2;n2;K\nMPa;K;kg/m3;%;%;%\n", "k=K",
       "--compare k: field 6 'K' is in '%', but k is compared as a plain ratio"},
      {"p;t;den;co2;n2;Z (д.е.)\n", "z=6",
       "--compare z: field 6 'Z (д.е.)' is in 'д.е.', but z is compared as a plain ratio"},
      {"p;t;den;co2;n2;V;Vс, тыс. м3\n", "vc=7",
       "--compare vc: field 7 'Vс, тыс. м3' is in 'тыс. м3', not m3"},
      {"p;t;den;co2;n2;K\n", "k=K", ""},
      {"p;t;den;co2;n2;V;Vс, м3\n", "vc=7", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.header);
    const bool with_v = std::string(row.header).find(";V;") != std::string::npos;
    gascalc_test::run_options o;
    o.args = {"-q", "--compare", row.option};
    const auto r = gascalc_test::run_program(
        std::string(row.header) + (with_v ? "5;300;0.7;1;1;10;400\n" : "5;300;0.7;1;1;0.92\n"), o,
        GASCALC_BATCH_EXE);
    if (*row.message != 0) {
      EXPECT_EQ(r.exit_status, 2);
      EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.exit_status, 2) << r.err;
    }
  }
}

}  // namespace

// A total row's V and Vc against the sum of the hours it closes: equal
// within the hours' and its own half units, or the difference that a
// missing or a doubled hour makes; a day's totals then the month's; an
// hour whose V is unknown. The same lines however the rows are cut.
TEST(TableVolume, TotalRowsAgainstTheirHours) {
  const std::string head = "Время;P, МПа;T, K;V, м3;Vс, м3\n";
  const std::string h1 = "01:00;0.5;280;1.25;6.10\n", h2 = "02:00;0.5;280;2.50;12.20\n",
                    h3 = "03:00;0.5;280;3.75;18.30\n";
  const struct {
    const char* what;
    std::string rows;
    std::string v, vc;  // the summary's lines of v's and vc's totals; "" for none
  } cases[] = {
      {"a correct month", h1 + h2 + h3 + "Итого;0.5;280;7.50;36.60\n",
       "total rows' v against their hours: 1 checked, 1 equal to the sum of their hours within "
       "the resolution",
       "total rows' vc against their hours: 1 checked, 1 equal to the sum of their hours within "
       "the resolution"},
      {"a missing hour", h1 + h3 + "Итого;;;7.50;36.60\n",
       "total rows' v against their hours: 1 checked, 0 equal to the sum of their hours within "
       "the resolution; 1 differs: a.csv:4 (v 7.50 m3, its 2 rows 5.00 m3, a difference of 2.50 "
       "m3 beyond 0.015 m3)",
       "total rows' vc against their hours: 1 checked, 0 equal to the sum of their hours within "
       "the resolution; 1 differs: a.csv:4 (vc 36.60 m3, its 2 rows 24.40 m3, a difference of "
       "12.20 m3 beyond 0.015 m3)"},
      {"a doubled hour", h1 + h2 + h2 + h3 + "Итого;;;7.50;\n",
       "total rows' v against their hours: 1 checked, 0 equal to the sum of their hours within "
       "the resolution; 1 differs: a.csv:6 (v 7.50 m3, its 4 rows 10.00 m3, a difference of "
       "-2.50 m3 beyond 0.025 m3)",
       ""},
      {"within the resolution: 2 decimals of 3 hours and of the total",
       "01:00;0.5;280;0.01;\n02:00;0.5;280;0.01;\n03:00;0.5;280;0.01;\nИтого;;;0.05;\n",
       "total rows' v against their hours: 1 checked, 1 equal to the sum of their hours within "
       "the resolution",
       ""},
      {"...and beyond it", "01:00;0.5;280;0.01;\n02:00;0.5;280;0.01;\nИтого;;;0.05;\n",
       "total rows' v against their hours: 1 checked, 0 equal to the sum of their hours within "
       "the resolution; 1 differs: a.csv:4 (v 0.05 m3, its 2 rows 0.02 m3, a difference of 0.03 "
       "m3 beyond 0.015 m3)",
       ""},
      {"days' totals then the month's, an average ignored",
       h1 + h2 + "Сутки;0.5;280;3.75;18.30\n" + h3 + h3 + "Итого за сутки;;;7.50;\n" +
           "Среднее;0.5;280;2.25;\n" + "Итого за месяц;;;11.25;54.90\n",
       "total rows' v against their hours: 3 checked, 3 equal to the sum of their hours within "
       "the resolution",
       "total rows' vc against their hours: 2 checked, 2 equal to the sum of their hours within "
       "the resolution"},
      {"days' and the month's all labelled alike",
       h1 + h2 + "Итого;;;3.75;\n" + h3 + "Итого;;;3.75;\nИтого;;;7.50;\n",
       "total rows' v against their hours: 3 checked, 3 equal to the sum of their hours within "
       "the resolution",
       ""},
      {"an hour whose v is unknown", h1 + "02:00;;;;\n" + h3 + "Итого;;;7.50;\n",
       "total rows' v against their hours: 1 not checked: v unknown in some of their hours", ""},
      {"no total row", h1 + h2, "", ""},
  };
  const std::vector<std::string> options = {"--const den=0.7,co2=1,n2=1", "--compare vc=Vс"};
  for (const auto& c : cases) {
    const std::string text = head + c.rows;
    const table_run out = run_table(text, options);
    std::vector<std::string> want, got;
    if (!c.v.empty()) want.push_back(c.v);
    if (!c.vc.empty()) want.push_back(c.vc);
    for (const std::string& l : out.summary) {
      if (l.rfind("total rows' ", 0) == 0) got.push_back(l);
    }
    EXPECT_EQ(got, want) << c.what;
    // The hours before a total row come from the chunks before it.
    for (const size_t piece : {1, 5, 23}) {
      EXPECT_EQ(run_table(text, options, piece).summary, out.summary) << c.what << ", " << piece;
    }
  }
}

// A row is beyond only past the tolerance plus its archived value's half
// unit: at 0, 1, 2 and 4 decimals, an archived Vc one unit of its last place
// under the computed 100.3 units is within (0.3 % off, beyond 0.1 % alone),
// one unit over is beyond (0.7 % off against 0.1 + 0.5 / 101 %).
TEST(TableVolume, ResolutionAllowanceByDecimals) {
  const double p = 0.5, t = 280;
  const double k = gascalc::evaluate({p, t, 0.7, 1, 1}).results.k;
  const double per_v = vc_formula(1, p, t, k);
  const struct {
    int decimals;
    const char* under;
    const char* over;
  } cases[] = {
      {0, "100", "101"}, {1, "10.0", "10.1"}, {2, "1.00", "1.01"}, {4, "0.0100", "0.0101"}};
  for (const auto& c : cases) {
    const double v = 100.3 * std::pow(10.0, -c.decimals) / per_v;
    const std::string v_text = number_text(v);
    const std::string text = "Время;P, МПа;T, K;V, м3;Vс, м3\n01:00;0.5;280;" + v_text + ";" +
                             c.under + "\n02:00;0.5;280;" + v_text + ";" + c.over + "\n";
    const table_run out = run_table(text, {"--const den=0.7,co2=1,n2=1", "--compare vc=Vс"});
    const double vc = vc_formula(v, p, t, k);
    const auto allowance = [&](const char* archived) {
      return significant_text(
          0.1 + std::fabs(0.5 * std::pow(10.0, -c.decimals) / number(archived)) * 100, 4, false);
    };
    const std::vector<std::string> want = {
        "vc_dev allowance: 0.1 % plus the resolution of vc's " + std::to_string(c.decimals) +
            " decimals, " + allowance(c.over) + " % to " + allowance(c.under) + " % by row",
        "vc_dev: 1 beyond the allowance: a.csv:3"};
    std::vector<std::string> got;
    for (const std::string& l : out.summary) {
      if (l.rfind("vc_dev allowance", 0) == 0 || l.rfind("vc_dev: ", 0) == 0) got.push_back(l);
    }
    EXPECT_EQ(got, want) << c.decimals << " decimals, vc " << number_text(vc);
    EXPECT_TRUE(out.beyond);
  }
}

// Every row beyond the tolerance with one sign reads as one offset, before
// the rows beyond; one row on the other side, or one within, is scatter.
TEST(TableVolume, ASystematicOffsetInOneLine) {
  const double ts[] = {275, 280, 285, 290};
  const auto archive = [&](const std::vector<double>& offsets) {
    std::string text = "Время;P, МПа;T, K;V, м3;K\n";
    for (size_t i = 0; i < offsets.size(); ++i) {
      const double k = gascalc::evaluate({0.5, ts[i], 0.7, 1, 1}).results.k;
      text += "0" + std::to_string(i + 1) + ":00;0.5;" + number_text(ts[i]) + ";10;" +
              fixed(k * (1 + offsets[i] / 100), 5) + "\n";
    }
    std::vector<std::string> got;
    for (const std::string& l :
         run_table(text, {"--const den=0.7,co2=1,n2=1", "--compare k=K"}).summary) {
      if (l.rfind("k_dev: ", 0) == 0) got.push_back(l.substr(0, l.find(':', 7)));
    }
    return got;
  };
  const std::vector<std::string> offset = archive({0.15, 0.2, 0.3, 0.25});
  ASSERT_EQ(offset.size(), 2u) << offset[0];
  EXPECT_EQ(offset[0].rfind("k_dev: a systematic offset of +0.1", 0), 0u) << offset[0];
  EXPECT_EQ(offset[1], "k_dev: 4 beyond the allowance");
  EXPECT_EQ(archive({-0.2, -0.3, -0.25, -0.4})[0].rfind("k_dev: a systematic offset of -0.", 0),
            0u);
  EXPECT_EQ(archive({0.2, 0.3, -0.25, 0.4}),
            std::vector<std::string>{"k_dev: 4 beyond the allowance"});
  EXPECT_EQ(archive({0.2, 0.3, 0.01, 0.4}),
            std::vector<std::string>{"k_dev: 3 beyond the allowance"});
}

// A meter's index: each row's v is the difference from the row before; the
// first row, the row after an outage and an empty index have none and say
// so; a reset is a bad row, the next row's v taken from it; a total row is
// no row of the meter's. The same however the rows are cut into chunks.
TEST(TableVolume, AMeterIndexWithAnOutageAndAReset) {
  const std::string text =
      "Время;P, МПа;T, K;Счётчик, м3\n"
      "01:00;0.5;280;123456.1\n"
      "02:00;0.5;280;123556.4\n"
      "03:00;;;\n"
      "04:00;0.5;280;123757.9\n"
      "05:00;0.5;280;123800.0\n"
      "Итого;;;343.9\n"
      "06:00;0.5;280;12.5\n"
      "07:00;0.5;280;20.0\n"
      "08:00;0.5;280;\n";
  const struct {
    double v;           // NaN for none
    const char* error;  // the row's error field
  } rows[] = {{NAN, "v unknown: the first index, no row before it"},
              {123556.4 - 123456.1, ""},
              {NAN, ""},
              {NAN, "v unknown: no index in the row before"},
              {123800.0 - 123757.9, ""},
              {NAN, ""},
              {NAN,
               "field 4 (v_index): 12.5 is below the row before's 123800: the counter rolled "
               "over or was reset, so the row's volume is not known"},
              {20.0 - 12.5, ""},
              {NAN, "v unknown: v_index is empty"}};
  const std::vector<std::string> options = {"--const den=0.7,co2=1,n2=1", "-c v_index=4"};
  const table_run out = run_table(text, options);
  const std::vector<std::string> names = fields_of(out.text, 0);
  const size_t v_at = std::find(names.begin(), names.end(), "v") - names.begin();
  ASSERT_LT(v_at, names.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    const std::vector<std::string> f = fields_of(out.text, i + 1);
    ASSERT_EQ(f.size(), names.size()) << i;
    if (std::isnan(rows[i].v)) {
      EXPECT_EQ(f[v_at], "") << i;
    } else {
      EXPECT_EQ(bits(number(f[v_at])), bits(rows[i].v)) << i;
    }
    EXPECT_EQ(f.back(), rows[i].error) << i;
  }
  EXPECT_NE(std::find(out.summary.begin(), out.summary.end(),
                      "volume not converted: without data 1 row, v unknown; bad 1 row, v unknown"),
            out.summary.end())
      << ::testing::PrintToString(out.summary);
  for (const size_t piece : {1, 5, 23}) {
    const table_run cut = run_table(text, options, piece);
    EXPECT_EQ(cut.text, out.text) << piece;
    EXPECT_EQ(cut.summary, out.summary) << piece;
  }
}
