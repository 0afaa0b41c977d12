// UTF-8 checked, Windows-1251 and UTF-16 turned into UTF-8.
#include "table/encoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "calc/text.h"

namespace gascalc_table {

namespace {

// Writes the UTF-8 of `c` at `p`; returns the end.
char* put_utf8(char* p, uint32_t c) {
  // The caller must have room for up to four bytes and pass no surrogate, as nothing is checked
  // here. U+0416 takes the two-byte branch: 0xC0 | 0x10 and 0x80 | 0x16 give D0 96.
  if (c < 0x80) {
    *p++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *p++ = static_cast<char>(0xC0 | (c >> 6));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (c >> 12));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (c >> 18));
    *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return p;
}

bool is_high(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Windows-1251 bytes 80 to BF; C0 to FF are А to я in order.
constexpr uint16_t cp1251_high[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

}  // namespace

// Stray or cut sequences, overlong forms, surrogates and values above U+10FFFF all give false;
// empty text gives true.
bool is_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    // Eight bytes of ASCII at a time.
    uint64_t w = 0;
    // The length test comes first, so memcpy never reads past the end; a set top bit in any of the
    // eight bytes sends the loop to the checks below.
    if (n - i >= 8 && (std::memcpy(&w, s + i, 8), (w & 0x8080808080808080u) == 0)) {
      i += 8;
      continue;
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so the ranges
    // leave them out.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + len > n) return false;
    for (size_t j = 1; j < len; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + j] & 0x3F);
    }
    // What the first byte alone can't rule out: E0 80 80 decodes to 0, below 0x800, and ED A0 80
    // to the surrogate D800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string cp1251_to_utf8(std::string_view text) {
  // Each byte gives at most three.
  std::string out(text.size() * 3, '\0');
  char* p = out.data();
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      *p++ = ch;
    } else if (c >= 0xC0) {
      p = put_utf8(p, 0x0410u + (c - 0xC0u));
    } else {
      p = put_utf8(p, cp1251_high[c - 0x80]);
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
  return out;
}

std::string to_utf8(std::string_view text, text_encoding enc) {
  return enc == text_encoding::cp1251 ? cp1251_to_utf8(text) : std::string(text);
}

std::string utf8_to_cp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = s[i];
    // The input is taken to be UTF-8 and isn't checked. A sequence cut off at the end is shortened
    // to the bytes left, so nothing past the text is read.
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    len = std::min(len, text.size() - i);
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t j = 1; j < len; ++j) cp = cp << 6 | (s[i + j] & 0x3F);
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp >= 0x0410 && cp <= 0x044F) {
      out += static_cast<char>(0xC0 + (cp - 0x0410));
    } else if (cp == 0x00B2 || cp == 0x00B3) {
      // Windows-1251 has no superscript two or three, so m³ comes out as m3 rather than m?.
      out += cp == 0x00B2 ? '2' : '3';
    } else {
      // U+FFFD finds the table's entry for byte 98, so that byte survives a round trip; other
      // characters without an entry become '?'.
      char b = '?';
      for (size_t k = 0; k < 64; ++k) {
        if (cp1251_high[k] == cp) b = static_cast<char>(0x80 + k);
      }
      out += b;
    }
  }
  return out;
}

std::string from_utf8(std::string_view text, text_encoding enc) {
  return enc == text_encoding::cp1251 ? utf8_to_cp1251(text) : std::string(text);
}

text_encoding encoding_of(std::string_view line, std::optional<text_encoding> forced) {
  if (forced) return *forced;
  // Pure ASCII counts as UTF-8, and whatever isn't valid UTF-8 is taken as Windows-1251, with no
  // third outcome.
  return is_utf8(line) ? text_encoding::utf8 : text_encoding::cp1251;
}

std::optional<text_encoding> encoding_named(std::string_view name) {
  const std::string n = gascalc::text::ascii_lower(name);
  if (n == "utf-8" || n == "utf8") return text_encoding::utf8;
  if (n == "cp1251" || n == "windows-1251" || n == "1251") return text_encoding::cp1251;
  return std::nullopt;
}

bool utf16_decoder::unit(uint16_t u, char*& p) {
  if (high_ != 0) {
    if (!is_low(u)) {
      // offset_ already stands past the current unit, so four back is the start of the unit before
      // it.
      error_at_ = offset_ - 4;  // the high surrogate's first byte
      error_ = "a high surrogate without its low one";
      return false;
    }
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    p = put_utf8(p, 0x10000 + ((uint32_t{high_} - 0xD800) << 10) + (u - 0xDC00));
    high_ = 0;
  } else if (is_high(u)) {
    high_ = u;
  } else if (is_low(u)) {
    error_at_ = offset_ - 2;
    error_ = "a low surrogate without its high one";
    return false;
  } else {
    p = put_utf8(p, u);
  }
  return true;
}

// half_ and high_ outlive the call, so a unit or a pair may be split between two calls. On a fault
// the text decoded before it is still committed.
bool utf16_decoder::decode(std::string_view bytes, text_buffer& out) {
  // Each unit gives at most 3 bytes; a pair's two give 4.
  char* p = out.room(bytes.size() / 2 * 3 + 4);
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    ++offset_;
    if (half_ < 0) {
      half_ = b;
      continue;
    }
    // Bytes 04 16 make 0x0416 in big-endian order and 0x1604 in little-endian.
    const auto u = static_cast<uint16_t>(big_ ? half_ << 8 | b : b << 8 | half_);
    half_ = -1;
    if (!unit(u, p)) {
      out.commit(p);
      return false;
    }
  }
  out.commit(p);
  return true;
}

// To be called after the last decode(): only then is a leftover half unit or high surrogate an
// error rather than something the next bytes may complete.
bool utf16_decoder::finish() {
  if (half_ >= 0) {
    error_at_ = offset_ - 1;
    error_ = "an odd number of bytes";
    return false;
  }
  if (high_ != 0) {
    error_at_ = offset_ - 2;
    error_ = "a high surrogate at the end";
    return false;
  }
  return true;
}

}  // namespace gascalc_table
