// The page at /: the calculator for a browser, whole in the program (its
// script and style inside it, nothing loaded from anywhere else).
#pragma once

#include <string_view>

namespace gascalc_serve {

// The page's HTML, UTF-8, with the method's limits and each input's units
// put in from the library (gascalc::method_limits, gascalc::unit_table). Made once, at the first
// call (which allocates, and can throw std::bad_alloc); a static string after that.
std::string_view page_html();

}  // namespace gascalc_serve
