// evaluate's results as NumPy and pandas users expect them: a dict of NumPy
// scalars for scalars, of arrays (masked arrays for masked input) for arrays,
// a DataFrame for Series.
#pragma once

#include <gascalc/gas.h>
#include <pybind11/pybind11.h>

#include "iteration.h"

namespace gascalc_python {

// Makes the keys and the limit names once; call at import.
void init_results();

// {"in_range": numpy.bool_, "limit": str, "z": numpy.float64, ...} of one
// evaluation (in_range False when the row has `no_data`), and "vc" when `vc`
// is given, a new reference; null with MemoryError set when memory runs out.
PyObject* scalar_results(const gascalc::gas_evaluation& e, bool no_data,
                         const double* vc = nullptr);

// The dict of the arrays in `r` (scalars when they are 0-d and no input was
// masked); masked arrays, masked where r.missing is, when `masked`; a
// DataFrame with `index` as its index when `index` is not None, built on the
// arrays themselves: in_range of pandas' nullable "boolean" dtype, limit
// objects (the names shared by every row), both pandas.NA where r.missing
// is. Throws pybind11::value_error when a Series' index does not fit the
// broadcast shape, error_already_set for errors of NumPy or pandas.
pybind11::object assemble_results(const array_results& r, bool masked,
                                  const pybind11::object& index);

// A new dict of the eight result keys in order, their values None; null with
// MemoryError set when memory runs out. Making it may run Python code (a
// garbage collection); filling it with put_results runs none.
PyObject* new_results();

// Sets the arrays of `r` into `out`, a dict of new_results (vc added when `r`
// has it). Throws error_already_set (MemoryError).
void put_results(PyObject* out, const array_results& r);

// The dict of the arrays in `r` as they are (the common case of
// assemble_results), a new reference. Throws error_already_set (MemoryError).
PyObject* plain_results(const array_results& r);

}  // namespace gascalc_python
