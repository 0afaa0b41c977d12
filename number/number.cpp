// Numbers in and out. fast_float converts exactly as strtod does; it takes
// the decimal mark as an option but no leading '+', so the sign is read here
// and the magnitude handed to it. The plain decimals of a row, few digits and
// no exponent, are read here in fewer steps. Results in the shortest form
// are written by write_shortest, as std::to_chars writes them.
#include "number/number.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "calc/text.h"
#include "number/shortest.h"

namespace gascalc_number {

namespace {

using gascalc::text::is_blank;
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blanks around a number: spaces, tabs and no-break spaces, as spreadsheets
// write them (UTF-8 C2 A0, or the one byte A0 of Windows-1251).
std::string_view trim(std::string_view s) {
  for (;;) {
    if (!s.empty() && (is_blank(s.front()) || s.front() == '\xA0')) {
      s.remove_prefix(1);
    } else if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0') {
      s.remove_prefix(2);
    } else {
      break;
    }
  }
  while (!s.empty() && (is_blank(s.back()) || s.back() == '\xA0')) {
    const bool utf8 = s.back() == '\xA0' && s.size() >= 2 && s[s.size() - 2] == '\xC2';
    s.remove_suffix(utf8 ? 2 : 1);
  }
  return s;
}

// The field without blanks and without one pair of surrounding quotes;
// `quoted` tells whether it had them.
std::string_view bare(std::string_view text, bool& quoted) {
  text = trim(text);
  quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
  if (quoted) text = trim(text.substr(1, text.size() - 2));
  return text;
}

// The decimal mark that `s` (no sign, no blanks) uses, or 0 when `s` does not
// match digits [mark digits] [e [sign] digits] with at least one digit
// before the exponent. Returns '\1' for a valid number without a mark.
char match_magnitude(std::string_view s, bool comma_too) {
  size_t i = 0, n = s.size();
  size_t digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++digits;
  char mark = '\1';
  if (i < n && (s[i] == '.' || (comma_too && s[i] == ','))) {
    mark = s[i++];
    while (i < n && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (i == n || !is_digit(s[i])) return 0;
    while (i < n && is_digit(s[i])) ++i;
  }
  return i == n ? mark : '\0';
}

}  // namespace

number_status parse_number(std::string_view text, bool comma_too, double& value) {
  bool quoted = false;
  text = bare(text, quoted);
  comma_too = comma_too || quoted;  // "0,5474": a quoted comma cannot be the separator
  if (text.empty()) return number_status::empty;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Without its sign the grammar is fast_float's own, once the text starts
  // with a digit or the mark (which rules out "inf", "nan" and a second
  // sign): fast_float then reads it to its end or it is no number.
  if (text.empty()) return number_status::invalid;
  const bool comma = comma_too && std::memchr(text.data(), ',', text.size()) != nullptr;
  const char mark = comma ? ',' : '.';
  if (!is_digit(text.front()) && text.front() != mark) return number_status::invalid;
  double magnitude = 0;
  const fast_float::parse_options options(fast_float::chars_format::general, mark);
  const char* const end = text.data() + text.size();
  const auto result = fast_float::from_chars_advanced(text.data(), end, magnitude, options);
  if (result.ptr != end) return number_status::invalid;
  value = negative ? -magnitude : magnitude;
  return number_status::ok;
}

namespace {

// 10^0 to 10^19, each exactly a double.
constexpr double exact_powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                   1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};

// Reads digits with an optional `mark` and digits after it, and no exponent,
// at p, when they are at most 19 digits making an integer w of at most
// 2^53: then w and 10^(digits after the mark) are exact doubles and one
// division, correctly rounded, gives what strtod gives (Clinger's fast
// path, which fast_float takes too). Returns the end, or nullptr where it
// does not apply (magnitude unchanged).
const char* read_plain_decimal(const char* p, const char* end, char mark, double& magnitude) {
  uint64_t w = 0;
  int digits = 0, after_mark = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (++digits > 19) return nullptr;
    w = w * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (p < end && *p == mark) {
    for (++p; p < end && is_digit(*p); ++p) {
      if (++digits > 19) return nullptr;
      w = w * 10 + static_cast<uint64_t>(*p - '0');
      ++after_mark;
    }
  }
  if (digits == 0 || (p < end && (*p == 'e' || *p == 'E'))) return nullptr;
  if (w > uint64_t{1} << 53) return nullptr;
  const auto x = static_cast<double>(w);
  magnitude = after_mark == 0 ? x : x / exact_powers[after_mark];
  return p;
}

}  // namespace

