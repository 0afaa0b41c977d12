// The shape of a table as spreadsheets write it: the field separator and the
// splitting of a line into fields. (Which field holds which input: layout.h.)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "calc/text.h"

namespace gascalc_table {

// The field separator: ',', ';', '\t', or ' ' for runs of blanks.
using separator = char;

// The blanks that surround fields and numbers (space and tab), and a line
// of nothing but them: the rules of "calc/text.h", named here for the
// table's code.
using gascalc::text::is_blank;       // NOLINT(misc-unused-using-decls)
using gascalc::text::is_blank_line;  // NOLINT(misc-unused-using-decls)

// True when `line` holds nothing but blanks and separators: a spreadsheet's
// empty row saved as CSV (";;;;"). Before a table it stands as a blank line.
bool is_empty_row(std::string_view line);

// The separator of a table whose first line is `line`: a tab if it has one
// outside quotes, else a semicolon, else a comma, else runs of blanks. A
// comma loses to blanks when the fields between blanks are all numbers (with
// a decimal comma) and those between commas are not: "5 300 0,7 1 1".
separator detect_separator(std::string_view line);

// The separator a user names (an option's value): ',' or "comma", ';' or
// "semicolon", a tab or "tab", ' ' or "space", "blank", "blanks"; 0 for any
// other name. Allocates nothing.
separator separator_named(std::string_view name);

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

// Finds where records end in bytes that come in pieces: at a line end
// (the byte `eol`: '\n', which also ends a CR LF line, or '\r' for a text of
// lone CRs) outside quotes. A double quote opens a quoted field only as the first
// character of a field, spaces before it aside (as field_cursor reads it);
// inside, "" is a quote and a line end is part of the field. With blanks as
// the separator a record is a line, and so it is with no separator (lines
// passed through); with `any_separator` a field starts after a comma, a
// semicolon or a tab (a first line, before its separator is known).
// Allocates nothing.
class record_scanner {
 public:
  static constexpr separator any_separator = 1;
  static constexpr separator lines = 0;
  explicit record_scanner(separator sep = lines, char eol = '\n') : sep_(sep), eol_(eol) {}

  // Scans the next bytes [p, end) of the text after the state the last call
  // left. Returns one past the last record end among them (`first`: the
  // first one, the scan stopping there), or nullptr when there is none.
  const char* scan(const char* p, const char* end, bool first);
  // The bytes scanned end inside a quoted field.
  bool in_quotes() const { return state_ == state::quoted; }
  // The line ends inside quotes scanned so far.
  long breaks() const { return breaks_; }

 private:
  enum class state : unsigned char { field_start, field, quoted, quote };
  bool ends_field(char c) const {
    return sep_ == any_separator ? c == ',' || c == ';' || c == '\t' : c == sep_;
  }
  separator sep_;
  char eol_;
  state state_ = state::field_start;
  long breaks_ = 0;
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

// How many fields `line` has, as field_cursor finds them. Allocates nothing.
int count_fields(std::string_view line, separator sep);

// How many of the bytes [p, end) are `c` (a line end). Eight bytes at a
// time. Allocates nothing.
long count_byte(const char* p, const char* end, char c);

}  // namespace gascalc_table
