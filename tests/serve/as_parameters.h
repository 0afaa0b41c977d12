// gascalc-batch's words with its options spelled as the table endpoints'
// URL parameters ("-u p=kPa" as "unit=p=kPa", "--pressure" as "pressure",
// "--decimal-comma" as "decimal=comma"), by the table library's list of the
// options: what the server says where gascalc-batch says `text`.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "table/options.h"

namespace gascalc_serve_test {

inline std::string as_parameters(std::string text) {
  // Replaces `flag` where it stands as a word: `with` for it, `joined` for
  // the blank after it (when one follows).
  const auto replace = [&text](std::string_view flag, const std::string& with,
                               const std::string& joined) {
    for (size_t at = text.find(flag); at != std::string::npos; at = text.find(flag, at)) {
      const size_t end = at + flag.size();
      const bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '(';
      const bool ends = end == text.size() ||
                        !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
      if (!starts || !ends) {
        at = end;
        continue;
      }
      const bool blank = end < text.size() && text[end] == ' ' && !joined.empty();
      text.replace(at, flag.size() + (blank ? 1 : 0), blank ? joined : with);
      at += with.size();
    }
  };
  for (const gascalc_table::table_option_info& o : gascalc_table::table_options) {
    const std::string parameter = o.parameter;
    if (o.flags[0].name != nullptr) {
      for (const gascalc_table::option_flag& f : o.flags) {
        if (f.name == nullptr) continue;
        replace(f.name, parameter + "=" + f.value, "");
      }
    } else {
      replace(o.said, parameter, parameter + "=");
    }
  }
  return text;
}

}  // namespace gascalc_serve_test
