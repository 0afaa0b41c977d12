// What a file is, told by its first bytes, and why a file is not read as a
// table: each reason a typed value, its one-line message in English and in
// Russian kept side by side in one table (file_kind.cpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/note.h"

namespace gascalc_table {

enum class file_kind {
  text,  // anything else: read as a table of text
  zip,   // a zip archive: an .xlsx workbook when it holds one (workbook.h)
  ole,   // an OLE compound file: an .xls workbook when it holds one
  pdf,
  png,
  jpeg,
  gif,
  bmp,
  tiff,
  webp,
  gzip,
  seven_zip,
  rar,
  html,
  xml,
};

// The most bytes sniff_file_kind needs to decide.
constexpr size_t sniffed_bytes = 64;

// What the first bytes `head` of a file say it is, or nullopt when they are
// the start of a signature and more bytes decide (never with `at_end`: the
// file is all in `head`, or with sniffed_bytes or more). A file that starts
// with no signature is text at once, so a table that comes slowly is never
// held back. An HTML or XML file is told by its first tag, after a
// byte-order mark and blank lines. Allocates nothing.
std::optional<file_kind> sniff_file_kind(std::string_view head, bool at_end);

// Why a file is not read: a kind that is not a table, what is wrong with a
// workbook, or a table with nothing to compute.
enum class file_problem {
  pdf,
  image,  // details: the image's kind ("PNG")
  archive,
  html,
  xml,
  zip_not_workbook,
  opendocument,
  ole_not_workbook,
  empty,
  no_rows,
  too_big,           // details: the bound (MiB)
  zip_bomb,          // details: the entry, what it would unpack to (MiB), from (KiB)
  zip_size_lie,      // details: the entry, the size its archive states
  unpacks_too_big,   // details: the bound (MiB)
  too_many_cells,    // details: the sheet, the bound
  too_many_strings,  // details: the bound (MiB)
  text_too_big,      // details: the sheet, the bound (MiB)
  damaged,           // details: what is wrong
  password,
  no_sheets,
  no_sheet_named,   // details: the name, the sheets
  no_sheet_number,  // details: the number, the count, the sheets
  not_worksheet,    // details: the sheet
  empty_sheet,      // details: the sheet, the option, the sheets
  blank_separator,  // details: the option
  no_xls_reader,    // details: where gascalc-xls was looked for
};

enum class message_language { english, russian };

// A refusal, with the details its message names.
struct file_refusal {
  file_problem problem = file_problem::damaged;
  std::vector<std::string> details;
};

// The refusal of a file of `kind` that is not a table (nor a workbook to
// open); nullopt for text, zip and ole, which are read.
std::optional<file_refusal> kind_refusal(file_kind kind);

// The one-line message of `refusal` in `language`, its details put in their
// places: "a PDF, not a table: export the archive as CSV or Excel".
// Allocates.
std::string refusal_text(const file_refusal& refusal,
                         message_language language = message_language::english);

// `refusal` as a note with its words in English and Russian: sheet_refused
// for a workbook's sheet that is missing, empty or a chart (the sheet is to
// be chosen again), not_a_table for the others. Allocates.
table_note refusal_note(const file_refusal& refusal);

}  // namespace gascalc_table
