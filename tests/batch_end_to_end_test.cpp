// gascalc-batch as users and scripts meet it: tables in, tables out, the
// diagnostics and the exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process.h"
#include "table/names.h"

using namespace gascalc_test;

namespace {

// A run with -q: only the diagnostics of faults on standard error, no word
// of what was read (BatchArchives.SaysWhatWasRead tests that).
run_result batch(const std::string& input, std::vector<std::string> args = {},
                 run_options options = {}) {
  args.insert(args.begin(), "-q");
  options.args = std::move(args);
  return run_program(input, options, GASCALC_BATCH_EXE);
}

// The result fields of 5 300 0.7 1 1, shortest form, after a separator.
std::string typical(char sep, char mark = '.', const std::string& empty = "") {
  std::string r = std::string(1, sep) + "1" + sep + empty + sep + "0.9147348652307955" + sep +
                  "0.998005037775" + sep + "0.916563374539821" + sep + "36.826256749229046" + sep +
                  "1.2009258235872567e-05" + sep + "1.337283871817341" + sep + empty;
  if (mark == ',') {
    for (size_t i = 1; i < r.size(); ++i) r[i] = r[i] == '.' ? ',' : r[i];
  }
  return r;
}

// A record outside the limits: no results.
std::string rejected(char sep, const std::string& limit, const std::string& empty = "") {
  std::string r = std::string(1, sep) + "0" + sep + limit;
  for (int i = 0; i < 7; ++i) r += sep + empty;
  return r;
}

// A bad row's empty results and its error, after a separator.
std::string bad(char sep, const std::string& error) { return std::string(9, sep) + error; }

std::string header(char sep) {
  std::string h;
  for (const char* name : {"in_range", "limit", "z", "zc", "k", "r", "u", "w", "error"}) {
    h += sep;
    h += name;
  }
  return h;
}

std::string temp_file(const std::string& name, const std::string& text) {
  const std::string path = testing::TempDir() + "gascalc-batch-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(BatchEndToEnd, Dialects) {
  const std::string row = "5,300,0.7,1,1";
  const std::string bom = "\xEF\xBB\xBF";
  const size_t mib = size_t{1} << 20;
  const std::string too_long = row + "," + std::string(mib, 'y');
  // Rows of integers over the first MiB, then a decimal comma: no mark seen
  // in time, the results have a point.
  std::string integers;
  while (integers.size() < mib) integers += "5;300;1;1;1\n";
  const struct {
    std::string input;
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
    int status = 0;
  } cases[] = {
      {row + "\n", {}, row + typical(',') + "\n"},
      {row, {}, row + typical(',') + "\n"},  // no final line end
      {"\n" + row + "\n  \n\n" + row + "\n",
       {},
       row + typical(',') + "\n" + row + typical(',') + "\n"},
      {"p;t;den;co2;n2\r\n5;300;0,7;1;1\r\n",
       {},
       "p;t;den;co2;n2" + header(';') + "\r\n5;300;0,7;1;1" + typical(';', ',') + "\r\n"},
      {"5\t300\t0.7\t1\t1\n", {}, "5\t300\t0.7\t1\t1" + typical('\t') + "\n"},
      {"5\t300\t0,7\t1\t1\n", {}, "5\t300\t0,7\t1\t1" + typical('\t', ',') + "\n"},
      {"  5  300 0.7 1 1\n", {}, "  5  300 0.7 1 1" + typical(' ', '.', "\"\"") + "\n"},
      {"5 300 0,7 1 1\n", {}, "5 300 0,7 1 1" + typical(' ', ',', "\"\"") + "\n"},
      {"time,N2,p,CO2,t,Den,meter\n2024-01-01 10:00,1,5,1,300,0.7,A\n",
       {},
       "time,N2,p,CO2,t,Den,meter" + header(',') + "\n2024-01-01 10:00,1,5,1,300,0.7,A" +
           typical(',') + "\n"},
      {bom + "p,t,den,co2,n2\n" + row + "\n",
       {},
       bom + "p,t,den,co2,n2" + header(',') + "\n" + row + typical(',') + "\n"},
      {"meter,p,t,den,co2,n2\n\"North, A\",5,300,0.7,1,1\n",
       {},
       "meter,p,t,den,co2,n2" + header(',') + "\n\"North, A\",5,300,0.7,1,1" + typical(',') + "\n"},
      {"\"5\",\"300\",\"0.7\",\"1\",\"1\"\n",
       {},
       "\"5\",\"300\",\"0.7\",\"1\",\"1\"" + typical(',') + "\n"},
      // The numbers' decimal mark, and the output's, is the first number's
      // that has one; a number with the other mark is a bad row.
      {"5;300;2;1;1\n5;300;0,7;1;1\n5;300;0.7;1;1\n",
       {},
       "5;300;2;1;1" + rejected(';', "den") + "\n5;300;0,7;1;1" + typical(';', ',') +
           "\n5;300;0.7;1;1" +
           bad(';', "field 3 (den): 0.7 in a file whose decimal mark is a comma: write 0,7") + "\n",
       "gascalc-batch: -:3: field 3 (den): 0.7 in a file whose decimal mark is a comma: write "
       "0,7\n",
       1},
      {"5;300;0.7;1;1\n5;300;0,7;1;1\n",
       {},
       "5;300;0.7;1;1" + typical(';') + "\n5;300;0,7;1;1" +
           bad(';', "field 3 (den): 0,7 in a file whose decimal mark is a point: write 0.7") + "\n",
       "gascalc-batch: -:2: field 3 (den): 0,7 in a file whose decimal mark is a point: write "
       "0.7\n",
       1},
      {"5;300;0.7;1;1\n", {"--decimal-comma"}, "5;300;0.7;1;1" + typical(';', ',') + "\n"},
      {"5;300;0,7;1;1\n", {"--decimal-point"}, "5;300;0,7;1;1" + typical(';') + "\n"},
      {"p t den co2 n2 note,1\n5 300 0.7 1 1 a,b\n",
       {"--delimiter", "space"},
       "p t den co2 n2 note,1" + header(' ') + "\n5 300 0.7 1 1 a,b" + typical(' ', '.', "\"\"") +
           "\n"},
      {row + "\n",
       {"--digits", "9"},
       row + ",1,,0.914734865,0.998005038,0.916563375,36.8262567,1.20092582e-05,1.33728387,\n"},
      {row + "\n",
       {"--digits", "3", "-j", "1"},
       row + ",1,,0.915,0.998,0.917,36.8,1.2e-05,1.34,\n"},
      // The line end of a first line too long to be a record.
      {too_long + "\r\n" + row + "\r\n",
       {},
       too_long + ",,,,,,,,,line longer than 1 MiB\r\n" + row + typical(',') + "\r\n",
       "gascalc-batch: -:1: line longer than 1 MiB\n",
       1},
      // The byte-order mark, however many blank lines follow it.
      {bom + std::string(70000, '\n') + row + "\n", {}, bom + row + typical(',') + "\n"},
      {bom + std::string(40000, ' ') + "\r\n\r\n" + row + "\r\n",
       {"-j", "1"},
       bom + row + typical(',') + "\r\n"},
      // The decimal mark is looked for in the first MiB of rows only.
      {integers + "5;300;0,7;1;1\n", {}, ""},
  };
  for (const auto& c : cases) {
    const run_result r = batch(c.input, c.args);
    const std::string what = c.input.substr(0, 40);
    if (c.out.empty() && !c.input.empty()) {  // the integer rows
      const std::string last = "5;300;0,7;1;1" + typical(';') + "\n";
      EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), last.size())), last);
      EXPECT_EQ(std::count(r.out.begin(), r.out.end(), ','), 1) << "only the input's comma";
    } else {
      EXPECT_TRUE(r.out == c.out) << "input: " << what << "\noutput: " << r.out.substr(0, 200);
    }
    EXPECT_EQ(r.err, c.err) << "input: " << what;
    EXPECT_EQ(r.exit_status, c.status) << "input: " << what;
  }
}

