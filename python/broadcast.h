// NumPy's broadcasting rules for the module's five arguments, in plain C++.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace gascalc_python {

using extents = std::vector<std::ptrdiff_t>;

// The shape that the given shapes broadcast to: shapes are aligned on their
// last axis, and along each axis every length is either 1 or the same. Empty
// when they do not broadcast. Allocates the result; cannot fail otherwise.
std::optional<extents> broadcast_shape(std::span<const extents> shapes);

// The byte strides with which an operand of `shape` and `strides` is walked
// over the broadcast shape `to`: 0 along the axes it lacks or has length 1 in.
// `shape` must broadcast to `to`. Allocates the result.
extents broadcast_strides(const extents& shape, const extents& strides, const extents& to);

// "(3,)", "(2, 3)", "()": a shape as Python writes it. Allocates the result.
std::string shape_text(const extents& shape);

}  // namespace gascalc_python
