// One record's contract: the values of its inputs as a front has read them,
// with their units and the pressure kind, in; the checked input in MPa, K,
// kg/m3 and fractions with its evaluation, or the refusal, out. Every rule
// about an input is here (the no-data rule, units, gauge plus patm, patm's
// range, v's, the method's limits, vc only inside them), so that every front
// computes what the others compute and refuses what they refuse.
#pragma once

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/messages.h>
#include <gascalc/units.h>

#include <array>
#include <cstring>
#include <optional>
#include <span>

namespace gascalc {

// A record's values by input (p t den co2 n2 patm v), as given, each in its
// unit: NaN where the record has none.
using input_values = std::array<double, input_count>;

// Each input's unit, by input. patm has its own: patm_unit gives it where
// only p's is said.
using input_units = std::array<unit, input_count>;

// Every input in its default unit (default_unit): MPa, K, kg/m3, %, %, MPa, m3.
const input_units& default_units();

// The atmospheric pressures accepted for patm, in MPa after its unit.
constexpr double lowest_patm = 0.05;
constexpr double highest_patm = 0.115;

// What a NaN input is in a record that has data.
enum class missing_input {
  refused,        // a missing value, refused (a table's empty field)
  outside_limits  // a number inside no limit (an array's NaN): the record is evaluated and
                  // fails that input's limit (a NaN patm makes p NaN); a NaN v gives a NaN vc
};

// What a front knows of all its records besides their values.
struct record_form {
  input_units units = default_units();
  // gauge: p is over patm, which every record then needs; otherwise (absolute,
  // or unsaid: p is absolute unless said) a patm is refused.
  pressure_kind pressure = pressure_kind::absolute;
  bool volume = false;  // the records have v: vc is computed
  missing_input missing = missing_input::refused;
  gas_method method = gas_method::nx19;  // whose limits and results the records get

  // The inputs given once for every record (a table's constant, a scalar
  // beside arrays): no part of the no-data rule.
  std::array<bool, input_count> shared{};

  bool operator==(const record_form& o) const {
    // The arrays as bytes (enums and bools, no padding): a form is compared
    // on every call of a front that keeps the rules of the last one.
    return std::memcmp(units.data(), o.units.data(), sizeof units) == 0 && pressure == o.pressure &&
           volume == o.volume && missing == o.missing && method == o.method &&
           std::memcmp(shared.data(), o.shared.data(), sizeof shared) == 0;
  }
};

enum class record_status {
  computed,  // checked and evaluated: inside the limits or outside one
  no_data,   // its inputs all missing (an outage, a total row): no verdict
  refused    // an input missing or wrong: `why`
};

struct record_result {
  record_status status = record_status::refused;
  gas_input input{};            // computed: the input in MPa, K, kg/m3 and fractions (p absolute)
  gas_evaluation evaluation{};  // computed: the verdict and, inside the limits, the results
  double vc = 0;  // computed with v, inside the limits: the volume at standard conditions; else NaN
  refusal why;    // refused: the id, the input and its value
};

// The checks of a form's records, set up once for all of them. The form is
// wrong when the unit of an input it reads measures another quantity than
// the input: refusal_of_form() then says so, and every record is refused
// with it. Allocates nothing; copied freely; safe to share
// between threads.
class record_rules {
 public:
  explicit record_rules(const record_form& form);

  const record_form& form() const { return form_; }

  // The form's own refusal, before any record; nothing when it holds.
  const std::optional<refusal>& refusal_of_form() const { return form_refusal_; }

  // One record, its values `x` (an input_values, or the first input_count of
  // a caller's longer row), checked and, when its inputs hold, evaluated,
  // into `out` (its `why` only when refused). In this order:
  // - the form's refusal, where it has one;
  // - a patm beside an absolute p is refused;
  // - no data: every input of p..n2 (and patm for a gauge p) that a record
  //   holds itself (not shared) is NaN; where it holds none of them itself,
  //   its v is (a table of constants and a v field); v counts nowhere else;
  // - an input the record needs that is NaN is refused as missing: p..n2,
  //   then patm for a gauge p, then v when the form has it (unless the form
  //   takes a NaN as outside the limits);
  // - v must be finite and not negative (or NaN, when NaN is outside the
  //   limits);
  // - patm must be lowest_patm to highest_patm MPa after its unit, else it
  //   is refused (check_patm) (or NaN, likewise);
  // - the conversions, one IEEE operation per step (to_mpa, to_kelvin, ...;
  //   the gauge p is converted p plus converted patm), so the input is
  //   convert's or convert_gauge's bit for bit;
  // - the form's method's limits and results: evaluate_input(in, method)'s;
  // - vc by compute_vc, only inside the limits.
  // Pure; allocates nothing. (`out` rather than a value returned, so that a
  // caller's row keeps one result without a copy.)
  void evaluate(std::span<const double, input_count> x, record_result& out) const;

  // The same by `worker`, a gas_evaluator of the form's method that one
  // thread keeps for its records: the gross method then characterises a
  // constant analysis once. Bit for bit evaluate(x, out); an evaluator of
  // another method is not used.
  void evaluate(std::span<const double, input_count> x, record_result& out,
                gas_evaluator& worker) const;

 private:
  // The refusal or the no data of a record that may have one, in the order
  // above up to v's check; nothing when it passes them.
  [[gnu::cold]] std::optional<record_result> screen(std::span<const double, input_count> x) const;
  // evaluate's steps, with `worker` where one serves.
  void checked(std::span<const double, input_count> x, record_result& out,
               gas_evaluator* worker) const;

  record_form form_;
  std::optional<refusal> form_refusal_;
  unsigned needed_ = 0;    // bit k: input k must be given
  unsigned counted_ = 0;   // bit k: input k counts for the no-data rule
  bool as_typed_ = false;  // p to n2 in MPa, K, kg/m3, %, %: to_fractions converts
};

// One record of `form`, for a caller with one record: record_rules(form)
// .evaluate(x, result), which a caller with many records sets up once.
record_result evaluate_record(const record_form& form, const input_values& x);

// Whether `v` in `u` is an atmospheric pressure (lowest_patm to highest_patm
// MPa after to_mpa): nothing when it is, else the refusal of patm, which
// suggests the likeliest unit that would make it one (mmHg, kPa, bar,
// kgf/cm2, MPa, Pa, psi, atm), where one does. For a patm given once, checked
// before any record. Pure.
std::optional<refusal> check_patm(double v, unit u);

}  // namespace gascalc
