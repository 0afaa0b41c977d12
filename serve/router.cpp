#include "router.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "calc/text.h"
#include "evaluate.h"
#include "layout_endpoint.h"
#include "page.h"
#include "table/note.h"
#include "table_endpoint.h"

namespace gascalc_serve {

namespace {

bool is_get(const request& r) { return r.method == "GET" || r.method == "HEAD"; }

response page(request&, compute_pool&);
response healthz(request&, compute_pool&);
response evaluate_get(request& req, compute_pool&);
response evaluate_post(request& req, compute_pool&);
response table_post(request& req, compute_pool& pool) { return table_answer(req, pool); }
response layout_post(request& req, compute_pool&) { return layout_answer(req); }

enum class body { none, json, table };
using handler = response (*)(request&, compute_pool&);

// The paths: what each answers to GET and HEAD, and to POST with what body.
struct endpoint {
  const char* path;
  handler get;     // nullptr: no GET
  handler post;    // nullptr: no POST
  body post_body;  // what a POST carries
  bool any_host;   // answered whatever the Host (for load balancers' probes)
};

constexpr endpoint endpoints[] = {
    {"/", &page, nullptr, body::none, false},
    {"/healthz", &healthz, nullptr, body::none, true},
    {"/api/v1/evaluate", &evaluate_get, &evaluate_post, body::json, false},
    {"/api/v1/table", nullptr, &table_post, body::table, false},
    {"/api/v1/table/layout", nullptr, &layout_post, body::table, false},
};

const endpoint* find(const std::string& path) {
  for (const endpoint& e : endpoints) {
    if (path == e.path) return &e;
  }
  return nullptr;
}

// The methods of `e`, as the Allow header lists them.
std::string allowed_methods(const endpoint& e) {
  std::string out = e.get != nullptr ? "GET, HEAD, " : "";
  if (e.post != nullptr) out += "POST, ";
  return out + "OPTIONS";
}

bool allows(const endpoint& e, const request& r) {
  if (r.method == "POST") return e.post != nullptr;
  if (r.method == "OPTIONS") return true;
  return is_get(r) && e.get != nullptr;
}

// The media type of a Content-Type header, in lower case, without its
// parameters; `charset` set to the charset parameter's value, if any.
std::string media_type(std::string_view header, std::string* charset = nullptr) {
  auto lower = [](std::string_view s) {
    return gascalc::text::ascii_lower(gascalc::text::trim(s));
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
      return "send the inputs as application/json, not " + gascalc::text::quote(content_type);
    }
    if (!charset.empty() && charset != "utf-8")
      return "JSON must be UTF-8, not " + gascalc::text::quote(charset);
    return {};
  }
  // A table: text as spreadsheets save it, whatever type the sender gives a
  // .csv file, or a workbook; not a form, JSON or another known kind of
  // document.
  static constexpr const char* xlsx_type =
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  static constexpr const char* tables[] = {"",
                                           "text/csv",
                                           "text/plain",
                                           "text/tab-separated-values",
                                           "application/csv",
                                           "application/octet-stream",
                                           "application/vnd.ms-excel",
                                           xlsx_type};
  if (std::find(std::begin(tables), std::end(tables), type) != std::end(tables)) return {};
  return "send the table itself as the body, as text/csv, not " +
         gascalc::text::quote(content_type);
}

response page(request&, compute_pool&) {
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

response healthz(request&, compute_pool&) {
  response r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = "ok\n";
  return r;
}

response evaluate_get(request& req, compute_pool&) {
  evaluation_inputs in;
  std::string error;
  if (const int status = read_query_inputs(req.query, in, error); status != 0) {
    return error_response(status, error);
  }
  return evaluation_object(in);
}

response evaluate_post(request& req, compute_pool&) {
  if (!req.query.empty()) {
    return error_response(bad_request, "parameter " +
                                           gascalc::text::quote(req.query.front().first) +
                                           ": POST takes its inputs in the JSON body only");
  }
  evaluation_inputs in;
  std::string error;
  const int status = read_json_inputs(req.body, in, error);
  // The body is read: its memory goes back (the work's allocations are the
  // request's, counted as they are made).
  std::string().swap(req.body);
  if (status != 0) return error_response(status, error);
  return evaluation_arrays(in);
}

}  // namespace

// Browsers send Origin with every POST and preflight a page makes
// ("http://host:port", or "null" for a page of no origin); programs such as
// curl send none, and are not at risk of being used by a page.
bool router::origin_allowed(const request& head) const {
  if (head.origin.empty()) return true;
  for (const std::string& o : allow_origins_) {
    if (gascalc::text::same_ignoring_case(o, head.origin)) return true;
  }
  return is_own_origin(head);
}

bool router::is_own_origin(const request& head) const {
  // The page this server sent, under the name the browser used for it.
  for (std::string_view scheme : {"http://", "https://"}) {
    const std::string_view o = head.origin;
    if (o.size() > scheme.size() &&
        gascalc::text::same_ignoring_case(o.substr(0, scheme.size()), scheme) &&
        !head.host.empty() &&
        gascalc::text::same_ignoring_case(o.substr(scheme.size()), head.host)) {
      return true;
    }
  }
  return false;
}

std::optional<response> router::check(const request& head) const {
  if (!head.host.empty() && host_check::name_of(head.host).empty()) {
    return error_response(bad_request,
                          "Host " + gascalc::text::quote(head.host) +
                              " is not a name or an address with an optional port 1 to 65535");
  }
  const endpoint* e = find(head.path);
  if ((e == nullptr || !e->any_host) && !hosts_.allows(head.host)) {
    return error_response(forbidden, head.host.empty()
                                         ? "a request without a Host header is not answered"
                                         : "host " + gascalc::text::quote(head.host) +
                                               " is not this server's name; start the server "
                                               "with --allow-host NAME to answer it");
  }
  if (e == nullptr)
    return error_response(not_found, "no such path: " + gascalc::text::quote(head.path));
  if (!allows(*e, head)) {
    const std::string methods = allowed_methods(*e);
    response r =
        error_response(method_not_allowed, gascalc::text::quote(head.method) +
                                               " is not allowed here; allowed: " + methods);
    r.headers.emplace_back("Allow", methods);
    return r;
  }
  if ((head.method == "POST" || head.method == "OPTIONS") && !origin_allowed(head)) {
    // A page of another site, through its visitor's browser: nothing is done for it.
    return error_response(forbidden, "origin " + gascalc::text::quote(head.origin) +
                                         " is not this server's; start the server with "
                                         "--allow-origin ORIGIN to take requests from its pages");
  }
  if (head.method == "POST") {
    if (std::string why = type_refused(e->post_body, head.content_type); !why.empty()) {
      return error_response(unsupported_media_type, why);
    }
    if (head.content_length && *head.content_length > max_body_) return body_too_large();
  }
  return std::nullopt;
}

bool router::on_pool(const request& head) const { return head.method == "POST"; }

response router::body_too_large() const {
  const gascalc_table::table_note n{gascalc_table::note_id::body_over_limit,
                                    nullptr,
                                    0,
                                    0,
                                    {size_text(max_body_), "gascalc-serve --max-body"}};
  return error_response(payload_too_large, note_words(n), note_words(n, gascalc::language::russian),
                        note_name(n.id));
}

response router::answer(request& req) const {
  const endpoint* e = find(req.path);
  response r;
  if (req.method == "OPTIONS") {
    // A preflight, or a question of what the path allows.
    r.status = no_content;
    r.headers.emplace_back("Allow", allowed_methods(*e));
    if (!req.origin.empty()) {
      r.headers.emplace_back("Access-Control-Allow-Methods", allowed_methods(*e));
      r.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
      r.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  } else {
    r = (req.method == "POST" ? e->post : e->get)(req, pool_);
  }
  // An allowed page of another origin may read the answer.
  if (!req.origin.empty() && !is_own_origin(req) && origin_allowed(req)) {
    r.headers.emplace_back("Access-Control-Allow-Origin", req.origin);
    r.headers.emplace_back("Vary", "Origin");
  }
  return r;
}

}  // namespace gascalc_serve
