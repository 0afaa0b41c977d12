/*
 * Checks the bytes of a connection as a run of HTTP/1 requests, one state machine carried across
 * calls, so a request may be split at any byte. scan() skips body and chunk data in bulk and gives
 * every other byte to head_byte(), which moves state_ on and calls end_request_line(), end_field()
 * and end_head() as each part is complete. end_head() decides from the collected headers how the
 * body is delimited, and so where the next request begins. The first fault goes through refuse(),
 * after which scan() takes nothing more.
 */
#include "request_stream.h"

#include <cctype>

#include "calc/text.h"
#include "http.h"

namespace gascalc_serve {

namespace {

// A byte of a token (a method, a header name), as RFC 9110 has it.
bool is_token(char c) {
  // Without the cast a byte from 0x80 up could be a negative int, for which isalnum is undefined.
  const auto u = static_cast<unsigned char>(c);
  if (std::isalnum(u) != 0) return true;
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
      return true;
    default:
      return false;
  }
}

// A byte a header value may hold: visible, a space or tab, or not ASCII.
bool is_value_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return c == '\t' || (u >= 0x20 && u != 0x7F);
}

// Visible ASCII: what a request target is made of.
bool is_target_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u > 0x20 && u < 0x7F;
}

// Takes both cases, so 'a' and 'A' are 10; -1 means no hex digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Values arrive with the blank that usually follows the colon, so " Chunked " must become
// "chunked" before it is compared.
std::string lower_trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr size_t kept_name = max_quoted + 1;  // enough to tell that a name was cut
constexpr size_t kept_value = 64;
constexpr size_t max_method = 32;
constexpr size_t max_version = 16;
constexpr size_t max_chunk_line = 4096;
constexpr int max_chunk_digits = 15;  // a chunk under 2^60 bytes

const char* const malformed_line =
    "the request line is not METHOD TARGET HTTP/1.1, with one space between them";

}  // namespace

// Returns false so that a caller can refuse and stop in one statement. The method and target are
// copied as far as they were read, which for a fault in the body is those of the head before it.
bool request_stream::refuse(int status, std::string message) {
  refusal_.status = status;
  refusal_.message = std::move(message);
  refusal_.method = method_;
  refusal_.target = target_;
  return false;
}

// Runs at the first byte of a head, not at the end of the last one. The body and chunk counters
// are left out because end_head() sets the one it needs.
void request_stream::reset_head() {
  head_bytes_ = target_bytes_ = parameters_ = 0;
  in_query_ = false;
  in_path_ = true;
  percent_zero_ = 0;
  nul_path_ = false;
  method_.clear(), target_.clear(), version_.clear(), name_.clear(), value_.clear();
  name_bytes_ = value_bytes_ = 0;
  hosts_ = lengths_ = codings_ = 0;
  length_.clear(), coding_.clear();
  coding_long_ = false;
}

bool request_stream::end_request_line() {
  // A line that begins with a space gets this far with an empty method, as the space moves the
  // state on to the target.
  if (method_.empty() || target_bytes_ == 0) return refuse(bad_request, malformed_line);
  if (version_ == "HTTP/1.1" || version_ == "HTTP/1.0") {
    state_ = field_start;
    return true;
  }
  // Tells a well-formed version that is not served from a malformed line: "HTTP/2.0" is answered
  // as unsupported, while "HTTP/2", six characters long, is malformed.
  const bool numbered = version_.size() == 8 && version_.compare(0, 5, "HTTP/") == 0 &&
                        std::isdigit(static_cast<unsigned char>(version_[5])) != 0 &&
                        version_[6] == '.' &&
                        std::isdigit(static_cast<unsigned char>(version_[7])) != 0;
  if (!numbered) return refuse(bad_request, malformed_line);
  return refuse(version_not_supported, "HTTP version " + gascalc::text::quote_as_is(version_) +
                                           " is not served; send HTTP/1.1 or 1.0");
}

