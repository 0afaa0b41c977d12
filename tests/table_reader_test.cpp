// The table reader and its chunks: the output is the same bytes however the
// input is cut into pieces, and the chunks carry all their decisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "table/chunk.h"
#include "table/options.h"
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

// `text` in UTF-16 (little-endian unless `big`), its byte-order mark first.
std::string utf16(std::u16string_view text, bool big = false) {
  std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t c : text) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    out += big ? hi : lo;
    out += big ? lo : hi;
  }
  return out;
}

// Excel's "Unicode text": tabs, CR LF, a quoted cell on two lines, a
// character beyond the first 64 Ki (a surrogate pair).
const char16_t* const unicode_text =
    u"Дата\tДавление, МПа\tТемпература, °C\tden\tco2\tn2\r\n"
    u"01.01\t0,5\t10,5\t0,68\t0,1\t0,9\r\n"
    u"\"𝔸\r\nб\"\t0,5\tx\t0,68\t0,1\t0,9\r\n"
    u"03.01\t0,5\t10\t0,68\t0,1\t0,9\r\n";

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
      {{bom + std::string(70000, '\n') + "p;t;x\n", "5;300;0,7;1;1\n"}, {}, {}},
      {{bom + "\n\nОтчёт\n\np;t;x\n5;300;1\n", "5;300;0,7;1;1\n"}, {}, {}},
      {{"Отчёт\n" + std::string(mib + 10, 'x') + "\np;t;den;co2;n2\n5;300;0,7;1;1\n"}, {}, {}},
      // Quoted fields with line ends: in records, in a header, in titles,
      // in lines skipped; doubled quotes; a quote open at the end; a quoted
      // record over 1 MiB.
      {{"p;t;den;co2;n2;note\r\n5;300;0,7;1;1;\"a\r\nb \"\"c\"\"\"\r\n5;x;0,7;1;1;\"\n\n\"\r\n"
        "5;300;0,7;1;1\r\n",
        "\"Отчёт\nза январь\"\nДата;\"Давление,\nМПа\";t;den;co2;n2\n1;5;300;0,7;1;1\n"
        "2;5;\"3\n00\";0,7;1;1\n"},
       {},
       start_with(0, nullptr, true)},
      {{"x \"a\n\"b\np,t,den,co2,n2,c\n5,300,0.7,1,1,\"open\n5,300,0.7,1,1,x\n"},
       {},
       start_with(1)},
      {{"5;300;0,7;1;1;\"" + std::string(mib / 2, 'a') + "\n" + std::string(mib / 2 + 10, 'b') +
        "\"\n5;x;0,7;1;1\n"},
       {},
       {}},
      {{"5,300,0.7,1,1,\"" + std::string(mib + 10, 'a') + "\n5,300,0.7,1,1\n"}, {}, {}},
      // A first line over 1 MiB whose end, as its separator reads it, is
      // before a quote that a comma would open: fed whole, its record's end
      // comes with the bytes that make it too long.
      {{"5;300;0,7;1;1;" + std::string(mib + 16384, 'y') + ",\"a\nb\"\r\n5;300;0,7;1;1\r\n"},
       {},
       {}},
      // UTF-16 with its mark, either way round, after UTF-8; malformed;
      // without a mark.
      {{utf16(unicode_text), "5\t300\t0,7\t1\t1\n", utf16(unicode_text, true)}, {}, {}},
      {{utf16(unicode_text) + std::string("\x00\xDC\x31\x00\x0A\x00", 6),
        utf16(unicode_text) + "\x31", utf16(unicode_text) + "\x3D\xD8\x0A\x00"},
       {},
       {}},
      {{utf16(u"p;t;den;co2;n2\n5;300;0,7;1;1\n\xD83D"), "p\0;\0t\0\n\0", "\xD0\x94\n\0x\0"},
       {},
       {}},
      // A header refused before the fault: the fault is not told.
      {{utf16(u"p;t;x\n5;300;1\n") + std::string("\0\xDC", 2), "5;300;0,7;1;1\n"}, {}, {}},
      // A usage error on the line that fixes the separator: the lines
      // skipped and the titles before it go all the same.
      {{"Отчёт\nУp abs 3\n\nДата;P, кгс/см2;T, °C;d;;;;\nИтого;;;;;;8\n"},
       {',', ',', 0},
       start_with(1, nullptr, true)},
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

