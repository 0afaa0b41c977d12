// Numbers in and out. fast_float converts exactly as strtod does; it takes
// the decimal mark as an option but no leading '+', so the sign is read here
// and the magnitude handed to it. The plain decimals of a row, few digits and
// no exponent, are read here in fewer steps. A table's field is read with
// the table's mark only; the shapes spreadsheets write (grouped digits, a
// minus sign U+2212) are tried once the plain number fails, and so is the
// other mark, to say why the field is refused. Results in the shortest form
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

// Reads digits with an optional `mark` (0 for none) and digits after it, and
// no exponent, at p, when they are at most 19 digits making an integer w of at most
// 2^53: then w and 10^(digits after the mark) are exact doubles and one
// division, correctly rounded, gives what strtod gives (Clinger's fast
// path, which fast_float takes too). Returns the end, or nullptr where it
// does not apply (magnitude unchanged).
inline const char* read_plain_decimal(const char* p, const char* end, char mark,
                                      double& magnitude) {
  uint64_t w = 0;
  int digits = 0, after_mark = 0;
  for (; p < end && is_digit(*p); ++p) {
    if (++digits > 19) return nullptr;
    w = w * 10 + static_cast<uint64_t>(*p - '0');
  }
  if (mark != 0 && p < end && *p == mark) {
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

// The magnitude at p: digits with an optional `mark` (0 for none) and
// digits, and an optional exponent, as far as it goes: the plain decimals by
// read_plain_decimal, the rest by fast_float. nullptr when no number starts
// at p (magnitude unchanged).
const char* read_magnitude(const char* p, const char* end, char mark, double& magnitude) {
  if (p == end || (!is_digit(*p) && (mark == 0 || *p != mark))) return nullptr;
  if (const char* after = read_plain_decimal(p, end, mark, magnitude)) return after;
  // fast_float takes a mark always: one that is no character of a number
  // when there is none.
  const fast_float::parse_options options(fast_float::chars_format::general,
                                          mark != 0 ? mark : '.');
  if (mark == 0) {
    const char* q = p;
    while (q < end && is_digit(*q)) ++q;
    if (q < end && *q == '.') end = q;  // no fraction without a mark
  }
  const auto result = fast_float::from_chars_advanced(p, end, magnitude, options);
  if (result.ec != std::errc()) return nullptr;
  return result.ptr;
}

}  // namespace

const char* read_leading_number(const char* p, const char* end, std::optional<decimal_mark> mark,
                                double& value) {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  const char m = mark ? static_cast<char>(*mark) : '\0';
  double magnitude = 0;
  // The plain decimal of a row here, the rest by read_magnitude.
  const char* after = read_plain_decimal(p, end, m, magnitude);
  if (after == nullptr) after = read_magnitude(p, end, m, magnitude);
  if (after == nullptr) return nullptr;
  value = negative ? -magnitude : magnitude;
  return after;
}

namespace {

// A blank of a spreadsheet's number at the start of `s`: a space, a tab, a
// no-break space (UTF-8 C2 A0, or the byte A0 of Windows-1251), a thin space
// (U+2009) or a narrow no-break space (U+202F); its length, or 0.
size_t wide_blank_at(std::string_view s) {
  if (s.empty()) return 0;
  if (is_blank(s[0]) || s[0] == '\xA0') return 1;
  if (s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0') return 2;
  if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80' && (s[2] == '\x89' || s[2] == '\xAF')) {
    return 3;
  }
  return 0;
}

// The same at the end of `s`.
size_t wide_blank_before_end(std::string_view s) {
  if (s.empty()) return 0;
  const size_t n = s.size();
  if (is_blank(s[n - 1])) return 1;
  if (s[n - 1] == '\xA0') return n >= 2 && s[n - 2] == '\xC2' ? 2 : 1;
  if (n >= 3 && s[n - 3] == '\xE2' && s[n - 2] == '\x80' &&
      (s[n - 1] == '\x89' || s[n - 1] == '\xAF')) {
    return 3;
  }
  return 0;
}

std::string_view wide_trim(std::string_view s) {
  for (size_t n; (n = wide_blank_at(s)) > 0;) s.remove_prefix(n);
  for (size_t n; (n = wide_blank_before_end(s)) > 0;) s.remove_suffix(n);
  return s;
}

// A field's number without the blanks and the quotes around it, its sign
// read: '+', '-' or U+2212. `sign` is the sign as written ("" for none).
std::string_view field_magnitude(std::string_view field, bool& negative, std::string_view& sign) {
  std::string_view text = wide_trim(field);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = wide_trim(text.substr(1, text.size() - 2));
  }
  negative = false;
  sign = {};
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    sign = text.substr(0, 1);
  } else if (text.substr(0, 3) == "\xE2\x88\x92") {  // U+2212 MINUS SIGN
    negative = true;
    sign = text.substr(0, 3);
  }
  text.remove_prefix(sign.size());
  return text;
}

