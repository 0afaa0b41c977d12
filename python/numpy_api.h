// NumPy's C API for every file of the module: one table of functions,
// imported once when the module loads (import_numpy in module.cpp).
#pragma once

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL gascalc_numpy_api
#ifndef GASCALC_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <Python.h>
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