// Each limit rejects on its own, in the order den, n2, co2, t, p; bounds are
// inside; an infinity is outside.
TEST(BatchEndToEnd, LimitsNameTheFirstFailure) {
  const struct {
    const char* row;
    const char* limit;  // "" inside
  } cases[] = {
      {"5,300,0.6599999,1,1", "den"}, {"5,300,1.0500001,1,1", "den"}, {"5,300,0.7,1,15.0001", "n2"},
      {"5,300,0.7,1,-0.0001", "n2"},  {"5,300,0.7,15.0001,1", "co2"}, {"5,300,0.7,-1e-9,1", "co2"},
      {"5,249.999,0.7,1,1", "t"},     {"5,340.001,0.7,1,1", "t"},     {"0.0999,300,0.7,1,1", "p"},
      {"12.0001,300,0.7,1,1", "p"},   {"1e999,300,0.7,1,1", "p"},     {"13,200,2,20,20", "den"},
      {"13,200,0.7,20,20", "n2"},     {"13,200,0.7,1,1", "t"},        {"0.1,250,0.66,15,15", ""},
      {"12,340,1.05,0,0", ""},
  };
  for (const auto& c : cases) {
    const run_result r = batch(std::string(c.row) + "\n");
    std::istringstream fields(r.out.substr(std::string(c.row).size() + 1));
    std::string in_range, limit;
    std::getline(fields, in_range, ',');
    std::getline(fields, limit, ',');
    EXPECT_EQ(in_range, *c.limit == '\0' ? "1" : "0") << c.row;
    EXPECT_EQ(limit, c.limit) << c.row;
    if (*c.limit != '\0') {
      EXPECT_EQ(r.out, c.row + rejected(',', c.limit) + "\n");
    }
    EXPECT_EQ(r.exit_status, 0) << c.row;
  }
}

