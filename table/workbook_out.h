// A run's output as an .xlsx workbook (libxlsxwriter), for the fronts that
// write one: the first sheet the table with its results, cell by cell as the
// CSV output has them (numbers as numbers, the header frozen, the rows shaded
// by their verdict); the second the summary: how each table was read, the
// summary's lines, its figures as numbers, and the charts of k and of the
// deviations over the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/chunk.h"
#include "table/row.h"
#include "table/summary.h"

namespace gascalc_table {

// The most a sheet holds: rows and columns, and characters in a cell.
constexpr size_t most_sheet_rows = size_t{1} << 20;
constexpr size_t most_sheet_columns = size_t{1} << 14;
constexpr size_t most_cell_characters = 32767;

// The sheets' names.
constexpr const char* table_sheet_name = "Таблица";
constexpr const char* summary_sheet_name = "Итог";

// A written workbook: its bytes in a file in memory, read where they go.
class workbook_bytes {
 public:
  explicit workbook_bytes(int fd);
  ~workbook_bytes();
  workbook_bytes(const workbook_bytes&) = delete;
  workbook_bytes& operator=(const workbook_bytes&) = delete;

  size_t size() const { return size_; }
  // Copies up to `n` bytes from `offset` to `out`: how many (0 at the end).
  size_t read(size_t offset, char* out, size_t n) const;
  // Writes them all to `fd`: "" or what failed ("No space left on device").
  std::string write_to(int fd) const;

 private:
  int fd_;
  size_t size_ = 0;
};

// Builds a workbook from the computed chunks of a run, taken in order, as
// they come: a row is written as it is added (libxlsxwriter's constant
// memory mode), so a table costs the memory of one row here, and the file
// is made when it ends.
class workbook_writer {
 public:
  // Throws std::system_error when no file in memory can be had, or
  // std::bad_alloc.
  workbook_writer();
  ~workbook_writer();
  workbook_writer(const workbook_writer&) = delete;
  workbook_writer& operator=(const workbook_writer&) = delete;

  // Adds the output lines of `chunk`, computed as `out`, up to byte `end`
  // of its text (all of it by default; a strict run's stop leaves the bad
  // row out): its title and header lines as text, its rows with their
  // fields as numbers where they read as numbers, the results with their
  // number formats, each row shaded by its mark. nullopt, or why the
  // workbook cannot hold them all (a row or a column past what a sheet
  // holds, a text longer than a cell holds, a line too long to be read as
  // fields): the workbook is then not to be written at all. A note that
  // says how a workbook's sheet was read (tells_sheet) is kept, in order,
  // for the summary sheet; any other note adds nothing. Allocates.
  std::optional<std::string> add(const chunk_info& info, const row_output& out,
                                 size_t end = SIZE_MAX);

  // Ends the workbook: the summary sheet written, and the file made. Its
  // bytes, or nullptr with `error` set. The summary sheet holds, one per
  // row in column A, the lines that say how each table was read (its
  // file, and the line of a later header, as gascalc-batch says them; then
  // the method), and summary_lines of `summary`'s figures; below them a
  // table of those figures as number cells, each the double the summary
  // holds; the charts below that.
  std::unique_ptr<workbook_bytes> finish(const run_summary& summary, std::string& error);

  // The rows written to the table sheet so far.
  size_t rows() const;

 private:
  struct state;
  std::unique_ptr<state> s_;
};

}  // namespace gascalc_table
