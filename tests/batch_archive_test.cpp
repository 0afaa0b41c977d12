// gascalc-batch on metering archives as they are: Russian spreadsheet
// exports in Windows-1251 or UTF-8, corrector reports with title lines,
// columns by name or number, constants, units, gauge pressure, gaps and
// totals, and what the tool says of what it read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "process.h"
#include "table/encoding.h"

using namespace gascalc_test;

namespace {

run_result batch(const std::string& input, std::vector<std::string> args = {}, bool quiet = true) {
  run_options options;
  if (quiet) args.insert(args.begin(), "-q");
  options.args = std::move(args);
  return run_program(input, options, GASCALC_BATCH_EXE);
}

// The Cyrillic letters and the degree sign of `utf8` as Windows-1251 writes
// them.
std::string to_cp1251(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += utf8[i];
      continue;
    }
    const unsigned cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
    out += static_cast<char>(cp == 0xB0 ? 0xB0 : cp - 0x410 + 0xC0);
  }
  return out;
}

std::string fmt(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%.17g", v);
  return s;
}

// The result fields the tool gives the records `plain` ("p,t,den,co2,n2" in
// MPa, K, %), each after a separator, written with `sep` and `mark`.
std::vector<std::string> results(const std::vector<std::string>& plain, char sep, char mark) {
  std::string input;
  for (const std::string& r : plain) input += r + "\n";
  const run_result r = batch(input, {"--decimal-point"});
  std::vector<std::string> out;
  size_t pos = 0;
  for (const std::string& row : plain) {
    const size_t nl = r.out.find('\n', pos);
    std::string suffix = r.out.substr(pos + row.size(), nl - pos - row.size());
    for (char& c : suffix) c = c == ',' ? sep : c == '.' ? mark : c;
    out.push_back(suffix);
    pos = nl + 1;
  }
  return out;
}

const std::string names = "in_range;limit;z;zc;k;r;u;w;error";
std::string result_names(char sep) {
  std::string n = names;
  for (char& c : n) c = c == ';' ? sep : c;
  return std::string(1, sep) + n;
}

std::string empty_results(char sep) { return std::string(9, sep); }

// The export of a spreadsheet as the issue met it: the same hours saved as
// Windows-1251 with CR LF, as UTF-8 with a byte-order mark, and with tabs.
TEST(BatchArchives, RussianSpreadsheetExports) {
  const std::string head = "Дата;Время;Давление, МПа;Температура, °С;Плотность, кг/м3;СО2, %;N2, %";
  const std::vector<std::string> rows = {"01.01.2024;00:00;5,1;20,5;0,7123;1,1;0,9",
                                         "01.01.2024;01:00;5,12;19,75;0,7123;1,1;0,9",
                                         "01.01.2024;02:00;4,98;-1,5;0,7123;1,1;0,9"};
  const std::string gap = "01.01.2024;03:00;;;;;";
  const std::string total = "Итого;;;;;;;123456,7";
  const std::vector<std::string> plain = {"5.1," + fmt(20.5 + 273.15) + ",0.7123,1.1,0.9",
                                          "5.12," + fmt(19.75 + 273.15) + ",0.7123,1.1,0.9",
                                          "4.98," + fmt(-1.5 + 273.15) + ",0.7123,1.1,0.9"};
  const struct {
    const char* name;
    char sep;
    std::string line_end;
    bool cp1251;
    std::string bom;
  } variants[] = {
      {"Windows-1251", ';', "\r\n", true, ""},
      {"UTF-8 with a mark", ';', "\r\n", false, "\xEF\xBB\xBF"},
      {"tabs", '\t', "\n", false, ""},
  };
  for (const auto& v : variants) {
    auto line = [&](std::string s) {
      for (char& c : s) c = c == ';' ? v.sep : c;
      return v.cp1251 ? to_cp1251(s) : s;
    };
    const std::vector<std::string> want = results(plain, v.sep, ',');
    std::string input = v.bom + line(head) + v.line_end,
                out = v.bom + line(head) + result_names(v.sep) + v.line_end;
    for (size_t i = 0; i < rows.size(); ++i) {
      input += line(rows[i]) + v.line_end;
      out += line(rows[i]) + want[i] + v.line_end;
    }
    for (const std::string& r : {gap, total}) {
      input += line(r) + v.line_end;
      out += line(r) + empty_results(v.sep) + v.line_end;
    }
    const run_result r = batch(input);
    EXPECT_EQ(r.out, out) << v.name;
    EXPECT_EQ(r.err, "") << v.name;
    EXPECT_EQ(r.exit_status, 0) << v.name;
  }
}