TEST(BatchEndToEnd, BadRowsAreWrittenAndReported) {
  const struct {
    const char* row;
    const char* error;
  } cases[] = {
      {"5,300,abc,1,1", "field 3 (den): not a number: 'abc'"},
      {"x,300,0.7,1,1", "field 1 (p): not a number: 'x'"},
      {"5,300,,1,1", "field 3 (den): empty"},
      {"5,300,0.7", "3 fields where the header has 5: co2 (field 4) is missing"},
      {"5,300,0.7,1,1e", "field 5 (n2): not a number: '1e'"},
      {"5,300,0.7,1,10-1", "field 5 (n2): not a number: '10-1'"},
      {"5,300,0.7,1,2*1", "field 5 (n2): not a number: '2*1'"},
      {"5,300,0.7,1d0,1", "field 4 (co2): not a number: '1d0'"},
      {"5,300,0.7,1,inf", "field 5 (n2): not a number: 'inf'"},
      // A decimal comma where the comma separates: six fields, one too many.
      {"5,300,0,7,1,1", "6 fields where the header has 5: field 6 is not empty"},
      {"5,300,0.7,1,1,", ""},  // an empty field after the header's: tolerated
  };
  for (const auto& c : cases) {
    const run_result r = batch(std::string("p,t,den,co2,n2\n") + c.row + "\r\n");
    const std::string head = "p,t,den,co2,n2" + header(',') + "\n";
    if (*c.error == '\0') {
      EXPECT_EQ(r.exit_status, 0) << c.row;
      continue;
    }
    EXPECT_EQ(r.out, head + c.row + ",,,,,,,,," + c.error + "\n") << c.row;
    EXPECT_EQ(r.err, std::string("gascalc-batch: -:2: ") + c.error + "\n") << c.row;
    EXPECT_EQ(r.exit_status, 1) << c.row;
  }
  // With blanks as the separator the empty fields and the error are quoted.
  const run_result r = batch("5 300 0.7 1 1\n5 300 x 1 1\n");
  EXPECT_EQ(r.out, "5 300 0.7 1 1" + typical(' ', '.', "\"\"") +
                       "\n5 300 x 1 1 \"\" \"\" \"\" \"\" \"\" \"\" \"\" \"\" "
                       "\"field 3 (den): not a number: 'x'\"\n");
}

// A line over 1 MiB is one bad row written whole; one of exactly 1 MiB is a
// record.
TEST(BatchEndToEnd, LongLines) {
  const size_t mib = size_t{1} << 20;
  const std::string row = "5,300,0.7,1,1,";
  const std::string fits = row + std::string(mib - row.size(), 'x');
  const std::string too_long = row + std::string(3 * mib, 'y');
  const std::string head = "p,t,den,co2,n2,note";
  const run_result r = batch(head + "\r\n" + fits + "\r\n" + too_long + "\r\n" + fits + "\r\n");
  const std::string expected = head + header(',') + "\r\n" + fits + typical(',') + "\r\n" +
                               too_long + ",,,,,,,,,line longer than 1 MiB\r\n" + fits +
                               typical(',') + "\r\n";
  EXPECT_TRUE(r.out == expected) << "output of " << r.out.size() << " bytes, not "
                                 << expected.size();
  EXPECT_EQ(r.err, "gascalc-batch: -:3: line longer than 1 MiB\n");
  EXPECT_EQ(r.exit_status, 1);
}

TEST(BatchEndToEnd, MoreThanTwentyBadRowsAreCounted) {
  std::string input = "5,300,0.7,1,1\n";
  for (int i = 0; i < 25; ++i) input += "5,300,bad,1,1\n";
  const run_result r = batch(input);
  std::string err;
  for (int line = 2; line < 22; ++line) {
    err += "gascalc-batch: -:" + std::to_string(line) + ": field 3 (den): not a number: 'bad'\n";
  }
  err += "gascalc-batch: 25 bad rows in all, 5 not shown above\n";
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(r.exit_status, 1);
}

TEST(BatchEndToEnd, StrictStopsBeforeTheFirstBadRow) {
  const run_result r =
      batch("5,300,0.7,1,1\n5,300,0.7,1,1\n5,300,x,1,1\n5,300,0.7,1,1\n", {"--strict"});
  const std::string good = "5,300,0.7,1,1" + typical(',') + "\n";
  EXPECT_EQ(r.out, good + good);
  EXPECT_EQ(r.err, "gascalc-batch: -:3: field 3 (den): not a number: 'x'\n");
  EXPECT_EQ(r.exit_status, 1);
}

