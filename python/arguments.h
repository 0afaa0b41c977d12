// One argument of gascalc.evaluate as a NumPy array of doubles.
#pragma once

#include <pybind11/numpy.h>

namespace gascalc_python {

// `obj` (a number, a sequence, a NumPy array, a pandas Series) as a NumPy
// array of aligned float64 in native byte order: `obj` itself, not copied,
// when it is such an array already, else one converted copy. Bool, integer
// and floating dtypes convert; pandas' nullable dtypes too, NA becoming NaN.
// Throws pybind11::type_error naming `name` for anything else (strings,
// objects, complex, None); errors NumPy raises itself (a ragged sequence, no
// memory) propagate unchanged.
pybind11::array real_array(const char* name, pybind11::handle obj);

}  // namespace gascalc_python
