// units= and threads=, read with the library's unit names.
#include "keywords.h"

#include <gascalc/inputs.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string>
#include <string_view>

#include "numpy_api.h"

namespace py = pybind11;

namespace gascalc_python {

namespace {

// Made at import, never released: collections.abc.Mapping, the inputs'
// names interned (the keys of a units dict written in the code are these).
PyObject* mapping_type = nullptr;
std::array<PyObject*, gascalc::input_count> input_keys{};

// The last unit read for each input, by the str that spelled it, held so
// that its address names that str alone: a loop's units={'t': 'C'} is
// parsed once. Read and written with the GIL.
struct unit_memo {
  PyObject* spelling = nullptr;
  gascalc::unit u = gascalc::unit::mpa;
  gascalc::pressure_kind kind = gascalc::pressure_kind::unsaid;
};
std::array<unit_memo, gascalc::input_count> last_units{};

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

// A str as Python shows it, escapes and all ('kPa\x00'): the repr of its
// first 40 characters as a plain str (a subclass's own repr could run code),
// "..." after it when there are more.
std::string shown(PyObject* text) {
  constexpr Py_ssize_t longest = 40;
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  const auto head =
      py::reinterpret_steal<py::object>(PyUnicode_Substring(text, 0, std::min(length, longest)));
  if (!head) throw py::error_already_set();
  const auto repr = py::reinterpret_steal<py::object>(PyObject_Repr(head.ptr()));
  if (!repr) throw py::error_already_set();
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(repr.ptr(), &size);
  if (utf8 == nullptr) throw py::error_already_set();
  std::string out(utf8, static_cast<std::size_t>(size));
  if (length > longest) out += "...";
  return out;
}

// The input that `key` names, or a value_error naming it.
gascalc::input input_of(PyObject* key) {
  for (std::size_t k = 0; k < input_keys.size(); ++k) {
    if (key == input_keys[k]) return static_cast<gascalc::input>(k);
  }
  const std::optional<gascalc::input> in = gascalc::input_named(text_of(key, "a name"));
  if (!in) {
    throw py::value_error("gascalc.evaluate: units names an unknown input " + shown(key) +
                          "; the inputs are " + gascalc::input_names());
  }
  return *in;
}

// The unit `value` names for `in`, with the kind of pressure it says (for p
// alone), or a value_error naming it.
gascalc::input_unit unit_of(gascalc::input in, PyObject* value) {
  unit_memo& last = last_units[static_cast<std::size_t>(in)];
  if (value == last.spelling) return {last.u, last.kind, {}};
  const std::string_view spelling = text_of(value, "a unit");
  // Unknown: shown as Python shows the str. The other refusals show a
  // spelling the library knows.
  if (!gascalc::parse_unit_kind(spelling)) {
    throw py::value_error("gascalc.evaluate: " + gascalc::unknown_unit_message(in, shown(value)));
  }
  gascalc::input_unit u = gascalc::parse_input_unit(in, spelling);
  if (!u.u) throw py::value_error("gascalc.evaluate: " + u.message);
  // A plain str alone: dropping it runs no code.
  if (PyUnicode_CheckExact(value)) {
    Py_INCREF(value);
    Py_XDECREF(last.spelling);
    last = {value, *u.u, u.kind};
  }
  return u;
}

}  // namespace

void init_keywords() {
  mapping_type = py::object(py::module_::import("collections.abc").attr("Mapping")).release().ptr();
  for (std::size_t k = 0; k < input_keys.size(); ++k) {
    input_keys[k] = PyUnicode_InternFromString(gascalc::input_name(static_cast<gascalc::input>(k)));
    if (input_keys[k] == nullptr) throw py::error_already_set();
  }
}

conversion read_units(PyObject* units, bool gauge) {
  conversion c;
  c.mode = gauge ? reading::gauge : reading::as_typed;
  if (units == nullptr || units == Py_None) return c;
  if (!PyDict_Check(units)) {
    const int mapping = PyObject_IsInstance(units, mapping_type);
    if (mapping < 0) throw py::error_already_set();
    if (mapping == 0) {
      throw py::type_error(std::string("gascalc.evaluate: units must be a dict (or another "
                                       "collections.abc.Mapping) of input name to unit name, "
                                       "e.g. {'p': 'kPa', 't': 'C'}, got ") +
                           Py_TYPE(units)->tp_name);
    }
    // Read as a dict of its items, through its own keys() and [].
    const auto copy = py::reinterpret_steal<py::object>(PyDict_New());
    if (!copy || PyDict_Merge(copy.ptr(), units, 1) != 0) throw py::error_already_set();
    return read_units(copy.ptr(), gauge);
  }
  if (!gauge) c.mode = reading::in_units;
  bool patm_given = false;
  Py_ssize_t at = 0;
  PyObject* next_key = nullptr;
  PyObject* next_value = nullptr;
  while (PyDict_Next(units, &at, &next_key, &next_value) != 0) {
    // Held while they are read, though nothing here runs Python code.
    const auto key = py::reinterpret_borrow<py::object>(next_key);
    const auto value = py::reinterpret_borrow<py::object>(next_value);
    const gascalc::input in = input_of(key.ptr());
    const gascalc::input_unit u = unit_of(in, value.ptr());
    switch (in) {
      case gascalc::input::p:
        // A gauge unit ("barg") needs patm, an absolute one ("psia") refuses it.
        if (u.kind != gascalc::pressure_kind::unsaid) {
          const std::string refusal =
              gascalc::kind_refusal(u, text_of(value.ptr(), "a unit"), gauge);
          if (!refusal.empty()) throw py::value_error("gascalc.evaluate: " + refusal);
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
  // The common count, a Python int that fits.
  if (PyLong_CheckExact(threads)) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(threads, &overflow);
    if (overflow == 0 && n >= 1 && n <= UINT_MAX) return static_cast<unsigned>(n);
  }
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

options read_options(PyObject* units, PyObject* threads, bool gauge) {
  options o;
  o.c = read_units(units, gauge);
  o.threads = read_threads(threads);
  return o;
}

}  // namespace gascalc_python
