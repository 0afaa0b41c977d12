// The shortest text of a double that reads back to it, byte for byte as
// std::to_chars(first, last, value) writes it, in fewer steps for the doubles
// a table's results are.
#pragma once

namespace gascalc_number {

// Writes `value` to `out` (room for 32 chars) exactly as std::to_chars with
// no format and no precision does, and returns the end: the shortest
// decimal that reads back as `value` (the nearest of those, ties to even),
// in fixed notation when that is no longer than the exponent form. Normal
// doubles from 2^-73 (about 1e-22) to 2^53 are written here (Schubfach's
// shortest decimal, exact in 128-bit arithmetic), all others by
// std::to_chars. Allocates nothing.
char* write_shortest(char* out, double value);

}  // namespace gascalc_number
