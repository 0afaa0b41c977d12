// The small rules of text that every part shares: blanks, trimming, ASCII
// case, the CR of a CR LF line end, and the one way a message quotes text.
// Included as "calc/text.h" by the fronts and the table library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gascalc::text {

// True for the blanks that surround fields, numbers and words: space and tab.
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// True when `text` holds nothing but blanks (or nothing).
bool is_blank_line(std::string_view text);

// `text` without the blanks around it.
std::string_view trim(std::string_view text);

// `line` without its final CR, if it has one: a line of a CR LF text.
constexpr std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// `c` in lower case when it is an ASCII capital; any other byte (UTF-8 ones
// included) as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with its ASCII capitals in lower case. Allocates.
std::string ascii_lower(std::string_view text);

// True when `a` and `b` are the same but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

// The most characters a message quotes of a text.
constexpr size_t quoted_chars = 80;

// `text` for a message, in single quotes: the blanks around it dropped,
// each control byte escaped (\t, \n, \r, else \xNN; DEL as \x7F), and cut
// after quoted_chars characters, never inside a UTF-8 one, with "..." before
// the closing quote: "'0.7x'", "'Давление, МПа'". Bytes that are not UTF-8
// (a Windows-1251 row's) are kept as they are, to be converted with the
// message. Allocates.
std::string quote(std::string_view text);

// The same with the blanks around `text` kept, for texts whose blanks are the
// fault shown (a header name "Content-Length "). Allocates.
std::string quote_as_is(std::string_view text);

}  // namespace gascalc::text
