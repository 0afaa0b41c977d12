// A workbook's sheet as its cells, whatever file it came from, and the one
// way it becomes a table of text: each cell as a spreadsheet saves it as
// CSV, so the table reader reads a workbook by the same rules as a CSV file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/dialect.h"
#include "table/file_kind.h"

namespace gascalc_table {

// The most cells a sheet may hold, and the most bytes of text its cells and
// the table made of them may hold.
constexpr size_t most_sheet_cells = size_t{8} << 20;
constexpr size_t most_sheet_text = size_t{128} << 20;
constexpr size_t most_table_text = size_t{256} << 20;

enum class cell_kind : uint8_t {
  number,   // written as the shortest decimal of its double
  percent,  // a number shown as a percent: written as the percent (0.012 as 1.2)
  text,     // written as it is
};

struct sheet_cell {
  uint32_t column = 0;  // from 0
  cell_kind kind = cell_kind::number;
  double number = 0;    // number, percent
  uint32_t offset = 0;  // text: where it is in sheet::texts
  uint32_t size = 0;
};

// The cells of one sheet, row by row from the first, each row's in column
// order. Adding checks the bounds and the order; a refusal says what broke.
class sheet {
 public:
  explicit sheet(std::string name) : name_(std::move(name)) {}

  // Starts row `row` (from 0), after the rows before it, which stay empty.
  std::optional<file_refusal> start_row(uint32_t row);
  // A cell of the current row, to the right of its last one.
  std::optional<file_refusal> add_number(uint32_t column, double value, bool percent);
  std::optional<file_refusal> add_text(uint32_t column, std::string_view text);
  // A text already kept (keep_text), as shared strings are.
  std::optional<file_refusal> add_kept_text(uint32_t column, uint32_t offset, uint32_t size);
  // Keeps `text` among the sheet's texts: its offset, or a refusal past the bound.
  std::optional<file_refusal> keep_text(std::string_view text, uint32_t& offset);

  const std::string& name() const { return name_; }
  const std::vector<sheet_cell>& cells() const { return cells_; }
  // Row r's cells are [row_end(r - 1), row_end(r)).
  const std::vector<uint32_t>& row_ends() const { return row_end_; }
  std::string_view text(const sheet_cell& c) const { return {texts_.data() + c.offset, c.size}; }

 private:
  std::optional<file_refusal> add(const sheet_cell& cell);

  std::string name_;  // as messages name it: "1 'Архив'"
  std::vector<sheet_cell> cells_;
  std::vector<uint32_t> row_end_;
  std::string texts_;
};

// How a sheet is written as text.
struct sheet_dialect {
  separator sep = ',';
  char mark = '.';       // of the numbers
  bool bom = false;      // UTF-8's byte-order mark first (the text is not all ASCII)
  int percent_text = 0;  // cells of percents
  long mark_votes = 0;   // text cells that hold a number with `mark`
};

// The dialect for `s`: a separator the options (`sep`, 0 for none) or the
// run (`run_sep`) fixed, else a comma, or a semicolon when the numbers have
// a decimal comma. The numbers' mark is the one that most text cells holding
// a decimal number have (a tie to the first), so the number cells never
// differ from them; with no such cell the run's (`run_mark`), or a comma
// when the output's is (`out_mark`), else a point. With a comma as the
// separator the mark is a point.
sheet_dialect choose_sheet_dialect(const sheet& s, separator sep, separator run_sep, char run_mark,
                                   char out_mark);

// Writes `s` as a table of text into `out`: a line (LF) for each row up to
// the last that holds a value, each as wide as the widest row, empty cells
// empty, a field quoted when it holds the separator, a quote or a line end.
// A refusal when the text would pass most_table_text. Allocates.
std::optional<file_refusal> write_sheet_text(const sheet& s, const sheet_dialect& d,
                                             std::string& out);

}  // namespace gascalc_table
