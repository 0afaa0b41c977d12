// gascalc-batch with --method: every row the library's bits by that method,
// the gross method's refusals with their reasons, the same bytes at every -j
// however the analyses change from row to row, and the summary that sets an
// archive's K against each method.
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "bits.h"
#include "process.h"

using gascalc::gas_method;
using gascalc::gas_record;
using namespace gascalc_test;

namespace {

run_result batch(const std::string& input, std::vector<std::string> args, bool quiet = true) {
  if (quiet) args.insert(args.begin(), "-q");
  run_options options;
  options.args = std::move(args);
  return run_program(input, options, GASCALC_BATCH_EXE);
}

// The fields of an output line, a quoted one unquoted (no doubled quotes in
// these).
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == sep && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string text_of(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// States of both methods' ranges and beyond, each refusal among them.
const gas_record states[] = {
    {5, 300, 0.7, 1, 1},          // inside both
    {10, 270, 0.7, 1, 1},         // inside both, the methods 0.43 % apart
    {0.05, 300, 0.7, 1, 1},       // the gross method's only: p under NX19 mod's 0.1
    {5, 250, 0.7, 1, 1},          // NX19 mod's only: t under the gross method's 250.15
    {5, 300, 0.95, 20, 1},        // the gross method's only: co2 20 %
    {6, 293.15, 0.663, 0, 20},    // gross: lighter than methane
    {6, 293.15, 0.663, 30, 0},    // gross: no characterisation
    {6, 293.15, 1.083, 0, 0},     // gross: hs above 48 MJ/m3
    {12, 250.15, 1.083, 0, 20},   // gross: no density solution at the state
    {5, 300, 1.2, 1, 1},          // neither: den
    {11.9, 338.15, 0.9, 14, 10},  // inside both, near a corner
};

// Each state in a run of `repeat` rows, one run after another: the
// evaluators of every worker meet new analyses inside chunks and at their
// starts.
std::string table_of_states(int repeat) {
  std::string text = "p,t,den,co2,n2\n";
  for (const gas_record& r : states) {
    const std::string line = text_of(r.p) + "," + text_of(r.t) + "," + text_of(r.den) + "," +
                             text_of(r.co2) + "," + text_of(r.n2) + "\n";
    for (int i = 0; i < repeat; ++i) text += line;
  }
  return text;
}

TEST(BatchMethod, EveryRowIsTheLibrarysByTheMethodAtEveryJ) {
  const int repeat = 400;  // about 200 KiB: several chunks for the workers
  const std::string table = table_of_states(repeat);
  for (const gas_method m : gascalc::methods_in_order) {
    const std::string name = gascalc::method_name(m);
    SCOPED_TRACE(name);
    const run_result one = batch(table, {"--method", name, "-j", "1"});
    ASSERT_EQ(one.exit_status, 0) << one.err;
    for (const char* jobs : {"3", "8"}) {
      const run_result many = batch(table, {"--method", name, "-j", jobs});
      EXPECT_TRUE(many.out == one.out) << "-j " << jobs;
    }
    const std::vector<std::string> lines = lines_of(one.out);
    ASSERT_EQ(lines.size(), 1 + std::size(states) * repeat);
    for (size_t s = 0; s < std::size(states); ++s) {
      const gascalc::gas_evaluation e = gascalc::evaluate(states[s], m);
      const std::string limit = gascalc::limit_name(e.limit);
      const std::string reason =
          gascalc::limit_reason(m, gascalc::to_fractions(states[s]), e.limit);
      // The first and the last row of the state's run.
      for (const size_t row : {1 + s * repeat, (s + 1) * repeat}) {
        const std::vector<std::string> f = split(lines[row], ',');
        ASSERT_EQ(f.size(), 14u) << lines[row];
        EXPECT_EQ(f[5], e.limit == gascalc::gas_limit::none ? "1" : "0") << lines[row];
        EXPECT_EQ(f[6], limit) << lines[row];
        const double want[] = {e.results.z, e.results.zc, e.results.k,
                               e.results.r, e.results.u,  e.results.w};
        for (size_t i = 0; i < 6; ++i) {
          if (e.limit != gascalc::gas_limit::none) {
            EXPECT_EQ(f[7 + i], "") << lines[row];
            continue;
          }
          EXPECT_EQ(bits(std::strtod(f[7 + i].c_str(), nullptr)), bits(want[i])) << lines[row];
        }
        EXPECT_EQ(f[13], reason) << lines[row];
      }
    }
  }
  // The gross method's refusals each say why in the record's terms.
  const run_result g = batch(table_of_states(1), {"--method", "gross"});
  EXPECT_NE(g.out.find("6,293.14999999999998,0.66300000000000003,0,20,0,methane,,,,,,,den 0.663 "
                       "kg/m3 with 0 % CO2 and 20 % N2 is lighter than methane with them\n"),
            std::string::npos)
      << g.out;
}

TEST(BatchMethod, WhatWasReadAndTheCountsNameTheMethod) {
  const run_result g = batch(table_of_states(1), {"--method", "gross"}, false);
  EXPECT_NE(g.err.find("gascalc-batch: -: method: gross, the AGA 8 gross method 2 / SGERG-88 "
                       "virial equation (--method nx19 for the modified NX19 correlation)\n"),
            std::string::npos)
      << g.err;
  EXPECT_NE(g.err.find("gascalc-batch: 5 rows computed by gross, 4 outside the limits (1 den, 1 "
                       "t, 1 hs, 1 methane), 2 refused by gross (1 characterisation, 1 "
                       "solution), 0 without data, 0 bad rows\n"),
            std::string::npos)
      << g.err;
  const run_result n = batch(table_of_states(1), {}, false);
  EXPECT_NE(n.err.find("gascalc-batch: 4 rows computed by nx19, 7 outside the limits (3 den, 1 "
                       "n2, 2 co2, 1 p), 0 without data, 0 bad rows\n"),
            std::string::npos)
      << n.err;
}

TEST(BatchMethod, RefusedOptionValues) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--method", "aga8"},
       "gascalc-batch: --method aga8: unknown method 'aga8'; the methods are "
       "nx19, gross\n"},
      {{"--method", ""},
       "gascalc-batch: --method: unknown method ''; the methods are nx19, gross\n"},
      {{"--method", "gross", "--method", "nx19"},
       "gascalc-batch: --method: At Most 1 required but received 2\n"},
  };
  for (const auto& c : cases) {
    const run_result r = batch("5,300,0.7,1,1\n", c.args);
    EXPECT_EQ(r.exit_status, 2) << c.args[1];
    EXPECT_EQ(r.err.substr(0, r.err.find("Try ")), c.err) << c.args[1];
    EXPECT_EQ(r.out, "");
  }
  // Any case, as the other named values.
  EXPECT_EQ(batch("5,300,0.7,1,1\n", {"--method", "GROSS"}).out,
            batch("5,300,0.7,1,1\n", {"--method", "gross"}).out);
}

