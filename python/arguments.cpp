// Conversion of evaluate's array arguments: real numbers only, copied only
// when they are not float64 already.
#include "arguments.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "numpy_api.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

// Looked up once at import; never released.
PyObject* masked_array_type = nullptr;  // numpy.ma.MaskedArray
PyObject* no_mask = nullptr;            // numpy.ma.nomask
PyObject* real_number = nullptr;        // numbers.Real
PyObject* decimal_type = nullptr;       // decimal.Decimal

[[noreturn]] void not_real(const char* name, const std::string& got) {
  throw py::type_error(std::string("gascalc.evaluate: ") + name +
                       " must be real numbers (bool, integer or floating point), got " + got);
}

// Real dtypes: bool, signed and unsigned integers, floating point.
bool is_real_kind(char kind) { return kind != '\0' && std::strchr("biuf", kind) != nullptr; }

// pandas' attribute `name` (Series, NA) when pandas is loaded, else None.
py::object pandas_attr(const char* name) {
  PyObject* pandas = PyImport_GetModule(py::str("pandas").ptr());
  if (pandas == nullptr) {
    PyErr_Clear();
    return py::none();
  }
  const auto module = py::reinterpret_steal<py::object>(pandas);
  return py::getattr(module, name, py::none());
}

// A pandas extension array or Series of a nullable real dtype (Float64,
// Int64, boolean): NumPy would see objects there, so ask pandas for float64
// with NaN in place of NA. Anything else is returned as it is.
py::object unwrap_extension(py::handle obj) {
  if (!py::hasattr(obj, "dtype") || !py::hasattr(obj, "to_numpy")) {
    return py::reinterpret_borrow<py::object>(obj);
  }
  const py::object dtype = obj.attr("dtype");
  if (PyArray_DescrCheck(dtype.ptr()) || !py::hasattr(dtype, "kind")) {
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

// float()'s refusal of `item` (a Decimal signaling NaN, a Fraction past the
// doubles), set as the cause of one of the same type that names the input.
[[noreturn]] void float_refused(const char* name, PyObject* item) {
  py::error_already_set refusal;  // taken, for the repr may run Python code
  const std::string shown = py::repr(item).cast<std::string>();
  const std::string reason = py::str(refusal.value()).cast<std::string>();
  const py::object type = refusal.type();
  py::raise_from(refusal, type.ptr(),
                 (std::string("gascalc.evaluate: ") + name + " has " + shown +
                  " in an object array, which float() refuses: " + reason)
                     .c_str());
  throw py::error_already_set();
}

// One element of an object array as a double; `na` is pandas.NA or None.
// The caller holds `item`: reading it may run Python code (an ABC's
// isinstance, a __float__), and another thread may replace the element in
// its array meanwhile.
double element_value(const char* name, PyObject* item, PyObject* na) {
  if (item == nullptr || item == Py_None || item == na) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  if (PyFloat_Check(item)) return PyFloat_AS_DOUBLE(item);
  if (PyLong_Check(item)) {
    const double v = PyLong_AsDouble(item);
    if (v == -1.0 && PyErr_Occurred() != nullptr) {
      // Beyond the largest double: an infinity, as the value rounds there.
      if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
      PyErr_Clear();
      const auto zero = py::int_(0);
      const int negative = PyObject_RichCompareBool(item, zero.ptr(), Py_LT);
      if (negative < 0) throw py::error_already_set();
      return negative != 0 ? -std::numeric_limits<double>::infinity()
                           : std::numeric_limits<double>::infinity();
    }
    return v;
  }
  // timedelta64 is one of NumPy's integer types, but no real number.
  if (PyArray_IsScalar(item, Timedelta)) not_real(name, "'numpy.timedelta64' in an object array");
  const bool numpy_real = PyArray_IsScalar(item, Bool) || PyArray_IsScalar(item, Integer) ||
                          PyArray_IsScalar(item, Floating);
  // A Decimal (a database's NUMERIC) is no numbers.Real, but float() reads
  // it, correctly rounded, as NumPy's float64 conversion does.
  int real = numpy_real ? 1 : PyObject_IsInstance(item, decimal_type);
  if (real == 0) real = PyObject_IsInstance(item, real_number);
  if (real < 0) throw py::error_already_set();
  if (real == 0) {
    not_real(name, std::string("'") + Py_TYPE(item)->tp_name + "' in an object array");
  }
  const double v = PyFloat_AsDouble(item);
  if (v == -1.0 && PyErr_Occurred() != nullptr) float_refused(name, item);
  return v;
}

// An object array's elements as a new float64 array of its shape.
py::object from_objects(const char* name, PyArrayObject* array) {
  PyArray_Descr* real = PyArray_DescrFromType(NPY_DOUBLE);
  auto out = py::reinterpret_steal<py::object>(PyArray_NewLikeArray(array, NPY_KEEPORDER, real, 0));
  if (!out) throw py::error_already_set();
  if (PyArray_SIZE(array) == 0) return out;
  const py::object na = pandas_attr("NA");

  PyArrayObject* ops[2] = {array, reinterpret_cast<PyArrayObject*>(out.ptr())};
  npy_uint32 flags[2] = {NPY_ITER_READONLY, NPY_ITER_WRITEONLY};
  NpyIter* iter = NpyIter_MultiNew(2, ops, NPY_ITER_EXTERNAL_LOOP | NPY_ITER_REFS_OK, NPY_KEEPORDER,
                                   NPY_NO_CASTING, flags, nullptr);
  if (iter == nullptr) throw py::error_already_set();
  struct closer {
    NpyIter* iter;
    ~closer() { NpyIter_Deallocate(iter); }
  } close{iter};
  NpyIter_IterNextFunc* next = NpyIter_GetIterNext(iter, nullptr);
  if (next == nullptr) throw py::error_already_set();
  char** data = NpyIter_GetDataPtrArray(iter);
  const npy_intp* stride = NpyIter_GetInnerStrideArray(iter);
  const npy_intp* size = NpyIter_GetInnerLoopSizePtr(iter);
  do {
    for (npy_intp i = 0; i < *size; ++i) {
      PyObject* element = nullptr;
      std::memcpy(&element, data[0] + i * stride[0], sizeof(PyObject*));
      const auto item = py::reinterpret_borrow<py::object>(element);
      const double v = element_value(name, item.ptr(), na.ptr());
      std::memcpy(data[1] + i * stride[1], &v, sizeof v);
    }
  } while (next(iter) != 0);
  return out;
}

}  // namespace

void init_arguments() {
  const py::module_ ma = py::module_::import("numpy.ma");
  masked_array_type = py::object(ma.attr("MaskedArray")).release().ptr();
  no_mask = py::object(ma.attr("nomask")).release().ptr();
  real_number = py::object(py::module_::import("numbers").attr("Real")).release().ptr();
  decimal_type = py::object(py::module_::import("decimal").attr("Decimal")).release().ptr();
}

argument read_argument(const char* name, py::handle obj) {
  if (obj.is_none()) not_real(name, "None");
  argument arg;
  arg.mask = py::none();
  arg.index = py::none();
  // The common case first: a plain array of aligned native float64.
  if (PyArray_CheckExact(obj.ptr())) {
    auto* a = reinterpret_cast<PyArrayObject*>(obj.ptr());
    if (PyArray_TYPE(a) == NPY_DOUBLE && PyArray_ISALIGNED(a) && PyArray_ISNOTSWAPPED(a)) {
      arg.values = py::reinterpret_borrow<py::object>(obj);
      return arg;
    }
  }
  py::object source = py::reinterpret_borrow<py::object>(obj);
  const int masked = PyObject_IsInstance(obj.ptr(), masked_array_type);
  if (masked < 0) throw py::error_already_set();
  if (masked != 0) {
    arg.masked = true;
    const py::object mask = source.attr("mask");
    if (mask.ptr() != no_mask) arg.mask = mask;
    source = source.attr("data");
  } else if (!PyArray_Check(obj.ptr())) {
    if (const py::object series = pandas_attr("Series"); !series.is_none()) {
      const int is_series = PyObject_IsInstance(obj.ptr(), series.ptr());
      if (is_series < 0) throw py::error_already_set();
      if (is_series != 0) arg.index = source.attr("index");
    }
    source = unwrap_extension(source);
  }

  // np.asarray(source): no copy of an array, NumPy's own errors kept.
  auto array = py::reinterpret_steal<py::object>(
      PyArray_FromAny(source.ptr(), nullptr, 0, 0, NPY_ARRAY_ENSUREARRAY, nullptr));
  if (!array) throw py::error_already_set();
  auto* a = reinterpret_cast<PyArrayObject*>(array.ptr());
  const char kind = PyArray_DESCR(a)->kind;
  if (kind == 'O') {
    arg.values = from_objects(name, a);
    return arg;
  }
  if (!is_real_kind(kind)) {
    not_real(name, "dtype '" +
                       py::str(reinterpret_cast<PyObject*>(PyArray_DESCR(a))).cast<std::string>() +
                       "'");
  }
  // Aligned native float64 as it is; anything else converted once.
  arg.values = py::reinterpret_steal<py::object>(
      PyArray_FromAny(array.ptr(), PyArray_DescrFromType(NPY_DOUBLE), 0, 0,
                      NPY_ARRAY_ENSUREARRAY | NPY_ARRAY_FORCECAST | NPY_ARRAY_ALIGNED, nullptr));
  if (!arg.values) throw py::error_already_set();
  return arg;
}

}  // namespace gascalc_python
