// gascalc-batch writing workbooks: the workbook read back (with the table
// library's own reader) holds the CSV output cell for cell, its numbers
// the same bits; its rows shaded by verdict, its header frozen, its charts;
// what a sheet cannot hold refused, and -o and --format never at odds.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "number/number.h"
#include "process.h"
#include "table/dialect.h"
#include "table/encoding.h"
#include "table/options.h"
#include "table/workbook.h"

using namespace gascalc_test;
using namespace gascalc_table;
using namespace gascalc_number;

namespace {

const std::string bom = "\xEF\xBB\xBF";

run_result batch(const std::string& input, std::vector<std::string> args) {
  run_options options;
  options.args = std::move(args);
  return run_program(input, options, GASCALC_BATCH_EXE);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A cell of a table of text: a number (as the table reader reads one) or a text.
struct cell {
  bool number = false;
  double value = 0;
  std::string text;
};

// The cells of `text`, a table in `sep`, without the empty cells that end a row.
std::vector<std::vector<cell>> cells_of(std::string_view text, separator sep) {
  if (text.substr(0, 3) == bom) text.remove_prefix(3);
  std::vector<std::vector<cell>> rows;
  record_scanner scanner(sep);
  while (!text.empty()) {
    const char* e = scanner.scan(text.data(), text.data() + text.size(), true);
    std::string_view line = text.substr(0, e ? static_cast<size_t>(e - text.data()) : text.size());
    text.remove_prefix(line.size());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    std::vector<cell> row;
    for (const std::string_view f : all_fields(line, sep)) {
      cell c;
      // A code or a date such as 01.12 stays text.
      const size_t digits = f.find_first_not_of(" \"+-");
      const bool leading_zero = digits != std::string_view::npos && digits + 1 < f.size() &&
                                f[digits] == '0' && f[digits + 1] >= '0' && f[digits + 1] <= '9';
      c.number = !leading_zero && parse_number(f, sep != ',', c.value) == number_status::ok;
      c.text = f;
      if (c.text.size() >= 2 && c.text.front() == '"') {
        std::string inner;
        for (size_t i = 1; i + 1 < c.text.size(); ++i) {
          inner += c.text[i];
          if (c.text[i] == '"') ++i;  // a doubled quote is one
        }
        c.text = inner;
      }
      row.push_back(c);
    }
    while (!row.empty() && !row.back().number && row.back().text.empty()) row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// The table sheet of the workbook `bytes` as text, read as any workbook is.
std::string sheet_text(const std::string& bytes, const std::string& sheet, separator& sep) {
  dialect_choice choice;
  table_choice start;
  start.sheet = sheet;
  const table_file f = read_table_file(bytes, choice, start);
  EXPECT_FALSE(f.refusal) << (f.refusal ? refusal_text(*f.refusal) : "");
  sep = f.sep;
  return f.text;
}

// Every cell of `csv` (gascalc-batch's text output, in `sep`) is in the
// workbook: a number as the same double, a text as the same text.
void expect_same_cells(const std::string& csv, separator sep, const std::string& xlsx) {
  separator sheet_sep = 0;
  const auto want = cells_of(csv, sep);
  const std::string text = sheet_text(xlsx, "1", sheet_sep);
  const auto got = cells_of(text, sheet_sep);
  ASSERT_EQ(got.size(), want.size());
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(got[r].size(), want[r].size()) << "row " << r + 1;
    for (size_t c = 0; c < want[r].size(); ++c) {
      const cell& w = want[r][c];
      const cell& g = got[r][c];
      SCOPED_TRACE("row " + std::to_string(r + 1) + ", field " + std::to_string(c + 1) + ": " +
                   w.text);
      EXPECT_EQ(g.number, w.number) << g.text;
      if (w.number) {
        EXPECT_EQ(std::memcmp(&g.value, &w.value, sizeof(double)), 0) << g.text;
      } else {
        EXPECT_EQ(g.text, w.text);
      }
    }
  }
}

// A part of the workbook `bytes`, unpacked.
std::string part(const std::string& bytes, const char* name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  std::string out;
  if (z == nullptr) {
    zip_source_free(src);
    return out;
  }
  if (zip_file_t* f = zip_fopen(z, name, 0)) {
    char buf[4096];
    for (zip_int64_t n; (n = zip_fread(f, buf, sizeof buf)) > 0;) {
      out.append(buf, static_cast<size_t>(n));
    }
    zip_fclose(f);
  }
  zip_close(z);
  return out;
}

const std::vector<std::string> corrector_args = {"-q",      "--const",     "den=0.68", "--const",
                                                 "co2=0.1", "--const",     "n2=0.9",   "--compare",
                                                 "k=K",     "--tolerance", "0.008"};

// Rows of every verdict, a units row, a decimal comma, quotes, Windows-1251.
const std::string mixed_table =
    "\xC0\xF0\xF5\xE8\xE2 \xF3\xE7\xEB\xE0 1\n"                      // "Архив узла 1"
    "p;t;den;co2;n2;v;\xCF\xF0\xE8\xEC\xE5\xF7\xE0\xED\xE8\xE5;K\n"  // "Примечание"
    "\xCC\xCF\xE0;K;\xEA\xE3/\xEC\x33;%;%;\xEC\x33;;\n"  // "МПа;K;кг/м3;%;%;м3;;"
    "5,2;300;0,7;1;1;10;\"a; \"\"b\"\"\";0,9133\n"
    "50;300;0,7;1;1;10;01.12;\n"
    ";;;;;;;\n"
    "x;300;0,7;1;1;1;;\n"
    "0,55;278,5;0,68;0,1;0,9;100,25;\xEF\xF0\xEE\xE2\xE5\xF0\xEA\xE0;0,5\n";  // "проверка"

TEST(BatchWorkbookOut, ReadsBackAsItsCsv) {
  const std::string data = std::string(GASCALC_SOURCE_DIR) + "/tests/data/workbooks/";
  const struct {
    std::string name, input;
    separator sep;
    std::vector<std::string> args;
  } cases[] = {
      {"corrector archive", bom + file_bytes(data + "corrector-archive.csv"), ',', corrector_args},
      {"every verdict, Windows-1251", mixed_table, ';', {"-q", "--compare", "k=K"}},
      {"six digits, a point", mixed_table, ';', {"-q", "--digits", "6", "--decimal-point"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result csv = batch(c.input, c.args);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--format", "xlsx"});
    const run_result xlsx = batch(c.input, args);
    EXPECT_EQ(xlsx.exit_status, csv.exit_status);
    EXPECT_EQ(xlsx.err, csv.err);
    const bool cp1251 = !is_utf8(csv.out);
    expect_same_cells(cp1251 ? cp1251_to_utf8(csv.out) : csv.out, c.sep, xlsx.out);
  }
  // -o names the file; the same bytes as on standard output.
  const std::string path = testing::TempDir() + "gascalc-batch-out.xlsx";
  const run_result to_file = batch(mixed_table, {"-q", "-o", path});
  EXPECT_EQ(to_file.out, "");
  const run_result piped = batch(mixed_table, {"-q", "--format", "xlsx"});
  EXPECT_EQ(part(file_bytes(path), "xl/worksheets/sheet1.xml"),
            part(piped.out, "xl/worksheets/sheet1.xml"));
  const std::string csv_path = testing::TempDir() + "gascalc-batch-out.csv";
  batch(mixed_table, {"-q", "-o", csv_path});
  EXPECT_EQ(file_bytes(csv_path), batch(mixed_table, {"-q"}).out);
}

TEST(BatchWorkbookOut, ShadedFrozenCharted) {
  const run_result r =
      batch(mixed_table, {"-q", "--format", "xlsx", "--compare", "k=K", "--tolerance", "0.001"});
  const std::string sheet = part(r.out, "xl/worksheets/sheet1.xml");
  ASSERT_FALSE(sheet.empty());
  // The style of each row's first cell: none for a row computed, one per
  // verdict else, beyond the tolerance too.
  const auto styles_of = [](const std::string& xml) {
    std::map<int, std::string> style;
    for (size_t at = xml.find("<row r=\""); at != std::string::npos;
         at = xml.find("<row r=\"", at + 1)) {
      const int row = std::stoi(xml.substr(at + 8));
      const size_t cell = xml.find('>', at) + 1;
      if (xml.compare(cell, 7, "<c r=\"A") != 0) continue;  // the row's first cell is not in A
      const size_t end = xml.find('>', cell);
      const std::string head = xml.substr(cell, end - cell);
      const size_t s_at = head.find(" s=\"");
      style[row] = s_at == std::string::npos
                       ? std::string()
                       : head.substr(s_at + 4, head.find('"', s_at + 4) - (s_at + 4));
    }
    return style;
  };
  std::map<int, std::string> style = styles_of(sheet);
  ASSERT_EQ(style.size(), 8u);
  const std::set<std::string> verdicts = {style[4], style[5], style[6], style[7]};
  EXPECT_EQ(verdicts.size(), 4u) << "beyond, outside, without data and bad look apart";
  EXPECT_EQ(verdicts.count(""), 0u);
  EXPECT_EQ(style[8], style[4]);  // beyond the tolerance both
  EXPECT_NE(style[2], "");        // the header
  const run_result plain = batch(mixed_table, {"-q", "--format", "xlsx"});
  style = styles_of(part(plain.out, "xl/worksheets/sheet1.xml"));
  EXPECT_EQ(style[4], "");
  EXPECT_EQ(style[8], "");
  // The header and its units row frozen.
  EXPECT_NE(sheet.find("<pane ySplit=\"3\" topLeftCell=\"A4\""), std::string::npos);
  const std::string styles = part(r.out, "xl/styles.xml");
  for (const char* fill : {"FFFADD8C", "FFD2D6DA", "FFE59E9E"}) {
    EXPECT_NE(styles.find(fill), std::string::npos) << fill;
  }
  // The charts: k and the deviations, on the summary sheet.
  EXPECT_NE(part(r.out, "xl/workbook.xml").find("<sheet name=\"Итог\""), std::string::npos);
  EXPECT_NE(part(r.out, "xl/charts/chart1.xml").find("'Таблица'!$M$4:$M$8"), std::string::npos);
  EXPECT_NE(part(r.out, "xl/charts/chart2.xml").find("'Таблица'!$R$4:$R$8"), std::string::npos);
  EXPECT_NE(part(plain.out, "xl/charts/chart1.xml"), "");
  EXPECT_EQ(part(plain.out, "xl/charts/chart2.xml"), "");
}

// The lines of gascalc-batch's standard error, without its name.
std::vector<std::string> told_lines(const std::string& err) {
  std::vector<std::string> lines;
  const std::string name = "gascalc-batch: ";
  for (size_t at = 0; at < err.size();) {
    const size_t end = std::min(err.find('\n', at), err.size());
    std::string line = err.substr(at, end - at);
    if (line.compare(0, name.size(), name) == 0) line.erase(0, name.size());
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// True for a line that says how an input is read ("FILE: p: field 3 ...",
// "FILE:12: k compared with field 7 ...", "FILE: an .xls workbook: sheet 1
// ..."), not a bad row's ("FILE:7: field 1 (p): ...") or the summary's.
bool reading_line(const std::string& line) {
  size_t at = line.find(": ");
  if (at == std::string::npos) return false;
  const std::string said = line.substr(at + 2);
  for (const char* input : {"p", "t", "den", "co2", "n2", "patm", "v"}) {
    if (said.compare(0, std::strlen(input) + 2, std::string(input) + ": ") == 0) return true;
  }
  for (const char* sheet : {"an .xlsx workbook: sheet ", "an .xls workbook: sheet "}) {
    if (said.compare(0, std::strlen(sheet), sheet) == 0) return true;
  }
  return said == "header read as Windows-1251" ||
         said == "dates and times written as yyyy-mm-dd hh:mm:ss, not as shown" ||
         said.find(" compared with field ") != std::string::npos;
}

// The summary sheet of the workbook `xlsx`: its column A in blocks under
// their headings ("What was read", "Summary"), and its figures by name.
struct summary_sheet {
  std::map<std::string, std::vector<std::string>> block;
  std::map<std::string, cell> figure;
};

summary_sheet read_summary_sheet(const std::string& xlsx) {
  separator sep = 0;
  const std::string text = sheet_text(xlsx, "2", sep);  // sets sep
  summary_sheet out;
  std::string in;
  for (const auto& row : cells_of(text, sep)) {
    if (row.empty()) continue;
    const std::string& a = row[0].text;
    if (a == "What was read" || a == "Summary" || a == "Figures") {
      in = a;
    } else if (in == "Figures" && row.size() > 1) {
      out.figure[a] = row[1];
    } else {
      out.block[in].push_back(a);
    }
  }
  return out;
}

TEST(BatchWorkbookOut, SummarySheetSaysWhatTheRunSaid) {
  const std::string data = std::string(GASCALC_SOURCE_DIR) + "/tests/data/workbooks/";
  const std::string layouts = testing::TempDir() + "gascalc-batch-layouts.csv";
  // A header again after a title and blank lines, read by its own layout.
  std::ofstream(layouts) << "p;t;den;co2;n2\n5;300;0,7;1;1\n\nNode 2\n\nt;p;den;co2;n2;v\n"
                            "300;5;0,7;1;1;3\n";
  const struct {
    std::string name, input;
    std::vector<std::string> args;
    // Figures and where --summary-json has each, exact.
    std::vector<std::pair<std::string, std::string>> figures;
  } cases[] = {
      {"corrector archive",
       bom + file_bytes(data + "corrector-archive.csv"),
       {"--const", "den=0.68", "--const", "co2=0.1", "--const", "n2=0.9", "--compare", "k=K",
        "--compare", "vc=Vс", "--tolerance", "0.008"},
       {{"sum v, all rows", "/v"},
        {"sum vc, rows computed", "/vc"},
        {"k_dev: largest deviation", "/compared/k/largest"},
        {"k_dev: mean deviation", "/compared/k/mean"},
        {"k_dev: lowest deviation", "/compared/k/lowest"},
        {"k_dev: highest deviation", "/compared/k/highest"},
        {"k: tolerance", "/tolerance/k/value"},
        {"sum vc archived, rows compared", "/compared/vc/vc_archived"},
        {"sum vc recomputed, rows compared", "/compared/vc/vc_recomputed"},
        {"vc: rows compared", "/compared/vc/rows"}}},
      {"every verdict, Windows-1251",
       mixed_table,
       {"--compare", "k=K"},
       {{"rows computed", "/computed"},
        {"rows outside the limits", "/outside_total"},
        {"rows outside the p limit", "/outside/p"},
        {"rows without data", "/without_data"},
        {"bad rows", "/bad"},
        {"sum v, rows computed", "/v_computed"},
        {"sum v, rows outside the p limit", "/v_not_converted/p"},
        {"sum v, bad rows", "/v_not_converted/bad"},
        {"k_dev: mean deviation", "/compared/k/mean"}}},
      {"headers again", "", {layouts, layouts}, {{"rows computed", "/computed"}}},
      // A workbook's sheet, said before its layout; a CSV after it, read as before.
      {"workbooks",
       "",
       {"--const", "den=0.68", "--const", "co2=0.1", "--const", "n2=0.9",
        data + "corrector-archive.xlsx", data + "corrector-archive.xls", layouts},
       {{"rows computed", "/computed"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const run_result csv = batch(c.input, c.args);
    std::vector<std::string> args = c.args;
    const std::string json_path = testing::TempDir() + "gascalc-batch-summary.json";
    args.insert(args.end(), {"--format", "xlsx", "--summary-json", json_path});
    const run_result xlsx = batch(c.input, args);
    const nlohmann::json exact = nlohmann::json::parse(std::ifstream(json_path));
    ASSERT_EQ(xlsx.err, csv.err);
    auto [block, figure] = read_summary_sheet(xlsx.out);
    // What was read: the lines gascalc-batch says of the inputs, then the method.
    const std::vector<std::string> told = told_lines(csv.err);
    std::vector<std::string> reading;
    for (const std::string& line : told) {
      if (reading_line(line)) reading.push_back(line);
    }
    ASSERT_FALSE(reading.empty());
    reading.push_back("method: nx19");
    EXPECT_EQ(block["What was read"], reading);
    // -q keeps what was read off standard error, not off the sheet.
    args.insert(args.begin(), "-q");
    const run_result quiet = batch(c.input, args);
    for (const std::string& line : told_lines(quiet.err)) EXPECT_FALSE(reading_line(line)) << line;
    EXPECT_EQ(read_summary_sheet(quiet.out).block["What was read"], reading);
    // The summary: the lines that end standard error.
    const std::vector<std::string>& lines = block["Summary"];
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(told.size(), lines.size());
    EXPECT_EQ(std::vector<std::string>(told.end() - static_cast<long>(lines.size()), told.end()),
              lines);
    // Its figures, as numbers: the exact doubles that the lines round.
    for (const auto& [name, pointer] : c.figures) {
      SCOPED_TRACE(name);
      ASSERT_EQ(figure.count(name), 1u);
      const nlohmann::json& at = exact.at(nlohmann::json::json_pointer(pointer));
      ASSERT_TRUE(at.is_number()) << pointer;
      const double want = at.get<double>();
      EXPECT_TRUE(figure[name].number) << figure[name].text;
      EXPECT_EQ(std::memcmp(&figure[name].value, &want, sizeof want), 0)
          << figure[name].text << " against " << want;
    }
  }
  // The charts under the text, none over a line of it.
  const run_result r = batch(mixed_table, {"-q", "--format", "xlsx", "--compare", "k=K"});
  separator sep = 0;
  const std::string text = sheet_text(r.out, "2", sep);
  const size_t rows = cells_of(text, sep).size();
  const std::string drawing = part(r.out, "xl/drawings/drawing1.xml");
  size_t anchors = 0;
  for (size_t at = drawing.find("<xdr:from>"); at != std::string::npos;
       at = drawing.find("<xdr:from>", at + 1), ++anchors) {
    const size_t row_at = drawing.find("<xdr:row>", at) + 9;
    EXPECT_GE(std::stoul(drawing.substr(row_at)), rows);
  }
  EXPECT_EQ(anchors, 2u);
}

TEST(BatchWorkbookOut, RefusesWhatASheetCannotHold) {
  const std::string row = "5;300;0,7;1;1\n";
  const struct {
    std::string input, message;
  } cases[] = {
      {"p;t;den;co2;n2;note\n5;300;0,7;1;1;" + std::string(40000, 'x') + "\n",
       "gascalc-batch: cannot write the workbook: -: a field of more than 32767 characters (row 2 "
       "of the sheet, column 6), more than a cell holds: write the output as CSV\n"},
      {"p;t;den;co2;n2\n" + row + std::string(size_t{1} << 21, 'x') + "\n" + row,
       "gascalc-batch: cannot write the workbook: -: a line longer than 1 MiB, which a workbook's "
       "row is not made of: write the output as CSV\n"},
  };
  for (const auto& c : cases) {
    const run_result r = batch(c.input, {"-q", "--format", "xlsx"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(r.err.find("gascalc-batch: cannot")),
              c.message +
                  "gascalc-batch: no workbook written: the run stopped before the end of "
                  "its input\n");
    EXPECT_EQ(r.exit_status, 1);
  }
  // A strict run's stop at a bad row leaves no workbook that would look whole.
  const run_result strict =
      batch("p;t;den;co2;n2\n" + row + "x;1;1;1;1\n" + row, {"-q", "--strict", "--format", "xlsx"});
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(strict.exit_status, 1);
}

TEST(BatchWorkbookOut, OutputOptionsSayOneThing) {
  const std::string input = testing::TempDir() + "gascalc-batch-in.csv";
  std::ofstream(input) << "5,300,0.7,1,1\n";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"-o", "out.csv", "--format", "xlsx"},
       "-o out.csv names a text file, but --format xlsx asks for a workbook: name it .xlsx, or "
       "leave --format out"},
      {{"-o", "out.XLSX", "--format", "csv"},
       "-o out.XLSX names a workbook, but --format csv asks for text: name it .csv, or leave "
       "--format out"},
      {{"-o", "out.xls"}, "-o out.xls: workbooks are written as .xlsx, not .xls: name it .xlsx"},
      {{"--format", "ods"}, "--format: csv or xlsx, not 'ods'"},
      {{"-o", input, input}, "-o " + input + " is the input file " + input + ": give another name"},
  };
  for (const auto& c : cases) {
    const run_result r = batch("5,300,0.7,1,1\n", c.args);
    EXPECT_EQ(r.err,
              "gascalc-batch: " + c.error + "\nTry 'gascalc-batch --help' for more information.\n");
    EXPECT_EQ(r.exit_status, 2);
  }
  EXPECT_EQ(file_bytes(input), "5,300,0.7,1,1\n");
  // A workbook is never written to a terminal.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  const std::string command = std::string("script -q -e -c 'echo 5,300,0.7,1,1 | ") +
                              GASCALC_BATCH_EXE + " --format xlsx' /dev/null </dev/null";
  FILE* terminal = popen(command.c_str(), "r");
  ASSERT_NE(terminal, nullptr);
  std::string screen;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, terminal)) > 0;) screen.append(buf, n);
  EXPECT_NE(pclose(terminal), 0);
  EXPECT_NE(screen.find("--format xlsx writes a workbook, which a terminal does not show: give -o "
                        "FILE.xlsx, or send standard output to a file"),
            std::string::npos)
      << screen;
}

}  // namespace
