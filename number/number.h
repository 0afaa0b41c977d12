// The numbers of a table: the text of one field to a double, and a double to
// the text of a result field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gascalc_number {

enum class number_status { ok, empty, invalid };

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

// Reads the number at the start of [p, end): an optional sign, then what
// parse_number accepts without blanks or quotes around it, as far as it
// goes. Returns the end of the number and sets `value`, or returns nullptr
// (value unchanged) when no number starts at p. The caller checks what
// follows. Allocates nothing.
const char* read_leading_number(const char* p, const char* end, bool comma_too, double& value);

// True when `text` (a field as `parse_number` reads it) holds a decimal mark
// of the kind `mark` ('.' or ','); for dialect detection.
bool has_decimal_mark(std::string_view text, char mark);

// The decimals a number is written with (a field as `parse_number` reads
// it): the digits after its decimal mark less its exponent, "1.250" 3, "12"
// 0, "1,5e-3" 4, "1.5e3" -2; 0 for a text with no digits after a mark and no
// exponent. The number's resolution is half a unit of that last place.
// Allocates nothing.
int decimal_places(std::string_view text);

// `value` rounded to `decimals` places (0 to 30) in fixed notation, with a
// point: for sums written at the precision of their terms. Allocates.
std::string fixed_text(double value, int decimals);

// `value` to `digits` significant digits (1 to 17) in fixed notation, with a
// point, trailing zeros kept ("0.1000", "-0.00002035", "1.197"), and a '+'
// before a positive value when `sign`; "0" for 0, and fixed notation to at
// most 20 places (a smaller value is "0"): for deviations in percent.
// Allocates.
std::string significant_text(double value, int digits, bool sign);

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
