/*
 * Blank, case and quoting helpers that work byte by byte on string views. Trimming only narrows
 * the view, so its result points into the caller's text and must not outlive it. Quoting first
 * measures the prefix that fits, then copies it with control bytes escaped.
 */
#include "text.h"

#include <algorithm>

namespace gascalc::text {

bool is_blank_line(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_blank);
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

std::string quote(std::string_view text) { return quote_as_is(trim(text)); }

std::string quote_as_is(std::string_view text) {
  // Characters are counted as the bytes that do not continue one in UTF-8.
  size_t n = 0, chars = 0;
  // Each pass takes one byte plus its continuation bytes, so n ends on a character boundary: "Да"
  // gives chars 2, n 4.
  while (n < text.size() && chars < quoted_chars) {
    ++n, ++chars;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  }
  std::string out = "'";
  out.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    // Unsigned, or bytes from 0x80 up could compare below 0x20 and be escaped.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F) {
      out += text[i];
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      constexpr char hex[] = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  out += n < text.size() ? "...'" : "'";
  return out;
}

}  // namespace gascalc::text
