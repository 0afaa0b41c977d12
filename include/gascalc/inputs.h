// The inputs of a calculation, as every front names them: their names, what
// they measure and their units when nothing says otherwise; the unit an input
// may be given in; and the method's limits over the converted input. The one
// list of them: the fronts read these, and keep none of their own.
#pragma once

#include <gascalc/gas.h>
#include <gascalc/units.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace gascalc {

// The five inputs of a record, then the atmospheric pressure that makes p a
// gauge pressure, and the volume at working conditions that gives vc; then a
// table's alone: v_index, a meter's index, whose difference from the row
// before is the row's v.
enum class input { p, t, den, co2, n2, patm, v, v_index };
constexpr int input_count = 8;

// The inputs in their order, for loops over them.
constexpr std::array<input, input_count> inputs_in_order = {
    input::p, input::t, input::den, input::co2, input::n2, input::patm, input::v, input::v_index};

// The inputs of one evaluation, p to v, the first of inputs_in_order: what
// an API or a function call takes (a meter's index needs the row before).
constexpr int evaluation_input_count = 7;
constexpr std::array<input, evaluation_input_count> evaluation_inputs = {
    input::p, input::t, input::den, input::co2, input::n2, input::patm, input::v};

// The input's name: "p", "t", "den", "co2", "n2", "patm", "v". A static
// string.
const char* input_name(input in);

// The input named `name` exactly (lower case), or nullopt.
std::optional<input> input_named(std::string_view name);

// The inputs' names in their order, for messages: "p, t, den, co2, n2,
// patm, v, v_index". Allocates.
std::string input_names();

// The same for the inputs of one evaluation: evaluation_input_named finds
// p to v only, evaluation_input_names says "p, t, den, co2, n2, patm, v".
std::optional<input> evaluation_input_named(std::string_view name);
std::string evaluation_input_names();

// What the input measures: p and patm pressure, t temperature, den density,
// co2 and n2 content, v and v_index volume.
quantity quantity_of(input in);

// The unit an input has when nothing says otherwise: MPa, K, kg/m3, %, %; for
// patm MPa (see patm_unit: it takes p's unit when it is not given its own);
// for v m3.
unit default_unit(input in);

// patm's unit: `given` when its unit is given, else p's unit. patm is the
// atmospheric pressure beside a gauge p, in p's unit unless said.
unit patm_unit(std::optional<unit> given, unit p_unit);

// "p takes MPa, kPa, Pa, bar, kgf/cm2, atm, mmHg, psi": the units `in` is
// accepted in, for messages. Allocates.
std::string accepted_units(input in);

// "K is not a pressure unit; p takes MPa, ...": the message refusing `u` for
// `in`, or "" when `u` measures what `in` does. Allocates.
std::string unit_refusal(input in, unit u);

// "unknown unit 'xyz' for p; p takes MPa, ...", with `quoted` the spelling as
// the caller shows it (quotes included). Allocates.
std::string unknown_unit_message(input in, std::string_view quoted);

// A unit for an input, or why there is none.
struct input_unit {
  std::optional<unit> u;                       // nullopt: refused
  pressure_kind kind = pressure_kind::unsaid;  // what the spelling says of p ("barg": gauge)
  std::string message;  // why, when refused: unknown_unit_message, unit_refusal or a kind's
};

// The unit that `spelling` (as parse_unit_kind reads it) names for `in`, and
// for p the kind of pressure it says. An unknown spelling, a unit of another
// quantity, or a kind for another input than p ("patm in barg") is refused
// with a message naming `in` and its units; the spelling is shown in single
// quotes, control bytes as '?', cut after 40 bytes with "...". Allocates for
// the message only.
input_unit parse_input_unit(input in, std::string_view spelling);

// Why p's unit (`p`, as parse_input_unit read `spelling`) does not fit the
// kind of pressure that the presence of patm makes p: a gauge unit ("barg")
// needs patm, an absolute one ("psia") refuses it; "" when it fits, or when
// the unit says no kind. Allocates.
std::string kind_refusal(const input_unit& p, std::string_view spelling, bool patm_given);

