// UTF-16 text (Excel's "Unicode text") turned into UTF-8 as its bytes come,
// so that the reader sees nothing but UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "table/text_buffer.h"

namespace gascalc_table {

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
