// The keyword arguments of gascalc.evaluate that are not data: units= and
// threads=.
#pragma once

#include <Python.h>

#include "kernel.h"

namespace gascalc_python {

// The conversion that `units` (None or a mapping of input name to unit name,
// as gascalc-batch accepts them) and the presence of patm ask for. patm's
// unit defaults to p's. Throws pybind11::value_error naming an unknown input
// or unit, a unit of another quantity, a unit for patm without patm, or a
// unit of p whose kind of pressure patm contradicts (a gauge "barg" without
// patm, an absolute "psia" with it); pybind11::type_error when `units` is not
// a mapping of str to str.
conversion read_units(PyObject* units, bool gauge);

// The number of threads that `threads` (None or an integer >= 1) asks for:
// 0 for None (every processor of the process's CPU affinity). Throws
// pybind11::type_error for a non-integer (a bool included, Python's or
// NumPy's), pybind11::value_error for an integer below 1.
unsigned read_threads(PyObject* threads);

}  // namespace gascalc_python
