// The Python module gascalc: the library's evaluation over numbers, NumPy
// arrays and pandas Series.
#define GASCALC_IMPORTS_NUMPY
#include "numpy_api.h"
// NumPy's header first: it sets the API table's name for this file.
#include <gascalc/inputs.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "iteration.h"
#include "keywords.h"
#include "results.h"
#include "unwind.h"

namespace py = pybind11;
using namespace gascalc_python;

namespace {

// evaluate's parameters in order: the library's inputs (five data, patm,
// v), then the keyword-only options, which read_options reads.
constexpr int data_count = static_cast<int>(gascalc::input::patm);
constexpr int patm_at = static_cast<int>(gascalc::input::patm);
constexpr int v_at = static_cast<int>(gascalc::input::v);
constexpr std::array<const char*, 2> option_names = {"units", "threads"};
constexpr int units_at = gascalc::input_count;
constexpr int threads_at = units_at + 1;
constexpr int parameter_count = gascalc::input_count + static_cast<int>(option_names.size());
const char* parameter_name(std::size_t k) {
  if (k < gascalc::input_count) return gascalc::input_name(static_cast<gascalc::input>(k));
  const std::size_t option = k - gascalc::input_count;
  return option < option_names.size() ? option_names[option] : "";
}
using bound_arguments = std::array<PyObject*, parameter_count>;
bound_arguments parameter_keys{};  // interned at import

// The arguments by parameter, borrowed; null where not given. Sets a
// TypeError as Python would and returns false for a bad call.
bool bind(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, bound_arguments& bound) {
  if (nargs > data_count) {
    PyErr_Format(PyExc_TypeError, "evaluate() takes 5 positional arguments but %zd were given",
                 nargs);
    return false;
  }
  for (Py_ssize_t k = 0; k < nargs; ++k) bound[k] = args[k];
  const Py_ssize_t keywords = kwnames == nullptr ? 0 : PyTuple_GET_SIZE(kwnames);
  for (Py_ssize_t k = 0; k < keywords; ++k) {
    PyObject* key = PyTuple_GET_ITEM(kwnames, k);
    std::size_t at = 0;
    while (at < parameter_keys.size() && parameter_keys[at] != key) ++at;
    for (std::size_t slow = 0; at == parameter_keys.size() && slow < parameter_keys.size();
         ++slow) {
      const int same = PyObject_RichCompareBool(key, parameter_keys[slow], Py_EQ);
      if (same < 0) return false;
      if (same != 0) at = slow;
    }
    if (at == parameter_keys.size()) {
      PyErr_Format(PyExc_TypeError, "evaluate() got an unexpected keyword argument '%U'", key);
      return false;
    }
    if (bound[at] != nullptr) {
      PyErr_Format(PyExc_TypeError, "evaluate() got multiple values for argument '%s'",
                   parameter_name(at));
      return false;
    }
    bound[at] = args[nargs + k];
  }
  for (int k = 0; k < data_count; ++k) {
    if (bound[k] == nullptr) {
      PyErr_Format(PyExc_TypeError, "evaluate() missing required argument '%s' (pos %d)",
                   parameter_name(k), k + 1);
      return false;
    }
  }
  if (bound[patm_at] == Py_None) bound[patm_at] = nullptr;
  if (bound[v_at] == Py_None) bound[v_at] = nullptr;
  return true;
}

// What the options of the call ask for; p is gauge when patm is given.
options options_of(const bound_arguments& bound) {
  return read_options(bound[units_at], bound[threads_at], bound[patm_at] != nullptr);
}

// A Python or NumPy real scalar's value in `v`; false for anything else.
bool scalar_value(PyObject* o, double& v) {
  if (PyFloat_Check(o)) {
    v = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (PyLong_Check(o)) {
    v = PyLong_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred() != nullptr) {
      // Beyond the largest double: leave it to the array path, which reads
      // it as an infinity.
      PyErr_Clear();
      return false;
    }
    return true;
  }
  // NumPy's timedelta64 is an integer type, but no real number: the array
  // path refuses it, as ufuncs do.
  if ((PyArray_IsScalar(o, Integer) && !PyArray_IsScalar(o, Timedelta)) ||
      PyArray_IsScalar(o, Floating) || PyArray_IsScalar(o, Bool)) {
    v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred() != nullptr) {
      PyErr_Clear();
      return false;
    }
    return true;
  }
  return false;
}