// The length of a group separator at the start of `s`: a space or a
// no-break space; 0 for none.
size_t group_separator_at(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == ' ' || s[0] == '\xA0') return 1;
  return s.size() >= 2 && s[0] == '\xC2' && s[1] == '\xA0' ? 2 : 0;
}

size_t digits_at(std::string_view s, size_t i) {
  size_t n = 0;
  while (i + n < s.size() && is_digit(s[i + n])) ++n;
  return n;
}

// Digits grouped in threes at the start of `s`, each group after the first
// (of one to three digits) behind a separator that `separator_at` finds:
// the digits without the separators appended to `out` (room for
// `room` bytes in all), and the end of the groups. 0 when `s` does not
// start with at least two groups or the digits do not fit.
template <typename separator_of>
size_t read_groups(std::string_view s, const separator_of& separator_at, char* out, size_t room,
                   size_t& size) {
  size_t i = digits_at(s, 0);
  if (i == 0 || i > 3 || i > room) return 0;
  std::memcpy(out, s.data(), i);
  size = i;
  int groups = 0;
  for (;;) {
    const size_t sep = separator_at(s.substr(i));
    if (sep == 0 || digits_at(s, i + sep) != 3 || size + 3 > room) break;
    std::memcpy(out + size, s.data() + i + sep, 3);
    size += 3;
    i += sep + 3;
    ++groups;
  }
  return groups > 0 ? i : 0;
}

// The most digits a grouped number may have.
constexpr size_t grouped_room = 64;

// Reads `s` as digits grouped in threes by spaces, then an optional `mark`
// and digits: false when it is not so written.
bool read_grouped(std::string_view s, char mark, double& magnitude) {
  char digits[grouped_room + 1];
  size_t size = 0;
  size_t i = read_groups(s, group_separator_at, digits, grouped_room, size);
  if (i == 0) return false;
  if (i < s.size() && s[i] == mark) {
    const size_t fraction = digits_at(s, i + 1);
    if (size + 1 + fraction > grouped_room) return false;
    digits[size++] = mark;
    std::memcpy(digits + size, s.data() + i + 1, fraction);
    size += fraction;
    i += 1 + fraction;
  }
  if (i != s.size()) return false;
  const fast_float::parse_options options(fast_float::chars_format::general, mark);
  const auto result = fast_float::from_chars_advanced(digits, digits + size, magnitude, options);
  return result.ec == std::errc() && result.ptr == digits + size;
}

// The shapes of a number written with `other`, the mark that is not the
// table's (`mark`).
enum class other_shape {
  none,
  thousands,  // groups of three behind `other` ("1,234", "12,345,678.5")
  decimal     // `other` once, as a decimal mark ("0,5", "1,25e3")
};

other_shape shape_with_other(std::string_view s, char mark, char other) {
  char digits[grouped_room + 1];
  size_t size = 0;
  const auto other_at = [other](std::string_view t) -> size_t {
    return !t.empty() && t[0] == other ? 1 : 0;
  };
  if (s.empty() || s[0] != '0') {
    size_t i = read_groups(s, other_at, digits, grouped_room, size);
    if (i > 0) {
      if (i < s.size() && s[i] == mark) i += 1 + digits_at(s, i + 1);
      if (i == s.size()) return other_shape::thousands;
    }
  }
  double magnitude = 0;
  const char* const end = s.data() + s.size();
  const char* after = read_magnitude(s.data(), end, other, magnitude);
  const bool has_other = std::memchr(s.data(), other, s.size()) != nullptr;
  return after == end && has_other ? other_shape::decimal : other_shape::none;
}