bool request_stream::end_field() {
  // Only the three headers that end_head() looks at are examined; for the others there is nothing
  // to do but clear the buffers for the next field.
  if (framing_name_) {
    const std::string name = lower_trimmed(name_);
    const bool cut = value_bytes_ > kept_value;
    if (name == "host") {
      ++hosts_;
    } else if (name == "content-length") {
      // A length too long to keep is no length a body can have.
      if (lengths_++ == 0) length_ = cut ? std::string("x") : lower_trimmed(value_);
    } else if (name == "transfer-encoding") {
      // Only the first value is kept, since a second one is refused by its count. The cut is
      // remembered because "chunked", 57 spaces and another coding would be kept as 64 bytes and
      // trimmed to plain "chunked".
      if (codings_++ == 0) coding_ = lower_trimmed(value_), coding_long_ = cut;
    }
  }
  name_.clear(), value_.clear();
  name_bytes_ = value_bytes_ = 0;
  state_ = field_start;
  return true;
}

// Runs at the empty line after the headers. Anything that could let two readers disagree on the
// body's length is refused before a body state is chosen, since a wrong length would make body
// bytes pass for the next request.
bool request_stream::end_head() {
  if (hosts_ > 1) return refuse(bad_request, "more than one Host header");
  if (lengths_ > 1) return refuse(bad_request, "more than one Content-Length header");
  // At most 18 digits, so the value is below 10^18 and std::stoull below can neither overflow nor
  // throw. A list such as "5, 5" fails on its comma.
  if (lengths_ == 1 && (length_.empty() || length_.size() > 18 ||
                        length_.find_first_not_of("0123456789") != std::string::npos)) {
    return refuse(bad_request, "Content-Length is not a number of bytes");
  }
  if (codings_ > 0 && lengths_ > 0) {
    return refuse(bad_request, "both Content-Length and Transfer-Encoding");
  }
  // The comparison is with the whole value, so "gzip, chunked" is refused too.
  if (codings_ > 1 || (codings_ == 1 && (coding_long_ || coding_ != "chunked"))) {
    return refuse(bad_request, "a Transfer-Encoding other than chunked");
  }
  if (codings_ == 1 && version_ == "HTTP/1.0") {
    return refuse(bad_request, "Transfer-Encoding in an HTTP/1.0 request");
  }
  if (nul_path_) return refuse(bad_request, "a path with %00 in it");
  ++heads_;
  if (codings_ == 1) {
    state_ = chunk_size;
    chunk_left_ = 0, chunk_digits_ = 0, line_bytes_ = 0;
  } else {
    // Without a Content-Length the body is empty and the next byte belongs to a new request.
    body_left_ = lengths_ == 1 ? std::stoull(length_) : 0;
    state_ = body_left_ > 0 ? body_length : line_start;
  }
  return true;
}

