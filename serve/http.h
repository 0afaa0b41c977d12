// A request and its response as the endpoints see them, apart from the HTTP
// library that reads and writes them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/text.h"
#include "memory_budget.h"

namespace gascalc_serve {

using name_values = std::vector<std::pair<std::string, std::string>>;

struct request {
  std::string method;                                // "GET", "HEAD", "POST", ...
  std::string version;                               // "HTTP/1.1", "HTTP/1.0"
  std::string path;                                  // decoded, without the query
  name_values query;                                 // decoded, in their order
  std::string host;                                  // the Host header; empty when absent
  std::string content_type;                          // the Content-Type header; empty when absent
  std::string origin;                                // the Origin header; empty when absent
  std::optional<unsigned long long> content_length;  // as announced, if it was
  std::string body;                                  // the whole body, once read
  std::shared_ptr<memory_claim> memory;              // what it holds of the server's memory
};

// A response body made piece by piece while it is sent, so that a large one
// is never held whole.
class body_source {
 public:
  virtual ~body_source() = default;
  // Writes the next bytes, at most `max` (at least 64), to `out` and returns
  // how many; 0 at the end.
  virtual size_t read(char* out, size_t max) = 0;
  // True when read() has bytes at once (or is at the end). False when they
  // are still being computed: `wake` is then called once, from another
  // thread, when they may be there.
  virtual bool ready(const std::function<void()>& wake) {
    (void)wake;
    return true;
  }
  // Before the status goes: holds in `memory` (memory_claim::keep) what
  // making the rest needs, so that once begun the body is cut short by no
  // other request's memory. False when it does not fit: the answer is then
  // a 503.
  virtual bool keep_to_finish(memory_claim& memory) {
    (void)memory;
    return true;
  }
};

struct response {
  int status = 200;
  std::string content_type;
  std::string body;                     // the body, unless `source` is set
  std::unique_ptr<body_source> source;  // the body, made while it is sent
  name_values headers;                  // more headers: Allow, Content-Disposition, ...
};

// The statuses the server answers with, by name.
constexpr int ok = 200, no_content = 204, bad_request = 400, forbidden = 403, not_found = 404,
              method_not_allowed = 405, payload_too_large = 413, unsupported_media_type = 415,
              uri_too_long = 414, header_too_large = 431, server_error = 500, unavailable = 503,
              version_not_supported = 505;

// A JSON error response: {"error": message}. A message over max_message
// bytes is cut there, so that no answer grows with what it refuses.
// Allocates.
constexpr size_t max_message = 2048;
response error_response(int status, std::string_view message);
// The same with the message in Russian beside it, for the page:
// {"error": message, "message_ru": russian} (none when it is empty).
response error_response(int status, std::string_view message, std::string_view russian);
// The same with the name of what it tells (a note of the table reader,
// table/note.h) as the evaluate endpoint names its refusals: {"error":
// message, "id": id, "message_ru": russian}, "message_ru" none when empty.
response error_response(int status, std::string_view message, std::string_view russian,
                        std::string_view id);

// The bytes of a text that a message may quote (gascalc::text::quote, of
// "calc/text.h"): quoted_chars characters of at most four bytes each.
constexpr size_t max_quoted = gascalc::text::quoted_chars * 4;

// `text` cut to its first `n` bytes (at a character's start), with "..."
// after them when it was longer: what an answer quotes of input as data
// (a field of a refused table), and a message past max_message. Allocates.
std::string cut_piece(std::string_view text, size_t n = max_quoted);

// A size as people read it: "64 MiB", "1 KiB", "1000 bytes". Allocates.
std::string size_text(size_t n);

// The 503 for a request that does not fit in the memory budget, or in its
// client's share of it, as `claim` last met, with Retry-After. Allocates.
response memory_busy(const memory_claim& claim);

}  // namespace gascalc_serve