// A table of many batches, with every kind of row, gives the same bytes for
// every number of threads.
TEST(BatchEndToEnd, SameBytesForEveryThreadCount) {
  std::string input = "meter;P;T;den;co2;n2\r\n";
  unsigned state = 1;
  auto next = [&](unsigned mod) { return (state = state * 1103515245u + 12345u) / 65536u % mod; };
  for (int i = 0; i < 30000; ++i) {
    char row[128];
    std::snprintf(row, sizeof row, "m%u;%u,%03u;%u,%u;0,%03u;%u,%u;%u\r\n", next(9), next(13),
                  next(1000), 245 + next(100), next(10), 600 + next(500), next(17), next(10),
                  next(17));
    input += row;
    if (i % 997 == 0) input += "m;5;300;oops;1;1\r\n";
    if (i % 1999 == 0) input += "\r\n";
    if (i % 1499 == 0) input += "\"m;\r\n\"\"2\"\"\";5;300;0,7;1;1\r\n";  // a record on two lines
  }
  const run_result one = batch(input, {"-j", "1"});
  EXPECT_EQ(one.exit_status, 1);
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 30000 + 1 + 31 + 2 * 21);
  for (const char* jobs : {"2", "8"}) {
    const run_result many = batch(input, {"-j", jobs});
    EXPECT_TRUE(many.out == one.out) << "-j " << jobs;
    EXPECT_EQ(many.err, one.err) << "-j " << jobs;
    EXPECT_EQ(many.exit_status, 1);
  }
}

// The console program's report lines, as the digits of --digits 9.
std::vector<std::string> console_results(const std::string& record) {
  const run_result r = run_program(record + "\n");
  std::vector<std::string> values;
  std::istringstream lines(r.out);
  std::string line;
  std::getline(lines, line);  // the verdict
  while (std::getline(lines, line)) {
    std::string v = line.substr(line.find('=') + 1);
    v.erase(0, v.find_first_not_of(' '));
    for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (v == "-nan") v = "nan";
    // "1.5E-005" -> "1.5e-05", "12." -> "12".
    const size_t e = v.find('e');
    std::string mantissa = v.substr(0, e), exponent;
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
    if (e != std::string::npos) {
      exponent = v.substr(e + 2);
      while (exponent.size() > 2 && exponent[0] == '0') exponent.erase(0, 1);
      exponent = "e" + v.substr(e + 1, 1) + exponent;
    }
    values.push_back(mantissa + exponent);
  }
  return values;
}

TEST(BatchEndToEnd, DigitsOfTheConsoleProgram) {
  const struct {
    const char* record;
    const char* limit;
  } cases[] = {
      {"5 300 0.7 1 1", ""},          {"0.1 293.15 0.7 0 0", ""}, {"12 340 1.0 0 0", ""},
      {"3 260 1.0 0 0", ""},          {"0.3 300 0.7 1 1", ""},  // the low-pressure viscosity
      {"0.5 300 0.7 1 1", ""},        {"8 280 0.85 7.5 3", ""},   {"0.1 250 0.66 15 15", ""},
      {"12 340 1.05 0 0", ""},        {"1 250 1.05 15 0", ""},    {"11 255 0.9 0.5 14", ""},
      {"5 250.4932125 1.05 0 0", ""},  // t == tk: infinite viscosity
      {"5 250 1.05 0 0", ""},          // just below tk: NaN
      {"5 300 0.65 1 1", "den"},      {"5 300 0.7 1 15.5", "n2"}, {"5 300 0.7 16 1", "co2"},
      {"5 345 0.7 1 1", "t"},         {"12.5 300 0.7 1 1", "p"},
  };
  std::string input;
  for (const auto& c : cases) input += std::string(c.record) + "\n";
  const run_result r = batch(input, {"--digits", "9", "-d", "space"});
  ASSERT_EQ(r.exit_status, 0);
  std::istringstream lines(r.out);
  for (const auto& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.record;
    ASSERT_EQ(line.substr(0, std::string(c.record).size()), c.record);
    std::istringstream fields(line.substr(std::string(c.record).size()));
    std::vector<std::string> got;
    for (std::string f; fields >> f;) got.push_back(f);
    ASSERT_EQ(got.size(), 9u) << line;
    if (*c.limit != '\0') {
      EXPECT_EQ(run_program(std::string(c.record) + "\n").out, rejected_line) << c.record;
      EXPECT_EQ(got[0], "0") << c.record;
      EXPECT_EQ(got[1], c.limit) << c.record;
      continue;
    }
    EXPECT_EQ(got[0], "1") << c.record;
    EXPECT_EQ(std::vector<std::string>(got.begin() + 2, got.end() - 1), console_results(c.record))
        << c.record;
  }
}

