// The answers of /api/v1/evaluate: the library's evaluation of each element
// as JSON.
#pragma once

#include <memory>
#include <string>

#include "http.h"
#include "inputs.h"

namespace gascalc_serve {

// The answer keys in their order: the verdict, the six results, the
// pressure (absolute, MPa) and temperature (K) that the method was given,
// and vc, the volume at standard conditions, when v is given. Allocates
// nothing.
extern const std::array<const char*, 11> answer_keys;

// The answer for one element: {"in_range": bool, "limit": "...", "z": ...,
// ..., "t_k": ...}, the results null outside the limits. Allocates.
std::string evaluation_object(const evaluation_inputs& in);

// The memory evaluation_arrays holds for `in`: its inputs and results.
size_t evaluation_bytes(const evaluation_inputs& in);

// The answer for all elements, each key's value an array, written while it
// is sent. Computes every element first (a few dozen bytes each). Allocates.
std::unique_ptr<body_source> evaluation_arrays(const evaluation_inputs& in);

}  // namespace gascalc_serve
