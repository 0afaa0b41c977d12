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

gascalc::record_form read_units(PyObject* units, bool gauge) {
  gascalc::record_form form;
  form.pressure = gauge ? gascalc::pressure_kind::gauge : gascalc::pressure_kind::absolute;
  form.missing = gascalc::missing_input::outside_limits;  // NumPy's NaN
  if (units == nullptr || units == Py_None) return form;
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
  constexpr auto patm = static_cast<std::size_t>(gascalc::input::patm);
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
    // A gauge unit of p ("barg") needs patm, an absolute one ("psia") refuses it.
    if (in == gascalc::input::p && u.kind != gascalc::pressure_kind::unsaid) {
      const std::string refusal = gascalc::kind_refusal(u, text_of(value.ptr(), "a unit"), gauge);
      if (!refusal.empty()) throw py::value_error("gascalc.evaluate: " + refusal);
    }
    patm_given = patm_given || in == gascalc::input::patm;
    form.units[static_cast<std::size_t>(in)] = *u.u;
  }
  if (patm_given && !gauge) {
    throw py::value_error(
        "gascalc.evaluate: units gives a unit for patm, but patm is not given (p is absolute "
        "unless patm is)");
  }
  form.units[patm] = gascalc::patm_unit(patm_given ? std::optional(form.units[patm]) : std::nullopt,
                                        form.units[0]);
  return form;
}

const gascalc::record_rules& rules_for(const gascalc::record_form& form, unsigned row_inputs,
                                       bool volume) {
  // The last call's: made at the first, never released (as the module's
  // other state).
  struct kept {
    gascalc::record_form form;
    unsigned row_inputs = 0;
    bool volume = false;
    gascalc::record_rules rules{gascalc::record_form{}};
  };
  static auto* last = new kept;
  if (last->form == form && last->row_inputs == row_inputs && last->volume == volume) {
    return last->rules;
  }
  gascalc::record_form f = form;
  f.volume = volume;
  const int gas_inputs = f.pressure == gascalc::pressure_kind::gauge ? 6 : 5;
  const unsigned every_input = (1U << gas_inputs) - 1;
  if ((row_inputs & every_input) != 0) {
    for (int k = 0; k < gas_inputs; ++k) f.shared[k] = (row_inputs & (1U << k)) == 0;
  }
  *last = {form, row_inputs, volume, gascalc::record_rules(f)};
  return last->rules;
}

std::string refusal_message(const gascalc::refusal& why) {
  const gascalc::message_fix fix = gascalc::fix_of(why);
  const std::string name = gascalc::input_name(fix.subject);
  std::string spelling;
  if (fix.what == gascalc::message_fix::kind::unit) {
    spelling = "units={'" + name + "': '" + gascalc::unit_name(fix.u) + "'}";
  } else if (fix.what == gascalc::message_fix::kind::value) {
    spelling = name + "=";
  }
  return "gascalc.evaluate: " + gascalc::message_text(why, gascalc::language::english, spelling);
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
  o.form = read_units(units, gauge);
  o.threads = read_threads(threads);
  return o;
}

}  // namespace gascalc_python
