// A double's exact value as text (hexadecimal floating point), for test
// messages that must tell two doubles apart bit for bit.
#pragma once

#include <cstdio>
#include <string>

namespace gascalc_test {

inline std::string bits(double v) {
  char s[40];
  std::snprintf(s, sizeof s, "%a", v);
  return s;
}

}  // namespace gascalc_test
