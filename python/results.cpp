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
// {key: None} for the eight keys in order (vc not among them): a copy of it takes the results
// without growing, at a fraction of the cost of a dict filled from empty.
PyObject* result_template = nullptr;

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

// The limit codes of a 1-D uint8 array (gas_limit's values, no_data_code
// for a missing row) as an object array of the shared names, `na` for a
// missing row.
py::object limit_objects(const py::object& codes, PyObject* na) {
  auto* c = reinterpret_cast<PyArrayObject*>(codes.ptr());
  npy_intp n = PyArray_DIM(c, 0);
  auto out = py::reinterpret_steal<py::object>(PyArray_SimpleNew(1, &n, NPY_OBJECT));
  if (!out) throw py::error_already_set();
  auto* a = reinterpret_cast<PyArrayObject*>(out.ptr());
  PyObject* texts[no_data_code + 1] = {};
  for (int k = 0; k < 6; ++k) texts[static_cast<int>(limits[k])] = limit_texts[k];
  texts[no_data_code] = na;
  const auto* code = static_cast<const char*>(PyArray_DATA(c));
  const npy_intp step = PyArray_STRIDE(c, 0);
  // A new array: contiguous and aligned.
  auto** items = static_cast<PyObject**>(PyArray_DATA(a));
  for (npy_intp i = 0; i < n; ++i, code += step) {
    PyObject* text = texts[std::min<unsigned char>(*code, no_data_code)];
    Py_INCREF(text);
    items[i] = text;
  }
  return out;
}

}  // namespace

PyObject* new_results() { return PyDict_Copy(result_template); }

void init_results() {
  for (int k = 0; k < 9; ++k) keys[k] = PyUnicode_InternFromString(key_names[k]);
  for (int k = 0; k < 6; ++k)
    limit_texts[k] = PyUnicode_InternFromString(gascalc::limit_name(limits[k]));
  masked_array_type =
      py::object(py::module_::import("numpy.ma").attr("MaskedArray")).release().ptr();
  result_template = PyDict_New();
  if (result_template == nullptr) throw py::error_already_set();
  for (int k = 0; k < 8; ++k) {  // vc is added where it is asked for
    if (PyDict_SetItem(result_template, keys[k], Py_None) != 0) throw py::error_already_set();
  }
}

PyObject* scalar_results(const gascalc::gas_evaluation& e, bool no_data, const double* vc) {
  PyObject* dict = new_results();
  if (dict == nullptr) return nullptr;
  const double values[7] = {
      e.results.z, e.results.zc,           e.results.k, e.results.r, e.results.u,
      e.results.w, vc != nullptr ? *vc : 0};
  PyObject* in_range =
      !no_data && e.limit == gascalc::gas_limit::none ? PyArrayScalar_True : PyArrayScalar_False;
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
  // The common case: the arrays as they are.
  if (!masked && index.is_none() && ndim > 0) {
    return py::reinterpret_steal<py::object>(plain_results(r));
  }
  auto out = py::reinterpret_steal<py::dict>(new_results());
  if (!out) throw py::error_already_set();
  using py::literals::operator""_a;
  if (!index.is_none()) {
    const auto rows = static_cast<npy_intp>(py::len(index));
    if (ndim != 1 || PyArray_DIM(first, 0) != rows) {
      const py::object shape = r.values[0].attr("shape");
      throw py::value_error("gascalc.evaluate: the results of a Series are a DataFrame of its " +
                            std::to_string(rows) + " rows, but the arguments broadcast to shape " +
                            py::str(shape).cast<std::string>());
    }
    const py::module_ pandas = py::module_::import("pandas");
    out[keys[0]] = pandas.attr("arrays").attr("BooleanArray")(r.values[0], r.missing);
    const py::object na = pandas.attr("NA");
    out[keys[1]] = limit_objects(r.values[1], na.ptr());
    for (int k = 2; k < r.count; ++k) out[keys[k]] = r.values[k];
    return pandas.attr("DataFrame")(out, "index"_a = index, "copy"_a = false);
  }
  if (masked) {
    const auto type = py::reinterpret_borrow<py::object>(masked_array_type);
    for (int k = 0; k < r.count; ++k) {
      out[keys[k]] = type(r.values[k], "mask"_a = r.missing.attr("copy")());
    }
    return out;
  }
  // 0-d: scalars, as a ufunc gives them.
  for (int k = 0; k < r.count; ++k) out[keys[k]] = scalar_of(r.values[k], k);
  return out;
}

void put_results(PyObject* out, const array_results& r) {
  for (int k = 0; k < r.count; ++k) {
    if (PyDict_SetItem(out, keys[k], r.values[k].ptr()) != 0) throw py::error_already_set();
  }
}

PyObject* plain_results(const array_results& r) {
  auto out = py::reinterpret_steal<py::object>(new_results());
  if (!out) throw py::error_already_set();
  put_results(out.ptr(), r);
  return out.release().ptr();
}

}  // namespace gascalc_python
