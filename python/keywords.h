// The keyword arguments of gascalc.evaluate that are not data: units= and
// threads=, read into one value that every path of the call takes.
#pragma once

#include <Python.h>

#include "kernel.h"

namespace gascalc_python {

// What the keyword arguments that are not data ask for.
struct options {
  // units= and whether p is gauge (patm given); a NaN is a number outside
  // the limits. The call sets what varies by row and v.
  gascalc::record_form form;
  unsigned threads = 0;  // threads=: 0 is every processor of the affinity mask
};

// The options that `units` and `threads` (each null when not given) ask for,
// with p a gauge pressure when `gauge` (patm given). Throws as read_units and
// read_threads do, units first.
options read_options(PyObject* units, PyObject* threads, bool gauge);

// The record form that `units` (None or a mapping of input name to unit name,
// as gascalc-batch accepts them: a dict or any collections.abc.Mapping) and
// the presence of patm ask for. patm's unit defaults to p's. Throws
// pybind11::value_error naming an unknown input or unit (as Python shows the
// str, escapes and all), a unit of another quantity, a unit for patm without
// patm, or a unit of p whose kind of pressure patm contradicts (a gauge
// "barg" without patm, an absolute "psia" with it); pybind11::type_error when
// `units` is not a mapping of str to str; what the mapping's own methods
// raise.
gascalc::record_form read_units(PyObject* units, bool gauge);

// The number of threads that `threads` (None or an integer >= 1) asks for:
// 0 for None (every processor of the process's CPU affinity). Throws
// pybind11::type_error for a non-integer (a bool included, Python's or
// NumPy's), pybind11::value_error for an integer below 1.
unsigned read_threads(PyObject* threads);

// Looks up collections.abc.Mapping; call once, at import.
void init_keywords();

}  // namespace gascalc_python
