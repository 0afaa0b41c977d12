// The Python module gascalc: the library's evaluation over NumPy arrays.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <string>

#include "arguments.h"
#include "broadcast.h"
#include "grid.h"

namespace py = pybind11;
using namespace gascalc_python;

namespace {

constexpr std::array<const char*, 5> argument_names = {"p", "t", "den", "co2", "n2"};

// The five arguments broadcast together, the six results and the verdicts of
// every element in a dict of new arrays. Throws TypeError or ValueError for
// bad arguments (see the docstring below); the loop runs without the GIL.
py::dict evaluate(const py::object& p, const py::object& t, const py::object& den,
                  const py::object& co2, const py::object& n2) {
  const std::array<py::handle, 5> objects = {p, t, den, co2, n2};
  std::array<py::array, 5> arrays;
  std::array<extents, 5> shapes;
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    arrays[k] = real_array(argument_names[k], objects[k]);
    shapes[k] = extents(arrays[k].shape(), arrays[k].shape() + arrays[k].ndim());
  }
  const std::optional<extents> shape = broadcast_shape(shapes);
  if (!shape) {
    std::string message = "gascalc.evaluate: the arguments' shapes do not broadcast together:";
    for (std::size_t k = 0; k < arrays.size(); ++k) {
      message += std::string(k == 0 ? " " : ", ") + argument_names[k] + " " + shape_text(shapes[k]);
    }
    throw py::value_error(message);
  }
  if (shape->size() > max_ndim) throw py::value_error("gascalc.evaluate: too many dimensions");

  grid_operands operands;
  for (std::size_t k = 0; k < arrays.size(); ++k) {
    const extents strides(arrays[k].strides(), arrays[k].strides() + arrays[k].ndim());
    operands[k] = {static_cast<const char*>(arrays[k].data()),
                   broadcast_strides(shapes[k], strides, *shape)};
  }

  py::array_t<bool> in_range(*shape);
  py::array limit(py::dtype("U" + std::to_string(limit_width)), *shape);
  std::array<py::array_t<double>, 6> values = {
      py::array_t<double>(*shape), py::array_t<double>(*shape), py::array_t<double>(*shape),
      py::array_t<double>(*shape), py::array_t<double>(*shape), py::array_t<double>(*shape)};
  const grid_outputs out{
      in_range.mutable_data(),  static_cast<std::uint32_t*>(limit.mutable_data()),
      values[0].mutable_data(), values[1].mutable_data(),
      values[2].mutable_data(), values[3].mutable_data(),
      values[4].mutable_data(), values[5].mutable_data()};
  {
    const py::gil_scoped_release no_gil;
    evaluate_grid(*shape, operands, out);
  }

  py::dict result;
  result["in_range"] = in_range;
  result["limit"] = limit;
  constexpr std::array<const char*, 6> value_names = {"z", "zc", "k", "r", "u", "w"};
  for (std::size_t k = 0; k < values.size(); ++k) result[value_names[k]] = values[k];
  return result;
}

constexpr const char* module_doc =
    R"(Natural-gas properties over NumPy arrays, as the gascalc console program computes them.

One function, evaluate(p, t, den, co2, n2), takes the five quantities of the
console program's input -- numbers, sequences, NumPy arrays of any real dtype
or pandas Series, broadcast together -- and returns the verdict of the method's
limits and the six results for every element, each result bit for bit the
double the console program prints. See help(gascalc.evaluate).

    >>> import gascalc
    >>> r = gascalc.evaluate(5, 300, 0.7, 1, 1)
    >>> print(f"{float(r['z']):.9g}")
    0.914734865
)";

constexpr const char* evaluate_doc =
    R"(Evaluate the method for every element of the broadcast arguments.

Arguments, each a number, a sequence, a NumPy array of a real dtype (bool,
integer or floating point) or a pandas Series, broadcast together by NumPy's
rules (an archive of p and t with one gas composition is the common case):

    p    absolute pressure at working conditions, MPa
    t    temperature at working conditions, K
    den  density at standard conditions (293.15 K, 0.101325 MPa), kg/m3
    co2  carbon dioxide content, mole percent
    n2   nitrogen content, mole percent

The limits of the method, all inclusive, checked in this order (the first one
that fails is the one named in `limit`):

    den  0.66 to 1.05 kg/m3
    n2   0 to 15 mole percent
    co2  0 to 15 mole percent
    t    250 to 340 K
    p    0.1 to 12 MPa

NaN and infinite values lie outside every limit (pandas' NA counts as NaN).

Returns a dict of new NumPy arrays, all of the broadcast shape (0-d arrays,
which behave as numbers, when every argument is a scalar), in this order:

    in_range  bool: True where every limit holds
    limit     str (dtype '<U3'): the first limit that fails, one of 'den',
              'n2', 'co2', 't', 'p'; '' where in_range is True
    z         compressibility factor at working conditions (modified NX19)
    zc        compressibility factor at standard conditions
    k         their ratio z / zc
    r         density at working conditions, kg/m3
    u         dynamic viscosity, Pa*s; corrected for pressure from p = 0.5 MPa
              on, the low-pressure value below
    w         adiabatic index

The six results are float64, each bit for bit the value the console program
prints for the same input, and NaN wherever in_range is False. Inside the
limits u alone can also be inf (t equal to the pseudo-critical temperature,
near 250 K with den near 1.05) or NaN (just below it, where the pressure
correction leaves no positive viscosity). pandas.DataFrame(evaluate(...)) is
a table of the results (pass index=series.index to keep a Series' index).

Raises TypeError when an argument is not real numbers (strings, objects,
complex numbers, None), and ValueError, naming every argument's shape, when
the shapes do not broadcast together.

The loop runs in C++ with the GIL released and creates no Python object per
element; a float64 array is read in place, any other input converted to
float64 once.

    >>> r = gascalc.evaluate([0.05, 5, 5], 300, [0.7, 0.7, 0.65], 1, 1)
    >>> r["in_range"], r["limit"]
    (array([False,  True, False]), array(['p', '', 'den'], dtype='<U3'))
)";

}  // namespace

PYBIND11_MODULE(gascalc, m) {
  m.doc() = module_doc;
  m.attr("__version__") = GASCALC_VERSION;
  m.def("evaluate", &evaluate, evaluate_doc, py::arg("p"), py::arg("t"), py::arg("den"),
        py::arg("co2"), py::arg("n2"));
}