TEST(BatchEndToEnd, FilesInTurnMakeOneTable) {
  const std::string a = temp_file("a.csv", "p,t,den,co2,n2\n5,300,0.7,1,1\n");
  const std::string b = temp_file("b.csv", "n2,co2,den,t,p\n1,1,0.7,300,5\n");
  const run_result r = batch("p,t,den,co2,n2\n5,300,0.7,1,1\n", {a, "-", "/nonexistent/c.csv", b});
  // The same header is not written again; another header is.
  EXPECT_EQ(r.out, "p,t,den,co2,n2" + header(',') + "\n5,300,0.7,1,1" + typical(',') +
                       "\n5,300,0.7,1,1" + typical(',') + "\nn2,co2,den,t,p" + header(',') +
                       "\n1,1,0.7,300,5" + typical(',') + "\n");
  EXPECT_EQ(r.err, "gascalc-batch: /nonexistent/c.csv: No such file or directory\n");
  EXPECT_EQ(r.exit_status, 2);
}

// A layout per file and per header line, lone CR line ends and a quote left
// open, at one thread and at several: rows never sit under names not their
// own, and what is refused says so with status 2.
TEST(BatchEndToEnd, LayoutsLineEndsAndOpenQuotes) {
  std::string rows;
  for (int i = 0; i < 3000; ++i) rows += "5,300,0.7,1,1\n";
  const std::string a = temp_file("layout-a.csv", "p,t,den,co2,n2\n" + rows);
  const std::string bare = temp_file("layout-bare.csv", rows);
  const std::string refused =
      "gascalc-batch: " + bare +
      ":1: no header, after a table with one: its rows would be read by their places, not by "
      "the names above them; give it its own header line, or run it on its own\n";
  std::string computed;
  for (int i = 0; i < 3000; ++i) computed += "5,300,0.7,1,1" + typical(',') + "\n";
  std::string mid = "p,t,den,co2,n2\n" + rows + "n2,co2,den,t,p\n";
  std::string mid_out =
      "p,t,den,co2,n2" + header(',') + "\n" + computed + "n2,co2,den,t,p" + header(',') + "\n";
  for (int i = 0; i < 3000; ++i) {
    mid += "1,1,0.7,300,5\n";
    mid_out += "1,1,0.7,300,5" + typical(',') + "\n";
  }
  std::string cr = mid, cr_out = mid_out;
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  std::replace(cr_out.begin(), cr_out.end(), '\n', '\r');
  const std::string open = "p,t,den,co2,n2\n" + rows + "5,300,\"0.7,1,1\n" + rows;
  // A station's name on every row, then a header that starts as the rows do.
  std::string station = "station,p,t,den,co2,n2\n",
              station_out = "station,p,t,den,co2,n2" + header(',') + "\n";
  for (int i = 0; i < 3000; ++i) {
    station += "ГРС-2,5,300,0.7,1,1\n";
    station_out += "ГРС-2,5,300,0.7,1,1" + typical(',') + "\n";
  }
  station += "ГРС-2,n2,co2,den,t,p\nГРС-2,1,1,0.7,300,5\n";
  station_out +=
      "ГРС-2,n2,co2,den,t,p" + header(',') + "\nГРС-2,1,1,0.7,300,5" + typical(',') + "\n";
  const struct {
    std::string input;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {"", {a, bare}, "p,t,den,co2,n2" + header(',') + "\n" + computed, refused, 2},
      {mid, {}, mid_out, "", 0},
      {cr, {}, cr_out, "", 0},
      {station, {}, station_out, "", 0},
      {open,
       {},
       "p,t,den,co2,n2" + header(',') + "\n" + computed,
       "gascalc-batch: -:3002: a quote opened in this row is not closed before the end of the "
       "file: it would make the last 3001 lines (42015 bytes) one field; the rest of the file is "
       "not read; close the quote, or double a quote inside a quoted field (\"\")\n",
       2},
  };
  for (const auto& c : cases) {
    for (const char* jobs : {"1", "4"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.begin(), {"-j", jobs});
      const run_result r = batch(c.input, args);
      EXPECT_TRUE(r.out == c.out) << c.input.substr(0, 40) << " -j " << jobs << ": " << r.out.size()
                                  << " bytes, not " << c.out.size();
      EXPECT_EQ(r.err, c.err) << c.input.substr(0, 40) << " -j " << jobs;
      EXPECT_EQ(r.exit_status, c.status) << c.input.substr(0, 40) << " -j " << jobs;
    }
  }
  // Its own output is refused as it is, and computed again to the same bytes
  // with --replace.
  const run_result once = batch(mid);
  const run_result again = batch(once.out);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err,
            "gascalc-batch: -:1: the table already holds results; --replace to "
            "compute them again\n");
  EXPECT_EQ(again.exit_status, 2);
  const run_result replaced = batch(once.out, {"--replace"});
  EXPECT_TRUE(replaced.out == once.out) << replaced.err;
  EXPECT_EQ(replaced.exit_status, 0);
}

