// Which Host headers the server answers: the defence against DNS rebinding,
// where a page from elsewhere reaches a server on the user's own machine
// through a name that the attacker's DNS points at 127.0.0.1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"

namespace gascalc_serve {

class host_check {
 public:
  // Bound to loopback: the names localhost, the address listened on and
  // the loopback addresses, plus `allowed`. Bound elsewhere: any Host,
  // unless names are `allowed`, then those and the address listened on.
  host_check(const listen_address& listen, const std::vector<std::string>& allowed);

  // True when a request with this Host header (a name or address and an
  // optional port; empty when absent) may be answered. A Host that is not
  // well formed is never allowed. Allocates nothing.
  bool allows(std::string_view host) const;

  // The name of a Host header, without its port and a trailing dot
  // ("localhost.:8080" gives "localhost", "[::1]:8080" gives "[::1]"); or ""
  // when it is not a name or an address with an optional port of 1 to 65535
  // ("[::1]evil", "127.0.0.1:abc", "localhost:80:80"). Allocates nothing.
  static std::string_view name_of(std::string_view host);

 private:
  bool check_ = false;
  std::vector<std::string> names_;  // lower case, no trailing dot
};

}  // namespace gascalc_serve
