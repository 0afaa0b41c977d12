// UTF-16 to UTF-8, one code unit at a time.
#include "table/utf16.h"

namespace gascalc_table {

namespace {

// Writes one code point as 1 to 4 bytes and returns the new end; the caller must have made room.
// 0x20AC takes the three-byte branch and gives E2 82 AC.
char* put_utf8(char* p, uint32_t c) {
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

}  // namespace

bool utf16_decoder::unit(uint16_t u, char*& p) {
  if (high_ != 0) {
    if (!is_low(u)) {
      // offset_ already counts both units read, four bytes, so the high surrogate began four back.
      error_at_ = offset_ - 4;  // the high surrogate's first byte
      error_ = "a high surrogate without its low one";
      return false;
    }
    // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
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

bool utf16_decoder::decode(std::string_view bytes, text_buffer& out) {
  // Each unit gives at most 3 bytes; a pair's two give 4.
  char* p = out.room(bytes.size() / 2 * 3 + 4);
  // The spare 4 bytes cover input that completes a unit or pair begun in an earlier call: one byte
  // can finish a pair, though size() / 2 is then 0.
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    ++offset_;
    if (half_ < 0) {
      half_ = b;
      continue;
    }
    const auto u = static_cast<uint16_t>(big_ ? half_ << 8 | b : b << 8 | half_);
    half_ = -1;
    if (!unit(u, p)) {
      // Commits on failure too, so the text before the malformed unit stays in `out`.
      out.commit(p);
      return false;
    }
  }
  out.commit(p);
  return true;
}

bool utf16_decoder::finish() {
  // A lone byte is the last one read, hence one back; an open high surrogate is two.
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
