// One array argument of gascalc.evaluate as float64, with what it carries
// besides its numbers: a mask, a pandas index.
#pragma once

#include <pybind11/pybind11.h>

namespace gascalc_python {

struct argument {
  pybind11::object values;  // aligned native float64 ndarray
  pybind11::object mask;    // a masked array's mask (bool ndarray); None when it has none
  bool masked = false;      // the argument was a numpy.ma.MaskedArray
  pybind11::object index;   // a pandas Series' index; None otherwise
};

// `obj` (a number, a sequence, an ndarray, a masked array, a pandas Series or
// extension array) read as float64: a float64 array as it is, not copied;
// bool, integer and floating dtypes converted once; pandas' nullable dtypes
// with NA as NaN; object arrays element by element, each a real number (any
// Python int, float, bool, NumPy scalar, numbers.Real, or a decimal.Decimal,
// read as float() reads it) or a missing value (None, pandas.NA, which read
// as NaN), each held while it is read. Throws pybind11::type_error naming
// `name` for anything else (strings, complex, other objects, None alone);
// float()'s own error for an element it refuses, naming `name`; errors NumPy
// raises itself (a ragged sequence, no memory) propagate.
argument read_argument(const char* name, pybind11::handle obj);

// Looks up what read_argument needs from NumPy; call once, at import.
void init_arguments();

}  // namespace gascalc_python
