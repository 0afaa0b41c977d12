// Separator detection and field splitting.
#include "table/dialect.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "number/number.h"

namespace gascalc_table {

using namespace gascalc_number;

namespace {

// The end of the quoted field that starts at line[i] == '"'.
size_t skip_quoted(std::string_view line, size_t i) {
  for (++i;; i += 2) {  // past a doubled quote
    i = line.find('"', i);
    if (i == std::string_view::npos) return line.size();
    if (i + 1 == line.size() || line[i + 1] != '"') return i + 1;
  }
}

// The first byte of [p, end) that is a blank or a quote (`blank` true), or
// that is not a blank (false); `end` when none is. Eight bytes at a time, so
// that a long field or run of blanks costs little.
const char* to_blank(const char* p, const char* end, bool blank) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
    // 0x80 in each byte of w that is 0.
    const auto zero = [](uint64_t w) { return ~(((w & low7) + low7) | w) & ~low7; };
    for (uint64_t w = 0; end - p >= 8; p += 8) {
      std::memcpy(&w, p, 8);
      const uint64_t blanks = zero(w ^ (ones * ' ')) | zero(w ^ (ones * '\t'));
      const uint64_t hit = blank ? blanks | zero(w ^ (ones * '"')) : ~blanks & ~low7;
      if (hit != 0) return p + std::countr_zero(hit) / 8;
    }
  }
  while (p < end && (blank ? !is_blank(*p) && *p != '"' : is_blank(*p))) ++p;
  return p;
}

bool all_numbers(std::string_view line, separator sep) {
  bool any = false;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) {
    double v;
    if (parse_number(f, sep != ',', v) != number_status::ok) return false;
    any = true;
  }
  return any;
}

}  // namespace

bool is_empty_row(std::string_view line) {
  return std::all_of(line.begin(), line.end(),
                     [](char c) { return is_blank(c) || c == ',' || c == ';'; });
}

separator separator_named(std::string_view name) {
  if (name == "," || name == "comma") return ',';
  if (name == ";" || name == "semicolon") return ';';
  if (name == "\t" || name == "tab") return '\t';
  if (name == " " || name == "space" || name == "blank" || name == "blanks") return ' ';
  return 0;
}

separator detect_separator(std::string_view line) {
  bool tab = false, semicolon = false, comma = false;
  // Each stretch up to a quote, searched for the separators (memchr), then
  // the quoted text skipped: a long line costs a few searches.
  for (size_t i = 0; i < line.size() && !tab;) {
    const size_t quote = std::min(line.find('"', i), line.size());
    const std::string_view stretch = line.substr(i, quote - i);
    tab = stretch.find('\t') != std::string_view::npos;
    semicolon = semicolon || stretch.find(';') != std::string_view::npos;
    comma = comma || stretch.find(',') != std::string_view::npos;
    i = quote < line.size() ? skip_quoted(line, quote) : quote;
  }
  if (tab) return '\t';
  if (semicolon) return ';';
  if (comma) return all_numbers(line, ' ') && !all_numbers(line, ',') ? ' ' : ',';
  return ' ';
}

bool field_cursor::next(std::string_view& field) {
  const size_t size = line_.size();
  size_t i = pos_;
  if (sep_ == ' ') {
    const char* const data = line_.data();
    const auto next_blank = [&](size_t from, bool blank) {
      return static_cast<size_t>(to_blank(data + from, data + size, blank) - data);
    };
    i = i < size ? next_blank(i, false) : size;
    if (i == size) return false;
    const size_t start = i;
    while (i < size && !is_blank(line_[i])) {
      i = line_[i] == '"' ? skip_quoted(line_, i) : next_blank(i, true);
    }
    field = line_.substr(start, i - start);
    pos_ = i;
    return true;
  }
  if (i > size) return false;  // past the last field
  const char* const data = line_.data();
  const char* const end = data + size;
  // A quote opens a quoted field only as its first character after spaces.
  const char* q = data + i;
  while (q < end && *q == ' ') ++q;
  const char* p =
      q < end && *q == '"' ? data + skip_quoted(line_, static_cast<size_t>(q - data)) : data + i;
  if (p < end) {
    const void* s = std::memchr(p, sep_, static_cast<size_t>(end - p));
    p = s != nullptr ? static_cast<const char*>(s) : end;
  }
  field = line_.substr(i, static_cast<size_t>(p - data) - i);
  pos_ = static_cast<size_t>(p - data) + 1;  // past the separator; past the end after the last
  return true;
}