// The call when every data argument is a scalar: null with nothing set when
// one is not (the array path takes it then).
PyObject* evaluate_scalars(const bound_arguments& bound, const options& o) {
  double v[6] = {0, 0, 0, 0, 0, 0};
  const int count = bound[patm_at] != nullptr ? 6 : 5;
  for (int k = 0; k < count; ++k) {
    if (!scalar_value(bound[k], v[k])) return nullptr;
  }
  double volume = std::numeric_limits<double>::quiet_NaN();
  if (bound[v_at] != nullptr && !scalar_value(bound[v_at], volume)) return nullptr;
  const bool with_v = bound[v_at] != nullptr;
  const gascalc::record_rules& rules = rules_for(o.form, 0, with_v);
  gascalc::record_result r;
  rules.evaluate(
      gascalc::input_values{v[0], v[1], v[2], v[3], v[4],
                            count == 6 ? v[5] : std::numeric_limits<double>::quiet_NaN(), volume},
      r);
  if (r.status == gascalc::record_status::refused) throw py::value_error(refusal_message(r.why));
  if (r.status == gascalc::record_status::no_data) {
    const double vc = std::numeric_limits<double>::quiet_NaN();
    return scalar_results(no_data_evaluation(), true, with_v ? &vc : nullptr);
  }
  return scalar_results(r.evaluation, false, with_v ? &r.vc : nullptr);
}

// An array shape as Python writes a tuple: "()", "(3,)", "(2, 3)".
std::string shape_text(int ndim, const npy_intp* dims) {
  std::string text = "(";
  for (int d = 0; d < ndim; ++d) {
    text += (d == 0 ? "" : ", ") + std::to_string(dims[d]);
  }
  return text + (ndim == 1 ? ",)" : ")");
}

std::string shape_text(const py::object& array) {
  auto* a = reinterpret_cast<PyArrayObject*>(array.ptr());
  return shape_text(PyArray_NDIM(a), PyArray_DIMS(a));
}

// The shape that `arrays` broadcast to by NumPy's rule, or nullopt when they
// do not broadcast together.
std::optional<std::vector<npy_intp>> broadcast_shape(const std::vector<PyArrayObject*>& arrays) {
  std::vector<npy_intp> shape;
  for (PyArrayObject* a : arrays) {
    const auto ndim = static_cast<std::size_t>(PyArray_NDIM(a));
    if (ndim > shape.size()) shape.insert(shape.begin(), ndim - shape.size(), 1);
    for (std::size_t d = 0; d < ndim; ++d) {
      const npy_intp n = PyArray_DIM(a, static_cast<int>(d));
      npy_intp& to = shape[shape.size() - ndim + d];
      if (n != to && n != 1 && to != 1) return std::nullopt;
      if (to == 1) to = n;
    }
  }
  return shape;
}

