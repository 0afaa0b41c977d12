// The bytes a client sends on one connection, read as the HTTP library must
// not read them otherwise: each request's head checked strictly before the
// library sees it, and its body framed, so that the next head is found where
// every reader finds it. A head that two readers could take two ways (a
// space before a colon, a line folded onto the one before, a length that is
// not digits) is refused, never guessed at. The scanner holds a few hundred
// bytes whatever it reads, and looks at each byte of a head once; a body of
// announced length is skipped in one step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gascalc_serve {

// What a head is held to.
constexpr size_t max_head_bytes = size_t{64} << 10;    // request line and headers: 431
constexpr size_t max_target_bytes = size_t{16} << 10;  // the request target: 414
constexpr size_t max_parameters = 256;                 // query parameters: 400

// Why the stream is refused: the status, the message, and what the log
// names of the request (method and the target's start, as far as read).
struct stream_refusal {
  int status = 0;  // 0: none
  std::string message;
  std::string method;
  std::string target;  // its first max_quoted bytes
};

class request_stream {
 public:
  // Reads `bytes`, the next ones of the connection. Returns how many of them
  // may go to the library: all of them, or those before the first byte of a
  // refused head or body, the refusal then in refusal().
  size_t scan(std::string_view bytes);

  const stream_refusal& refusal() const { return refusal_; }
  bool refused() const { return refusal_.status != 0; }
  // Heads read whole and let through.
  uint64_t heads() const { return heads_; }
  // True between a head let through and the end of its body.
  bool in_body() const { return state_ >= body_length; }
  // True when the last byte read is a CR whose LF is still to come: it is
  // held back from the library until then, so that no reader can take it
  // for the end of a line.
  bool holding_cr() const {
    return state_ == line_start_cr || state_ == line_cr || state_ == field_cr || state_ == end_cr ||
           state_ == chunk_size_cr || state_ == chunk_data_lf || state_ == trailer_cr;
  }

 private:
  enum state_type {
    line_start,     // before a request line (empty lines are passed over)
    line_start_cr,  // a CR there
    method,         // in the method
    target,         // in the target
    version,        // in the version
    line_cr,        // CR seen at the end of the request line
    field_start,    // at the start of a header line
    name,           // in a header name
    value,          // in a header value
    field_cr,       // CR at the end of a header line
    end_cr,         // CR of the empty line that ends the head
    body_length,    // in a body of announced length
    chunk_size,     // in a chunk's size line
    chunk_ext,      // in its extension, up to its end
    chunk_size_cr,
    chunk_data,
    chunk_data_cr,  // at the CR LF after a chunk's data
    chunk_data_lf,
    trailer_start,  // trailer fields after the last chunk
    trailer_line,
    trailer_cr,
  };

  // Refuses the request with `status` and `message`; returns false.
  bool refuse(int status, std::string message);
  // One byte of a head or chunk line; false when it makes the stream refused.
  bool head_byte(char c);
  // The request line is read whole; false when it is refused.
  bool end_request_line();
  // A header line is read whole; false when it is refused.
  bool end_field();
  // The head is read whole: checks its framing and sets where its body ends.
  bool end_head();
  void reset_head();

  state_type state_ = line_start;
  stream_refusal refusal_;
  uint64_t heads_ = 0;

  // The head being read.
  size_t head_bytes_ = 0;
  size_t target_bytes_ = 0;
  size_t parameters_ = 0;
  bool in_query_ = false;
  bool in_path_ = true;   // before '?' and '#'
  int percent_zero_ = 0;  // of "%00" in the path: 1 after '%', 2 after "%0"
  bool nul_path_ = false;
  std::string method_;   // at most 32 bytes
  std::string target_;   // its first bytes, for the log
  std::string version_;  // at most 16 bytes
  std::string name_;     // the header name, its first max_quoted bytes
  size_t name_bytes_ = 0;
  std::string value_;  // for the framing headers: the value, its first 64 bytes
  size_t value_bytes_ = 0;
  bool framing_name_ = false;  // Host, Content-Length or Transfer-Encoding
  int hosts_ = 0;
  int lengths_ = 0;
  int codings_ = 0;
  std::string length_;  // the first Content-Length, trimmed
  std::string coding_;  // the first Transfer-Encoding, trimmed, in lower case
  bool coding_long_ = false;

  // The body being framed.
  uint64_t body_left_ = 0;
  uint64_t chunk_left_ = 0;
  int chunk_digits_ = 0;
  size_t line_bytes_ = 0;  // of a chunk or trailer line
};

}  // namespace gascalc_serve
