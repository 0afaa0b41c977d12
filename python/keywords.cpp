// units= and threads=, read with the library's unit names.
#include "keywords.h"

#include <gascalc/inputs.h>
#include <pybind11/pybind11.h>

#include <climits>
#include <string>
#include <string_view>

#include "numpy_api.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

std::string_view text_of(PyObject* o, const char* what) {
  if (!PyUnicode_Check(o)) {
    throw py::type_error(std::string("gascalc.evaluate: units must map input names to unit "
                                     "names (str), got ") +
                         Py_TYPE(o)->tp_name + " as " + what);
  }
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(o, &size);
  if (text == nullptr) throw py::error_already_set();
  return {text, static_cast<std::size_t>(size)};
}

}  // namespace

conversion read_units(PyObject* units, bool gauge) {
  conversion c;
  c.mode = gauge ? reading::gauge : reading::as_typed;
  if (units == nullptr || units == Py_None) return c;
  if (!PyDict_Check(units)) {
    if (PyMapping_Check(units) == 0 || PyUnicode_Check(units) || PySequence_Check(units)) {
      throw py::type_error(std::string("gascalc.evaluate: units must be a dict of input name to "
                                       "unit name, e.g. {'p': 'kPa', 't': 'C'}, got ") +
                           Py_TYPE(units)->tp_name);
    }
    // Any other mapping, read as a dict.
    const auto copy = py::reinterpret_steal<py::object>(PyDict_New());
    if (!copy || PyDict_Merge(copy.ptr(), units, 1) != 0) throw py::error_already_set();
    return read_units(copy.ptr(), gauge);
  }
  if (!gauge) c.mode = reading::in_units;
  bool patm_given = false;
  Py_ssize_t at = 0;
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  while (PyDict_Next(units, &at, &key, &value) != 0) {
    const std::string_view name = text_of(key, "a name");
    const std::string_view spelling = text_of(value, "a unit");
    const std::optional<gascalc::input> in = gascalc::input_named(name);
    if (!in) {
      throw py::value_error("gascalc.evaluate: units names an unknown input '" + std::string(name) +
                            "'; the inputs are " + gascalc::input_names());
    }
    const gascalc::input_unit u = gascalc::parse_input_unit(*in, spelling);
    if (!u.u) throw py::value_error("gascalc.evaluate: " + u.message);
    switch (*in) {
      case gascalc::input::p:
        // A gauge unit ("barg") needs patm, an absolute one ("psia") refuses it.
        if (const std::string refusal = gascalc::kind_refusal(u, spelling, gauge);
            !refusal.empty()) {
          throw py::value_error("gascalc.evaluate: " + refusal);
        }
        c.units.p = *u.u;
        break;
      case gascalc::input::t:
        c.units.t = *u.u;
        break;
      case gascalc::input::den:
        c.units.den = *u.u;
        break;
      case gascalc::input::co2:
        c.units.co2 = *u.u;
        break;
      case gascalc::input::n2:
        c.units.n2 = *u.u;
        break;
      case gascalc::input::patm:
        patm_given = true;
        c.patm_unit = *u.u;
        break;
      case gascalc::input::v:  // m3, the only volume unit
        break;
    }
  }
  if (patm_given && !gauge) {
    throw py::value_error(
        "gascalc.evaluate: units gives a unit for patm, but patm is not given (p is absolute "
        "unless patm is)");
  }
  c.patm_unit =
      gascalc::patm_unit(patm_given ? std::optional(c.patm_unit) : std::nullopt, c.units.p);
  return c;
}

unsigned read_threads(PyObject* threads) {
  if (threads == nullptr || threads == Py_None) return 0;
  const auto refuse = [&] {
    throw py::type_error(std::string("gascalc.evaluate: threads must be None or an integer >= 1, "
                                     "got ") +
                         Py_TYPE(threads)->tp_name);
  };
  // A bool is no count, Python's or NumPy's.
  if (PyBool_Check(threads) || PyArray_IsScalar(threads, Bool) ||
      (PyArray_Check(threads) &&
       PyArray_DESCR(reinterpret_cast<PyArrayObject*>(threads))->kind == 'b') ||
      PyIndex_Check(threads) == 0) {
    refuse();
  }
  const auto number = py::reinterpret_steal<py::object>(PyNumber_Index(threads));
  if (!number) {
    // An array that is no integer scalar.
    if (PyErr_ExceptionMatches(PyExc_TypeError) == 0) throw py::error_already_set();
    PyErr_Clear();
    refuse();
  }
  int overflow = 0;
  const long long n = PyLong_AsLongLongAndOverflow(number.ptr(), &overflow);
  if (n == -1 && PyErr_Occurred() != nullptr) throw py::error_already_set();
  if (overflow < 0 || (overflow == 0 && n < 1)) {
    throw py::value_error("gascalc.evaluate: threads must be None or an integer >= 1, got " +
                          py::str(number).cast<std::string>());
  }
  // The iteration caps it at the processors of the call.
  return overflow > 0 || n > UINT_MAX ? UINT_MAX : static_cast<unsigned>(n);
}

}  // namespace gascalc_python
