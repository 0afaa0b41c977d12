// One input line to one output line: its fields as they came, then the
// results of its record or the reason it has none.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "number/number.h"
#include "table/dialect.h"
#include "table/record.h"
#include "table/summary.h"
#include "table/text_buffer.h"

namespace gascalc_table {

// The longest line read as a record, without its line end; a longer one is
// a bad row.
constexpr size_t max_line = size_t{1} << 20;
extern const char* const long_line_error;
// The error of a record whose quoted field runs to the end of the text.
extern const char* const open_quote_error;

// How the output is written.
struct output_format {
  separator sep = ',';  // as the input's: ',', ';', '\t' or ' '
  char mark = '.';      // decimal mark of the results
  int digits = 0;       // significant digits; 0 for the shortest form
  std::string_view line_end = "\n";
  decimal_mark number_mark = decimal_mark::point;  // of the input's numbers
  // The byte that ends the input's lines: '\n' (LF, CR LF) or '\r' (a file
  // of lone CRs, as old Mac exports have). The file's, not the run's.
  char eol = '\n';
};

// A line that gave no record. Its error text is kept in the row_output's
// `errors`, so that a table of bad rows costs no allocation per row.
struct bad_row {
  long line;             // line index in the text computed: 0 for its first line
  size_t offset;         // where its output line starts in the output text
  uint32_t error_begin;  // its error text: errors[error_begin, +error_size)
  uint32_t error_size;
};

// What a row came to, for a front that shows it row by row (a workbook's
// shading): its output line's start and its verdict, and which of the
// compared quantities are beyond the tolerance there (bit q of `beyond`,
// as the summary counts them).
enum class row_verdict : uint8_t { computed, outside, gap, bad };
struct row_mark {
  size_t offset;  // where its output line starts in the output text
  row_verdict verdict;
  uint8_t beyond;
};

// The output of a run of lines: the output lines, the bad rows among them,
// and the counts of rows, input lines and records by verdict. Reused from
// run to run: clear() keeps the storage, release_above() frees what grew
// for an unusual run.
struct row_output {
  text_buffer text;
  std::vector<bad_row> bad;
  text_buffer errors;
  std::vector<row_mark> marks;  // every row, in order
  long rows = 0;                // output lines that count as rows (not a header line)
  long lines = 0;               // input lines taken, blank ones included
  long gaps = 0;                // rows without data
  // Records by the limit they failed, indexed by gascalc::gas_limit: [none]
  // counts those computed.
  std::array<long, 6> records{};
  // The rows' causes, volumes and comparisons, when the layout has v or a
  // comparison (the causes always).
  summary_part summary;

  // Records a bad row whose output line starts at `offset`, line index `lines`.
  // Allocates only to grow the storage.
  void add_bad(std::string_view error, size_t offset);
  std::string_view error(const bad_row& b) const {
    return {errors.data() + b.error_begin, b.error_size};
  }
  void clear() {
    text.clear();
    bad.clear();
    errors.clear();
    marks.clear();
    rows = 0;
    lines = 0;
    gaps = 0;
    records.fill(0);
    summary.clear();
  }
  // The bytes it holds: output lines and bad-row records.
  size_t bytes() const {
    return text.size() + errors.size() + bad.size() * sizeof(bad_row) +
           marks.size() * sizeof(row_mark);
  }
  // Frees each buffer whose storage grew past `limit` bytes.
  void release_above(size_t limit);
};

// Appends the output line of a header line: the line, then the names of the
// result fields: in_range limit z zc k r u w, then vc when `lay` has v, then
// k_dev z_dev vc_dev for those it compares, then error.
void write_header(std::string_view line, const layout& lay, const output_format& format,
                  text_buffer& out);

// Where the fields of a header (`fields`, as split) hold the result columns
// that write_header writes: in_range limit z zc k r u w, then any of vc k_dev
// z_dev vc_dev in that order, then error (in any case, blanks and quotes
// around them aside). `first` is the field of in_range (-1 when there are
// none), `last` that of error, or of w when error is not there; `after`
// the first field after `last` that is not empty (-1 when none).
struct held_results {
  int first = -1;
  int last = -1;
  int after = -1;
};
held_results results_in_header(const std::vector<std::string_view>& fields);

// `line` without its old results when `lay` says it has them (replace): its
// first lay.width fields. Allocates nothing.
std::string_view without_old_results(std::string_view line, const layout& lay, separator sep);

// Appends what follows a bad row's text: empty results (as many as `lay`
// has), the error, the line end.
void write_bad_suffix(std::string_view error, const layout& lay, const output_format& format,
                      text_buffer& out);

// Appends to `out` the output lines of `text`, complete records (lines, or
// more where a quoted field holds line ends, as record_scanner finds them;
// each ending in format.eol, save perhaps the last), read by `lay` (see
// read_record). A record whose quote is not closed at the end is a bad row.
// Blank lines give no output line; a gap gets empty result fields; each line
// that is neither a record nor a gap is added to out.bad. Counts every line
// in out.lines, every output line in out.rows, gaps and records by verdict,
// adds each row to out.summary and its mark to out.marks. A record inside the limits gets vc =
// gascalc::compute_vc(v, p, t, k) when v is given, and each comparison's
// deviation (archived - computed) / computed * 100, empty where the archived
// value is missing or the deviation is no finite number. Allocates only to
// grow `out`.
void write_rows(std::string_view text, const layout& lay, const output_format& format,
                row_output& out);

}  // namespace gascalc_table
