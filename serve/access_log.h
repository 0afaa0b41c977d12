// The access log: one line per request on standard error.
#pragma once

#include <string>

#include "http.h"

namespace gascalc_serve {

struct log_entry {
  std::string client;        // the client's address
  const request* req;        // method, path and query as decoded
  int status;                // 0 when no answer was sent
  unsigned long long bytes;  // body bytes sent
  double ms;                 // from the headers in to the answer sent
  const char* ended;         // why it ended short of its answer (a timeout, ...), or nullptr
};

// The line: time (UTC), client, "METHOD path?query", status, bytes, time
// taken, and how it ended when not with its answer. Control characters,
// quotes, backslashes and non-ASCII bytes of the request are written as \xNN;
// an over-long query is cut. Allocates.
std::string access_line(const log_entry& e);

// Writes `line` to standard error in one write, so that lines of different
// threads never mix. Errors are ignored: a lost log line stops no request.
void write_log(const std::string& line);

}  // namespace gascalc_serve
