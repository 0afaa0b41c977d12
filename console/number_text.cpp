// The number text of a report line.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "layer.h"

int l_g(char* buf, double value) {
  char* b = buf;
  *b++ = ' ';
  // Ordered comparison: negative zero and every NaN get a blank.
  if (value < 0) {
    *b++ = '-';
    value = -value;
  } else {
    *b++ = ' ';
  }
  if (value == 0) {
    strcpy(b, "0.");
    return static_cast<int>(b + 2 - buf);
  }
  // strfromd formats as printf's "%.9G" does, without parsing a whole format.
  int n = strfromd(b, 24, "%.9G", value);
  if (!isfinite(value)) return static_cast<int>(b + n - buf);  // INF, NAN: no point

  // The exponent gets a sign and at least three digits: E-05 becomes E-005.
  char* e = strchr(b, 'E');
  if (e != nullptr) {
    char* digits = e + 2;
    const int have = static_cast<int>(b + n - digits);
    if (have < 3) {
      const int pad = 3 - have;
      memmove(digits + pad, digits, static_cast<size_t>(have) + 1);
      memset(digits, '0', static_cast<size_t>(pad));
      n += pad;
    }
  }
  // A decimal point where there is none: before the E, or at the end.
  char* p = b;
  while (*p != '\0' && *p != '.' && *p != 'E') ++p;
  if (*p != '.') {
    memmove(p + 1, p, static_cast<size_t>(b + n - p) + 1);
    *p = '.';
    ++n;
  }
  return static_cast<int>(b + n - buf);
}
