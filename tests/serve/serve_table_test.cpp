// POST /api/v1/table answers the bytes that gascalc-batch writes for the
// same table and options.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "as_parameters.h"
#include "http_client.h"
#include "process.h"
#include "server_process.h"

using namespace gascalc_serve_test;

namespace {

gascalc_test::run_result run_batch(const std::string& table, const std::vector<std::string>& args) {
  gascalc_test::run_options options;
  options.args = args;
  options.args.push_back("-q");
  return gascalc_test::run_program(table, options, GASCALC_BATCH_EXE);
}

std::string batch_output(const std::string& table, const std::vector<std::string>& args) {
  const gascalc_test::run_result r = run_batch(table, args);
  EXPECT_LE(r.exit_status, 1) << r.err;
  return r.out;
}

// Records of every kind: in range, out of each limit, with decimals, in
// the order of a generator that is the same on every run.
std::string many_rows(int n, const char* sep, bool comma) {
  std::string t =
      std::string("time") + sep + "p" + sep + "t" + sep + "den" + sep + "co2" + sep + "n2\n";
  for (int i = 0; i < n; ++i) {
    std::string row = std::to_string(i) + sep + std::to_string(0.05 + (i % 257) * 0.05) + sep +
                      std::to_string(245 + (i % 101)) + sep +
                      std::to_string(0.62 + (i % 45) * 0.01) + sep +
                      std::to_string((i % 17) * 1.0) + sep + std::to_string((i % 13) * 1.25);
    if (comma) {
      for (char& c : row) c = c == '.' ? ',' : c;
    }
    t += row + "\n";
  }
  return t;
}

TEST(ServeTable, SameBytesAsGascalcBatch) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string bom = "\xEF\xBB\xBF";
  // "Дата;Время;Давление, МПа;Температура, °С;Плотность, кг/м3;СО2, %;N2, %" in Windows-1251.
  const std::string cp1251_header =
      "\xC4\xE0\xF2\xE0;\xC2\xF0\xE5\xEC\xFF;\xC4\xE0\xE2\xEB\xE5\xED\xE8\xE5, \xCC\xCF\xE0;"
      "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0, \xB0\xD1;"
      "\xCF\xEB\xEE\xF2\xED\xEE\xF1\xF2\xFC, \xEA\xE3/\xEC"
      "3;\xD1\xCE"
      "2, %;N2, %";
  std::string long_line = "5,300,0.7,1,1," + std::string((size_t{1} << 20) + 100, 'x') + "\n";
  std::string late_mark;
  for (int i = 0; i < 60000; ++i) late_mark += "5;300;1;1;1\n";
  late_mark += "5;300;0,7;1;1\n";
  const struct {
    std::string table;
    std::string query;
    std::vector<std::string> args;
  } rows[] = {
      {"5,300,0.7,1,1\n5,300,0.5,1,1\n", "", {}},
      {"5,300,0.7,1,1", "", {}},  // no line end at the end
      {"", "", {}},
      {"\n  \n", "", {}},
      {bom + "meter;p;t;den;co2;n2\r\nA;5;300;0,7;1;1\r\nB;5;300;0,5;1;1\r\nC;5;300;x;1;1\r\n",
       "",
       {}},
      {"p\tt\tden\tco2\tn2\n5\t300\t0.7\t1\t1\n12\t340\t1.05\t15\t15\n", "", {}},
      {"5 300 0,7 1 1\n6   300 0,7 1 1\n", "", {}},
      {"id,p,t,den,co2,n2\n\"a,b\",5,300,0.7,1,1\n\"say \"\"hi\"\"\",5,300,0.7,1,1\n", "", {}},
      {"name,n2,co2,den,t,p\n\"x,y\",1,1,0.7,300,5\nz,1,1,0.7,300,5\n", "", {}},
      {"5,300,0.7,1\n5,300,,1,1\n5,300,abc,1,1\n1e400,300,0.7,1,1\n", "", {}},
      {"5;300;0,7;1;1\n", "digits=9", {"--digits", "9"}},
      {"5;300;0,7;1;1\n", "digits=3&decimal=point", {"--digits", "3", "--decimal-point"}},
      {"5;300;0.7;1;1\n", "decimal=comma", {"--decimal-comma"}},
      {"5;300;0.7;1;1\n", "digits=0", {}},
      {"5;300;0,7;1;1\n", "delimiter=semicolon", {"-d", ";"}},
      // What gascalc-batch refuses (status 2, nothing written) is a 400
      // with its message.
      {"5,300,0.7,1,1\n", "delimiter=semicolon", {"-d", ";"}},
      {"meter;t;den;co2;n2\nA;300;0,7;1;1\n", "", {}},
      {"5 300 0.7 1 1\n", "delimiter=space", {"-d", "space"}},
      {"5\t300\t0.7\t1\t1\n", "delimiter=%09", {"-d", "tab"}},
      {long_line + "5,300,0.7,1,1\n", "", {}},
      {late_mark, "", {}},
      // Archives as they come, and gascalc-batch's options for them.
      {bom + "Дата;Время;Давление, МПа;Температура, °С;Плотность, кг/м3;СО2, %;N2, %\r\n"
             "01.12.2026;00:00;5,1;15,2;0,7123;1,1;0,9\r\n01.12.2026;01:00;5,0;14,8;0,7123;1,1;0,"
             "9\r\n",
       "",
       {}},
      {cp1251_header + "\r\n01.12.2026;00:00;5,1;15,2;0,7123;1,1;0,9\r\n", "", {}},
      {cp1251_header + "\r\n01.12.2026;00:00;5,1;15,2;0,7123;1,1;0,9\r\n",
       "encoding=cp1251",
       {"--encoding", "cp1251"}},
      {"time;p;t\n1;5;300\n2;5,5;301\n",
       "const=den=0.7123&const=co2=1,1&const=n2=0.9",
       {"--const", "den=0.7123", "--const", "co2=1,1", "--const", "n2=0.9"}},
      {"x;5000;26,85\n",
       "column=p=2,t=3&unit=t=C,p=kPa&const=den=0.7&const=co2=1,n2=1",
       {"-c", "p=2,t=3", "-u", "t=C,p=kPa", "--const", "den=0.7", "--const", "co2=1,n2=1"}},
      {"5;300;0,7;1;1;0,1\n4,9;300;0,7;1;1;0,101325\n", "column=patm=6", {"-c", "patm=6"}},
      // The kind of pressure: a barometer beside an unsaid p is refused until said.
      {"Давление;Ратм, кПа;t;den;co2;n2\n5;99;300;0,7;1;1\n", "", {}},
      {"Давление;Ратм, кПа;t;den;co2;n2\n5;99;300;0,7;1;1\n",
       "pressure=gauge",
       {"--pressure", "gauge"}},
      {"Давление;Ратм, кПа;t;den;co2;n2\n5;99;300;0,7;1;1\n",
       "pressure=absolute",
       {"--pressure", "absolute"}},
      {"Отчёт за декабрь\nузел 1\np;t;den;co2;n2\n5;300;0,7;1;1\n", "skip=2", {"--skip", "2"}},
      {"p;t;den;co2;n2\n5;300;0,7;1;1\n", "header=yes", {"--header"}},
      // A bad row's message names the option as a parameter: "unit=patm=mmHg".
      {"p;t;den;co2;n2;patm\n5;300;0,7;1;1;745\n5;300;0,7;1;1;0,1\n",
       "pressure=gauge",
       {"--pressure", "gauge"}},
      {"5;300;0,7;1;1\n", "header=no", {"--no-header"}},
      // A title line's analysis, taken when asked for.
      {"Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85\nДата;Р, МПа;Т, °С\n01.03;0,5;15\n",
       "const_from_title=yes",
       {"--const-from-title"}},

      {"Дата;p;t;den;co2;n2\n01;5;300;0,7;1;1\n02;;;;;\nИтого;;;;;\n", "", {}},
      {"Дата;p;t;den\n01;5;300;0,7\n", "", {}},
      {many_rows(50000, ";", true), "", {}},
      {many_rows(50000, ",", false), "digits=9", {"--digits", "9"}},
  };
  for (const auto& row : rows) {
    const std::string what = row.table.substr(0, 60) + " ?" + row.query;
    const reply r =
        post(server.port(), "/api/v1/table" + (row.query.empty() ? "" : "?" + row.query), row.table,
             "text/csv");
    const gascalc_test::run_result b = run_batch(row.table, row.args);
    if (b.exit_status == 2) {
      // What gascalc-batch refuses, writing nothing, is a 400 with its
      // message: "gascalc-batch: -:1: ..." there, "table:1: ..." here.
      EXPECT_EQ(b.out, "") << what;
      EXPECT_EQ(r.status, 400) << what;
      const std::string prefix = "gascalc-batch: -";
      ASSERT_EQ(b.err.compare(0, prefix.size(), prefix), 0) << b.err;
      // The options are named as the parameters are.
      const std::string in_table =
          as_parameters("table" + b.err.substr(prefix.size(), b.err.find('\n') - prefix.size()));
      EXPECT_NE(r.body.find(in_table), std::string::npos) << what << ": " << r.body << b.err;
      continue;
    }
    ASSERT_EQ(r.status, 200) << what << ": " << r.body.substr(0, 200);
    EXPECT_EQ(r.header("content-type"), "text/csv") << what;
    // A bad row's message names its options as the parameters are named.
    const std::string want = as_parameters(b.out);
    EXPECT_EQ(r.body.size(), want.size()) << what;
    EXPECT_TRUE(r.body == want) << what << "\n"
                                << r.body.substr(0, 300) << "\n---\n"
                                << want.substr(0, 300);
  }
}

