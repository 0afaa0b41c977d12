// POST /api/v1/table answers the bytes that gascalc-batch writes for the
// same table and options.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "as_parameters.h"
#include "http_client.h"
#include "process.h"
#include "server_process.h"
#include "table/options.h"
#include "table/workbook.h"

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
      {"%PDF-1.4\n",
       "a PDF, not a table: export the archive as CSV or Excel\",\"id\":\"not_a_table\","
       "\"message_ru\":\"это PDF, а не таблица: выгрузите архив в CSV или Excel"},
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
  // A sheet not in the workbook: named apart, for the sheet to be chosen again.
  std::ifstream in(dir + "corrector-archive.xlsx", std::ios::binary);
  const std::string xlsx{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const char* path : {"/api/v1/table", "/api/v1/table/layout"}) {
    const reply r = post(server.port(), std::string(path) + query + "&sheet=9", xlsx,
                         "application/octet-stream");
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_NE(r.body.find("the workbook has no sheet 9, only 1: 1 'corrector-archive'\",\"id\":"
                          "\"sheet_refused\",\"message_ru\":\"в книге нет листа 9, листов всего "
                          "1: 1 'corrector-archive'\""),
              std::string::npos)
        << path << " " << r.body;
  }
}

// A sheet of a workbook (the table's by default), as the table reader reads
// any workbook.
std::string sheet_text(const std::string& bytes, const std::string& sheet = "") {
  gascalc_table::table_choice start;
  start.sheet = sheet;
  const gascalc_table::table_file f =
      gascalc_table::read_table_file(bytes, gascalc_table::dialect_choice{}, start);
  EXPECT_FALSE(f.refusal) << (f.refusal ? refusal_text(*f.refusal) : "");
  return f.text;
}