// UTF-16 is read as the UTF-8 it stands for; the output is that UTF-8, with
// its mark. Malformed UTF-16 ends the file at its last whole record before
// the fault; UTF-16 without a mark is refused.
TEST(TableReader, Utf16IsReadAsUtf8) {
  const std::u16string text = unicode_text;
  std::string utf8;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += static_cast<char>(0xC0 | (c >> 6)), utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (c >> 18));
      utf8 += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  const std::string bom = "\xEF\xBB\xBF";
  const run_output expected = one_shot({bom + utf8});
  EXPECT_NE(expected.text.find("\xF0\x9D\x94\xB8\r\n\xD0\xB1\""), std::string::npos);
  EXPECT_EQ(expected.diagnostics, "f0:3: field 3 (t): not a number: 'x'\n");
  for (const bool big : {false, true}) {
    const run_output r = one_shot({utf16(text, big)});
    EXPECT_TRUE(r.text == expected.text) << big;
    EXPECT_EQ(r.diagnostics, expected.diagnostics);
  }
  // A low surrogate alone in a row after the last: the rows before it are
  // written, not that row.
  const run_output cut = one_shot({utf16(text) + std::string("5\0\t\0\x00\xDC\n\0", 8)});
  EXPECT_TRUE(cut.text == expected.text);
  const size_t bytes = 2 + 2 * text.size() + 4;
  EXPECT_EQ(cut.diagnostics,
            expected.diagnostics + "f0: malformed UTF-16 at byte " + std::to_string(bytes) +
                " (a low surrogate without its high one); the rest of the file is not read; "
                "check its encoding, e.g. iconv -f UTF-16 -t UTF-8 f0 > utf8.csv\n");
  const run_output no_mark = one_shot({utf16(text).substr(2)});
  EXPECT_EQ(no_mark.text, "");
  EXPECT_EQ(no_mark.diagnostics,
            "f0: a NUL byte at byte 9: UTF-16 without a byte-order mark is not read; convert the "
            "file to UTF-8, e.g. iconv -f UTF-16LE -t UTF-8 f0 > utf8.csv\n");
}

TEST(TableReader, DialectEdges) {
  const size_t mib = size_t{1} << 20;
  const std::string bom = "\xEF\xBB\xBF";
  const std::string row = "5,300,0.7,1,1";
  const std::string results =
      ",1,,0.9147348652307955,0.998005037775,0.916563374539821,"
      "36.826256749229046,1.2009258235872567e-05,1.337283871817341,";
  const std::string too_long = row + "," + std::string(mib, 'y');
  const std::string semi_row = "5;300;0,7;1;1";
  std::string semi_results = results;
  std::replace(semi_results.begin(), semi_results.end(), ',', ';');
  const std::string long_semi = semi_row + ";" + std::string(mib + 16384, 'y');
  const struct {
    std::string input;
    std::string out;
    std::string diagnostics;
  } cases[] = {
      // A long first line still fixes the line end.
      {too_long + "\r\n" + row + "\r\n",
       too_long + ",,,,,,,,,line longer than 1 MiB\r\n" + row + results + "\r\n",
       "f0:1: line longer than 1 MiB\n"},
      // A first line over 1 MiB is a row: its end as the rows' separator
      // reads it fixes the line end (a quote after a comma in a semicolon
      // table opens nothing), and its row is written by the run's dialect.
      {long_semi + ",\"a\nb\"\r\n" + semi_row + "\r\n",
       long_semi +
           ",\"a;;;;;;;;;line longer than 1 MiB\nb\";;;;;;;;;\"field 1 (p): not a number: "
           "'b\"\"'\"\n" +
           semi_row + semi_results + "\n",
       "f0:1: line longer than 1 MiB\nf0:2: field 1 (p): not a number: 'b\"'\n"},
      {"a;b;c,\"x\n" + std::string(mib + 10, 'y') + "\"\r\n" + semi_row + "\r\n",
       "a;b;c,\"x;;;;;;;;;field 1 (p): not a number: 'a'\n" + std::string(mib + 10, 'y') +
           "\";;;;;;;;;line longer than 1 MiB\n" + semi_row + semi_results + "\n",
       "f0:1: field 1 (p): not a number: 'a'\nf0:2: line longer than 1 MiB\n"},
      // The mark is kept after any number of blank lines.
      {bom + std::string(70000, '\n') + row + "\n", bom + row + results + "\n", ""},
      {bom + std::string(70000, ' ') + "\n" + row, bom + row + results + "\n", ""},
      // A line over 1 MiB of blanks is a bad row like any line that long.
      {row + "\n" + std::string(mib + 1, ' ') + "\n" + row + "\n",
       row + results + "\n" + std::string(mib + 1, ' ') + ",,,,,,,,,line longer than 1 MiB\n" +
           row + results + "\n",
       "f0:2: line longer than 1 MiB\n"},
      // A record over two lines, a bad one after it told at its own line,
      // a quote left open at the end.
      {"p,t,den,co2,n2,c\n" + row + ",\"a\nb\"\n" + row + ",\"\"\"\"\n5,x,0.7,1,1\n" + row +
           ",\"c\n",
       "p,t,den,co2,n2,c,in_range,limit,z,zc,k,r,u,w,error\n" + row + ",\"a\nb\"" + results + "\n" +
           row + ",\"\"\"\"" + results + "\n5,x,0.7,1,1,,,,,,,,,field 2 (t): not a number: 'x'\n" +
           row + ",\"c\n,,,,,,,,,quote not closed before the end of the file\n",
       "f0:5: field 2 (t): not a number: 'x'\nf0:6: quote not closed before the end of the file\n"},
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
