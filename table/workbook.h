// Workbooks as tables: an .xlsx (libzip and expat) or .xls (freexl) file's
// sheet made into the text a spreadsheet saves as CSV, for the table reader;
// and the one function every front calls on a file's bytes: what the file
// is, and the text to read or the refusal to give.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/file_kind.h"
#include "table/note.h"
#include "table/options.h"
#include "table/workbook_sheet.h"

namespace gascalc_table {

struct dialect_choice;
struct table_choice;

// The most bytes of a workbook file that are read, and the most its parts
// may unpack to in all. A part whose size is more than most_ratio times
// what it takes packed (past a few MiB) is a zip bomb.
constexpr size_t most_workbook_bytes = size_t{64} << 20;
constexpr size_t most_unpacked_bytes = size_t{512} << 20;
constexpr size_t most_ratio = 200;

// A sheet as the workbook lists it.
struct sheet_entry {
  std::string name;
  bool hidden = false;
  bool worksheet = true;  // not a chart
};

// The sheet `which` names (--sheet: a name, or a number from 1 counting the
// sheets not hidden; "": the first of those) among `sheets`: its index, and
// its label for messages ("1 'Архив'", "'Настройки' (hidden)"), or a
// refusal that lists the sheets.
std::optional<file_refusal> choose_sheet(const std::vector<sheet_entry>& sheets,
                                         std::string_view which, size_t& index, std::string& label);

// The sheets for a message: "1 'Архив', 2 'Итоги', 'Настройки' (hidden)".
std::string sheet_list(const std::vector<sheet_entry>& sheets);

// What a workbook's sheet was read as.
struct workbook_read {
  std::string label;       // the sheet chosen, as choose_sheet names it
  std::string list;        // all its sheets, as sheet_list names them
  size_t sheets = 0;       // in the workbook
  bool dates_iso = false;  // dates as freexl writes them (an .xls), not as shown
};

// Reads the chosen sheet of the .xlsx workbook `bytes` into `out`, or says
// why not (not a workbook, damaged, over a bound). Never throws on any bytes
// but std::bad_alloc.
std::optional<file_refusal> read_xlsx(std::string_view bytes, std::string_view which,
                                      std::optional<sheet>& out, workbook_read& read);

// The same for an .xls workbook (an OLE compound file), read by the
// program gascalc-xls (xls_reader_path) in a process of its own, under
// limits of time and memory.
std::optional<file_refusal> read_xls(std::string_view bytes, std::string_view which,
                                     std::optional<sheet>& out, workbook_read& read);

// Where gascalc-xls is: in the programs' libexec/gascalc (as installed, and
// in the build tree), or beside the running program; "" when in neither.
std::string xls_reader_path();

// gascalc-xls itself, an internal program: reads an .xls workbook on
// standard input and writes the cells of its sheet argv[1] (a name or a
// number; "" for the first), or the refusal, on standard output, in the
// form read_xls reads back. Returns its exit status.
int xls_reader_main(int argc, char** argv);

// A table file as the reader is to get it.
struct table_file {
  file_kind kind = file_kind::text;
  std::optional<file_refusal> refusal;  // the file is not read
  // A workbook: its sheet's text, with that separator, and the notes of how
  // it was read (tells_sheet: "an .xlsx workbook: sheet 1 'Архив' of 2,
  // ..."), without a file, status 0, for the front to add in order.
  std::string text;
  separator sep = 0;
  std::vector<table_note> notes;
};

// What `bytes`, the whole of a file, are for a table front: text to read as
// it is (kind text, nothing else set), a workbook's chosen sheet
// (start.sheet) as text in the dialect choose_sheet_dialect gives (with the
// run's separator and mark so far, 0 for none), or a refusal (a file that
// is no table, a workbook over a bound, a sheet not found). Never throws on
// any bytes but std::bad_alloc.
table_file read_table_file(std::string_view bytes, const dialect_choice& choice,
                           const table_choice& start, separator run_sep = 0, char run_mark = 0);

}  // namespace gascalc_table
