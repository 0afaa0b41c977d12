// The result containers: dict keys and limit names made once, NumPy scalars
// made directly, masked arrays and DataFrames through NumPy and pandas.
#include "results.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "numpy_api.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

constexpr const char* key_names[9] = {"in_range", "limit", "z", "zc", "k", "r", "u", "w", "vc"};
constexpr gascalc::gas_limit limits[6] = {gascalc::gas_limit::none, gascalc::gas_limit::den,
                                          gascalc::gas_limit::n2,   gascalc::gas_limit::co2,
                                          gascalc::gas_limit::t,    gascalc::gas_limit::p};
// Made at import, never released.
PyObject* keys[9] = {};
PyObject* limit_texts[6] = {};
PyObject* masked_array_type = nullptr;

PyObject* limit_text(gascalc::gas_limit limit) {
  for (int k = 0; k < 6; ++k) {
    if (limits[k] == limit) return limit_texts[k];
  }
  return limit_texts[0];
}

// A 0-d result as a scalar: numpy.bool_, str or numpy.float64.
py::object scalar_of(const py::object& array, int position) {
  auto* a = reinterpret_cast<PyArrayObject*>(array.ptr());
  if (position != 1) return py::reinterpret_steal<py::object>(PyArray_ToScalar(PyArray_DATA(a), a));
  const auto* text = static_cast<const Py_UCS4*>(PyArray_DATA(a));
  Py_ssize_t size = 0;
  while (size < 3 && text[size] != 0) ++size;
  for (const gascalc::gas_limit limit : limits) {
    const std::string_view n = gascalc::limit_name(limit);
    if (n.size() == static_cast<std::size_t>(size) && std::equal(n.begin(), n.end(), text)) {
      return py::reinterpret_borrow<py::object>(limit_text(limit));
    }
  }
  return py::reinterpret_steal<py::object>(
      PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, text, size));
}

}  // namespace

void init_results() {
  for (int k = 0; k < 9; ++k) keys[k] = PyUnicode_InternFromString(key_names[k]);
  for (int k = 0; k < 6; ++k)
    limit_texts[k] = PyUnicode_InternFromString(gascalc::limit_name(limits[k]));
  masked_array_type =
      py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release().ptr();
}

PyObject* scalar_results(const gascalc::gas_evaluation& e, const double* vc) {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  const double values[7] = {
      e.results.z, e.results.zc,           e.results.k, e.results.r, e.results.u,
      e.results.w, vc != nullptr ? *vc : 0};
  PyObject* in_range =
      e.limit == gascalc::gas_limit::none ? PyArrayScalar_True : PyArrayScalar_False;
  bool ok = PyDict_SetItem(dict, keys[0], in_range) == 0 &&
            PyDict_SetItem(dict, keys[1], limit_text(e.limit)) == 0;
  for (int k = 0; ok && k < (vc != nullptr ? 7 : 6); ++k) {
    PyObject* v = PyArrayScalar_New(Double);
    if (v == nullptr) {
      ok = false;
      break;
    }
    PyArrayScalar_ASSIGN(v, Double, values[k]);
    ok = PyDict_SetItem(dict, keys[k + 2], v) == 0;
    Py_DECREF(v);
  }
  if (!ok) {
    Py_DECREF(dict);
    return nullptr;
  }
  return dict;
}

py::object assemble_results(const array_results& r, bool masked, const py::object& index) {
  auto* first = reinterpret_cast<PyArrayObject*>(r.values[0].ptr());
  const int ndim = PyArray_NDIM(first);
  py::dict out;
  if (!index.is_none()) {
    const auto rows = static_cast<npy_intp>(py::len(index));
    if (ndim != 1 || PyArray_DIM(first, 0) != rows) {
      const py::object shape = r.values[0].attr("shape");
      throw py::value_error("gascalc.evaluate: the results of a Series are a DataFrame of its " +
                            std::to_string(rows) + " rows, but the arguments broadcast to shape " +
                            py::str(shape).cast<std::string>());
    }
    for (int k = 0; k < r.count; ++k) out[keys[k]] = r.values[k];
    using py::literals::operator""_a;
    return py::module_::import("pandas").attr("DataFrame")(out, "index"_a = index);
  }
  if (masked) {
    py::object mask = r.mask;
    if (!mask || mask.is_none()) {
      mask =
          py::reinterpret_steal<py::object>(PyArray_ZEROS(ndim, PyArray_DIMS(first), NPY_BOOL, 0));
      if (!mask) throw py::error_already_set();
    }
    using py::literals::operator""_a;
    const auto type = py::reinterpret_borrow<py::object>(masked_array_type);
    for (int k = 0; k < r.count; ++k) {
      out[keys[k]] = type(r.values[k], "mask"_a = mask.attr("copy")());
    }
    return out;
  }
  for (int k = 0; k < r.count; ++k) {
    out[keys[k]] = ndim == 0 ? scalar_of(r.values[k], k) : r.values[k];
  }
  return out;
}

}  // namespace gascalc_python