const char* read_leading_number(const char* p, const char* end, bool comma_too, double& value) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  // The mark is a comma only right after the integer digits (",5", "0,7").
  char mark = '.';
  if (comma_too) {
    const char* q = p;
    while (q < end && is_digit(*q)) ++q;
    if (q < end && *q == ',') mark = ',';
  }
  if (p == end || (!is_digit(*p) && *p != mark)) return nullptr;
  double magnitude = 0;
  if (const char* after = read_plain_decimal(p, end, mark, magnitude)) {
    value = negative ? -magnitude : magnitude;
    return after;
  }
  const fast_float::parse_options options(fast_float::chars_format::general, mark);
  const auto result = fast_float::from_chars_advanced(p, end, magnitude, options);
  if (result.ec != std::errc()) return nullptr;
  value = negative ? -magnitude : magnitude;
  return result.ptr;
}

bool has_decimal_mark(std::string_view text, char mark) {
  bool quoted = false;
  text = bare(text, quoted);
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return match_magnitude(text, mark == ',') == mark;
}

char* format_number(char* out, double value, int digits, char mark) {
  if (std::isnan(value)) {
    *out++ = 'n', *out++ = 'a', *out++ = 'n';
    return out;
  }
  char* const end = out + max_number_text;
  char* const last = digits == 0
                         ? write_shortest(out, value)
                         : std::to_chars(out, end, value, std::chars_format::general, digits).ptr;
  if (mark != '.') {
    for (char* p = out; p != last; ++p) {
      if (*p == '.') {
        *p = mark;
        break;
      }
    }
  }
  return last;
}

int decimal_places(std::string_view text) {
  int after = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.' || text[i] == ',') {
      after = 0;
      for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++after;
      break;
    }
  }
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
  }
  if (i + 1 >= text.size()) return after;
  size_t j = i + 1;
  const bool minus = text[j] == '-';
  if (text[j] == '+' || text[j] == '-') ++j;
  int exponent = 0;
  for (; j < text.size() && text[j] >= '0' && text[j] <= '9' && exponent < 1000; ++j) {
    exponent = exponent * 10 + (text[j] - '0');
  }
  return minus ? after + exponent : after - exponent;
}

std::string fixed_text(double value, int decimals) {
  if (!std::isfinite(value)) return number_text(value);
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                               std::clamp(decimals, 0, 30));
  std::string s(buf, r.ptr);
  // A negative value rounded to zero reads as zero.
  if (s.front() == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string significant_text(double value, int digits, bool sign) {
  if (!std::isfinite(value)) return number_text(value);
  digits = std::clamp(digits, 1, 17);
  std::string s;
  if (value != 0) {
    // The place of the first digit, from the text that the digits give.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value),
                                 std::chars_format::scientific, digits - 1);
    const std::string_view e(buf, static_cast<size_t>(r.ptr - buf));
    const size_t at = e.find('e') + 1;
    int exponent = 0;
    std::from_chars(e.data() + at + (e[at] == '+' ? 1 : 0), e.data() + e.size(), exponent);
    const int decimals = std::max(0, digits - 1 - exponent);
    s = decimals > 20 ? "0" : fixed_text(value, decimals);
  } else {
    s = "0";
  }
  if (sign && s.front() != '-' && s.find_first_not_of("0.") != std::string::npos) s.insert(0, "+");
  return s;
}

std::string number_text(double value) {
  char buf[max_number_text];
  return {buf, format_number(buf, value, 0, '.')};
}

}  // namespace gascalc_number
