// The loop over the grid: one gascalc::evaluate per element, results stored
// as they come, no intermediate copy.
#include "grid.h"

#include <gascalc/gas.h>

#include <cstring>

namespace gascalc_python {

namespace {

double load(const char* p) {
  double v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// One row of the grid: `n` elements along the last axis, from the operands'
// positions `at`, stepping by `step` bytes; results from element `first` on.
void evaluate_row(const std::array<const char*, 5>& at, const std::array<std::ptrdiff_t, 5>& step,
                  std::ptrdiff_t n, const grid_outputs& out, std::ptrdiff_t first) {
  for (std::ptrdiff_t j = 0; j < n; ++j) {
    const gascalc::gas_record rec{load(at[0] + j * step[0]), load(at[1] + j * step[1]),
                                  load(at[2] + j * step[2]), load(at[3] + j * step[3]),
                                  load(at[4] + j * step[4])};
    const gascalc::gas_evaluation e = gascalc::evaluate(rec);
    const std::ptrdiff_t o = first + j;
    out.in_range[o] = e.limit == gascalc::gas_limit::none;
    out.z[o] = e.results.z;
    out.zc[o] = e.results.zc;
    out.k[o] = e.results.k;
    out.r[o] = e.results.r;
    out.u[o] = e.results.u;
    out.w[o] = e.results.w;
    // The limit's ASCII name, padded with zeros.
    const char* name = gascalc::limit_name(e.limit);
    std::uint32_t* text = out.limit + o * static_cast<std::ptrdiff_t>(limit_width);
    for (std::size_t c = 0; c < limit_width; ++c) {
      text[c] = static_cast<unsigned char>(*name);
      if (*name != '\0') ++name;
    }
  }
}

}  // namespace

void evaluate_grid(const extents& shape, const grid_operands& in, const grid_outputs& out) {
  std::ptrdiff_t total = 1;
  for (const std::ptrdiff_t n : shape) total *= n;
  if (total == 0) return;

  // Rows along the last axis; an odometer over the axes before it.
  const auto ndim = static_cast<std::ptrdiff_t>(shape.size());
  const std::ptrdiff_t row_length = ndim > 0 ? shape.back() : 1;
  std::array<std::ptrdiff_t, 5> step{};
  std::array<const char*, 5> at{};
  for (std::size_t k = 0; k < in.size(); ++k) {
    step[k] = ndim > 0 ? in[k].strides.back() : 0;
    at[k] = in[k].data;
  }
  std::array<std::ptrdiff_t, max_ndim> index{};
  for (std::ptrdiff_t first = 0; first < total; first += row_length) {
    evaluate_row(at, step, row_length, out, first);
    for (std::ptrdiff_t d = ndim - 2; d >= 0; --d) {
      if (++index[d] < shape[d]) break;
      index[d] = 0;
    }
    // The next row's start, from its index.
    for (std::size_t k = 0; k < in.size(); ++k) {
      std::ptrdiff_t offset = 0;
      for (std::ptrdiff_t d = 0; d + 1 < ndim; ++d) offset += index[d] * in[k].strides[d];
      at[k] = in[k].data + offset;
    }
  }
}

}  // namespace gascalc_python
