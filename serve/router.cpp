#include "router.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "evaluate.h"
#include "page.h"
#include "table_endpoint.h"

namespace gascalc_serve {

namespace {

enum class body { none, json, table };

struct endpoint {
  const char* path;
  const char* allow;  // the methods, as the Allow header lists them
  body post;          // what a POST carries; none: no POST
};

constexpr endpoint endpoints[] = {
    {"/", "GET, HEAD", body::none},
    {"/healthz", "GET, HEAD", body::none},
    {"/api/v1/evaluate", "GET, HEAD, POST", body::json},
    {"/api/v1/table", "POST", body::table},
};

const endpoint* find(const std::string& path) {
  for (const endpoint& e : endpoints) {
    if (path == e.path) return &e;
  }
  return nullptr;
}

bool is_get(const request& r) { return r.method == "GET" || r.method == "HEAD"; }

bool allows(const endpoint& e, const request& r) {
  if (r.method == "POST") return e.post != body::none;
  return is_get(r) && std::string_view(e.allow).find("GET") != std::string_view::npos;
}

// The media type of a Content-Type header, in lower case, without its
// parameters; `charset` set to the charset parameter's value, if any.
std::string media_type(std::string_view header, std::string* charset = nullptr) {
  auto lower = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const size_t semicolon = header.find(';');
  if (charset != nullptr && semicolon != std::string_view::npos) {
    std::string params = lower(header.substr(semicolon + 1));
    const size_t at = params.find("charset=");
    if (at != std::string::npos) {
      std::string value = params.substr(at + 8);
      value = value.substr(0, value.find(';'));
      value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
      *charset = lower(value);
    }
  }
  return lower(header.substr(0, semicolon));
}

// Why a POST body of this type is refused, or "" when it is taken.
std::string type_refused(body kind, const std::string& content_type) {
  std::string charset;
  const std::string type = media_type(content_type, &charset);
  if (kind == body::json) {
    if (type != "application/json") {
      return "send the inputs as application/json, not '" + content_type + "'";
    }
    if (!charset.empty() && charset != "utf-8") return "JSON must be UTF-8, not " + charset;
    return {};
  }
  // A table: text as spreadsheets save it, whatever type the sender gives a
  // .csv file; not a form, JSON or another known kind of document.
  static constexpr const char* tables[] = {"",
                                           "text/csv",
                                           "text/plain",
                                           "text/tab-separated-values",
                                           "application/csv",
                                           "application/octet-stream",
                                           "application/vnd.ms-excel"};
  if (std::find(std::begin(tables), std::end(tables), type) != std::end(tables)) return {};
  return "send the table itself as the body, as text/csv, not '" + content_type + "'";
}

response page() {
  response r;
  r.content_type = "text/html; charset=utf-8";
  r.body = page_html();
  // Everything the page needs is in it: nothing is loaded from anywhere,
  // and it talks to this server only.
  r.headers = {{"Content-Security-Policy",
                "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                "img-src data:; connect-src 'self'; form-action 'none'; frame-ancestors 'none'; "
                "base-uri 'none'"},
               {"Referrer-Policy", "no-referrer"}};
  return r;
}

response evaluate_get(const request& req) {
  evaluation_inputs in;
  std::string error;
  if (const int status = read_query_inputs(req.query, in, error); status != 0) {
    return error_response(status, error);
  }
  response r;
  r.content_type = "application/json; charset=utf-8";
  r.body = evaluation_object(in);
  return r;
}

response evaluate_post(request& req) {
  if (!req.query.empty()) {
    return error_response(bad_request, "parameter '" + req.query.front().first +
                                           "': POST takes its inputs in the JSON body only");
  }
  evaluation_inputs in;
  std::string error;
  const int status = read_json_inputs(req.body, in, error);
  // The body is read: its memory goes back, the inputs' and results' is taken.
  const size_t body_bytes = req.body.capacity();
  std::string().swap(req.body);
  if (req.memory != nullptr) req.memory->shrink(body_bytes);
  if (status != 0) return error_response(status, error);
  if (req.memory != nullptr && !req.memory->grow(evaluation_bytes(in))) {
    return memory_busy(req.memory->limit());
  }
  response r;
  r.content_type = "application/json; charset=utf-8";
  r.source = evaluation_arrays(in);
  return r;
}

}  // namespace

std::optional<response> router::check(const request& head) const {
  if (!hosts_.allows(head.host)) {
    return error_response(forbidden, head.host.empty()
                                         ? "a request without a Host header is not answered"
                                         : "host '" + head.host +
                                               "' is not this server's name; start the server "
                                               "with --allow-host NAME to answer it");
  }
  const endpoint* e = find(head.path);
  if (e == nullptr) return error_response(not_found, "no such path: " + head.path);
  if (!allows(*e, head)) {
    response r = error_response(method_not_allowed,
                                head.method + " is not allowed here; allowed: " + e->allow);
    r.headers.emplace_back("Allow", e->allow);
    return r;
  }
  if (head.method == "POST") {
    if (std::string why = type_refused(e->post, head.content_type); !why.empty()) {
      return error_response(unsupported_media_type, why);
    }
    if (head.content_length && *head.content_length > max_body_) return body_too_large();
  }
  return std::nullopt;
}

response router::body_too_large() const {
  return error_response(
      payload_too_large,
      "request body over the limit of " + size_text(max_body_) + " (gascalc-serve --max-body)");
}

response router::answer(request& req) const {
  if (req.path == "/") return page();
  if (req.path == "/healthz") {
    response r;
    r.content_type = "text/plain; charset=utf-8";
    r.body = "ok\n";
    return r;
  }
  if (req.path == "/api/v1/evaluate") return is_get(req) ? evaluate_get(req) : evaluate_post(req);
  return table_answer(req, pool_);
}

}  // namespace gascalc_serve