// "+0.2013", "+0.00002259": four significant digits with the sign, in
// fixed notation, as the summary has them.
std::string pct(double x) {
  if (x == 0) return "0";
  char buf[64];
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
  std::snprintf(buf, sizeof buf, x > 0 ? "%+.*f" : "%.*f", std::max(0, 3 - exponent), x);
  return buf;
}

struct spread {
  long rows = 0;
  double sum = 0, lowest = 1e300, highest = -1e300;
  void add(double d) {
    ++rows, sum += d;
    lowest = std::min(lowest, d);
    highest = std::max(highest, d);
  }
  std::string text(const char* method) const {
    return std::string("against ") + method + ": mean " + pct(sum / static_cast<double>(rows)) +
           " %, from " + pct(lowest) + " % to " + pct(highest) + " %";
  }
};

// A corrector that runs the gross method, K logged to five decimals, at a
// station's inlet pressures where the methods are 0.05 % to 0.2 % apart;
// one hour at 0.08 MPa, inside the gross method's limits but under NX19
// mod's. Verified by the gross method every hour is within the tolerance;
// the summary shows the offset against NX19 mod, and by NX19 mod the
// reverse. The line is the same report whichever method computes.
TEST(BatchMethod, TheSummarySetsTheArchivedKAgainstEachMethod) {
  const double den = 0.6865, co2 = 0.35, n2 = 1.2;
  const double p[] = {5.5, 6.1, 6.8, 7.4, 5.9, 0.08, 7.1, 6.3};
  const double t[] = {268.15, 270.4, 273.9, 275.2, 281.6, 280.1, 266.3, 283.0};
  std::string table = "P;T;K\n";
  spread against_gross, against_nx19;
  long outside_nx19 = 0;
  for (size_t i = 0; i < std::size(p); ++i) {
    const double k = gascalc::evaluate({p[i], t[i], den, co2, n2}, gas_method::gross).results.k;
    char logged[32];
    std::snprintf(logged, sizeof logged, "%.5f", k);
    table += text_of(p[i]) + ";" + text_of(t[i]) + ";" + logged + "\n";
    const double archived = std::strtod(logged, nullptr);
    against_gross.add((archived - k) / k * 100);
    const gascalc::gas_evaluation n = gascalc::evaluate({p[i], t[i], den, co2, n2});
    if (n.limit != gascalc::gas_limit::none) {
      ++outside_nx19;
      continue;
    }
    against_nx19.add((archived - n.results.k) / n.results.k * 100);
  }
  ASSERT_EQ(outside_nx19, 1);
  ASSERT_LT(against_nx19.highest, -0.05);  // a systematic offset, not scatter
  const std::vector<std::string> options = {"--const", "den=0.6865,co2=0.35,n2=1.2", "--compare",
                                            "k=K"};
  std::vector<std::string> gross = options;
  gross.insert(gross.end(), {"--method", "gross"});
  const run_result g = batch(table, gross, false);
  EXPECT_EQ(g.exit_status, 0) << g.err;  // every hour within 0.1 %
  EXPECT_NE(g.err.find("gascalc-batch: archived k " + against_nx19.text("nx19") +
                       " (7 of 8 rows; "
                       "1 outside its limits); " +
                       against_gross.text("gross") + "\n"),
            std::string::npos)
      << g.err;
  // By NX19 mod the hour outside its limits is not compared; the rest sit
  // as they do.
  spread nx19_rows;
  for (size_t i = 0; i < std::size(p); ++i) {
    if (p[i] < 0.1) continue;
    const double k = gascalc::evaluate({p[i], t[i], den, co2, n2}, gas_method::gross).results.k;
    char logged[32];
    std::snprintf(logged, sizeof logged, "%.5f", k);
    nx19_rows.add((std::strtod(logged, nullptr) - k) / k * 100);
  }
  const run_result n = batch(table, options, false);
  EXPECT_EQ(n.exit_status, 4) << n.err;  // the offset is beyond the tolerance
  EXPECT_NE(n.err.find("gascalc-batch: archived k " + against_nx19.text("nx19") + "; " +
                       nx19_rows.text("gross") + "\n"),
            std::string::npos)
      << n.err;
}

}  // namespace

