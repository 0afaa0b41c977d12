/*
 * Decides by its Host header whether a request may be answered. Configured names and incoming
 * headers both go through name_of, so ports and a trailing dot play no part in the comparison.
 */
#include "host_check.h"

#include <algorithm>
#include <cctype>

#include "calc/text.h"

namespace gascalc_serve {

namespace {

// A port as a Host header may end with: 1 to 65535, in at most 5 digits.
bool is_port(std::string_view text) {
  // Five digits at most also keep the sum below from overflowing.
  if (text.empty() || text.size() > 5) return false;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

}  // namespace

// The result is a view into `host` and lives no longer than the text behind it.
std::string_view host_check::name_of(std::string_view host) {
  std::string_view name;
  std::string_view rest;
  if (!host.empty() && host.front() == '[') {
    // An IPv6 address: hex digits, colons and dots between the brackets.
    const size_t close = host.find(']');
    if (close == std::string_view::npos || close < 2) return {};
    for (const char c : host.substr(1, close - 1)) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') return {};
    }
    name = host.substr(0, close + 1);
    rest = host.substr(close + 1);
  } else {
    // A name or an IPv4 address: letters, digits, '-', '.' and '_'.
    const size_t colon = host.find(':');
    name = host.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    for (const char c : name) {
      if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.' && c != '_') {
        return {};
      }
    }
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  }
  // A lone ":" fails because is_port refuses empty text, and "localhost:80:80" because "80:80" is
  // not all digits.
  if (!rest.empty() && (rest.front() != ':' || !is_port(rest.substr(1)))) return {};
  return name;
}

host_check::host_check(const listen_address& listen, const std::vector<std::string>& allowed) {
  const bool wildcard = listen.host == "0.0.0.0" || listen.host == "[::]";
  // When this is false, `names_` is not consulted and the form of the header alone decides.
  check_ = listen.loopback || !allowed.empty();
  if (listen.loopback) names_ = {"localhost", "127.0.0.1", "[::1]"};
  // A wildcard address stands for all interfaces, so it is not added as a name.
  if (!wildcard) names_.push_back(listen.host);
  for (const std::string& name : allowed) names_.emplace_back(name_of(name));
}

bool host_check::allows(std::string_view host) const {
  const std::string_view name = name_of(host);
  // An absent header passes only here; once names are checked it is refused.
  if (!check_) return host.empty() || !name.empty();
  if (name.empty()) return false;
  return std::any_of(names_.begin(), names_.end(), [name](const std::string& n) {
    return gascalc::text::same_ignoring_case(n, name);
  });
}

}  // namespace gascalc_serve