GASCALC_HANDLES_THREAD_END py::object evaluate_arrays_of(const bound_arguments& bound,
                                                         const options& o) {
  const int gas_count = bound[patm_at] != nullptr ? 6 : 5;
  array_operands in;
  in.volume = bound[v_at] != nullptr;
  unsigned row_inputs = 0;  // bit k: input k varies by row
  const int count = gas_count + (in.volume ? 1 : 0);
  std::array<argument, 7> args;
  bool masked = false;
  py::object index = py::none();
  int series_at = -1;
  for (int k = 0; k < count; ++k) {
    const int at = k < gas_count ? k : v_at;  // the parameter
    args[k] = read_argument(parameter_name(at), bound[at]);
    in.inputs[k] = reinterpret_cast<PyArrayObject*>(args[k].values.ptr());
    if (PyArray_NDIM(in.inputs[k]) > 0) row_inputs |= 1U << k;
    masked = masked || args[k].masked;
    if (!args[k].mask.is_none()) {
      in.masks.push_back(reinterpret_cast<PyArrayObject*>(args[k].mask.ptr()));
    }
    if (args[k].index.is_none()) continue;
    if (series_at < 0) {
      series_at = k;
      index = args[k].index;
    } else if (!index.is(args[k].index) && !index.attr("equals")(args[k].index).cast<bool>()) {
      const char* name = parameter_name(k < gas_count ? k : v_at);
      const char* first = parameter_name(series_at < gas_count ? series_at : v_at);
      throw py::value_error(std::string("gascalc.evaluate: ") + first + " and " + name +
                            " are Series with different indexes; align them first, e.g. with " +
                            name + ".reindex(" + first + ".index)");
    }
  }
  in.rules = &rules_for(o.form, row_inputs, in.volume);
  in.want_missing = masked || !index.is_none();
  in.limit_codes = !index.is_none();
  array_results r;
  try {
    r = evaluate_arrays(in, o.threads);
  } catch (const abi::__forced_unwind&) {
    // The thread ends without the GIL (evaluate_arrays): the references are
    // left as they are, not dropped.
    for (argument& a : args) {
      static_cast<void>(a.values.release());
      static_cast<void>(a.mask.release());
      static_cast<void>(a.index.release());
    }
    static_cast<void>(index.release());
    throw;
  } catch (const element_refused& refused) {
    throw py::value_error(refusal_message(refused.why));
  } catch (const shapes_do_not_broadcast& refused) {
    std::string shapes;
    std::vector<PyArrayObject*> arrays;
    for (int k = 0; k < count; ++k) {
      shapes += std::string(k == 0 ? "" : ", ") + parameter_name(k < gas_count ? k : v_at) + " " +
                shape_text(args[k].values);
      arrays.push_back(in.inputs[k]);
    }
    const std::optional<std::vector<npy_intp>> shape = broadcast_shape(arrays);
    if (!shape) {
      throw py::value_error("gascalc.evaluate: the arguments' shapes do not broadcast together: " +
                            shapes);
    }
    throw py::value_error("gascalc.evaluate: the arguments' shapes " + shapes + " broadcast to " +
                          shape_text(static_cast<int>(shape->size()), shape->data()) +
                          ", which NumPy refuses: " + refused.reason);
  }
  return assemble_results(r, masked, index);
}

// A Python float or int (not a bool) as the double a 0-d array of it would
// hold, in `v`; false for anything else and for an int beyond the doubles.
bool python_number(PyObject* o, double& v) {
  if (PyFloat_CheckExact(o)) {
    v = PyFloat_AS_DOUBLE(o);
    return true;
  }
  if (!PyLong_CheckExact(o)) return false;
  // Correctly rounded, as NumPy's conversion of an integer array is.
  v = PyLong_AsDouble(o);
  if (v == -1.0 && PyErr_Occurred() != nullptr) {
    PyErr_Clear();
    return false;
  }
  return true;
}

// The common small call, the data (patm too) aligned native float64 arrays
// or Python numbers, no v, any options, straight to the small evaluation:
// the general path's reading of the arguments (scalars, masks, Series, a 0-d
// array made for each number) would cost several times the results of one
// element. Null with nothing set when the call is not such (or not small).
// Throws as evaluate_small does.
PyObject* evaluate_plain(const bound_arguments& bound, const options& o) {
  if (bound[v_at] != nullptr) return nullptr;
  array_operands in;
  unsigned row_inputs = 0;  // bit k: input k varies by row
  const int count = bound[patm_at] != nullptr ? 6 : 5;
  for (int k = 0; k < count; ++k) {
    if (!PyArray_CheckExact(bound[k])) {
      if (!python_number(bound[k], in.numbers[k])) return nullptr;
      continue;
    }
    auto* a = reinterpret_cast<PyArrayObject*>(bound[k]);
    if (PyArray_TYPE(a) != NPY_DOUBLE || !PyArray_ISALIGNED(a) || !PyArray_ISNOTSWAPPED(a)) {
      return nullptr;
    }
    in.inputs[k] = a;
    if (PyArray_NDIM(a) > 0) row_inputs |= 1U << k;
  }
  // All 0-d: the results are scalars, which the general path makes.
  if (row_inputs == 0) return nullptr;
  in.rules = &rules_for(o.form, row_inputs, false);
  // The dict before the arrays: making it may run Python code (a garbage
  // collection), where the thread may be ended (unwind.h), and no reference
  // of ours may be held there then. Nothing after it runs Python code.
  auto out = py::reinterpret_steal<py::object>(new_results());
  if (!out) throw py::error_already_set();
  array_results r;
  try {
    if (!evaluate_small(in, r)) return nullptr;
  } catch (const element_refused& refused) {
    throw py::value_error(refusal_message(refused.why));
  }
  put_results(out.ptr(), r);
  return out.release().ptr();
}

