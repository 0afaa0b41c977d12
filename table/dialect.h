// The shape of a table as spreadsheets write it: the field separator, the
// splitting of a line into fields, and the header that names the columns.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace gascalc_table {

// The field separator: ',', ';', '\t', or ' ' for runs of blanks.
using separator = char;

// The five inputs in their order in a record: p, t, den, co2, n2.
constexpr int input_count = 5;
extern const std::array<const char*, input_count> input_names;

// Where the five inputs are in a line: zero-based field indexes, in the
// order of input_names.
using columns = std::array<int, input_count>;
constexpr columns first_five = {0, 1, 2, 3, 4};

// True for the blanks that surround fields and numbers: space and tab.
inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

// True when `line` holds nothing but blanks.
bool is_blank_line(std::string_view line);

// The separator of a table whose first line is `line`: a tab if it has one
// outside quotes, else a semicolon, else a comma, else runs of blanks. A
// comma loses to blanks when the fields between blanks are all numbers (with
// a decimal comma) and those between commas are not: "5 300 0,7 1 1".
separator detect_separator(std::string_view line);

// The fields of a line one by one, as split_fields finds them. Allocates
// nothing.
class field_cursor {
 public:
  field_cursor(std::string_view line, separator sep) : line_(line), sep_(sep) {}
  // The next field, or false after the last.
  bool next(std::string_view& field);

 private:
  std::string_view line_;
  separator sep_;
  size_t pos_ = 0;
};

// Splits `line` into at most `max` fields (more are not looked at) and
// returns how many it found. With a character separator every separator
// ends a field (so "a,,b" has three fields, the second empty); with blanks a
// field is a run of non-blanks and blanks at either end of the line make no
// field. A field starting with a double quote runs to its closing quote
// ("" inside is a quote), so it may hold the separator. Fields are views
// into `line`, with their blanks and quotes as they came. Allocates nothing.
int split_fields(std::string_view line, separator sep, std::string_view* fields, int max);

// All fields of `line`. Allocates.
std::vector<std::string_view> all_fields(std::string_view line, separator sep);

// True when some non-empty field of `line` is not a number: a header.
bool is_header(std::string_view line, separator sep);

// The columns that a header line names: `p`, `t`, `den`, `co2`, `n2`, in
// any case and order, blanks and quotes around them ignored, and their
// aliases (pressure; temperature; density; xy; xa). On failure returns false
// and sets `error` to the message (a missing or repeated name). Allocates.
bool map_header(std::string_view line, separator sep, columns& cols, std::string& error);

}  // namespace gascalc_table
