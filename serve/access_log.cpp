/*
 * Formats one finished request as a single line of text, with a UTC time and the quoted request
 * escaped, and writes such lines to standard error.
 */
#include "access_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace gascalc_serve {

namespace {

constexpr size_t max_logged_request = 1000;

// Quotes, backslashes and bytes outside printable ASCII become \xHH, so a newline turns into \x0A
// and cannot split the entry, nor a quote close its field early.
void append_escaped(std::string& out, std::string_view s) {
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || c == '"' || c == '\\') {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
}

}  // namespace

std::string access_line(const log_entry& e) {
  char when[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  std::string line = when;
  line += ' ';
  line += e.client;
  line += " \"";
  append_escaped(line, e.req->method);
  line += ' ';
  std::string target = e.req->path;
  for (size_t i = 0; i < e.req->query.size(); ++i) {
    target += i == 0 ? '?' : '&';
    target += e.req->query[i].first;
    target += '=';
    target += e.req->query[i].second;
  }
  // Cut before escaping, which can make each byte four: a target logs as at most 4 * 1000 + 3
  // characters.
  if (target.size() > max_logged_request) target.resize(max_logged_request), target += "...";
  append_escaped(line, target);
  line += "\" ";
  line += e.status == 0 ? std::string("-") : std::to_string(e.status);
  line += ' ';
  line += std::to_string(e.bytes);
  char ms[32];
  std::snprintf(ms, sizeof ms, " %.3fms", e.ms);
  line += ms;
  if (e.ended != nullptr) {
    line += ' ';
    line += e.ended;
  }
  line += '\n';
  return line;
}

// Loops because write may take only part of the line; an error other than EINTR silently drops the
// rest.
void write_log(const std::string& line) {
  const char* p = line.data();
  size_t n = line.size();
  while (n > 0) {
    const ssize_t k = ::write(2, p, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return;
    p += k;
    n -= static_cast<size_t>(k);
  }
}

}  // namespace gascalc_serve