GASCALC_HANDLES_THREAD_END PyObject* evaluate(PyObject* /*module*/, PyObject* const* args,
                                              Py_ssize_t nargs, PyObject* kwnames) {
  try {
    bound_arguments bound{};
    if (!bind(args, nargs, kwnames, bound)) return nullptr;
    const options o = options_of(bound);
    if (PyObject* r = evaluate_plain(bound, o)) return r;
    if (PyObject* scalars = evaluate_scalars(bound, o)) return scalars;
    if (PyErr_Occurred() != nullptr) return nullptr;
    for (int k = 0; k < data_count; ++k) {
      if (bound[k] == Py_None) {
        PyErr_Format(PyExc_TypeError,
                     "gascalc.evaluate: %s must be real numbers (bool, integer or floating "
                     "point), got None",
                     parameter_name(k));
        return nullptr;
      }
    }
    return evaluate_arrays_of(bound, o).release().ptr();
  } catch (const abi::__forced_unwind&) {
    throw;  // the thread is ending (evaluate_arrays): never swallowed
  } catch (py::error_already_set& e) {
    e.restore();
  } catch (const py::builtin_exception& e) {
    e.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Format(PyExc_RuntimeError, "gascalc.evaluate: %s", e.what());
  } catch (...) {
    PyErr_SetString(PyExc_SystemError, "gascalc.evaluate: an unknown C++ exception");
  }
  return nullptr;
}

constexpr const char* module_doc =
    R"(Natural-gas properties over NumPy arrays, as the gascalc console program computes them.

One function, evaluate(p, t, den, co2, n2), takes the five quantities of the
console program's input -- numbers, sequences, NumPy arrays (masked ones too)
or pandas Series, broadcast together -- and returns the verdict of the
method's limits and the six results for every element, each result bit for
bit the double the console program prints, on every processor of the process.
See help(gascalc.evaluate). It runs in the main interpreter only: an import
in a subinterpreter raises ImportError.

    >>> import gascalc
    >>> r = gascalc.evaluate(5, 300, 0.7, 1, 1)
    >>> r["z"], r["limit"]
    (0.9147348652307955, '')
)";

// The evaluate docstring: the head, the units (written from
// gascalc::unit_table at the module's start), the method's limits (from
// gascalc::method_limits), the rest.
constexpr const char* evaluate_doc_head =
    R"(evaluate($module, p, t, den, co2, n2, *, patm=None, v=None, units=None, threads=None)
--

Evaluate the method for every element of the broadcast arguments.

The five data arguments are numbers, sequences, NumPy arrays of a real dtype
(bool, integer or floating point), object arrays of numbers, masked arrays or
pandas Series, broadcast together by NumPy's rules (an archive of p and t with
one gas composition is the common case). A number is a Python, NumPy or
numbers.Real one, or a decimal.Decimal (a database's NUMERIC), read as
float() reads it. In their default units:

    p    absolute pressure at working conditions, MPa
    t    temperature at working conditions, K
    den  density at standard conditions (293.15 K, 0.101325 MPa), kg/m3
    co2  carbon dioxide content, mole percent
    n2   nitrogen content, mole percent

Keyword-only:

    patm   atmospheric pressure, broadcast like the others: when given, p is
           a gauge pressure and the absolute pressure is p + patm, each
           converted to MPa first; 0.05 to 0.115 MPa after its unit, as
           gascalc-batch takes it (1 given as p's MPa is refused, with the
           unit that would fit: "in bar? units={'patm': 'bar'}")
    v      volume at working conditions, m3, broadcast like the others: when
           given, the results end with vc, the volume at standard conditions
           (293.15 K, 0.101325 MPa), v * p / 0.101325 * 293.15 / t / k left
           to right with p absolute in MPa and t in K, NaN outside the limits
           (and for a NaN v): bit for bit gascalc-batch's vc; never negative
    units  a dict (or any collections.abc.Mapping) of input name ('p', 't',
           'den', 'co2', 'n2', 'patm') to unit, with gascalc-batch's names
           and arithmetic (Latin or Cyrillic, any case), each converted to
           the formulas' unit one rounding a step:

)";