TEST(BatchEndToEnd, StatusAndDiagnostics) {
  const auto usage = [](const std::string& message) {
    return "gascalc-batch: " + message + "\nTry 'gascalc-batch --help' for more information.\n";
  };
  const struct {
    std::string input;
    std::vector<std::string> args;
    std::string out;
    std::string err;
    int status;
  } cases[] = {
      {"",
       {"/nonexistent/x.csv"},
       "",
       "gascalc-batch: /nonexistent/x.csv: No such file or directory\n",
       2},
      {"", {"/"}, "", "gascalc-batch: /: Is a directory\n", 2},
      {"p,t,den,co2\n5,300,0.7,1\n",
       {},
       "",
       std::string(
           "gascalc-batch: -:1: the header names no field for n2\n  its fields: 1 'p' (p), 2 "
           "'t' (t), 3 'den' (den), 4 'co2' (co2)\n") +
           gascalc_table::accepted_names() +
           "\n  or say where each input is with -c INPUT=FIELD, a field number or a name (e.g. -c "
           "n2=N for field N), or give it with --const INPUT=NUMBER\n",
       2},
      {"", {"--jobs", "0"}, "", "", 2},
      {"", {"--digits", "18"}, "", "", 2},
      {"", {"--delimiter", "|"}, "", "", 2},
      {"", {"--bogus"}, "", "", 2},
      {"", {"--decimal-comma", "--decimal-point"}, "", "", 2},
      {"5,300,0.7,1,1\n",
       {"--decimal-comma"},
       "",
       "gascalc-batch: --decimal-comma needs a separator other than a comma\n",
       2},
      {"", {"-j", "abc"}, "", usage("--jobs: a number is expected, not 'abc'"), 2},
      {"", {"--digits", "abc"}, "", usage("--digits: a number is expected, not 'abc'"), 2},
      {"", {"--digits", "1e3"}, "", usage("--digits: a number is expected, not '1e3'"), 2},
      {"", {"-j", "99999999999"}, "", usage("--jobs: 99999999999 is not in 1 to 1024"), 2},
      {"",
       {"-d", ""},
       "",
       usage("--delimiter: a separator is expected: ',', ';', tab or space"),
       2},
      // UTF-16 with its mark is written as UTF-8; without it, refused.
      {std::string("\xFF\xFE"
                   "5\0,\0"
                   "3\0"
                   "0\0"
                   "0\0,\0"
                   "0\0.\0"
                   "7\0,\0"
                   "1\0,\0"
                   "1\0\n\0",
                   30),
       {"-q"},
       "\xEF\xBB\xBF"
       "5,300,0.7,1,1,1,,0.9147348652307955,0.998005037775,0.916563374539821,"
       "36.826256749229046,1.2009258235872567e-05,1.337283871817341,\n",
       "",
       0},
      {std::string("5\0,\0", 4),
       {"-q"},
       "",
       "gascalc-batch: -: a NUL byte at byte 1: UTF-16 without a byte-order mark is not read; "
       "convert the file to UTF-8, e.g. iconv -f UTF-16LE -t UTF-8 - > utf8.csv\n",
       2},
      {"5,300,0.7,1,1,\"a\n",
       {"-q"},
       "5,300,0.7,1,1,\"a\n,,,,,,,,,quote not closed before the end of the file\n",
       "gascalc-batch: -:1: quote not closed before the end of the file\n",
       1},
      {"5,300,0.7,1,1,\"a\nb\n",
       {"-q"},
       "",
       "gascalc-batch: -:1: a quote opened in this row is not closed before the end of the file: "
       "it would make the last 2 lines (19 bytes) one field; the rest of the file is not read; "
       "close the quote, or double a quote inside a quoted field (\"\")\n",
       2},
      {"", {"--version"}, std::string("gascalc-batch ") + GASCALC_VERSION + "\n", "", 0},
      // Nothing to compute is no success.
      {"",
       {},
       "",
       "gascalc-batch: -: an empty file, not a table: choose the file the archive was exported "
       "to\n",
       2},
  };
  for (const auto& c : cases) {
    const run_result r = batch(c.input, c.args);
    const std::string what = c.args.empty() ? c.input : c.args[0];
    EXPECT_EQ(r.out, c.out) << what;
    if (c.err.empty() && c.status == 2) {
      EXPECT_EQ(r.err.rfind("gascalc-batch: ", 0), 0u) << what << ": " << r.err;
      EXPECT_NE(r.err.find("Try 'gascalc-batch --help'"), std::string::npos) << what;
    } else {
      EXPECT_EQ(r.err, c.err) << what;
    }
    EXPECT_EQ(r.exit_status, c.status) << what;
  }
  const run_result help = batch("", {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("--digits"), std::string::npos);
}

TEST(BatchEndToEnd, OutputErrors) {
  std::string input;
  for (int i = 0; i < 5000; ++i) input += "5,300,0.7,1,1\n";
  run_options full;
  full.stdout_path = "/dev/full";
  const run_result r = batch(input, {}, full);
  EXPECT_EQ(r.err, "gascalc-batch: error writing standard output: No space left on device\n");
  EXPECT_EQ(r.exit_status, 1);

  run_options broken;
  broken.stdout_broken_pipe = true;
  EXPECT_EQ(batch(input, {}, broken).term_signal, SIGPIPE);
}

// The rows already read are written while the input is still open: the
// program is stopped as it waits for more.
TEST(BatchEndToEnd, OutputStartsBeforeTheInputEnds) {
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "5,300,0.7,1,1\n";
  run_options waiting;
  waiting.signal = SIGTERM;
  const run_result r = batch(input, {"-j", "1"}, waiting);
  EXPECT_EQ(r.term_signal, SIGTERM);
  EXPECT_GT(r.out.size(), input.size());
  EXPECT_EQ(r.out.substr(0, 13 + typical(',').size() + 1), "5,300,0.7,1,1" + typical(',') + "\n");
}

}  // namespace

