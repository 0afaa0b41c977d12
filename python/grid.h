// The library's evaluation over a broadcast grid of the five quantities.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "broadcast.h"

namespace gascalc_python {

// The most axes a grid may have (NumPy allows 32, or 64 from NumPy 2).
constexpr std::size_t max_ndim = 64;

// Code points per element of the `limit` output ("den", "co2", ... padded with 0).
constexpr std::size_t limit_width = 3;

// One quantity over the grid: aligned doubles in native byte order, walked
// with byte strides (0 along broadcast axes), one stride per grid axis.
struct grid_operand {
  const char* data;
  extents strides;
};

// The five quantities, in the order of gascalc::gas_record: pressure (MPa),
// temperature (K), standard density (kg/m3), CO2 and N2 (mole percent).
using grid_operands = std::array<grid_operand, 5>;

// C-ordered outputs of the grid's size; `limit` holds limit_width UCS-4 code
// units per element, as a NumPy '<U3' array does.
struct grid_outputs {
  bool* in_range;
  std::uint32_t* limit;
  double* z;
  double* zc;
  double* k;
  double* r;
  double* u;
  double* w;
};

// Evaluates gascalc::evaluate at every point of the grid `shape` (at most
// max_ndim axes) and writes its results in C order. Allocates nothing, cannot
// fail, touches no Python object: it runs with the GIL released.
void evaluate_grid(const extents& shape, const grid_operands& in, const grid_outputs& out);

}  // namespace gascalc_python
