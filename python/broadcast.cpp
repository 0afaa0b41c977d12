// Broadcasting of shapes and strides, as NumPy does it.
#include "broadcast.h"

#include <algorithm>
#include <string>

namespace gascalc_python {

std::optional<extents> broadcast_shape(std::span<const extents> shapes) {
  std::size_t ndim = 0;
  for (const extents& s : shapes) ndim = std::max(ndim, s.size());
  // An axis still at 1 is open to any length: (2, 1) and then (3,) take this from (1, 1) to (2, 1)
  // to (2, 3).
  extents out(ndim, 1);
  for (const extents& s : shapes) {
    // Axis i of `s` is axis i + offset of the result.
    const std::size_t offset = ndim - s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
      std::ptrdiff_t& o = out[i + offset];
      if (s[i] == o || s[i] == 1) continue;
      // Length 0 is a length like any other: against 1 it gives 0, against 3 it fails here.
      if (o != 1) return std::nullopt;
      o = s[i];
    }
  }
  return out;
}

extents broadcast_strides(const extents& shape, const extents& strides, const extents& to) {
  extents out(to.size(), 0);
  // Unsigned, so `to` must have at least as many axes as `shape`, or this wraps.
  const std::size_t offset = to.size() - shape.size();
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] != 1) out[i + offset] = strides[i];
  }
  return out;
}

std::string shape_text(const extents& shape) {
  std::string text = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(shape[i]);
  }
  // One axis needs the comma, since Python reads "(3)" as a number.
  if (shape.size() == 1) text += ",";
  return text + ")";
}

}  // namespace gascalc_python