// On a terminal a run longer than a second shows the progress line and
// erases it at the end; --quiet shows none. script(1) gives the program a
// terminal; the second half of the rows comes after a pause.
TEST(BatchEndToEnd, ProgressLineOnATerminal) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  std::string rows;
  for (int i = 0; i < 2000; ++i) rows += "5,300,0.7,1,1\n";
  const std::string file = temp_file("progress.csv", rows);
  for (const bool quiet : {false, true}) {
    const std::string command = "script -q -e -c '(cat " + file + "; sleep 1.2; cat " + file +
                                ") | " + GASCALC_BATCH_EXE + (quiet ? " -q" : "") +
                                " >/dev/null' /dev/null </dev/null";
    FILE* terminal = popen(command.c_str(), "r");
    ASSERT_NE(terminal, nullptr);
    std::string screen;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, terminal)) > 0;) screen.append(buf, n);
    EXPECT_EQ(pclose(terminal), 0);
    if (quiet) {
      EXPECT_EQ(screen, "");
    } else {
      // What was read, the progress line, erased before the counts at the end.
      EXPECT_EQ(screen.rfind("gascalc-batch: -: p: field 1, MPa", 0), 0u) << screen;
      EXPECT_NE(screen.find("\rgascalc-batch: "), std::string::npos) << screen;
      EXPECT_NE(screen.find(" rows/s\x1b[K"), std::string::npos) << screen;
      const std::string end =
          "\r\x1b[Kgascalc-batch: 4000 rows computed by nx19, 0 outside the limits, 0 "
          "without data, 0 bad rows\r\n";
      EXPECT_TRUE(screen.size() > end.size() && screen.substr(screen.size() - end.size()) == end)
          << screen;
    }
  }
}

namespace {

// Whether the child runs with the sanitizers, which need more address space
// than the limits below leave.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// Under any limit of address space the run ends either complete or with
// "gascalc-batch: out of memory", status 1 and a prefix of whole lines of
// the output; never by a signal. Threads that cannot start leave the work to
// the others, or to the calling thread.
TEST(BatchEndToEnd, ResourceLimits) {
  if (sanitized) GTEST_SKIP() << "the sanitizers need the address space";
  const std::string row = "5,300,0.7,1,1";
  std::string bad_rows = row + "\n", long_lines = row + "\n";
  while (bad_rows.size() < (size_t{512} << 10)) bad_rows += "5,300,x,1,1\n5,300,0.7,1,1\n";
  for (int i = 0; i < 3; ++i) long_lines += row + "," + std::string((1 << 20) - 16, 'x') + "\n";
  const unsigned long long mb = 1 << 20;
  const struct {
    const char* what;
    const std::string& input;
    const char* jobs;
  } cases[] = {
      {"bad rows", bad_rows, "1"},          {"bad rows", bad_rows, "4"},
      {"bad rows", bad_rows, "15"},         {"lines of 1 MiB", long_lines, "1"},
      {"lines of 1 MiB", long_lines, "15"},
  };
  int stopped = 0;
  for (const auto& c : cases) {
    const run_result whole = batch(c.input, {"-j", c.jobs});
    ASSERT_EQ(whole.term_signal, 0) << c.what;
    for (unsigned long long limit = 6 * mb; limit <= 256 * mb;
         limit += limit < 40 * mb ? 4 * mb : limit) {
      run_options limited;
      limited.limits = {{RLIMIT_AS, limit}};
      // Below the space that loading the program and its libraries' static
      // data take, it cannot even start (the loader fails, or the C++
      // runtime aborts before main): no limit of the run.
      if (batch("", {"--version"}, limited).exit_status != 0) continue;
      const run_result r = batch(c.input, {"-j", c.jobs}, limited);
      const std::string where =
          std::string(c.what) + ", -j " + c.jobs + ", " + std::to_string(limit / mb) + " MB";
      EXPECT_EQ(r.term_signal, 0) << where;
      const bool stop = r.err.ends_with("gascalc-batch: out of memory\n");
      if (!stop) {
        EXPECT_TRUE(r.out == whole.out) << where;
        EXPECT_EQ(r.exit_status, whole.exit_status) << where;
        continue;
      }
      ++stopped;
      EXPECT_EQ(r.exit_status, 1) << where;
      EXPECT_TRUE(whole.out.compare(0, r.out.size(), r.out) == 0) << where << ": not a prefix";
      EXPECT_TRUE(r.out.empty() || r.out.back() == '\n') << where << ": half a line";
    }
  }
  EXPECT_GT(stopped, 0) << "no limit was tight enough to stop a run";

  // No thread can start: each would need a stack of 4 GiB.
  run_options no_threads;
  no_threads.limits = {{RLIMIT_STACK, 4096 * mb}, {RLIMIT_AS, 1024 * mb}};
  const run_result r = batch(bad_rows, {"-j", "15"}, no_threads);
  EXPECT_TRUE(r.out == batch(bad_rows).out);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.term_signal, 0);
}

