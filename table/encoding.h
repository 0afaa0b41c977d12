// The text encodings of a table: UTF-8 (ASCII included), Windows-1251, and
// UTF-16 (Excel's "Unicode text"), which is turned into UTF-8 as its bytes
// come, so that the reader sees nothing but UTF-8 or Windows-1251.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "table/text_buffer.h"

namespace gascalc_table {

enum class text_encoding { utf8, cp1251 };

// True when `text` is well-formed UTF-8 (ASCII included). Allocates nothing.
bool is_utf8(std::string_view text);

// `text` read as Windows-1251, in UTF-8 (a byte 98, which it leaves
// undefined, becomes U+FFFD). Allocates.
std::string cp1251_to_utf8(std::string_view text);

// `text`, in `enc`, as UTF-8: a copy for UTF-8, cp1251_to_utf8 for
// Windows-1251. Allocates.
std::string to_utf8(std::string_view text, text_encoding enc);

// Well-formed UTF-8 `text` (the program's own words) in Windows-1251: a
// character it has no byte for becomes '?', but for the superscripts ² and
// ³, which become 2 and 3 ("кгс/см2") as such tables write them. Allocates.
std::string utf8_to_cp1251(std::string_view text);

// UTF-8 `text` in `enc`: a copy for UTF-8, utf8_to_cp1251 for Windows-1251.
// Allocates.
std::string from_utf8(std::string_view text, text_encoding enc);

// The encoding of a header line: `forced` when given, else UTF-8 when the
// line is valid UTF-8, else Windows-1251.
text_encoding encoding_of(std::string_view line, std::optional<text_encoding> forced);

// The encoding an option value names: "utf-8" (or "utf8"), "cp1251" (or
// "windows-1251", "1251"), any case; nullopt for anything else.
std::optional<text_encoding> encoding_named(std::string_view name);

// UTF-16 to UTF-8 as the bytes come.
class utf16_decoder {
 public:
  explicit utf16_decoder(bool big_endian) : big_(big_endian) {}

  // Appends to `out` the UTF-8 of the bytes that come next, a code unit or
  // a surrogate pair cut between pieces kept for the next call. False at a
  // malformed code unit (an unpaired surrogate): what came before it has
  // been appended, and error_at() is its offset. Allocates only to grow `out`.
  bool decode(std::string_view bytes, text_buffer& out);
  // At the end of the text: false when a code unit or a pair is left open.
  bool finish();

  // The offset in the text (from its first byte) of the malformed unit, and
  // what is wrong with it.
  uint64_t error_at() const { return error_at_; }
  const char* error() const { return error_; }

 private:
  bool unit(uint16_t u, char*& p);

  bool big_;
  int half_ = -1;        // the first byte of a code unit cut off, or -1
  uint16_t high_ = 0;    // a high surrogate waiting for its low one, or 0
  uint64_t offset_ = 0;  // of the next byte
  uint64_t error_at_ = 0;
  const char* error_ = "";
};

}  // namespace gascalc_table
