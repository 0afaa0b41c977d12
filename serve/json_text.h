// JSON text out: numbers as the table tool writes them, strings escaped.
#pragma once

#include <string>
#include <string_view>

namespace gascalc_serve {

// The longest text write_json_number writes.
constexpr size_t max_json_number = 32;

// Writes `value` at `out` (room for max_json_number chars) and returns the
// end: the shortest text that reads back to the same double when `digits` is
// 0, else `digits` (1 to 17) significant digits; `null` for a NaN or an
// infinity, which JSON cannot hold. Never fails.
char* write_json_number(char* out, double value, int digits);

// Appends the same to `out`.
void append_json_number(std::string& out, double value, int digits);

// Appends `text` as a JSON string, quoted and escaped; bytes that are not
// UTF-8 become U+FFFD. Allocates.
void append_json_string(std::string& out, std::string_view text);

}  // namespace gascalc_serve