// After the units' listing (written from gascalc::unit_table).
constexpr const char* evaluate_doc_units_tail = R"(
           A pressure unit may say p's kind: a gauge one ('barg', 'kPa(g)',
           'ати') needs patm, an absolute one ('bara', 'psia', 'ата') refuses
           it. patm's unit defaults to p's.
    threads  the number of threads (an integer >= 1, not a bool); None, the
           default, is every processor the process may run on
           (os.sched_getaffinity), and no count uses more than that: the
           module's worker threads never outnumber the processors. A call
           of up to 1024 elements runs on the calling thread alone. The
           results are the same bits for every count. Inside a pool of your
           own (Dask, concurrent.futures) pass threads=1.

The limits of the method, all inclusive, checked in this order (the first one
that fails is the one named in `limit`):

)";

constexpr const char* evaluate_doc_tail = R"(
NaN and infinite values lie outside every limit (in a row with data, below);
None and pandas.NA in an object array or Series read as NaN, the missing
value.

A row has no data when its inputs are all missing (NaN), not counting those
given as one number for every row (a scalar or a 0-d array, as gascalc-batch's
--const), unless every input is one: an outage in an archive of p and t with
one gas composition. Such a row has no verdict, as gascalc-batch writes a
gap with empty fields: in_range False and limit '' in plain arrays (the one
case where limit is '' with in_range False), masked in masked arrays,
pandas.NA in a DataFrame; its six results are NaN. A masked element has no
verdict either.

Returns, in this order:

    in_range  bool: True where every limit holds
    limit     str: the first limit that fails, one of 'den', 'n2', 'co2',
              't', 'p'; '' where in_range is True, or where the row has no
              data
    z         compressibility factor at working conditions (modified NX19)
    zc        compressibility factor at standard conditions
    k         their ratio z / zc
    r         density at working conditions, kg/m3
    u         dynamic viscosity, Pa*s; corrected for pressure from p = 0.5 MPa
              on, the low-pressure value below
    w         adiabatic index
    vc        (with v) volume at standard conditions, m3

as a dict of NumPy scalars (numpy.bool_, str, numpy.float64) when every
argument is a scalar, as a ufunc gives them; else a dict of new arrays of the
broadcast shape (limit of dtype '<U3'); masked arrays, masked where any
input is (the masked elements are not computed) and where a row has no
data, when any input is a masked array; and a pandas DataFrame with the
Series' index when any argument is a Series (the Series must share one
index: they are never aligned), masks included. The DataFrame is built on
the results themselves, with no copy: in_range of pandas' nullable
"boolean" dtype, pandas.NA where a row is masked or has no data (selecting
rows by it leaves those out), and limit objects, every row's name one of six
shared str, pandas.NA where in_range is NA.

The six results are float64, each bit for bit the value the console program
prints for the same input, and NaN wherever in_range is False. Inside the
limits u alone can also be inf (t equal to the pseudo-critical temperature,
near 250 K with den near 1.05) or NaN (just below it, where the pressure
correction leaves no positive viscosity).

