// Fuzzes the results' shortest writer against std::to_chars over arbitrary
// doubles: each 8 bytes of the input are a double, taken as they are and
// again with the exponent moved into the range the writer computes itself
// (2^-73 to 2^53), where a table row's results fall. Every one must come out
// byte for byte as std::to_chars writes it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <charconv>
#include <string_view>

#include "fuzz/check.h"
#include "number/shortest.h"

namespace {

void check_double(double value) {
  char ours[64];
  char theirs[64];
  char* const our_end = gascalc_number::write_shortest(ours, value);
  const std::to_chars_result r = std::to_chars(theirs, theirs + sizeof theirs, value);
  const std::string_view a(ours, static_cast<size_t>(our_end - ours));
  const std::string_view b(theirs, static_cast<size_t>(r.ptr - theirs));
  check(a.size() <= 32, "the shortest text fits its 32 chars", a);
  check(a == b, "the shortest text is std::to_chars's", a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t at = 0; at + 8 <= size; at += 8) {
    uint64_t bits = 0;
    memcpy(&bits, data + at, 8);
    double value = 0;
    memcpy(&value, &bits, 8);
    check_double(value);
    // The same mantissa and sign with a biased exponent of 1023-73 to 1023+53.
    const uint64_t exponent = 1023 - 73 + ((bits >> 52) & 0x7FF) % 127;
    bits = (bits & 0x800FFFFFFFFFFFFFull) | (exponent << 52);
    memcpy(&value, &bits, 8);
    check_double(value);
  }
  return 0;
}
