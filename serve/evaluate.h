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
// ..., "t_k": ...}, the results null outside the limits; or, when the
// library refuses the element (a patm that is no atmospheric pressure, a
// negative v), refused_answer's. Allocates.
response evaluation_object(const evaluation_inputs& in);

// The memory evaluation_arrays holds for `in`: its inputs and results.
size_t evaluation_bytes(const evaluation_inputs& in);

// The answer for all elements, each key's value an array, written while it
// is sent; or refused_answer's for the first element the library refuses.
// Computes every element first (a few dozen bytes each). Allocates.
response evaluation_arrays(const evaluation_inputs& in);

// The 400 answer of the library's refusal `why` of element `element` (of a
// request of arrays; -1 for one of single values), the input named as the
// request named it (`what`: "parameter", "key"): {"error": "parameter
// 'patm': 1 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); in bar?
// patm_unit=bar", "id": "patm_in_another_unit", "input": "patm",
// "message_ru": "... в бар? единица поля «Атм. давление»"}, with "element"
// for arrays: the English fixed by the API's parameters, the Russian by the
// page's fields. Allocates.
response refused_answer(const gascalc::refusal& why, long element, std::string_view what);

}  // namespace gascalc_serve