// A corrector's report: title lines before the header, gauge pressure in
// kgf/cm2, temperature in °C, the analysis of the month as constants.
TEST(BatchArchives, CorrectorReportWithTitleLines) {
  const std::string titles = "Отчёт корректора СПГ761 за 01.01.2024\nУзел учёта: ГРС-3\n";
  const std::string head = "Дата\tВремя\tPизб, кгс/см2\tT, °C\tQ, м3";
  const std::vector<std::string> rows = {"01.01.2024\t00:00\t5,2\t10,5\t1000",
                                         "01.01.2024\t01:00\t5,25\t11\t1001"};
  const std::vector<std::string> plain = {
      fmt(5.2 * 0.0980665 + 1.033 * 0.0980665) + "," + fmt(10.5 + 273.15) + ",0.7123,1.1,0.9",
      fmt(5.25 * 0.0980665 + 1.033 * 0.0980665) + "," + fmt(11 + 273.15) + ",0.7123,1.1,0.9"};
  const std::vector<std::string> want = results(plain, '\t', ',');
  const std::vector<std::string> consts = {"--const", "den=0,7123,co2=1.1,n2=0.9", "--const",
                                           "patm=1.033"};
  std::string input = titles + "\n" + head + "\n", out = titles + head + result_names('\t') + "\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    input += rows[i] + "\n";
    out += rows[i] + want[i] + "\n";
  }
  const run_result found = batch(input, consts);
  EXPECT_EQ(found.out, out);
  EXPECT_EQ(found.err, "");
  EXPECT_EQ(found.exit_status, 0);
  // --skip passes its lines through as they came, the blank one too.
  std::vector<std::string> skip = consts;
  skip.insert(skip.end(), {"--skip", "3"});
  const run_result skipped = batch(input, skip);
  EXPECT_EQ(skipped.out, titles + "\n" + out.substr(titles.size()));
  // Without the atmospheric pressure a gauge pressure is refused: the title
  // lines before the header are all of the file that is written.
  const run_result refused = batch(input, {"--const", "den=0.7123,co2=1.1,n2=0.9"});
  EXPECT_EQ(refused.out, titles);
  EXPECT_EQ(refused.err,
            "gascalc-batch: -:4: p is a gauge pressure (field 3 'Pизб, кгс/см2'): give the "
            "atmospheric pressure with --const patm=NUMBER (in p's unit, or -u patm=UNIT) or -c "
            "patm=FIELD\n");
  EXPECT_EQ(refused.exit_status, 2);
}

// Unless -q: where each input is read, once per file; the counts at the end;
// the warning when every record fails one limit.
TEST(BatchArchives, SaysWhatWasRead) {
  const std::string head = to_cp1251("Дата;Давление, кгс/см2;Температура;Плотность;СО2;N2");
  const std::string input = head + "\r\n" +
                            to_cp1251("01.01;5,2;20;0,7;1;1\r\n01.01;5,3;;0,7;1;1\r\n") +
                            to_cp1251("01.01;;;;;\r\n01.01;5,3;двадцать;0,7;1;1\r\n");
  const run_result r = batch(input, {}, false);
  EXPECT_EQ(r.err,
            "gascalc-batch: -: header read as Windows-1251\n"
            "gascalc-batch: -: p: field 2 'Давление, кгс/см2', kgf/cm2, absolute (nothing says so; "
            "--pressure gauge if it is gauge)\n"
            "gascalc-batch: -: t: field 3 'Температура', K (no unit given)\n"
            "gascalc-batch: -: den: field 4 'Плотность', kg/m3 (no unit given)\n"
            "gascalc-batch: -: co2: field 5 'СО2', % (no unit given)\n"
            "gascalc-batch: -: n2: field 6 'N2', % (no unit given)\n"
            "gascalc-batch: -: method: nx19, the modified NX19 correlation (--method gross for "
            "the AGA 8 gross method 2 / SGERG-88 virial equation)\n"
            "gascalc-batch: -:3: field 3 (t): empty\n"
            "gascalc-batch: -:5: field 3 (t): not a number: 'двадцать'\n"
            "gascalc-batch: -: every row is outside the t limit: is t in °C? use -u t=C\n"
            "gascalc-batch: 0 rows computed by nx19, 1 outside the limits (1 t), 1 without data, 2 "
            "bad rows\n");
  EXPECT_EQ(r.exit_status, 1);
  // The bad row's text stays in the file's own bytes in the output.
  EXPECT_NE(r.out.find(to_cp1251("field 3 (t): not a number: 'двадцать'")), std::string::npos);
  // Told the unit, every row is computed.
  const run_result c = batch("t;p;den;co2;n2\n20;5;0,7;1;1\n-5;5;0,7;1;1\n", {"-u", "t=C"}, false);
  EXPECT_EQ(
      c.err,
      "gascalc-batch: -: p: field 2 'p', MPa (NO UNIT GIVEN: check it, or say -u p=UNIT), absolute "
      "(nothing says so; --pressure gauge if it is gauge)\ngascalc-batch: -: t: field 1 't', C "
      "(-u)\ngascalc-batch: -: den: field 3 'den', kg/m3 (no unit given)\ngascalc-batch: -: co2: "
      "field 4 'co2', % (no unit given)\ngascalc-batch: -: n2: field 5 'n2', % (no unit "
      "given)\ngascalc-batch: -: method: nx19, the modified NX19 correlation (--method gross "
      "for the AGA 8 gross method 2 / SGERG-88 virial equation)\ngascalc-batch: 2 rows computed "
      "by nx19, 0 outside the limits, 0 without data, 0 bad rows\n");
  const run_result q = batch("t;p;den;co2;n2\n20;5;0,7;1;1\n", {}, true);
  EXPECT_EQ(q.err, "");
}