// Like cat, the tool does not read a file that is its own output: appended
// to itself it would never end.
TEST(BatchEndToEnd, OwnOutputIsNoInput) {
  const std::string text = "5,300,0.7,1,1\n";
  for (const bool as_stdin : {false, true}) {
    const std::string path = temp_file(as_stdin ? "self-stdin.csv" : "self.csv", text);
    run_options append;
    append.stdout_path = path;
    append.stdout_append = true;
    if (as_stdin) {
      append.stdin_kind = run_options::input::path;
      append.stdin_path = path;
    }
    const run_result r =
        batch("", as_stdin ? std::vector<std::string>{} : std::vector{path}, append);
    EXPECT_EQ(r.err, "gascalc-batch: " + (as_stdin ? std::string("-") : path) +
                         ": input file is output file\n");
    EXPECT_EQ(r.exit_status, 2);
    std::ifstream file(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), text);
  }
}

// SIGINT and SIGTERM while the input is still open: the whole lines read are
// written, the line begun is not, and the program ends by the signal.
TEST(BatchEndToEnd, StopSignalsEndOnWholeLines) {
  std::string rows, expected;
  for (int i = 0; i < 50000; ++i) {
    rows += "5,300,0.7,1,1\n";
    expected += "5,300,0.7,1,1" + typical(',') + "\n";
  }
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const char* jobs : {"1", "8"}) {
      for (const char* begun : {"", "5,300,0.7"}) {
        run_options waiting;
        waiting.signal = sig;
        const run_result r = batch(rows + begun, {"-j", jobs}, waiting);
        EXPECT_EQ(r.term_signal, sig) << "-j " << jobs;
        EXPECT_TRUE(r.out == expected) << "-j " << jobs << " '" << begun << "', " << r.out.size()
                                       << " bytes, not " << expected.size();
      }
    }
  }
}

// A feed that sends a row now and then gets each row's output line at once,
// not when 32 KiB have come.
TEST(BatchEndToEnd, SlowFeedGetsPromptRows) {
  const struct {
    std::vector<std::string> args;
    std::string head;  // sent first
    std::string row;
    std::string out;  // the row's output line
  } cases[] = {
      {{"-j", "1"}, "", "5,300,0.7,1,1\n", "5,300,0.7,1,1" + typical(',') + "\n"},
      {{"-j", "4"},
       "p;t;den;co2;n2\n",
       "5;300;0,7;1;1\n",
       "5;300;0,7;1;1" + typical(';', ',') + "\n"},
  };
  for (const auto& c : cases) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    std::vector<char*> argv{const_cast<char*>(GASCALC_BATCH_EXE)};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::string got;
    const std::string first = c.head + c.row;
    ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    for (int round = 0; round < 3; ++round) {
      const auto start = std::chrono::steady_clock::now();
      std::string line;
      while (line.empty() || line.back() != '\n') {
        pollfd p = {out[0], POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0) break;
        char buf[4096];
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
      }
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (round == 0 && !c.head.empty()) {
        ASSERT_EQ(line.substr(0, c.head.size() - 1), c.head.substr(0, c.head.size() - 1));
        line = line.substr(line.find('\n') + 1);
        while (line.empty() || line.back() != '\n') {  // the row's line after the header's
          char buf[4096];
          const ssize_t n = read(out[0], buf, sizeof buf);
          if (n <= 0) break;
          line.append(buf, static_cast<size_t>(n));
        }
      }
      EXPECT_EQ(line, c.out) << "round " << round;
      EXPECT_LT(seconds, 1.0) << "round " << round;
      ASSERT_EQ(write(in[1], c.row.data(), c.row.size()), static_cast<ssize_t>(c.row.size()));
    }
    close(in[1]);
    char buf[4096];
    while (read(out[0], buf, sizeof buf) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