namespace {

// The mean of "against METHOD: mean X %" in the summary's line.
double mean_against(const std::string& err, const std::string& method) {
  const std::string key = "against " + method + ": mean ";
  const size_t at = err.find(key);
  return at == std::string::npos ? NAN : std::strtod(err.c_str() + at + key.size(), nullptr);
}

std::string line_with(const std::string& err, const std::string& part) {
  const size_t at = err.find(part);
  if (at == std::string::npos) return {};
  const size_t begin = err.rfind('\n', at) + 1;
  return err.substr(begin, err.find('\n', at) - begin);
}

// The two example archives of one station's week, K logged by a gross-method
// corrector and by an NX19 one: each verified by its own method is within
// the tolerance on every hour; by the other, off by an offset of 0.03 % to
// 0.15 %; and the summary's line, the same whichever method runs, names
// the offset against the other method and none against its own.
TEST(BatchMethod, ACorrectorVerifiedByEitherMethod) {
  for (const char* corrector : {"gross", "nx19"}) {
    const std::string path = std::string(GASCALC_SOURCE_DIR) + "/examples/corrector-archive-" +
                             corrector + "-cp1251.csv";
    const char* other = std::string(corrector) == "gross" ? "nx19" : "gross";
    std::string against;
    for (const char* method : {"gross", "nx19"}) {
      SCOPED_TRACE(std::string(corrector) + " corrector, --method " + method);
      const run_result r = batch("",
                                 {"--method", method, "--const", "den=0.6865,co2=0.35,n2=1.2", "-u",
                                  "t=C", "--compare", "k=K", "--compare", "vc=Vс", path},
                                 false);
      const bool own = std::string(method) == corrector;
      EXPECT_EQ(r.exit_status, own ? 0 : 4) << r.err;
      EXPECT_NE(r.err.find(std::string("168 rows computed by ") + method), std::string::npos);
      // Every hour within the tolerance by its own method; by the other,
      // some beyond it.
      EXPECT_EQ(line_with(r.err, "k_dev: ") == "gascalc-batch: k_dev: 0 beyond the allowance", own)
          << r.err;
      const std::string line = line_with(r.err, "archived k against");
      if (against.empty()) against = line;
      EXPECT_EQ(line, against);
      EXPECT_LT(std::fabs(mean_against(r.err, corrector)), 0.001) << line;
      EXPECT_GT(std::fabs(mean_against(r.err, other)), 0.03) << line;
    }
  }
}

}  // namespace
