// Where a table starts after any skipped lines: title lines, then its header
// (with perhaps a units row under it) or its first record, decided on its
// first lines.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "table/dialect.h"
#include "table/encoding.h"
#include "table/layout.h"
#include "table/options.h"

namespace gascalc_table {

// True when `line`, the first line of a table, is its header: a field names
// an input (or matches a -c name), or a field that would hold an input
// without a header is not a number. So a headerless table with text after
// its inputs is data. Allocates.
bool is_header_line(std::string_view line, separator sep, std::optional<text_encoding> enc,
                    const input_options& opts);

// True when `line`, a line after a table's start, reads as a header that
// names its inputs: it names two of them (by the header names, or a -c or
// --compare name that it holds), or names one and gives a whole layout. Such
// a line starts a new layout for the rows after it. Allocates.
bool starts_new_layout(std::string_view line, separator sep, std::optional<text_encoding> enc,
                       const input_options& opts);

// Where a table starts, from its first lines.
struct table_start {
  size_t titles = 0;       // lines passed through before the header or the first record
  bool header = false;     // the line after the titles is a header
  bool units_row = false;  // and the line after the header is its units row
  separator sep = ',';     // of that line, unless forced
  text_encoding encoding = text_encoding::utf8;
  std::vector<title_value> title_values;  // the title lines' name;value pairs (title_pairs)
};

// The most pairs a title line of name;value pairs has.
constexpr size_t most_title_pairs = 32;

// The pairs of `line` (in `enc`, fields split by `sep`) when it is a title
// line of name;value pairs ("Плотность, кг/м3;0,6820;CO2, %;0,08;N2,
// %;0,85"): its fields that are not empty alternate text that is no number
// and a number (either decimal mark), most_title_pairs pairs at most, and a
// name of them stands for an input (read_header_field). Each pair as a
// title_value, with what it gives or why not; nullopt for any other line.
// Allocates.
std::optional<std::vector<title_value>> title_pairs(std::string_view line, separator sep,
                                                    text_encoding enc);

// The pairs of those of `lines` that are title lines of name;value pairs, in
// order (each line's separator `sep` or found, its encoding as encoding_of
// tells with `enc`). Allocates.
std::vector<title_value> title_values(const std::vector<std::string_view>& lines,
                                      std::optional<separator> sep,
                                      std::optional<text_encoding> enc);

// How many lines find_table_start looks through for a header.
constexpr size_t title_lines_looked_at = 32;

// Decides, from `lines` (the first lines of a table after any --skip, without
// line ends; blank ones included), where the table starts. Title lines of
// name;value pairs (title_pairs) are titles, never the header, and their
// values go with the start. The first other line is the header or the first
// record by is_header_line. When it is text that does not give a whole
// layout (with the titles' values, as map_header takes them), a later line
// that does (before any line that is data) is the header and the lines
// before it are titles (a group row above the names among them); when none
// does, the first line stays the header and map_header reports why. A units
// row right under the header belongs to it. Allocates.
table_start find_table_start(const std::vector<std::string_view>& lines,
                             std::optional<separator> sep, header_mode mode,
                             std::optional<text_encoding> enc, const input_options& opts);

// What decide_table_start has found of each line, kept between its calls on
// the same lines as more come, so that each line is read once however many
// calls it takes: a million fields of title lines (or of empty rows above
// them) cost their reading, not that times the lines. Clear it for other
// lines (another file).
struct start_memo {
  struct line_facts {
    size_t size = 0;            // of the line, as a check that it is the same one
    std::optional<bool> empty;  // is_empty_row
    std::optional<separator> sep;
    std::optional<text_encoding> encoding;
    std::optional<bool> header_like;  // is_header_line
    std::optional<int> named;         // the inputs its fields name, counted up to 2
    std::optional<bool> units_below;  // the next line is its units row
    std::optional<bool> maps;         // it gives a whole layout...
    bool maps_with_next = false;      // ...found with the next line there
    std::optional<bool> pairs;        // a title line of name;value pairs...
    std::vector<title_value> values;  // ...and its values
  };
  std::vector<line_facts> lines;
  void clear() { lines.clear(); }
};

// The same decision made as the lines come: false when it needs a line after
// `lines`, which are not `complete` (the file goes on, and fewer than
// title_lines_looked_at lines are there). The decision is the same as on all
// lines at once. `memo` (when given) keeps what is found of each line for
// the next call. Allocates.
bool decide_table_start(const std::vector<std::string_view>& lines, bool complete,
                        std::optional<separator> sep, header_mode mode,
                        std::optional<text_encoding> enc, const input_options& opts,
                        table_start& start, start_memo* memo = nullptr);

}  // namespace gascalc_table
