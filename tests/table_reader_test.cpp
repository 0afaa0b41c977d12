// The table reader and its chunks: the output is the same bytes however the
// input is cut into pieces, and the chunks carry all their decisions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "table/chunk.h"
#include "table/header.h"
#include "table/reader.h"
#include "tests/reader_drain.h"

using namespace gascalc_table;

namespace {

// Runs the files through one reader, serially, each fed in pieces of the
// sizes `cut` gives (0: all at once), flushed after each piece when `flush`.
template <class Cut>
run_output run(const std::vector<std::string>& files, const dialect_choice& choice, Cut cut,
               bool flush = false, const table_choice& start = {}) {
  table_reader reader(choice, start);
  run_output r;
  reader_drain drain;
  for (size_t i = 0; i < files.size(); ++i) {
    reader.begin_file(std::string("f").append(std::to_string(i)));
    std::string_view rest = files[i];
    while (!rest.empty()) {
      const size_t n = std::min(rest.size(), std::max<size_t>(1, cut()));
      reader.feed(rest.substr(0, n));
      rest.remove_prefix(n);
      if (flush) reader.flush();
      drain(reader, r);
    }
    reader.end_file();
    drain(reader, r);
  }
  return r;
}

run_output one_shot(const std::vector<std::string>& files, const dialect_choice& choice = {},
                    const table_choice& start = {}) {
  return run(
      files, choice, [] { return size_t{1} << 30; }, false, start);
}

// The options of a file's start: --skip and --const as the tool takes them.
table_choice start_with(long skip, const char* constants = nullptr, bool tell = false) {
  table_choice start;
  start.skip = skip;
  start.tell = tell;
  std::string error;
  if (constants != nullptr) add_const_option(constants, start.inputs, error);
  return start;
}

TEST(TableReader, SameBytesForAnyPieces) {
  const size_t mib = size_t{1} << 20;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string long_row = "5;300;0,7;1;1;" + std::string(mib + 100, 'x');
  const std::string titles = "Отчёт за январь\nУзел 3\n\n";
  const struct {
    std::vector<std::string> files;
    dialect_choice choice;
    table_choice start;
  } cases[] = {
      {{"p,t,den,co2,n2\r\n5,300,0.7,1,1\r\n5,300,x,1,1\r\n\r\n5,300,0.7,1,1"}, {}, {}},
      {{bom + std::string(40000, '\n') + "5;300;0,7;1;1\n"}, {}, {}},
      {{bom + "p;t;den;co2;n2\n5;300;1;1;1\n", "n2;co2;den;t;p\n1;1;0,7;300;5\n"}, {}, {}},
      {{long_row + "\r\n5;300;0,7;1;1\r\n"}, {}, {}},
      {{"5;300;1;1;1\n" + long_row + "\n5;300;0,7;1;1\n"}, {}, {}},
      {{std::string(2 * mib, ' ') + "\n5 300 0.7 1 1\n"}, {}, {}},
      {{"p,t\n5,300\n", "5,300,0.7,1,1\n"}, {}, {}},
      {{"5,300,0.7,1,1\n"}, {',', ',', 0}, {}},
      // Title lines, --skip, gaps, constants, what is told.
      {{bom + titles + "Дата;P, кгс/см2;T, °C\n01;5,2;20\n02;;\nИтого;;;7\n"},
       {},
       start_with(0, "den=0.7,co2=1,n2=1,patm=1", true)},
      {{titles + std::string(40000, '\n') + "p;t;den;co2;n2\n5;300;0,7;1;1\n",
        titles + "5;300;1;1;1\n"},
       {},
       start_with(0)},
      {{bom + titles + "p;t;den;co2;n2\r\n5;300;0,7;1;1\r\n", "x\ny\nz\n5;300;0,7;1;1\n"},
       {},
       start_with(3)},
      {{"a\n" + long_row + "\nb\n5;300;0,7;1;1\n"}, {}, start_with(3)},
      // A skipped line over 1 MiB keeps its own line end, or gets one at the end.
      {{long_row + "\r\n5;300;0,7;1;1\n"}, {}, start_with(1)},
      {{"a\r\n" + long_row + "\r"}, {}, start_with(2)},
      // A header that names too little ends the file; the blank lines before
      // it write nothing, not even the mark.
      {{bom + std::string(70000, '\n') + "p;t;x\n5;300;1\n"}, {}, {}},
      {{bom + "\n\nОтчёт\n\np;t;x\n5;300;1\n", "5;300;0,7;1;1\n"}, {}, {}},
      {{"Отчёт\n" + std::string(mib + 10, 'x') + "\np;t;den;co2;n2\n5;300;0,7;1;1\n"}, {}, {}},
  };
  for (const auto& c : cases) {
    const run_output whole = one_shot(c.files, c.choice, c.start);
    std::mt19937 random(7);
    for (const size_t most : {size_t{1}, size_t{7}, size_t{4096}, size_t{70000}}) {
      for (const bool flush : {false, true}) {
        if (most == 1 && c.files[0].size() > 100000) continue;  // slow, and no new cut
        const run_output cut = run(
            c.files, c.choice,
            [&] { return std::uniform_int_distribution<size_t>(1, most)(random); }, flush, c.start);
        EXPECT_TRUE(cut.text == whole.text)
            << "pieces up to " << most << ", first file of " << c.files[0].size() << " bytes";
        EXPECT_EQ(cut.diagnostics, whole.diagnostics) << most;
      }
    }
  }
}

TEST(TableReader, DialectEdges) {
  const size_t mib = size_t{1} << 20;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string row = "5,300,0.7,1,1";
  const std::string results =
      ",1,,0.9147348652307955,0.998005037775,0.916563374539821,"
      "36.826256749229046,1.2009258235872567e-05,1.337283871817341,";
  const std::string too_long = row + "," + std::string(mib, 'y');
  const struct {
    std::string input;
    std::string out;
    std::string diagnostics;
  } cases[] = {
      // A long first line still fixes the line end.
      {too_long + "\r\n" + row + "\r\n",
       too_long + ",,,,,,,,,line longer than 1 MiB\r\n" + row + results + "\r\n",
       "f0:1: line longer than 1 MiB\n"},
      // The mark is kept after any number of blank lines.
      {bom + std::string(70000, '\n') + row + "\n", bom + row + results + "\n", ""},
      {bom + std::string(70000, ' ') + "\n" + row, bom + row + results + "\n", ""},
      // A line over 1 MiB of blanks is a bad row like any line that long.
      {row + "\n" + std::string(mib + 1, ' ') + "\n" + row + "\n",
       row + results + "\n" + std::string(mib + 1, ' ') + ",,,,,,,,,line longer than 1 MiB\n" +
           row + results + "\n",
       "f0:2: line longer than 1 MiB\n"},
      {"\n\np,t,den\n", "",
       std::string("f0:3: the header names no field for co2 and n2\n  its fields: 1 'p' (p), 2 't' "
                   "(t), 3 'den' (den)\n") +
           accepted_names() +
           "\n  or say where each input is with -c INPUT=FIELD, a field number or a name (e.g. -c "
           "co2=N for field N), or give it with --const INPUT=NUMBER\n"},
  };
  for (const auto& c : cases) {
    const run_output r = one_shot({c.input});
    EXPECT_TRUE(r.text == c.out) << c.input.substr(0, 40) << ": " << r.text.substr(0, 80);
    EXPECT_EQ(r.diagnostics, c.diagnostics) << c.input.substr(0, 40);
  }
}

}  // namespace