// Options that place the inputs, and the header rule, on small tables: the
// output line of the record (or the error) for each.
TEST(BatchArchives, ColumnsConstantsUnits) {
  const std::vector<std::string> typical = results({"5,300,0.7,1,1"}, ';', ',');
  const std::string ok = typical[0];
  const struct {
    std::string input;
    std::vector<std::string> args;
    std::string last_line;  // the output's last line; "" with a usage error
    std::string err;        // standard error's first line
    int status;
  } cases[] = {
      {"a;b;c;d;e;f\nx;1;1;0,7;300;5\n",
       {"-c", "p=6,t=5,den=4", "-c", "co2=3,n2=2"},
       "x;1;1;0,7;300;5" + ok,
       "",
       0},
      {"a;b;Давление газа;c\nx;y;5,0;300\n",
       {"-c", "t=c", "--const", "den=0,7", "--const", "co2=1,n2=1"},
       "x;y;5,0;300" + ok,
       "",
       0},
      {"p;t\n5000;26,85\n",
       {"--const", "den=0.7,co2=1,n2=1", "-u", "p=kPa,t=C"},
       "5000;26,85" + results({"5," + fmt(26.85 + 273.15) + ",0.7,1,1"}, ';', ',')[0],
       "",
       0},
      {"P, кПа;T, °C;den;co2;n2\n5000;26,85;0,7;1;1\n",
       {},
       "5000;26,85;0,7;1;1" + results({"5," + fmt(26.85 + 273.15) + ",0.7,1,1"}, ';', ',')[0],
       "",
       0},
      {"p;t;den;co2;n2\n4,9;300;0,7;0,01;0,01\n",
       {"--const", "patm=0.1", "-u", "co2=fraction", "-u", "n2=fraction"},
       "4,9;300;0,7;0,01;0,01" + results({fmt(4.9 + 0.1) + ",300,0.7,1,1"}, ';', ',')[0],
       "",
       0},
      // A headerless table with text after the inputs is data; --no-header
      // makes a first line of text a bad row.
      {"5;300;0,7;1;1;узел 3\n", {}, "5;300;0,7;1;1;узел 3" + ok, "", 0},
      {"p;t;den;co2;n2\n",
       {"--no-header"},
       "p;t;den;co2;n2;;;;;;;;;field 1 (p): not a number: 'p'",
       "gascalc-batch: -:1: field 1 (p): not a number: 'p'",
       1},
      {"1;2;3;4;5\n5;300;0,7;1;1\n",
       {"--header", "-c", "p=1,t=2,den=3,co2=4,n2=5"},
       "5;300;0,7;1;1" + ok,
       "",
       0},
      // Usage errors.
      {"p;t;den;co2;n2\n",
       {"-c", "p=9"},
       "",
       "gascalc-batch: -:1: -c p=9: the header has 5 fields",
       2},
      {"p;t;den;co2;n2\n",
       {"-c", "p=x"},
       "",
       "gascalc-batch: -:1: -c p=x: no field of the header is named so; its fields: 1 'p' 2 't' 3 "
       "'den' 4 'co2' 5 'n2'",
       2},
      {"", {"-c", "p=3", "-c", "p=4"}, "", "gascalc-batch: -c p=4: p is given twice", 2},
      {"",
       {"-u", "t=kelvin"},
       "",
       "gascalc-batch: -u t=kelvin: unknown unit 'kelvin' for t; t takes K, C, F",
       2},
      {"",
       {"--encoding", "koi8-r"},
       "",
       "gascalc-batch: --encoding: unknown encoding 'koi8-r': utf-8 or cp1251",
       2},
      {"p;t;den;co2;n2;P\n",
       {},
       "",
       "gascalc-batch: -:1: fields 1 'p' and 6 'P' both name p: choose one with -c p=FIELD",
       2},
  };
  for (const auto& c : cases) {
    const run_result r = batch(c.input, c.args);
    std::string out = r.out;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), c.last_line) << c.input;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << c.input;
    EXPECT_EQ(r.exit_status, c.status) << c.input;
  }
}

