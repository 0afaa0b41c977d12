// The server's paths: which requests it answers, with what, and the errors
// it answers before reading a body.
#pragma once

#include <cstddef>
#include <optional>

#include "compute_pool.h"
#include "host_check.h"
#include "http.h"

namespace gascalc_serve {

class router {
 public:
  // Tables are computed on `pool`.
  router(host_check hosts, size_t max_body, compute_pool& pool)
      : hosts_(std::move(hosts)), max_body_(max_body), pool_(pool) {}

  // The error to answer once the headers are in (a Host not allowed, an
  // unknown path, a wrong method, content type or announced length), or
  // nullopt when the request may go on. Allocates only for the error.
  std::optional<response> check(const request& head) const;

  // The answer to a checked request with its whole body. Allocates; never
  // throws for a bad request, only for a failure of the system.
  response answer(request& req) const;

  size_t max_body() const { return max_body_; }

  // The error for a body over max_body.
  response body_too_large() const;

 private:
  host_check hosts_;
  size_t max_body_;
  compute_pool& pool_;
};

}  // namespace gascalc_serve
