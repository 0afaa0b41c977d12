// evaluate over arrays: NumPy's iterator broadcasts the operands and
// allocates the results; the chunks of the iteration run on the pool.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <vector>

#include "kernel.h"
#include "numpy_api.h"

namespace gascalc_python {

// The operands of one call, all borrowed: aligned native float64 arrays p, t,
// den, co2, n2 (and patm when c.mode is gauge), then v when `volume`, and
// the masks of the masked ones (bool arrays, each of its input's shape).
struct array_operands {
  std::array<PyArrayObject*, 7> inputs{};
  bool volume = false;
  std::vector<PyArrayObject*> masks;
  conversion c;
};

// The results in the broadcast shape, new arrays in the order in_range
// (bool), limit ('<U3'), z, zc, k, r, u, w (float64), then vc (float64)
// when the operands have v; and, when there were
// masks, their union in that shape (bool). Masked elements are not computed:
// in_range is False there, limit '' and the six results NaN.
struct array_results {
  std::array<pybind11::object, 9> values;
  int count = 8;  // 9 with vc
  pybind11::object mask;
};

// Thrown by evaluate_arrays when the operands' shapes do not broadcast
// together (no Python exception is set then).
struct shapes_do_not_broadcast {};

// Evaluates every element on up to `threads` threads (the calling one
// included); the bits do not depend on their number. Call with the GIL held;
// it is released while the elements are computed. Throws
// shapes_do_not_broadcast, or pybind11::error_already_set: KeyboardInterrupt (or whatever a signal
// handler raised) when a signal arrives during the call, MemoryError.
array_results evaluate_arrays(const array_operands& in, unsigned threads);

}  // namespace gascalc_python
