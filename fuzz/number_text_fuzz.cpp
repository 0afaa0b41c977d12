// Fuzzes the number text of report lines over arbitrary doubles: the first 8
// bytes of the input are the value's bits (missing bytes are zero).
//
// The text is a blank, the sign position and the "%.9G" magnitude: at most 17
// characters, a three-digit exponent, a decimal point unless INF or NAN, and
// it reads back as the value rounded to nine significant digits.
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console/layer.h"
#include "fuzz/check.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  unsigned char bits[8] = {};
  memcpy(bits, data, size < 8 ? size : 8);
  double value;
  memcpy(&value, bits, sizeof value);

  char buf[32];
  memset(buf, 'x', sizeof buf);
  const int len = l_g(buf, value);
  check(len >= 4 && len <= 17, "length", buf);
  buf[len] = '\0';
  check(strlen(buf) == static_cast<size_t>(len), "no 0 byte inside", buf);
  check(buf[0] == ' ', "leading blank", buf);
  check(buf[1] == (value < 0 ? '-' : ' '), "sign position", buf);
  const char* m = buf + 2;  // the magnitude

  if (isnan(value)) {
    check(strcmp(m, "NAN") == 0 || strcmp(m, "-NAN") == 0, "NaN text", buf);
    return 0;
  }
  if (isinf(value)) {
    check(strcmp(m, "INF") == 0, "infinity text", buf);
    return 0;
  }
  if (value == 0) {
    check(strcmp(m, "0.") == 0, "zero text", buf);
    return 0;
  }

  // Digits with exactly one point, then optionally E, a sign and 3 digits.
  // Leading zeros (0.000123) are not significant.
  const char* p = m;
  int significant = 0, points = 0;
  for (; *p != '\0' && *p != 'E'; ++p) {
    if (*p == '.') {
      ++points;
    } else {
      check(is_digit(*p), "mantissa character", buf);
      if (*p != '0' || significant > 0) ++significant;
    }
  }
  check(points == 1, "one decimal point", buf);
  check(significant >= 1 && significant <= 9, "one to nine significant digits", buf);
  if (*p == 'E') {
    check(p[1] == '+' || p[1] == '-', "exponent sign", buf);
    check(is_digit(p[2]) && is_digit(p[3]) && is_digit(p[4]) && p[5] == '\0',
          "three exponent digits", buf);
  }

  // The text is the value to nine significant digits.
  char nine[32];
  snprintf(nine, sizeof nine, "%.8E", fabs(value));
  check(strtod(m, nullptr) == strtod(nine, nullptr), "value to nine digits", buf);
  return 0;
}