// The units of the inputs of one evaluation (v_index takes v's), one line
// each, for --help and docstrings: the
// inputs of a quantity, each unit's name (with "default" for the inputs'
// default unit, and other spellings) and its conversion to the formulas'
// unit, each line after `indent` spaces:
//   "p, patm  MPa (default; МПа)             v"
//   "         kPa (кПа)                      v / 1000"
// Allocates.
std::string units_listing(std::size_t indent);

// The method's name: "nx19", "gross". A static string.
const char* method_name(gas_method method);

// The method named `name` exactly (lower case), or nullopt.
std::optional<gas_method> method_named(std::string_view name);

// The methods' names for messages: "nx19, gross". A static string.
const char* method_names();

// The methods in their order, for loops over them and arrays indexed by them.
constexpr int method_count = 2;
constexpr std::array<gas_method, method_count> methods_in_order = {gas_method::nx19,
                                                                   gas_method::gross};

// What the method is, for the fronts' notes and help: "the modified NX19
// correlation", "the AGA 8 gross method 2 / SGERG-88 virial equation". A
// static string.
const char* method_title(gas_method method);

// One limit of a method: the converted input's `value`, divided by `per`,
// within [lower, upper] (inclusive, or above lower where `lower_open`; a NaN
// is within none), in `unit_text`. A limit on a quantity the method derives
// from the analysis (the gross method's hs and methane) has no `value`: the
// evaluation checks it, with these bounds.
struct method_limit {
  gas_method method;
  gas_limit limit;
  double gas_input::*value;  // nullptr: derived from the analysis
  double lower;
  double upper;
  const char* unit_text;    // of lower and upper: "kg/m3", "fraction", "K", "MPa",
                            // "relative density", "MJ/m3", "g/mol"
  double per = 1;           // air's density for the gross method's den, which makes it G
  bool lower_open = false;  // the gross method's p: above 0
};

// Every method's limits, method by method (NX19 mod's first), each method's
// in the order they are checked.
extern const std::array<method_limit, 12> limits_table;

// Rows of limits_table, for loops over them.
struct limit_rows {
  const method_limit* first;
  std::size_t count;
  const method_limit* begin() const { return first; }
  const method_limit* end() const { return first + count; }
  const method_limit* data() const { return first; }
  std::size_t size() const { return count; }
  const method_limit& operator[](std::size_t i) const { return first[i]; }
};

// `method`'s limits in the order they are checked: NX19 mod's den, n2, co2,
// t, p; the gross method's p, t, den (as G), co2, n2, then hs and methane.
limit_rows limits_of(gas_method method);

// NX19 mod's limits, limits_of(gas_method::nx19): first_failed_limit reads
// them, and the page is given them.
extern const limit_rows method_limits;

// A limit (not none) as a user gives its input, for hints and help: its
// bounds, "0.66 to 1.05", "0 to 15" (the fractions in mole percent), "250 to
// 340", "0.1 to 12" (six significant digits at most, in any locale), and
// their unit, "kg/m3", "mole percent", "K", "MPa"; those of NX19 mod.
// Allocates.
std::string limit_bounds_text(gas_limit limit);
const char* limit_unit_text(gas_limit limit);

// The same for `method`: the gross method's den in kg/m3 ("0.662445 to
// 1.084", G times air's density), p "over 0 to 12", hs "20 to 48" MJ/m3,
// methane "at least 15.7" g/mol; "" for characterisation, solution and a limit
// the method does not have. Allocates.
std::string limit_bounds_text(gas_method method, gas_limit limit);
const char* limit_unit_text(gas_method method, gas_limit limit);

// Why `method` refused `in` for one of the gross method's own refusals, in
// words with the record's values: "den 0.6625 kg/m3 with 0 % CO2 and 20 % N2
// is lighter than methane with them"; "" for the limits on the inputs (a
// front says those with its hint) and for none. Allocates.
std::string limit_reason(gas_method method, const gas_input& in, gas_limit limit);

}  // namespace gascalc
