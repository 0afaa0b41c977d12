// The inputs of an evaluation request: p, t, den, co2, n2 and the optional
// patm and v, each one number or an array of them, with their units; read
// from a query string or from a JSON object.
#pragma once

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/record.h>
#include <gascalc/units.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http.h"

namespace gascalc_serve {

// The library's inputs (<gascalc/inputs.h>); patm and v, the
// optional ones, last.
using gascalc::input;
constexpr size_t input_count = gascalc::input_count;
constexpr size_t at(input in) { return static_cast<size_t>(in); }

// The most elements one request may hold; a larger job is a table.
constexpr size_t max_elements = size_t{1} << 20;

struct evaluation_inputs {
  // Each input's values: one, broadcast to every element, or one per
  // element; none for patm when it is not given (p is then absolute).
  std::array<std::vector<double>, input_count> values;
  std::array<bool, input_count> is_array{};  // given as an array (JSON)
  // Each input's unit, by input; patm's counts only when patm_unit is given
  // (else it is p's: record_form_of).
  gascalc::input_units units = gascalc::default_units();
  bool patm_unit_given = false;
  gascalc::input_unit p_unit;  // p_unit as read, with the kind it says ("barg")
  std::string p_unit_text;     // p_unit as given
  int digits = 0;              // of the numbers in the answer; 0: the shortest that reads back
  size_t count = 1;            // elements

  bool gauge() const { return !values[at(input::patm)].empty(); }
  bool volume() const { return !values[at(input::v)].empty(); }  // the answer has vc
  double value(input in, size_t i) const {
    const std::vector<double>& v = values[at(in)];
    return v.size() == 1 ? v[0] : v[i];
  }
};

// Reads the inputs from the parameters of a query: the five inputs
// (numbers with a decimal point or comma), patm, the units (p_unit, t_unit,
// den_unit, co2_unit, n2_unit, patm_unit) and digits. Returns 0, or on
// failure the HTTP status (400) with `error` set to a message that names the
// parameter. Allocates.
int read_query_inputs(const name_values& query, evaluation_inputs& in, std::string& error);

// Reads the inputs from a JSON object with the same keys: the inputs
// numbers or arrays of numbers (arrays of one length, numbers broadcast),
// the units strings, digits a number. Returns 0, or on failure the HTTP
// status (400; 413 past max_elements) with `error` set to a message that
// names the key. Allocates.
int read_json_inputs(std::string_view body, evaluation_inputs& in, std::string& error);

// What the request's inputs share, for both readers.
namespace input_keys {
enum class kind { input, unit, digits, unknown };
struct key {
  kind k;
  input which;  // for an input or its unit
};
// What `name` is: "p" an input, "p_unit" its unit, "digits", or unknown.
key classify(std::string_view name);
// Sets the unit of `which` from its spelling. On failure returns false and
// sets `error`, naming `name`.
bool set_unit(evaluation_inputs& in, input which, std::string_view name, std::string_view spelling,
              std::string& error);
// Reads digits (0 to 17). On failure returns false and sets `error`.
bool set_digits(evaluation_inputs& in, double value, std::string_view name, std::string& error);
// The message for an unknown name.
std::string unknown(std::string_view what, std::string_view name);
// The message for a patm_unit given without patm, or a p_unit whose kind
// of pressure patm contradicts (gauge "barg" without patm, absolute "psia"
// with it), or "".
std::string patm_unit_alone(const evaluation_inputs& in, std::string_view what);
// The message for a required input not given, or "" when all are.
std::string missing(const std::array<bool, input_count>& given, std::string_view what);
}  // namespace input_keys

// What the library is told of every element: each input's unit (patm's is
// p's unless given), p gauge when patm is given, v, a NaN (null) a number
// outside the limits, and, where some of p..patm are arrays, the others
// shared by every element (no part of the no-data rule). Allocates nothing.
gascalc::record_form record_form_of(const evaluation_inputs& in);

// Element `i`'s values by input, NaN for patm and v where not given.
gascalc::input_values values_of(const evaluation_inputs& in, size_t i);

}  // namespace gascalc_serve