Raises TypeError when an argument is not real numbers (strings, complex
numbers, timedelta64 and datetime64, other objects, None), the same for a
value alone as in an array, ValueError naming the shapes when they do not
broadcast together (or broadcast to more than NumPy can make, with its
reason), naming the Series when their indexes differ, and naming the input
or unit when units has one it does not know (as Python shows the str,
escapes and all), and in gascalc-batch's words when an element is what no
row may be (a patm that is no atmospheric pressure, a negative v: the first
such element in the arrays' order); what float() raises for an element,
naming the input (Decimal('sNaN')). Ctrl-C interrupts a long call (KeyboardInterrupt).

The loop runs in C++ with the GIL released; a float64 array is read in place,
any other input converted to float64 once.

    >>> r = gascalc.evaluate([0.05, 5, 5], 300, [0.7, 0.7, 0.65], 1, 1)
    >>> r["in_range"], r["limit"]
    (array([False,  True, False]), array(['p', '', 'den'], dtype='<U3'))
    >>> gauge = gascalc.evaluate(4898.675, 26.85, 0.7, 1, 1, patm=101.325,
    ...                          units={"p": "kPa", "t": "C"})
    >>> float(gauge["z"])
    0.9147348652307955
    >>> import pandas as pd
    >>> t = pd.Series([300.0, 300.0, float("nan")], index=["A", "B", "C"])
    >>> p = pd.Series([5.0, 20.0, float("nan")], index=["A", "B", "C"])
    >>> gascalc.evaluate(p, t, 0.7, 1, 1, threads=1)[["in_range", "limit", "k"]]
       in_range limit         k
    A      True        0.916563
    B     False     p       NaN
    C      <NA>  <NA>       NaN

A corrector's archive checked with pandas: its own K and Vc against the
recomputed ones, the deviations in percent and the totals, as gascalc-batch's
--compare and summary give them (math.fsum is the summary's exact sum):

    a = pd.read_csv("archive.csv", sep=";", decimal=",", encoding="cp1251",
                    skiprows=1, na_values=["н/д"])
    r = gascalc.evaluate(a["P абс., МПа"], a["T, °C"], 0.6865, 0.35, 1.2,
                         v=a["Vр, м3"], units={"t": "C"})
    k_dev = (a["K"] - r["k"]) / r["k"] * 100
    vc_dev = (a["Vс, м3"] - r["vc"]) / r["vc"] * 100
    print(k_dev.abs().idxmax() + 3, k_dev.abs().max(), (k_dev.abs() > 0.1).sum())
    print(math.fsum(r["vc"].dropna()), math.fsum(a["Vс, м3"][vc_dev.notna()]))

(idxmax() + 3 is the file's line number: the title, the header, from 0.)
)";

// The limits as the docstring lists them: "    den  0.66 to 1.05 kg/m3".
std::string evaluate_doc() {
  std::string doc = evaluate_doc_head;
  doc.append(gascalc::units_listing(6)).append(evaluate_doc_units_tail);
  for (const gascalc::method_limit& m : gascalc::method_limits) {
    std::string name = gascalc::limit_name(m.limit);
    name.resize(5, ' ');
    doc.append("    ").append(name).append(gascalc::limit_bounds_text(m.limit));
    doc.append(" ").append(gascalc::limit_unit_text(m.limit)).append("\n");
  }
  return doc.append(evaluate_doc_tail);
}

// ml_doc is set by PyInit_gascalc, from evaluate_doc().
PyMethodDef methods[] = {
    {"evaluate", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&evaluate)),
     METH_FASTCALL | METH_KEYWORDS, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// The module's state is the process's (NumPy's API table, the interned
// names, the pool): made at the first import, kept for the next ones.
bool initialized = false;

void initialize() {
  PYBIND11_ENSURE_INTERNALS_READY
  if (_import_array() < 0) throw py::error_already_set();
  init_arguments();
  init_keywords();
  init_results();
  init_iteration();
  for (std::size_t k = 0; k < parameter_keys.size(); ++k) {
    parameter_keys[k] = PyUnicode_InternFromString(parameter_name(k));
    if (parameter_keys[k] == nullptr) throw py::error_already_set();
  }
  initialized = true;
}

// Fills the new module in. In the main interpreter alone: NumPy and
// pybind11 keep their state for one interpreter, and in another pybind11's
// first use waits for ever for a GIL state of the main one. So the check
// comes before either is touched, at every import (each runs this, the
// module being initialized in phases), whichever interpreter imported it
// first.
int exec_module(PyObject* m) {
  if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
    PyErr_SetString(PyExc_ImportError, "gascalc runs in the main interpreter only");
    return -1;
  }
  try {
    if (!initialized) initialize();
    if (PyModule_AddStringConstant(m, "__version__", GASCALC_VERSION) != 0 ||
        PyModule_AddFunctions(m, methods) != 0) {
      return -1;
    }
    return 0;
  } catch (py::error_already_set& e) {
    py::raise_from(e, PyExc_ImportError, "gascalc: initialization failed");
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
  }
  return -1;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "gascalc", module_doc, 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_gascalc() {
  PYBIND11_CHECK_PYTHON_VERSION
  try {
    static const std::string doc = evaluate_doc();  // lives as long as the function
    methods[0].ml_doc = doc.c_str();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_ImportError, e.what());
    return nullptr;
  }
  return PyModuleDef_Init(&module_def);
}
