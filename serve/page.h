// The page at /: the calculator for a browser, whole in the program (its
// script and style inside it, nothing loaded from anywhere else).
#pragma once

#include <string_view>

namespace gascalc_serve {

// The page's HTML, UTF-8. A static string; allocates nothing.
std::string_view page_html();

}  // namespace gascalc_serve