// Takes one byte and returns false once it is refused. Most cases return by themselves; a break
// out of the switch means that a chunk's size line is complete, which the code after the switch
// handles.
bool request_stream::head_byte(char c) {
  // Depends on the order of the state enum: what compares below body_length counts towards the
  // head's size.
  const bool in_head = state_ < body_length;
  if (in_head && state_ != line_start && state_ != line_start_cr &&
      ++head_bytes_ > max_head_bytes) {
    return refuse(header_too_large,
                  "request line and headers over " + std::to_string(max_head_bytes >> 10) + " KiB");
  }
  switch (state_) {
    case line_start:
      // Empty lines before a request are passed over, as clients may send
      // one after a body.
      if (c == '\r' || c == '\n') {
        if (++head_bytes_ > max_head_bytes) {
          return refuse(bad_request, "a request of empty lines");
        }
        if (c == '\r') state_ = line_start_cr;
        return true;
      }
      // A new head: what the last one left (its method and target, kept for
      // a fault in its body) goes.
      reset_head();
      state_ = method;
      // The byte that ended the empty lines is also the first of the method, so it is handled
      // again there.
      [[fallthrough]];
    case method:
      if (c == ' ') {
        state_ = target;
        return true;
      }
      if (!is_token(c) || method_.size() >= max_method) return refuse(bad_request, malformed_line);
      method_ += c;
      return true;
    case target:
      if (c == ' ') {
        if (target_bytes_ == 0) return refuse(bad_request, malformed_line);
        state_ = version;
        return true;
      }
      if (!is_target_byte(c)) return refuse(bad_request, malformed_line);
      if (++target_bytes_ > max_target_bytes) {
        return refuse(uri_too_long,
                      "request target over " + std::to_string(max_target_bytes >> 10) + " KiB");
      }
      // target_bytes_ counts the whole target, but at most max_quoted + 1 bytes are kept, enough
      // to show that it was cut.
      if (target_.size() <= max_quoted) target_ += c;
      if (in_path_) {
        if (c == '?' || c == '#') {
          in_path_ = false;
          in_query_ = c == '?';
          // Starts at 1 because each '&' separates two parameters: "?a&b&c" has two of them and
          // counts 3.
          parameters_ = 1;
        } else {
          // "%00" in the path: the library decodes the path into a C string,
          // which it would cut.
          if (percent_zero_ == 2 && c == '0') nul_path_ = true;
          // Tracks how much of "%00" has been matched: '%' gives 1, the first '0' gives 2, and a
          // second '0' then sets nul_path_. In "%2500" the '2' puts it back to 0, so that path
          // passes. The refusal waits for end_head().
          percent_zero_ = c == '%' ? 1 : (percent_zero_ == 1 && c == '0') ? 2 : 0;
        }
        return true;
      }
      if (in_query_ && c == '&' && ++parameters_ > max_parameters) {
        return refuse(bad_request,
                      "more than " + std::to_string(max_parameters) + " query parameters");
      }
      // What follows a '#' is no longer query, so its '&' bytes are not counted.
      if (c == '#') in_query_ = false;
      return true;
    case version:
      if (c == '\r') {
        state_ = line_cr;
        return true;
      }
      // A lone LF ends a line just as CR LF does, here and in the later line states; a CR must be
      // followed by LF.
      if (c == '\n') return end_request_line();
      if (!is_target_byte(c) || version_.size() >= max_version) {
        return refuse(bad_request, malformed_line);
      }
      version_ += c;
      return true;
    case line_start_cr:
      if (c != '\n') return refuse(bad_request, "a CR not followed by LF before the request line");
      state_ = line_start;
      return true;
    case line_cr:
      if (c != '\n') return refuse(bad_request, "a CR not followed by LF in the request line");
      return end_request_line();
    case field_start:
      if (c == '\r') {
        state_ = end_cr;
        return true;
      }
      if (c == '\n') return end_head();
      // Some readers would join such a line to the value before it and others would take it as a
      // header of its own.
      if (c == ' ' || c == '\t') {
        return refuse(bad_request,
                      "a header line that begins with a space or tab (obs-fold): send each "
                      "header on a line of its own");
      }
      state_ = name;
      [[fallthrough]];
    case name:
      if (c == ':') {
        if (name_bytes_ == 0) return refuse(bad_request, "a header line without a name");
        const std::string lower = lower_trimmed(name_);
        // Decided once at the colon, so that the value's bytes are stored only for these names and
        // merely checked for the rest.
        framing_name_ =
            lower == "host" || lower == "content-length" || lower == "transfer-encoding";
        state_ = value;
        return true;
      }
      if (!is_token(c)) {
        if (c == '\r' || c == '\n') {
          return refuse(bad_request,
                        "header line " + gascalc::text::quote_as_is(name_) + " has no colon");
        }
        return refuse(bad_request,
                      std::string(c == ' ' || c == '\t' ? "a space or tab" : "a byte not allowed") +
                          " in the header name " + gascalc::text::quote_as_is(name_ + c) +
                          "; a name is letters, digits and !#$%&'*+-.^_`|~ right before its colon");
      }
      if (++name_bytes_ <= kept_name) name_ += c;
      return true;
    case value:
      if (c == '\r') {
        state_ = field_cr;
        return true;
      }
      if (c == '\n') return end_field();
      if (!is_value_byte(c)) {
        return refuse(bad_request,
                      "a control byte in the value of header " + gascalc::text::quote_as_is(name_));
      }
      // The blanks around the value count as well; end_field() takes a count above kept_value as a
      // value that was cut.
      if (framing_name_ && ++value_bytes_ <= kept_value) value_ += c;
      return true;
    case field_cr:
      if (c != '\n') {
        return refuse(bad_request,
                      "a CR not followed by LF in header " + gascalc::text::quote_as_is(name_));
      }
      return end_field();
    case end_cr:
      if (c != '\n') return refuse(bad_request, "a CR not followed by LF at the end of the head");
      return end_head();
    case chunk_size: {
      const int digit = hex_value(c);
      // The digit count, leading zeros included, bounds the size: 15 digits are 60 bits, so the
      // product cannot overflow. "1a" gives 1, then 1 * 16 + 10 = 26. A sixteenth digit matches
      // nothing below and is refused.
      if (digit >= 0 && chunk_digits_ < max_chunk_digits) {
        chunk_left_ = chunk_left_ * 16 + static_cast<uint64_t>(digit);
        ++chunk_digits_;
        return true;
      }
      // An extension or padding is checked and passed over; it has no effect on the size already
      // read.
      if (chunk_digits_ > 0 && (c == ';' || c == ' ' || c == '\t')) {
        state_ = chunk_ext;
        return true;
      }
      if (chunk_digits_ > 0 && c == '\r') {
        state_ = chunk_size_cr;
        return true;
      }
      if (chunk_digits_ > 0 && c == '\n') break;
      return refuse(bad_request, "a chunk of the body whose size cannot be read");
    }
    case chunk_ext:
      if (c == '\r') {
        state_ = chunk_size_cr;
        return true;
      }
      if (c == '\n') break;
      if (!is_value_byte(c) || ++line_bytes_ > max_chunk_line) {
        return refuse(bad_request, "a chunk of the body whose size line cannot be read");
      }
      return true;
    case chunk_size_cr:
      if (c != '\n') return refuse(bad_request, "a CR not followed by LF in a chunk's size line");
      break;
    case chunk_data_cr:
      if (c == '\r') {
        state_ = chunk_data_lf;
        return true;
      }
      // The CR after a chunk's data may be absent, so a byte that is not CR is tested as the LF
      // itself.
      [[fallthrough]];
    case chunk_data_lf:
      if (c != '\n') return refuse(bad_request, "a chunk of the body longer than its size");
      state_ = chunk_size;
      chunk_left_ = 0, chunk_digits_ = 0, line_bytes_ = 0;
      return true;
    case trailer_start:
      if (c == '\r') {
        // line_bytes_ is still 0 here, which is how trailer_cr tells an empty line from the end of
        // a trailer line.
        state_ = trailer_cr;
        return true;
      }
      if (c == '\n') {
        state_ = line_start;
        return true;
      }
      if (c == ' ' || c == '\t') {
        return refuse(bad_request, "a trailer line that begins with a space or tab (obs-fold)");
      }
      state_ = trailer_line;
      // The first byte is counted by trailer_line, so a trailer line that is not empty has
      // line_bytes_ of at least 1.
      [[fallthrough]];
    case trailer_line:
      if (c == '\r') {
        state_ = trailer_cr;
        return true;
      }
      if (c == '\n') {
        state_ = trailer_start;
        line_bytes_ = 0;
        return true;
      }
      if (!is_value_byte(c) || ++line_bytes_ > max_chunk_line) {
        return refuse(bad_request, "a trailer of the body that cannot be read");
      }
      return true;
    case trailer_cr:
      if (c != '\n') return refuse(bad_request, "a CR not followed by LF in the body's trailer");
      // An empty line ends the body; a trailer line is followed by more.
      state_ = line_bytes_ == 0 ? line_start : trailer_start;
      line_bytes_ = 0;
      return true;
    case body_length:
    case chunk_data:
      return true;  // taken in bulk by scan()
  }
  // The end of a chunk's size line.
  line_bytes_ = 0;
  // A chunk of size 0 is the last one and has no data, so the trailer follows at once.
  state_ = chunk_left_ == 0 ? trailer_start : chunk_data;
  return true;
}

// Returns how many bytes were accepted: all of them, or the index of the byte that was refused,
// which is not counted.
size_t request_stream::scan(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size() && !refused()) {
    if (state_ == body_length || state_ == chunk_data) {
      // These states are entered only with a count above 0, so each pass takes at least one byte
      // and the loop moves on. With 10 bytes left and 4 at hand, n is 4 and the other 6 are
      // awaited in the next call.
      uint64_t& left = state_ == body_length ? body_left_ : chunk_left_;
      const uint64_t n = std::min<uint64_t>(left, bytes.size() - i);
      left -= n;
      i += static_cast<size_t>(n);
      if (left == 0) state_ = state_ == body_length ? line_start : chunk_data_cr;
      continue;
    }
    if (!head_byte(bytes[i])) break;
    ++i;
  }
  return i;
}

}  // namespace gascalc_serve
