/*
 * Builds the server's JSON error answers and the short texts they quote. The shorter
 * error_response overloads pass on to the longest, which writes the object by hand and sends its
 * strings through append_json_string; memory_busy is built on the same path. Text is cut before it
 * is escaped, so the limits count bytes of the message, not of the finished JSON.
 */
#include "http.h"

#include "json_text.h"

namespace gascalc_serve {

namespace {

// The first `n` bytes of `text` or fewer, not cutting a UTF-8 character.
std::string_view cut(std::string_view text, size_t n) {
  if (text.size() <= n) return text;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  // text[n] is the first byte left out: for a two-byte character with n = 1 it is a continuation
  // byte, so n falls to 0 and nothing is kept.
  return text.substr(0, n);
}

}  // namespace

std::string cut_piece(std::string_view text, size_t n) {
  std::string out(cut(text, n));
  if (text.size() > n) out += "...";
  return out;
}

namespace {

// `message` as a JSON string onto `out`, cut at max_message bytes.
void append_message(std::string& out, std::string_view message) {
  const bool long_message = message.size() > max_message;
  if (long_message) message = cut(message, max_message);
  // The joined string is a temporary that the view refers to; it lives until this statement ends,
  // so it outlasts the call.
  append_json_string(out, long_message ? std::string(message) + "..." : message);
}

}  // namespace

response error_response(int status, std::string_view message) {
  return error_response(status, message, {});
}

response error_response(int status, std::string_view message, std::string_view russian) {
  return error_response(status, message, russian, {});
}

response error_response(int status, std::string_view message, std::string_view russian,
                        std::string_view id) {
  response r;
  r.status = status;
  r.content_type = "application/json; charset=utf-8";
  r.body = "{\"error\":";
  append_message(r.body, message);
  if (!id.empty()) {
    r.body += ",\"id\":";
    append_json_string(r.body, id);
  }
  if (!russian.empty()) {
    r.body += ",\"message_ru\":";
    append_message(r.body, russian);
  }
  r.body += "}\n";
  return r;
}

std::string size_text(size_t n) {
  for (const auto& [shift, suffix] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
    // Only an exact multiple takes a unit: 1.5 GiB comes out as "1536 MiB", and 0 as "0 bytes".
    if (n >= (size_t{1} << shift) && n % (size_t{1} << shift) == 0) {
      return std::to_string(n >> shift) + suffix;
    }
  }
  return std::to_string(n) + " bytes";
}

response memory_busy(const memory_claim& claim) {
  const memory_budget& b = claim.budget();
  response r = error_response(
      unavailable, claim.over_client()
                       ? "the requests in progress from this address hold its share of the "
                         "server's memory, " +
                             size_text(b.per_client()) +
                             " (gascalc-serve --max-memory-per-client); try again"
                       : "the requests in progress hold the server's " + size_text(b.limit()) +
                             " (gascalc-serve --max-memory); try again");
  r.headers.emplace_back("Retry-After", "1");
  return r;
}

}  // namespace gascalc_serve
