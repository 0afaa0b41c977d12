// Internals of the compressibility correlation, shared with the tests only.
#pragma once

namespace gascalc {

// Region of the correction term for the pair (pa, dta): 1, 2 or 3, or 0 when
// none applies (the correction is then 0).
int correction_region(double pa, double dta);

}  // namespace gascalc