// The same archive split over files, each with its own header, encoding and
// title lines: one table, each file read by its own layout.
TEST(BatchArchives, FilesWithTheirOwnHeaders) {
  const std::string a = testing::TempDir() + "gascalc-archive-a.csv";
  const std::string b = testing::TempDir() + "gascalc-archive-b.csv";
  std::FILE* f = std::fopen(a.c_str(), "wb");
  std::fputs("p;t;den;co2;n2\n5;300;0,7;1;1\n", f);
  std::fclose(f);
  f = std::fopen(b.c_str(), "wb");
  std::fputs(to_cp1251("Январь\nТ, °С;Р, МПа;Плотность;СО2;Азот\n26,85;5;0,7;1;1\n").c_str(), f);
  std::fclose(f);
  const std::string ok = results({"5,300,0.7,1,1"}, ';', ',')[0];
  const std::string k = results({"5," + fmt(26.85 + 273.15) + ",0.7,1,1"}, ';', ',')[0];
  const run_result r = batch("", {a, b});
  // The second file's header differs: it is written, as it came, before its rows.
  EXPECT_EQ(r.out, "p;t;den;co2;n2" + result_names(';') + "\n5;300;0,7;1;1" + ok + "\n" +
                       to_cp1251("Январь\nТ, °С;Р, МПа;Плотность;СО2;Азот") + result_names(';') +
                       "\n26,85;5;0,7;1;1" + k + "\n");
  EXPECT_EQ(r.exit_status, 0);
  // An option's value never takes the file after it.
  const run_result o = batch("", {"-u", "co2=%", a, "-u", "den=kg/m3", b});
  EXPECT_EQ(o.out, r.out);
}

