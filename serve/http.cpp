#include "http.h"

#include "json_text.h"

namespace gascalc_serve {

response error_response(int status, std::string_view message) {
  response r;
  r.status = status;
  r.content_type = "application/json; charset=utf-8";
  r.body = "{\"error\":";
  append_json_string(r.body, message);
  r.body += "}\n";
  return r;
}

std::string size_text(size_t n) {
  for (const auto& [shift, suffix] : {std::pair{30, " GiB"}, {20, " MiB"}, {10, " KiB"}}) {
    if (n >= (size_t{1} << shift) && n % (size_t{1} << shift) == 0) {
      return std::to_string(n >> shift) + suffix;
    }
  }
  return std::to_string(n) + " bytes";
}

response memory_busy(size_t limit) {
  response r =
      error_response(unavailable, "the requests in progress hold the server's " + size_text(limit) +
                                      " (gascalc-serve --max-memory); try again");
  r.headers.emplace_back("Retry-After", "1");
  return r;
}

}  // namespace gascalc_serve
