// The numbers of a table: the text of one field to a double, and a double to
// the text of a result field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gascalc_number {

enum class number_status {
  ok,
  empty,
  invalid,
  other_mark  // read_field_number: written with the other decimal mark than the table's
};

// The decimal mark of a table's numbers; `either` where nothing told it.
enum class decimal_mark : char { point = '.', comma = ',', either = '?' };

// Reads `text` as an optional sign, digits with an optional decimal mark, and
// an optional exponent (`e` or `E`, an optional sign, digits), with blanks
// (spaces, tabs, no-break spaces: UTF-8 C2 A0 or the byte A0) around it and,
// as a CSV field may have, double quotes around that. The decimal mark is a
// point, or also a comma when `comma_too` or when the number is quoted.
// Nothing else is a number: no hexadecimal, no inf or nan, no bare sign
// exponent. The value is the double that the C library's strtod gives for the
// same text (overflow gives an infinity, underflow a zero). On `empty` or
// `invalid`, `value` is left unchanged. Allocates nothing.
number_status parse_number(std::string_view text, bool comma_too, double& value);

// Reads a table's field as a number whose decimal mark is `mark`: what
// parse_number reads with that mark alone, and besides, as spreadsheets
// write numbers, a minus sign U+2212, thin (U+2009) and narrow no-break
// (U+202F) spaces among the blanks around it, and its integer digits
// grouped in threes by single spaces or no-break spaces ("1 234,56",
// "-12 345"; no exponent then). A number written with the other mark
// ("1,234" or "0,5" where the mark is a point, "1.234,5" where it is a
// comma) is `other_mark`: a thousands separator or a decimal mark, it cannot
// be told which, and other_mark_reason says why it is refused. With `either`
// a number may have either mark, but one that a thousands separator makes
// as well ("1,234", see mark_in) is other_mark. The value is strtod's for
// the number without its group separators. On any status but ok, `value` is
// left unchanged. Allocates nothing.
number_status read_field_number(std::string_view field, decimal_mark mark, double& value);

// Why read_field_number refuses `field` as other_mark: "1,234 in a file
// whose decimal mark is a point: a thousands separator? write 1234", "0,5
// in a file whose decimal mark is a point: write 0.5"; with `either`, "1,234:
// a thousands separator or a decimal mark? no number in the file's first
// rows says which mark it has; write 1234 or 1.234". Allocates.
std::string other_mark_reason(std::string_view field, decimal_mark mark);

// Reads the number at the start of [p, end): an optional sign, then digits
// with an optional `mark` and digits, and an optional exponent, as far as it
// goes; without `mark` (nullopt) digits alone and the exponent. Returns the
// end of the number and sets `value`, or returns nullptr (value unchanged)
// when no number starts at p. The caller checks what follows. Allocates
// nothing.
const char* read_leading_number(const char* p, const char* end, std::optional<decimal_mark> mark,
                                double& value);

// What a field (as read_field_number reads it, either mark) says of a
// table's decimal mark: the mark it has, if any, and whether that is
// ambiguous, one mark with one to three digits (not a lone 0) before it and
// three after ("1,234", "15.125"), which a thousands separator would make
// too. Allocates nothing.
struct mark_evidence {
  std::optional<decimal_mark> mark;
  bool ambiguous = false;
};
mark_evidence mark_in(std::string_view field);

// The longest text `format_number` writes, plus room to spare.
constexpr size_t max_number_text = 32;

// `value` as format_number writes it in the shortest form, with a point:
// for messages. Allocates.
std::string number_text(double value);

// Writes `value` to `out` (room for max_number_text chars) and returns the
// end: the shortest text that reads back to the same double when `digits` is
// 0, else `digits` (1 to 17) significant digits as printf's %.*G would write
// them, in lower case. A NaN is `nan`, an infinity `inf` or `-inf`. When
// `mark` is ',' the decimal point becomes a comma. Never fails.
char* format_number(char* out, double value, int digits, char mark);

}  // namespace gascalc_number
