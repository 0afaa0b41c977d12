// gascalc-batch on workbooks and on files that are no tables: a workbook
// saved by a spreadsheet gives the bytes its CSV gives, from a file or a
// pipe; a file that is no table is refused, saying what it is.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"

using namespace gascalc_test;

namespace {

// Ends in a slash, so the tests append a bare file name to it.
const std::string data = std::string(GASCALC_SOURCE_DIR) + "/tests/data/workbooks/";
const std::string bom = "\xEF\xBB\xBF";

// Binary mode keeps line ends and zip bytes as they are. A file that cannot be opened gives an
// empty string rather than an error, so a missing data file shows up only in a later comparison.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `input` becomes the program's standard input; tests that name their files in `args` pass an
// empty one.
run_result batch(const std::string& input, std::vector<std::string> args) {
  run_options options;
  options.args = std::move(args);
  return run_program(input, options, GASCALC_BATCH_EXE);
}

TEST(BatchWorkbook, SavedBySpreadsheetAsItsCsv) {
  const std::vector<std::string> corrector = {
      "-q", "--const", "den=0.68", "--const", "co2=0.1", "--const", "n2=0.9", "--compare", "k=K"};
  std::vector<std::string> gauge = corrector;
  // Keeps the first seven items, -q and the three --const pairs, and drops --compare k=K. An
  // option added to `corrector` ahead of those would shift this cut.
  gauge.resize(7);
  gauge.insert(gauge.end(), {"--pressure", "gauge"});
  const struct {
    std::string workbook, csv;
    std::vector<std::string> args;
  } cases[] = {
      {"corrector-archive.xlsx", "corrector-archive.csv", corrector},
      {"corrector-archive.xls", "corrector-archive.csv", corrector},
      {"corrector-archive-text.xlsx", "corrector-archive-text.csv", corrector},
      {"gauge-archive.xlsx", "gauge-archive.csv", gauge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workbook);
    // Its text has Cyrillic: UTF-8's mark first, as in the output.
    const run_result csv = batch(bom + file_bytes(data + c.csv), c.args);
    // Without this, two runs that both failed with no output would compare as equal.
    ASSERT_NE(csv.out.find('\n'), std::string::npos) << csv.err;
    std::vector<std::string> args = c.args;
    args.push_back(data + c.workbook);
    // Standard error is compared only for the piped run below, where both runs call their input
    // "-".
    const run_result from_file = batch("", args);
    EXPECT_EQ(from_file.out, csv.out);
    EXPECT_EQ(from_file.exit_status, csv.exit_status);
    // Through a pipe, named "-" in messages as a CSV would be.
    const run_result piped = batch(file_bytes(data + c.workbook), c.args);
    EXPECT_EQ(piped.out, csv.out);
    EXPECT_EQ(piped.err, csv.err);
    EXPECT_EQ(piped.exit_status, csv.exit_status);
  }
  // What was read is said first.
  const run_result told = batch("", {data + "corrector-archive-text.xlsx", "--const", "den=0.68",
                                     "--const", "co2=0.1", "--const", "n2=0.9"});
  // No -q in this run, since -q keeps such lines off standard error. Only the first line is
  // compared.
  EXPECT_EQ(told.err.substr(0, told.err.find('\n')),
            "gascalc-batch: " + data +
                "corrector-archive-text.xlsx: an .xlsx workbook: sheet 1 'corrector-archive-text' "
                "of 1, read as its cells saved as CSV: ';' between fields, numbers with a decimal "
                "comma as 140 text cells of numbers have it");
}

// A zip archive holding `name`, as its bytes.
std::string zip_holding(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + "gascalc-batch-plain.zip";
  // ZIP_CREATE opens an archive that is already there, so one left by an earlier call would still
  // hold its entry, and adding the same name again would fail.
  std::remove(path.c_str());
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE, &error);
  // The source points into `bytes` without copying it (the last 0 leaves ownership here), so
  // `bytes` must live until zip_close, which is what writes the archive.
  zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), 0);
  zip_close(z);
  return file_bytes(path);
}