// format=xlsx answers the workbook gascalc-batch writes for the same table,
// from a CSV or a workbook, its summary in the header when asked.
TEST(ServeTable, WorkbookOut) {
  server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string dir = std::string(GASCALC_SOURCE_DIR) + "/tests/data/workbooks/";
  const std::vector<std::string> args = {"--const", "den=0.68",  "--const", "co2=0.1",  "--const",
                                         "n2=0.9",  "--compare", "k=K",     "--format", "xlsx"};
  const std::string query =
      "?const=den=0.68&const=co2=0.1&const=n2=0.9&compare=k=K&format=xlsx&summary=yes";
  for (const char* name : {"corrector-archive.csv", "corrector-archive.xlsx"}) {
    std::ifstream in(dir + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const reply r = post(server.port(), "/api/v1/table" + query, bytes, "text/csv");
    ASSERT_EQ(r.status, 200) << name << r.body;
    EXPECT_EQ(r.header("content-type"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_NE(r.header("content-disposition").find("gascalc.xlsx"), std::string::npos);
    EXPECT_NE(r.header("x-gascalc-summary").find("\"computed\":28"), std::string::npos)
        << r.header("x-gascalc-summary");
    const std::string text = sheet_text(r.body);
    EXPECT_NE(text.find("k_dev"), std::string::npos);
    const std::string batch = batch_output(bytes, args);
    EXPECT_EQ(text, sheet_text(batch)) << name;
    // The summary sheet as gascalc-batch's, the table named "table", not "-".
    std::string summary = sheet_text(batch, "2");
    for (size_t at = 0; (at = summary.find("-:", at)) != std::string::npos; at += 6) {
      summary.replace(at, 2, "table:");
    }
    EXPECT_NE(summary.find("table: p: field 3 'P абс., МПа', MPa"), std::string::npos) << summary;
    if (std::string(name).ends_with(".xlsx")) {
      EXPECT_NE(summary.find("table: an .xlsx workbook: sheet 1 'corrector-archive' of 1"),
                std::string::npos)
          << summary;
    }
    EXPECT_EQ(sheet_text(r.body, "2"), summary) << name;
  }
  // What a sheet cannot hold is known before the answer, and refused.
  const reply wide =
      post(server.port(), "/api/v1/table?format=xlsx",
           "p,t,den,co2,n2,note\n5,300,0.7,1,1," + std::string(40000, 'x') + "\n", "text/csv");
  EXPECT_EQ(wide.status, 400);
  EXPECT_NE(wide.body.find("more than a cell holds"), std::string::npos) << wide.body;
}

// A whole answer read off its connection until the server closes it: the
// status, and the body's chunks decoded, with whether its last chunk came
// and how soon after its last byte the connection closed.
struct raw_answer {
  int status = 0;
  std::string head;
  std::string body;
  bool complete = false;    // the chunked body's last chunk came
  long long close_ms = -1;  // from the last byte to the close; -1: not closed in time
};

raw_answer read_raw(connection& c) {
  using namespace std::chrono;
  raw_answer a;
  // Read until the close; once bytes have come, at most 3 s without one,
  // far past the second a close may take.
  const auto deadline = steady_clock::now() + seconds(60);
  auto last = steady_clock::now();
  size_t seen = 0;
  while (!c.closed_by_server(100)) {
    const auto now = steady_clock::now();
    if (c.pending().size() != seen) seen = c.pending().size(), last = now;
    if (now > deadline || (seen > 0 && now - last > seconds(3))) break;
  }
  a.close_ms = c.close_delay_ms();
  const std::string& raw = c.pending();
  const size_t head_end = raw.find("\r\n\r\n");
  if (head_end == std::string::npos) return a;
  a.head = raw.substr(0, head_end);
  a.status = std::atoi(a.head.c_str() + a.head.find(' ') + 1);
  for (size_t pos = head_end + 4; pos < raw.size();) {
    const size_t crlf = raw.find("\r\n", pos);
    if (crlf == std::string::npos) break;
    const size_t size = std::strtoul(raw.c_str() + pos, nullptr, 16);
    if (crlf + 2 + size + 2 > raw.size()) break;
    if (size == 0) {
      a.complete = true;
      break;
    }
    a.body.append(raw, crlf + 2, size);
    pos = crlf + 2 + size + 2;
  }
  return a;
}

raw_answer read_raw(int port, const std::string& request) {
  connection c(port);
  return c.send(request) ? read_raw(c) : raw_answer{};
}

std::string table_request(const std::string& table, const std::string& query = "",
                          const char* version = "HTTP/1.1") {
  return "POST /api/v1/table" + (query.empty() ? "" : "?" + query) + " " + version +
         "\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Type: text/csv\r\nContent-Length: " +
         std::to_string(table.size()) + "\r\n\r\n" + table;
}

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (const char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

// The status rule: a fault known before the first byte of the body is the
// answer (400, or 503 for the memory budget); one found after the body has
// begun ends it without its last chunk, never as a complete 200. On one
// thread the window computed ahead is two chunks, so a fault after some
// 300 KiB of rows is found once the body has begun.
TEST(ServeTable, AFaultNeverEndsAsACompleteAnswer) {
  server_process server({"--threads", "1"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string header = "p,t,den,co2,n2\n";
  std::string rows;
  for (int i = 0; i < 25000; ++i) rows += "5,300,0.7,1,1\n";
  // A low surrogate without its high one, then more rows.
  const std::string bad16 = std::string("\xFF\xFE") + utf16le(header + "5,300,0.7,1,1\n") +
                            std::string("\x00\xDC", 2) + utf16le("5,300,0.7,1,1\n");
  const std::string late16 = std::string("\xFF\xFE") + utf16le(header + rows) +
                             std::string("\x00\xDC", 2) + utf16le("5,300,0.7,1,1\n");
  const std::string utf16_fault = "malformed UTF-16 at byte ";
  // A header mid-file that gives no layout, and a quote left open that
  // swallows the rest: the rest of the table is refused.
  const std::string late_header = header + rows + "p,t,p,co2,n2\n5,300,5,1,1\n";
  const std::string header_fault = "fields 1 'p' and 3 'p' both name p";
  const std::string late_quote = header + rows + "5,300,\"0.7,1,1\n" + rows;
  const std::string quote_fault = "a quote opened in this row is not closed";
  const struct {
    std::string table;
    std::string query;
    const char* version;
    int status;
    bool complete;
    std::string fault;
  } cases[] = {
      {bad16, "", "HTTP/1.1", 400, true, utf16_fault},              // found with the first rows
      {late16, "", "HTTP/1.1", 200, false, utf16_fault},            // after 25000 rows sent
      {late16, "summary=yes", "HTTP/1.1", 400, true, utf16_fault},  // computed whole first
      {late16, "", "HTTP/1.0", 400, true, utf16_fault},  // no chunks: computed whole first
      {header + "p,t,p,co2,n2\n5,300,5,1,1\n", "", "HTTP/1.1", 400, true, header_fault},
      {late_header, "summary=yes", "HTTP/1.1", 400, true, header_fault},
      {header + "5,300,\"0.7,1,1\n" + rows, "", "HTTP/1.1", 400, true, quote_fault},
      {late_quote, "", "HTTP/1.1", 200, false, quote_fault},
      {late_quote, "", "HTTP/1.0", 400, true, quote_fault},
  };
  for (const auto& c : cases) {
    const std::string what =
        std::to_string(c.table.size()) + " bytes ?" + c.query + " " + c.version;
    const raw_answer a = read_raw(server.port(), table_request(c.table, c.query, c.version));
    EXPECT_EQ(a.status, c.status) << what << "\n" << a.head;
    // Cut or whole, the connection closes as its last bytes are sent.
    EXPECT_TRUE(a.close_ms >= 0 && a.close_ms < 1000) << what << ": " << a.close_ms << " ms";
    if (c.status == 400) {
      EXPECT_NE(a.head.find("Content-Length"), std::string::npos) << what;
      const reply r = round_trip(server.port(), table_request(c.table, c.query, c.version));
      EXPECT_NE(r.body.find("table:"), std::string::npos) << what << r.body;
      EXPECT_NE(r.body.find(c.fault), std::string::npos) << what << r.body;
      continue;
    }
    EXPECT_NE(a.head.find("Transfer-Encoding: chunked"), std::string::npos) << what;
    EXPECT_FALSE(a.complete) << what;
    // What went before the fault is what gascalc-batch writes before it.
    const gascalc_test::run_result b = run_batch(c.table, {});
    EXPECT_EQ(b.exit_status, 2);
    EXPECT_NE(b.err.find(c.fault), std::string::npos) << b.err;
    EXPECT_TRUE(a.body == b.out) << what << ": " << a.body.size() << " bytes, " << b.out.size();
  }
  // The server goes on.
  EXPECT_EQ(post(server.port(), "/api/v1/table", "5,300,0.7,1,1\n", "text/csv").status, 200);
}

// A quote left open on the last line only swallows no row: that row is a
// bad one, as gascalc-batch writes it, and the answer is complete.
TEST(ServeTable, AQuoteOpenOnTheLastLineIsABadRow) {
  server_process server({"--threads", "1"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::string table = "p,t,den,co2,n2\n";
  for (int i = 0; i < 25000; ++i) table += "5,300,0.7,1,1\n";
  table += "5,300,\"0.7,1,1\n";
  const gascalc_test::run_result b = run_batch(table, {});
  EXPECT_EQ(b.exit_status, 1);
  const raw_answer a = read_raw(server.port(), table_request(table));
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.complete);
  EXPECT_TRUE(a.body == b.out) << a.body.size() << " bytes, " << b.out.size();
  const reply r = post(server.port(), "/api/v1/table?summary=yes", table, "text/csv");
  EXPECT_EQ(r.status, 200);
  const auto j = nlohmann::json::parse(r.header("x-gascalc-summary"));
  EXPECT_EQ(j["computed"], 25000);
  EXPECT_EQ(j["bad"], 1);
  EXPECT_EQ(j["bad_rows"][0]["line"], 25002);
  EXPECT_EQ(j["bad_rows"][0]["message"], "quote not closed before the end of the file");
}

TEST(ServeTable, TheMemoryBudgetLateAndEarly) {
  // Room for the body, the answer's buffer and a chunk of rows with its
  // output, not for the long row's, nor for all the rows' output at once.
  // The whole budget for the one client: its default share, --max-body,
  // would hold the body and nothing of its work.
  server_process server({"--threads", "1", "--max-body", "1200K", "--max-memory", "3400K",
                         "--max-memory-per-client", "0"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::string table;
  for (int i = 0; i < 10000; ++i) table += "5,300,0.7,1,1\n";
  table += "5,300,0.7,1,1," + std::string(1000 << 10, 'x') + "\n5,300,0.7,1,1\n";
  const raw_answer late = read_raw(server.port(), table_request(table));
  EXPECT_EQ(late.status, 200) << late.head;
  EXPECT_FALSE(late.complete);
  EXPECT_TRUE(late.close_ms >= 0 && late.close_ms < 1000) << late.close_ms << " ms";
  // Rows went before the fault, as many as were computed before memory ran
  // out (which chunk meets it depends on the threads' timing), each whole
  // and as gascalc-batch writes it.
  const gascalc_test::run_result b = run_batch(table, {});
  EXPECT_GT(late.body.size(), size_t{0});
  EXPECT_LT(late.body.size(), b.out.size());
  EXPECT_TRUE(b.out.compare(0, late.body.size(), late.body) == 0);
  EXPECT_EQ(late.body.back(), '\n');
  const raw_answer early = read_raw(server.port(), table_request(table, "summary=yes"));
  EXPECT_EQ(early.status, 503) << early.head;
  EXPECT_NE(early.head.find("Retry-After: 1"), std::string::npos);
  // Its memory comes back: a small table goes through.
  EXPECT_EQ(post(server.port(), "/api/v1/table", "5,300,0.7,1,1\n", "text/csv").status, 200);
}

// A cut answer lets go of its connection within a second or so of the
// cut, not --timeout later, even beside a connection idle since before it:
// with room for two, a third is taken. The stop on SIGTERM then finds
// nothing in flight.
TEST(ServeTable, ACutAnswerLetsGoOfItsConnection) {
  using namespace std::chrono;
  server_process server(
      {"--threads", "1", "--max-connections", "2", "--timeout", "60", "--header-timeout", "60"});
  ASSERT_NE(server.port(), 0) << server.err();
  connection idle(server.port());
  ASSERT_TRUE(idle.connected());
  std::string rows;
  for (int i = 0; i < 25000; ++i) rows += "5,300,0.7,1,1\n";
  const std::string table = "p,t,den,co2,n2\n" + rows + "5,300,\"0.7,1,1\n" + rows;
  const raw_answer cut = read_raw(server.port(), table_request(table));
  ASSERT_EQ(cut.status, 200) << cut.head;
  ASSERT_FALSE(cut.complete);
  const auto cut_at = steady_clock::now();
  int status = 0;
  while (status != 200 && steady_clock::now() - cut_at < seconds(5)) {
    status = get(server.port(), "/healthz").status;
    if (status != 200) std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_EQ(status, 200);
  EXPECT_LT(steady_clock::now() - cut_at, milliseconds(2500));
  // The last request ends on the server once its line is logged, which may
  // come just after the client has read its answer.
  for (int i = 0; i < 200 && server.err().find("\"GET /healthz\" 200") == std::string::npos; ++i) {
    std::this_thread::sleep_for(milliseconds(10));
  }
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait_exit(5000), 0) << server.err();
  EXPECT_NE(server.err().find("finishing 0 requests in flight"), std::string::npos) << server.err();
}

// A client slow to read a cut answer gets all of it, though the server
// lets go of the connection before: the client reads nothing until well
// after that, and sends more once the answer is cut (a next request, as a
// client that does not wait for an answer sends it).
TEST(ServeTable, ACutAnswerReachesAClientThatReadsLate) {
  using namespace std::chrono;
  server_process server({"--threads", "1"});
  ASSERT_NE(server.port(), 0) << server.err();
  std::string rows;
  for (int i = 0; i < 25000; ++i) rows += "5,300,0.7,1,1\n";
  const std::string table = "p,t,den,co2,n2\n" + rows + "5,300,\"0.7,1,1\n" + rows;
  connection c(server.port());
  ASSERT_TRUE(c.send(table_request(table)));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(c.send("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  std::this_thread::sleep_for(milliseconds(2500));
  const raw_answer a = read_raw(c);
  EXPECT_EQ(a.status, 200) << a.head;
  EXPECT_FALSE(a.complete);
  const gascalc_test::run_result b = run_batch(table, {});
  EXPECT_TRUE(a.body == b.out) << a.body.size() << " bytes, " << b.out.size();
}

// A client gone in the middle of a long answer: the server stops sending,
// logs the answer as cut ("error" when a write failed, "client-closed"),
// and answers the next one.
TEST(ServeTable, AClientGoneMidAnswer) {
  server_process server({"--threads", "1"});
  ASSERT_NE(server.port(), 0) << server.err();
  const std::string table = many_rows(200000, ",", false);
  {
    connection c(server.port());
    ASSERT_TRUE(c.send(table_request(table)));
    ASSERT_TRUE(c.readable(30000));
  }  // closed after the first bytes
  const std::string logged = "\"POST /api/v1/table\" 200 ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (server.err().find(logged) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const std::string log = server.err();
  const size_t at = log.find(logged);
  ASSERT_NE(at, std::string::npos) << log;
  const std::string line = log.substr(at, log.find('\n', at) - at);
  EXPECT_TRUE(line.ends_with(" error") || line.ends_with(" client-closed")) << line;
  EXPECT_EQ(post(server.port(), "/api/v1/table", "5,300,0.7,1,1\n", "text/csv").status, 200);
}

}  // namespace