// Under a Russian locale the library's refusals, the reader's notes and the
// header's and options' refusals that have Russian words are said in
// Russian, on standard error and in a bad row's error field (in the table's
// own encoding); options and fixes keep their English spelling.
// LC_ALL, then LC_MESSAGES, then LANG decide.
TEST(BatchArchives, RussianLocaleSaysItInRussian) {
  const std::vector<std::pair<std::string, std::string>> russian = {
      {"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "ru_RU.UTF-8"}};
  const std::string negative_v = "p,t,den,co2,n2,v\n5,300,0.7,1,1,-2\n";
  const struct {
    std::string what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string input;
    std::vector<std::string> args;
    std::string out;  // as UTF-8: a Windows-1251 output is decoded first
    std::string err;
    int status;
    bool cp1251 = false;  // the output is in Windows-1251
  } cases[] = {
      {"a negative v",
       russian,
       negative_v,
       {},
       std::string(
           "p,t,den,co2,n2,v,in_range,limit,z,zc,k,r,u,w,vc,error\n5,300,0.7,1,1,-2,,,,,,,,,,") +
           "поле 6 (v): -2 — не объём: рабочий объём не бывает отрицательным\n",
       "gascalc-batch: -:2: поле 6 (v): -2 — не объём: рабочий объём не бывает отрицательным\n",
       1},
      {"LC_ALL=C over a Russian LANG",
       {{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}},
       negative_v,
       {},
       std::string(
           "p,t,den,co2,n2,v,in_range,limit,z,zc,k,r,u,w,vc,error\n5,300,0.7,1,1,-2,,,,,,,,,,") +
           "field 6 (v): -2 is no volume: a working volume is not negative\n",
       "gascalc-batch: -:2: field 6 (v): -2 is no volume: a working volume is not negative\n",
       1},
      {"LC_MESSAGES over an English LANG",
       {{"LC_ALL", ""}, {"LC_MESSAGES", "ru_RU.CP1251"}, {"LANG", "en_US.UTF-8"}},
       negative_v,
       {},
       std::string(
           "p,t,den,co2,n2,v,in_range,limit,z,zc,k,r,u,w,vc,error\n5,300,0.7,1,1,-2,,,,,,,,,,") +
           "поле 6 (v): -2 — не объём: рабочий объём не бывает отрицательным\n",
       "gascalc-batch: -:2: поле 6 (v): -2 — не объём: рабочий объём не бывает отрицательным\n",
       1},
      {"a Windows-1251 archive with a kPa barometer of 1000",
       russian,
       to_cp1251("Р, кгс/см2;t;den;co2;n2;Ратм, кПа\r\n50;300;0,7;1;1;1000\r\n"),
       {"-u", "p=barg"},
       "Р, кгс/см2;t;den;co2;n2;Ратм, кПа" + result_names(';') + "\r\n" +
           "50;300;0,7;1;1;1000;;;;;;;;;поле 6 (patm): 1000 кПа — не атмосферное давление (от "
           "0,05 до 0,115 МПа)\r\n",
       "gascalc-batch: -:2: поле 6 (patm): 1000 кПа — не атмосферное давление (от 0,05 до "
       "0,115 МПа)\n",
       1,
       true},
      {"a constant patm in MPa",
       russian,
       "p,t,den,co2,n2\n5,300,0.7,1,1\n",
       {"--const", "patm=1"},
       "",
       "gascalc-batch: -:1: --const patm=1: 1 МПа — не атмосферное давление (от 0,05 до 0,115 "
       "МПа); в бар? -u patm=bar\n",
       2},
      {"a barometer beside a p that says no kind",
       russian,
       "p;t;den;co2;n2;Ратм\n5;300;0,7;1;1;0,1\n",
       {},
       "",
       "gascalc-batch: -:1: поле 6 'Ратм' — атмосферное давление, а вид давления p (абсолютное "
       "или избыточное) не указан: задайте --pressure gauge (patm прибавляется к p) или "
       "--pressure absolute (поле переносится, не используется)\n",
       2},
      {"the same in English",
       {{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "C"}},
       "p;t;den;co2;n2;Ратм\n5;300;0,7;1;1;0,1\n",
       {},
       "",
       "gascalc-batch: -:1: field 6 'Ратм' is an atmospheric pressure, and nothing says whether p "
       "is absolute or gauge: say --pressure gauge (patm is added to p) or --pressure absolute "
       "(the field is carried, not used)\n",
       2},
      {"a constant that is no number",
       russian,
       "p,t,den,co2,n2\n5,300,0.7,1,1\n",
       {"--const", "t=abc"},
       "",
       "gascalc-batch: Константа t: не число, 'abc' (--const t=abc)\n"
       "Try 'gascalc-batch --help' for more information.\n",
       2},
      {"a tolerance that is no number",
       russian,
       "p,t,den,co2,n2\n5,300,0.7,1,1\n",
       {"--tolerance", "x"},
       "",
       "gascalc-batch: --tolerance x: нужно отклонение в процентах, 0 или больше\n"
       "Try 'gascalc-batch --help' for more information.\n",
       2},
      {"UTF-16 without a byte-order mark",
       russian,
       std::string("p\0,\0", 4),
       {},
       "",
       "gascalc-batch: -: нулевой байт в позиции 1: файл в UTF-16 без метки порядка байтов (BOM) "
       "не читается; сохраните его в UTF-8, например: iconv -f UTF-16LE -t UTF-8 - > "
       "utf8.csv\n",
       2},
  };
  for (const auto& c : cases) {
    run_options options;
    options.args = c.args;
    options.args.insert(options.args.begin(), "-q");
    options.environment = c.environment;
    const run_result r = run_program(c.input, options, GASCALC_BATCH_EXE);
    EXPECT_EQ(c.cp1251 ? gascalc_table::cp1251_to_utf8(r.out) : r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.exit_status, c.status) << c.what;
  }
}

}  // namespace
