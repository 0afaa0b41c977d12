#include "host_check.h"

#include <algorithm>
#include <cctype>

#include "calc/text.h"

namespace gascalc_serve {

namespace {

// The name part of a Host header, without its port and a trailing dot:
// "localhost.:8080" gives "localhost", "[::1]:8080" gives "[::1]".
std::string_view name_of(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    return close == std::string_view::npos ? std::string_view() : host.substr(0, close + 1);
  }
  const size_t colon = host.find(':');
  if (colon != std::string_view::npos) host = host.substr(0, colon);
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  return host;
}

}  // namespace

host_check::host_check(const listen_address& listen, const std::vector<std::string>& allowed) {
  const bool wildcard = listen.host == "0.0.0.0" || listen.host == "[::]";
  check_ = listen.loopback || !allowed.empty();
  if (listen.loopback) names_ = {"localhost", "127.0.0.1", "[::1]"};
  if (!wildcard) names_.push_back(listen.host);
  for (const std::string& name : allowed) names_.emplace_back(name_of(name));
}

bool host_check::allows(std::string_view host) const {
  if (!check_) return true;
  const std::string_view name = name_of(host);
  if (name.empty()) return false;
  return std::any_of(names_.begin(), names_.end(), [name](const std::string& n) {
    return gascalc::text::same_ignoring_case(n, name);
  });
}

}  // namespace gascalc_serve