// The types a spreadsheet's file may come with, and none at all.
TEST(ServeTable, TakesTheTypesOfATableFile) {
  server_process server;
  const std::string want = batch_output("5,300,0.7,1,1\n", {});
  for (const char* type : {"text/csv", "text/csv; charset=utf-8", "text/plain", "application/csv",
                           "application/vnd.ms-excel", "application/octet-stream", "TEXT/CSV"}) {
    EXPECT_EQ(post(server.port(), "/api/v1/table", "5,300,0.7,1,1\n", type).body, want) << type;
  }
  const std::string bare =
      "POST /api/v1/table HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Length: 14\r\n\r\n5,300,0.7,1,1\n";
  EXPECT_EQ(round_trip(server.port(), bare).body, want);
}

// A workbook as the page sends it, the file as it is: the bytes gascalc-batch
// writes for it, on both endpoints; a file that is no table is refused
// with what it is.
TEST(ServeTable, WorkbooksAndFilesThatAreNoTables) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string dir = std::string(GASCALC_SOURCE_DIR) + "/tests/data/workbooks/";
  const std::vector<std::string> args = {"--const", "den=0.68", "--const",
                                         "co2=0.1", "--const",  "n2=0.9"};
  const std::string query = "?const=den=0.68&const=co2=0.1&const=n2=0.9";
  for (const char* name : {"corrector-archive.xlsx", "corrector-archive.xls"}) {
    std::ifstream in(dir + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty()) << name;
    const reply r = post(server.port(), "/api/v1/table" + query, bytes,
                         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(r.status, 200) << name << r.body;
    EXPECT_EQ(r.body, batch_output(bytes, args)) << name;
    const reply layout =
        post(server.port(), "/api/v1/table/layout" + query, bytes, "application/octet-stream");
    EXPECT_EQ(layout.status, 200) << name;
    EXPECT_NE(layout.body.find("\"header_line\":2"), std::string::npos) << layout.body;
  }
  const struct {
    std::string body, error;
  } refused[] = {
      {"%PDF-1.4\n", "a PDF, not a table: export the archive as CSV or Excel"},
      {"", "an empty file, not a table: choose the file the archive was exported to"},
      {"p,t,den,co2,n2\n",
       "no data rows: the file ends before its table's first row; export the archive with its "
       "rows"},
  };
  for (const auto& c : refused) {
    const reply r = post(server.port(), "/api/v1/table", c.body, "text/csv");
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_NE(r.body.find(c.error), std::string::npos) << r.body;
    const reply layout = post(server.port(), "/api/v1/table/layout", c.body, "text/csv");
    EXPECT_EQ(layout.status, 400) << c.body;
    EXPECT_NE(layout.body.find(c.error), std::string::npos) << layout.body;
  }
}

}  // namespace