char other_than(char mark) { return mark == '.' ? ',' : '.'; }

}  // namespace

namespace {

// Reads `s` (no sign, no blanks) as a number with the mark `m`, plain or
// with its digits grouped.
bool read_with(std::string_view s, char m, double& magnitude) {
  const char* const end = s.data() + s.size();
  return read_magnitude(s.data(), end, m, magnitude) == end || read_grouped(s, m, magnitude);
}

// Whether `s`, a number with the mark `m`, is as a thousands separator `m`
// would make it: one to three digits, not a lone 0, then the mark and three
// digits ("1,234", "15.125").
bool ambiguous(std::string_view s, char m) {
  const size_t before = digits_at(s, 0);
  return before >= 1 && before <= 3 && s[0] != '0' && s.size() == before + 4 && s[before] == m &&
         digits_at(s, before + 1) == 3;
}

// `text` shortened for a message.
std::string shortened(std::string text) {
  constexpr size_t longest = 40;
  if (text.size() > longest) text.resize(longest), text.append("...");
  return text;
}

}  // namespace

number_status read_field_number(std::string_view field, decimal_mark mark, double& value) {
  bool negative = false;
  std::string_view sign;
  const std::string_view text = field_magnitude(field, negative, sign);
  if (text.empty()) return sign.empty() ? number_status::empty : number_status::invalid;
  double magnitude = 0;
  if (mark == decimal_mark::either) {
    for (const char m : {'.', ','}) {
      if (!read_with(text, m, magnitude)) continue;
      if (ambiguous(text, m)) return number_status::other_mark;
      value = negative ? -magnitude : magnitude;
      return number_status::ok;
    }
    return number_status::invalid;
  }
  const char m = static_cast<char>(mark);
  if (!read_with(text, m, magnitude)) {
    return shape_with_other(text, m, other_than(m)) != other_shape::none ? number_status::other_mark
                                                                         : number_status::invalid;
  }
  value = negative ? -magnitude : magnitude;
  return number_status::ok;
}

std::string other_mark_reason(std::string_view field, decimal_mark mark) {
  bool negative = false;
  std::string_view sign;
  const std::string_view text = field_magnitude(field, negative, sign);
  const std::string written = shortened(std::string(sign) + std::string(text));
  if (mark == decimal_mark::either) {
    // Its one mark, as a thousands separator and as a decimal point.
    std::string thousands(sign), point(sign);
    for (const char c : text) {
      if (c != '.' && c != ',') thousands += c;
      point += c == ',' ? '.' : c;
    }
    return written +
           ": a thousands separator or a decimal mark? no number in the file's first rows says "
           "which mark it has; write " +
           shortened(thousands) + " or " + shortened(point);
  }
  const char m = static_cast<char>(mark), other = other_than(m);
  // As it may be meant.
  std::string meant(sign);
  const other_shape shape = shape_with_other(text, m, other);
  for (const char c : text) {
    if (c != other) {
      meant += c;
    } else if (shape == other_shape::decimal) {
      meant += m;
    }
  }
  std::string reason = written + " in a file whose decimal mark is " +
                       (mark == decimal_mark::point ? "a point" : "a comma") + ": ";
  if (shape == other_shape::thousands) reason += "a thousands separator? ";
  return reason + "write " + shortened(meant);
}

mark_evidence mark_in(std::string_view field) {
  bool negative = false;
  std::string_view sign;
  const std::string_view text = field_magnitude(field, negative, sign);
  mark_evidence e;
  for (const decimal_mark mark : {decimal_mark::point, decimal_mark::comma}) {
    const char m = static_cast<char>(mark);
    double magnitude = 0;
    if (std::memchr(text.data(), m, text.size()) == nullptr || !read_with(text, m, magnitude)) {
      continue;
    }
    e.mark = mark;
    e.ambiguous = ambiguous(text, m);
    return e;
  }
  return e;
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
  if (sign && s.front() != '-' && s.find_first_not_of("0.") != std::string::npos) {
    s.insert(s.begin(), '+');
  }
  return s;
}

std::string number_text(double value) {
  char buf[max_number_text];
  return {buf, format_number(buf, value, 0, '.')};
}

}  // namespace gascalc_number
