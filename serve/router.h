// The server's paths: which requests it answers, with what, and the errors
// it answers before reading a body.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "compute_pool.h"
#include "host_check.h"
#include "http.h"

namespace gascalc_serve {

class router {
 public:
  // Tables are computed on `pool`; POSTs from pages of `allow_origins`
  // (besides the server's own) are taken.
  router(host_check hosts, size_t max_body, compute_pool& pool,
         std::vector<std::string> allow_origins = {})
      : hosts_(std::move(hosts)),
        max_body_(max_body),
        pool_(pool),
        allow_origins_(std::move(allow_origins)) {}

  // The error to answer once the headers are in (a Host not allowed, an
  // unknown path, a wrong method, an Origin not allowed, a wrong content
  // type or announced length), or nullopt when the request may go on.
  // Allocates only for the error.
  std::optional<response> check(const request& head) const;

  // True when the answer to this checked request is worked out on the
  // compute pool, off the connection's thread (a POST: a body to parse and
  // compute). Other answers cost about as little as reading their request.
  bool on_pool(const request& head) const;

  // The answer to a checked request with its whole body. Allocates; never
  // throws for a bad request, only for a failure of the system.
  response answer(request& req) const;

  size_t max_body() const { return max_body_; }

  // The error for a body over max_body.
  response body_too_large() const;

 private:
  // The request's Origin is absent, the server's own or an allowed one.
  bool origin_allowed(const request& head) const;
  // The Origin is the server's own: http or https, and the request's Host.
  bool is_own_origin(const request& head) const;

  host_check hosts_;
  size_t max_body_;
  compute_pool& pool_;
  std::vector<std::string> allow_origins_;
};

}  // namespace gascalc_serve