TEST(BatchWorkbook, FilesThatAreNoTablesAreRefused) {
  // The PNG bytes are given a length, 16 (8 of signature, 4 of chunk length, 4 of "IHDR"), because
  // a string made from the bare literal would end at its first zero byte.
  const struct {
    std::string input;
    std::string message;
  } cases[] = {
      {"%PDF-1.5\n%\xB5\xB5\xB5\xB5\n1 0 obj",
       "a PDF, not a table: export the archive as CSV or Excel"},
      {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
       "a PNG image, not a table: export the archive as CSV or Excel"},
      {zip_holding("archive.csv", "p,t,den,co2,n2\n5,300,0.7,1,1\n"),
       "a zip archive, not a workbook: unpack it and give the table inside, or export the archive "
       "as CSV or Excel"},
      {"", "an empty file, not a table: choose the file the archive was exported to"},
      {"\r\n  \n", "an empty file, not a table: choose the file the archive was exported to"},
      {"Архив\np;t;den;co2;n2\nМПа;K;кг/м3;%;%\n",
       "no data rows: the file ends before its table's first row; export the archive with its "
       "rows"},
  };
  for (const auto& c : cases) {
    const run_result r = batch(c.input, {"-q"});
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, "gascalc-batch: -: " + c.message + "\n");
    EXPECT_EQ(r.exit_status, 2) << c.message;
  }
  // In a run, the other files are read all the same.
  const std::string pdf = testing::TempDir() + "gascalc-batch-report.pdf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program reads it.
  std::ofstream(pdf, std::ios::binary) << "%PDF-1.5\n";
  const run_result run = batch("5,300,0.7,1,1\n", {"-q", pdf, "-"});
  // The row given is 13 characters; the ",1" after it shows that a result was appended. The
  // refused PDF still makes the exit status 2.
  EXPECT_EQ(run.out.substr(0, 15), "5,300,0.7,1,1,1");
  EXPECT_EQ(run.err,
            "gascalc-batch: " + pdf + ": a PDF, not a table: export the archive as CSV or Excel\n");
  EXPECT_EQ(run.exit_status, 2);
}

// An .xls is read by gascalc-xls, found from the program; a program
// without it says so.
TEST(BatchWorkbook, XlsReaderMissingIsSaid) {
  // The reader is looked for relative to the program, in ../libexec/gascalc, so a copy alone in
  // its own directory does not find it.
  const std::string dir = testing::TempDir() + "gascalc-batch-alone";
  const std::string exe = dir + "/gascalc-batch";
  // The old directory goes first, or mkdir would fail on a second run; && makes a failure of any
  // step a nonzero status.
  ASSERT_EQ(
      std::system(("rm -rf " + dir + " && mkdir " + dir + " && cp " + GASCALC_BATCH_EXE + " " + exe)
                      .c_str()),
      0);
  run_options options;
  options.args = {"-q", data + "corrector-archive.xls"};
  // Calls run_program directly because batch() runs the built program, not this copy.
  const run_result r = run_program("", options, exe);
  EXPECT_EQ(r.err, "gascalc-batch: " + data +
                       "corrector-archive.xls: an .xls workbook, and its reader gascalc-xls is not "
                       "installed (" +
                       dir +
                       "/../libexec/gascalc/gascalc-xls): reinstall gascalc, or save the "
                       "sheet as .xlsx or CSV\n");
  EXPECT_EQ(r.exit_status, 2);
}

TEST(BatchWorkbook, SheetChosenByNameOrNumber) {
  const std::string path = testing::TempDir() + "gascalc-batch-sheets.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  // The first sheet holds no table, so reading it by mistake cannot pass for reading the second.
  worksheet_write_string(workbook_add_worksheet(wb, "Notes"), 0, 0, "made by hand", nullptr);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Hourly");
  const char* names[] = {"p", "t", "den", "co2", "n2"};
  const double row[] = {5, 300, 0.7, 1, 1};
  for (lxw_col_t c = 0; c < 5; ++c) {
    worksheet_write_string(ws, 0, c, names[c], nullptr);
    worksheet_write_number(ws, 1, c, row[c], nullptr);
  }
  // Closing writes the file and frees the workbook, so `wb` and `ws` must not be used after it.
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  const run_result csv = batch("p,t,den,co2,n2\n5,300,0.7,1,1\n", {"-q"});
  ASSERT_EQ(csv.exit_status, 0);
  // Both name the same sheet: numbers count from 1.
  for (const char* sheet : {"2", "Hourly"}) {
    const run_result r = batch("", {"-q", "--sheet", sheet, path});
    EXPECT_EQ(r.out, csv.out) << sheet;
    EXPECT_EQ(r.exit_status, 0) << sheet << r.err;
  }
  const run_result first = batch("", {"-q", path});
  // The expected text takes everything after the first line from the actual output, so only the
  // first line is really checked. Without --sheet the first sheet is read, whose one cell names no
  // input.
  EXPECT_EQ(first.err, "gascalc-batch: " + path +
                           ":1: the header names no field for p, t, den, co2 and n2\n" +
                           first.err.substr(first.err.find('\n') + 1));
  EXPECT_EQ(first.exit_status, 2);
  const run_result none = batch("", {"-q", "--sheet", "Daily", path});
  EXPECT_EQ(none.err, "gascalc-batch: " + path +
                          ": the workbook has no sheet named 'Daily'; its sheets: 1 'Notes', 2 "
                          "'Hourly'\n");
  EXPECT_EQ(none.exit_status, 2);
  const run_result empty = batch("", {"-q", "--sheet", ""});
  // 60 is the length of the expected message; whatever follows it is not checked.
  EXPECT_EQ(empty.err.substr(0, 60),
            "gascalc-batch: --sheet: a sheet's name or number is expected");
  EXPECT_EQ(empty.exit_status, 2);
}

}  // namespace
