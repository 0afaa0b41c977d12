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

}  // namespace gascalc_serve
