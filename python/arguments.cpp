// Conversion of evaluate's arguments: real numbers only, copied only when
// they are not float64 already.
#include "arguments.h"

#include <cstring>
#include <limits>
#include <string>

namespace py = pybind11;

namespace gascalc_python {

namespace {

using npy = py::detail::npy_api;

// Real dtypes: bool, signed and unsigned integers, floating point.
bool is_real_kind(char kind) { return kind != '\0' && std::strchr("biuf", kind) != nullptr; }

// A pandas extension array or Series of a nullable real dtype (Float64,
// Int64, boolean): NumPy would see objects there, so ask pandas for float64
// with NaN in place of NA. Anything else is returned as it is.
py::object unwrap_extension(py::handle obj) {
  // Numbers and arrays first: asking them for attributes costs an exception.
  if (PyFloat_Check(obj.ptr()) || PyLong_Check(obj.ptr()) || py::isinstance<py::array>(obj) ||
      !py::hasattr(obj, "dtype") || !py::hasattr(obj, "to_numpy")) {
    return py::reinterpret_borrow<py::object>(obj);
  }
  const py::object dtype = obj.attr("dtype");
  if (py::isinstance<py::dtype>(dtype) || !py::hasattr(dtype, "kind")) {
    return py::reinterpret_borrow<py::object>(obj);
  }
  const py::object kind = dtype.attr("kind");
  if (!py::isinstance<py::str>(kind) || !is_real_kind(kind.cast<std::string>()[0])) {
    return py::reinterpret_borrow<py::object>(obj);
  }
  using py::literals::operator""_a;
  return obj.attr("to_numpy")("dtype"_a = "float64",
                              "na_value"_a = std::numeric_limits<double>::quiet_NaN());
}

}  // namespace

py::array real_array(const char* name, py::handle obj) {
  const py::object source = unwrap_extension(obj);
  const npy& api = npy::get();
  // np.asarray(source): no copy of an array, NumPy's own errors kept.
  PyObject* as_array =
      api.PyArray_FromAny_(source.ptr(), nullptr, 0, 0, npy::NPY_ARRAY_ENSUREARRAY_, nullptr);
  if (as_array == nullptr) throw py::error_already_set();
  const auto array = py::reinterpret_steal<py::array>(as_array);
  if (!is_real_kind(array.dtype().kind())) {
    throw py::type_error(std::string("gascalc.evaluate: ") + name +
                         " must be real numbers (bool, integer or floating point), got dtype '" +
                         py::str(array.dtype()).cast<std::string>() + "'");
  }
  // Aligned native float64 as it is; anything else converted once.
  PyObject* doubles = api.PyArray_FromAny_(
      array.ptr(), api.PyArray_DescrFromType_(npy::NPY_DOUBLE_), 0, 0,
      npy::NPY_ARRAY_ENSUREARRAY_ | npy::NPY_ARRAY_FORCECAST_ | npy::NPY_ARRAY_ALIGNED_, nullptr);
  if (doubles == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::array>(doubles);
}

}  // namespace gascalc_python