const char* record_scanner::scan(const char* p, const char* end, bool first) {
  const char* last = nullptr;
  if (sep_ == lines || sep_ == ' ') {
    const void* nl = p == end ? nullptr
                     : first  ? std::memchr(p, eol_, static_cast<size_t>(end - p))
                              : memrchr(p, eol_, static_cast<size_t>(end - p));
    return nl != nullptr ? static_cast<const char*>(nl) + 1 : nullptr;
  }
  const char* nl_ahead = nullptr;  // first: the next line end, from an earlier search
  while (p < end) {
    switch (state_) {
      case state::quoted: {
        const void* q = std::memchr(p, '"', static_cast<size_t>(end - p));
        breaks_ += count_byte(p, q != nullptr ? static_cast<const char*>(q) : end, eol_);
        if (q == nullptr) return last;
        state_ = state::quote;
        p = static_cast<const char*>(q) + 1;
        break;
      }
      case state::quote:  // after a quote in a quoted field: a doubled one, or its end
        if (*p == '"') {
          state_ = state::quoted;
          ++p;
        } else {
          state_ = state::field;
        }
        break;
      case state::field_start:
      case state::field: {
        // The stretch up to the next quote, or (first) the line end before it.
        const char* q = nullptr;
        const char* stop = end;
        if (first) {
          if (nl_ahead == nullptr || nl_ahead < p) {
            nl_ahead = static_cast<const char*>(std::memchr(p, eol_, static_cast<size_t>(end - p)));
            if (nl_ahead == nullptr) nl_ahead = end;
          }
          const char* nl = nl_ahead != end ? nl_ahead : nullptr;
          const char* limit = nl != nullptr ? nl : end;
          q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(limit - p)));
          if (q == nullptr && nl != nullptr) {
            state_ = state::field_start;
            return nl + 1;
          }
        } else {
          q = static_cast<const char*>(std::memchr(p, '"', static_cast<size_t>(end - p)));
          const void* nl =
              q != p ? memrchr(p, eol_, static_cast<size_t>((q ? q : end) - p)) : nullptr;
          if (nl != nullptr) last = static_cast<const char*>(nl) + 1;
        }
        if (q != nullptr) stop = q;
        // Whether the stretch leaves a field just started, spaces aside.
        const char* b = stop;
        while (b > p && b[-1] == ' ') --b;
        if (b > p) state_ = b[-1] == eol_ || ends_field(b[-1]) ? state::field_start : state::field;
        if (q == nullptr) return last;
        state_ = state_ == state::field_start ? state::quoted : state::field;
        p = q + 1;
        break;
      }
    }
  }
  return last;
}

int split_fields(std::string_view line, separator sep, std::string_view* fields, int max) {
  field_cursor cursor(line, sep);
  int n = 0;
  while (n < max && cursor.next(fields[n])) ++n;
  return n;
}

std::vector<std::string_view> all_fields(std::string_view line, separator sep) {
  std::vector<std::string_view> fields;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) fields.push_back(f);
  return fields;
}

int count_fields(std::string_view line, separator sep) {
  field_cursor cursor(line, sep);
  int n = 0;
  for (std::string_view f; cursor.next(f);) ++n;
  return n;
}

long count_byte(const char* p, const char* end, char c) {
  constexpr uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
  long n = 0;
  for (uint64_t w = 0; end - p >= 8; p += 8) {
    std::memcpy(&w, p, 8);
    w ^= ones * static_cast<uint8_t>(c);                         // the bytes that are c are 0
    const uint64_t marked = ~(((w & low7) + low7) | w) & ~low7;  // 0x80 in each
    n += static_cast<long>(((marked >> 7) * ones) >> 56);
  }
  for (; p < end; ++p) n += *p == c ? 1 : 0;
  return n;
}

}  // namespace gascalc_table
