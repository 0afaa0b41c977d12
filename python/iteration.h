// evaluate over arrays: NumPy's iterator broadcasts the operands and
// allocates the results; the chunks of the iteration run on the pool.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <string>
#include <vector>

#include "kernel.h"
#include "numpy_api.h"

namespace gascalc_python {

// The operands of one call, all borrowed: aligned native float64 arrays p, t,
// den, co2, n2 (and patm when the rules' p is gauge), then v when `volume`,
// and the masks of the masked ones (bool arrays, each of its input's shape).
struct array_operands {
  std::array<PyArrayObject*, 7> inputs{};
  // For evaluate_small alone: an input k whose inputs[k] is null is the one
  // number numbers[k], as a 0-d array of it would be.
  std::array<double, 7> numbers{};
  bool volume = false;
  std::vector<PyArrayObject*> masks;
  // The library's checks of each element (units, gauge p, v, the inputs
  // that vary by row for the no-data rule): rules_for's,
  // which evaluate_arrays copies before it lets other threads call.
  const gascalc::record_rules* rules = nullptr;
  // Also make the missing rows (the `missing` result).
  bool want_missing = false;
  // The limit as codes (uint8: gas_limit's value, no_data_code where the row
  // is missing) instead of names.
  bool limit_codes = false;
};

// The code of a missing row in the limit codes.
constexpr unsigned char no_data_code = 6;

// Thrown by evaluate_arrays and evaluate_small when the library refuses an
// element (a patm that is no atmospheric pressure, a negative v): the
// refusal of the first element so refused, in the iteration's order.
struct element_refused {
  gascalc::refusal why;
};

// The results in the broadcast shape, new arrays in the order in_range
// (bool), limit ('<U3', or uint8 codes), z, zc, k, r, u, w (float64), then
// vc (float64) when the operands have v; and, when asked for, `missing`
// (bool): the rows masked in an input or with no data. Masked elements are
// not computed and rows with no data have no verdict: in_range is False
// there, limit '' and the results NaN.
struct array_results {
  std::array<pybind11::object, 9> values;
  int count = 8;  // 9 with vc
  pybind11::object missing;
};

// Thrown by evaluate_arrays when NumPy's iterator refuses the operands'
// shapes (no Python exception is set then): they do not broadcast together,
// or their broadcast is too large.
struct shapes_do_not_broadcast {
  std::string reason;  // NumPy's message: "iterator is too large"
};

// Evaluates every element on up to `threads` threads (the calling one
// included; 0 is every processor), never more than the processors of the
// process's affinity mask; a call too small to gain stays on the calling
// thread. The bits do not depend on the number. Call with the GIL held; it is
// released while the elements are computed. Throws shapes_do_not_broadcast,
// element_refused, or pybind11::error_already_set: KeyboardInterrupt (or whatever a signal
// handler raised) when a signal arrives during the call, MemoryError. When
// the interpreter ends the thread as it takes the GIL back (a daemon thread
// at exit), the forced unwind passes through, touching no Python object: the
// caller must leave its own as they are.
array_results evaluate_arrays(const array_operands& in, unsigned threads);

// The results of a call small and plain enough for the calling thread
// alone, as evaluate_arrays gives them: every input C-contiguous, of one
// shape or 0-d (or a number of in.numbers), at most 1024 elements, no
// masks, no v, the limit as names. Each result owns its data.
// False, having done nothing, for any other call. Call with the GIL held
// (it is kept); throws element_refused, pybind11::error_already_set
// (MemoryError).
bool evaluate_small(const array_operands& in, array_results& out);

// Records the thread that Python runs signal handlers on and makes the
// limit names' dtype: call at import, with the GIL. A child forked later
// records its forking thread, which Python makes its main thread.
void init_iteration();

}  // namespace gascalc_python
