// One record's checks, in the order record.h gives, then its evaluation.
#include <gascalc/record.h>
#include <math.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace gascalc {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr size_t at(input in) { return static_cast<size_t>(in); }
// Bit k stands for input k in the masks needed_, counted_ and missing, matching the index that
// at() gives.
constexpr unsigned bit(input in) { return 1U << static_cast<unsigned>(in); }

// A NaN fails both comparisons and so is not atmospheric.
bool atmospheric(double mpa) { return mpa >= lowest_patm && mpa <= highest_patm; }

record_result refused(const refusal& why) {
  record_result r;
  r.status = record_status::refused;
  r.why = why;
  return r;
}

}  // namespace

const input_units& default_units() {
  // Made once: every record form starts from it.
  static const input_units units = [] {
    input_units u{};
    for (const input in : inputs_in_order) u[at(in)] = default_unit(in);
    return u;
  }();
  return units;
}

// The value is judged in MPa. If it fails, the same number is tried in the other units, and the
// first that makes it atmospheric becomes the suggestion, so the list's order decides between
// several fits. A NaN fits none and keeps the plain refusal.
std::optional<refusal> check_patm(double v, unit u) {
  if (atmospheric(to_mpa(v, u))) return std::nullopt;
  refusal r{message_id::patm_not_atmospheric, input::patm, v, u, u};
  for (const unit likely : {unit::mmhg, unit::kpa, unit::bar, unit::kgf_cm2, unit::mpa, unit::pa,
                            unit::psi, unit::atm}) {
    if (likely != u && atmospheric(to_mpa(v, likely))) {
      r.id = message_id::patm_in_another_unit;
      r.suggested = likely;
      break;
    }
  }
  return r;
}

// Whatever depends on the form alone is worked out here once, so that evaluating a record only
// reads it.
record_rules::record_rules(const record_form& form) : form_(form) {
  const bool gauge = form.pressure == pressure_kind::gauge;
  // With the bits in input order, an absolute form without volume needs 0b0011111 = 31; gauge
  // pressure adds patm's bit 32, and volume adds v's bit 64.
  needed_ = bit(input::p) | bit(input::t) | bit(input::den) | bit(input::co2) | bit(input::n2) |
            (gauge ? bit(input::patm) : 0) | (form.volume ? bit(input::v) : 0);
  for (const input in : inputs_in_order) {
    const unit u = form.units[at(in)];
    // A unit is checked only if its input is needed, and the first mismatch is kept to refuse each
    // record of the form.
    if ((needed_ & bit(in)) != 0 && quantity_of(u) != quantity_of(in)) {
      form_refusal_ = refusal{message_id::unit_not_of_input, in, nan, u, u};
      break;
    }
  }
  // The no-data rule: the inputs of p..patm a record holds itself; where it
  // holds none of them itself, its v.
  for (const input in : inputs_in_order) {
    // A shared value is left out because its presence would keep an otherwise empty record from
    // counting as no data.
    if (in != input::v && (needed_ & bit(in)) != 0 && !form.shared[at(in)]) counted_ |= bit(in);
  }
  if (counted_ == 0 && form.volume && !form.shared[at(input::v)]) counted_ = bit(input::v);
  const input_units& typed = default_units();
  // Only the units of p to n2 are compared, as the range stops before patm; patm and v are
  // converted separately.
  as_typed_ = std::equal(typed.begin(), typed.begin() + at(input::patm), form.units.begin());
}

// The order decides which refusal wins when several apply; nullopt lets the evaluation go on.
std::optional<record_result> record_rules::screen(std::span<const double, input_count> x) const {
  if (form_refusal_) return refused(*form_refusal_);
  const auto& u = form_.units;
  const bool gauge = form_.pressure == pressure_kind::gauge;
  // This precedes the no-data test, so a stray patm is refused even in an otherwise empty record.
  if (!gauge && !isnan(x[at(input::patm)])) {
    return refused({message_id::patm_without_gauge, input::patm, x[at(input::patm)],
                    u[at(input::patm)], u[at(input::patm)]});
  }
  unsigned missing = 0;  // bit k: input k is NaN
  for (size_t k = 0; k < input_count; ++k) missing |= static_cast<unsigned>(isnan(x[k])) << k;
  // No data means that not one counted input is present. The test for zero matters: with
  // everything shared, an empty mask would make every record count as no data.
  if (counted_ != 0 && (counted_ & ~missing) == 0) {
    record_result r;
    r.status = record_status::no_data;
    r.input = {nan, nan, nan, nan, nan};
    r.evaluation = {gas_limit::none, {nan, nan, nan, nan, nan, nan}};
    r.vc = nan;
    return r;
  }
  const bool refuse_missing = form_.missing == missing_input::refused;
  if (refuse_missing && (needed_ & missing) != 0) {
    // The lowest set bit is the first missing input: with t and co2 missing the mask is 0b01010,
    // and countr_zero gives 1, which is t.
    const auto in = static_cast<input>(std::countr_zero(needed_ & missing));
    return refused({message_id::input_missing, in, nan, u[at(in)], u[at(in)]});
  }
  const double v = x[at(input::v)];
  // Zero is a valid volume. A NaN passes when missing inputs are not refused, and vc then follows
  // from it.
  if (form_.volume && !(v >= 0 && isfinite(v)) && (refuse_missing || !isnan(v))) {
    return refused({message_id::volume_negative, input::v, v, u[at(input::v)], u[at(input::v)]});
  }
  return std::nullopt;
}

[[gnu::always_inline]] inline void record_rules::checked(std::span<const double, input_count> x,
                                                         record_result& out,
                                                         gas_evaluator* worker) const {
  const auto& u = form_.units;
  const bool gauge = form_.pressure == pressure_kind::gauge;
  const double patm = x[at(input::patm)];
  const double v = x[at(input::v)];
  // Most records pass every check before the conversions: screen() looks
  // closer only where one might not. A sum of the values a record needs is
  // NaN when one of them is.
  const double needed =
      x[0] + x[1] + x[2] + x[3] + x[4] + (gauge ? patm : 0) + (form_.volume ? v : 0);
  // This filter may send a good record to screen(), for instance when infinities of opposite sign
  // sum to NaN, but it must not let through one that screen() would stop. When screen() returns
  // nullopt, the evaluation continues below.
  if (form_refusal_ || isnan(needed) || (!gauge && !isnan(patm)) ||
      (form_.volume && !(v >= 0 && v <= std::numeric_limits<double>::max()))) {
    if (std::optional<record_result> r = screen(x)) {
      out = *r;
      return;
    }
  }

  // In the typed units to_fractions gives what the conversions give, in
  // fewer steps.
  gas_input in = as_typed_ ? to_fractions({x[0], x[1], x[2], x[3], x[4]})
                           : gas_input{to_mpa(x[at(input::p)], u[at(input::p)]),
                                       to_kelvin(x[at(input::t)], u[at(input::t)]),
                                       to_kg_m3(x[at(input::den)], u[at(input::den)]),
                                       to_fraction(x[at(input::co2)], u[at(input::co2)]),
                                       to_fraction(x[at(input::n2)], u[at(input::n2)])};
  if (gauge) {
    const double mpa = to_mpa(patm, u[at(input::patm)]);
    // Where missing inputs are not refused, a NaN patm is let through and makes p NaN, leaving the
    // evaluation to deal with it.
    if (!atmospheric(mpa) && (form_.missing == missing_input::refused || !isnan(patm))) {
      // The dereference holds because check_patm repeats the test that has just failed.
      out = refused(*check_patm(patm, u[at(input::patm)]));
      return;
    }
    // From here on p is absolute, as the limits and compute_vc take it: 0.5 MPa gauge with a patm
    // of 0.1 MPa becomes 0.6 MPa.
    in.p = in.p + mpa;
  }

  out.status = record_status::computed;
  out.input = in;
  if (worker != nullptr) {
    out.evaluation = worker->evaluate(in);
  } else if (form_.method == gas_method::nx19) {
    out.evaluation = evaluate_input(in);  // evaluate_input(in, nx19), a call fewer
  } else {
    out.evaluation = evaluate_input(in, form_.method);
  }
  const gas_evaluation& e = out.evaluation;
  out.vc =
      form_.volume && e.limit == gas_limit::none ? compute_vc(v, in.p, in.t, e.results.k) : nan;
}

void record_rules::evaluate(std::span<const double, input_count> x, record_result& out) const {
  checked(x, out, nullptr);
}

void record_rules::evaluate(std::span<const double, input_count> x, record_result& out,
                            gas_evaluator& worker) const {
  // A worker made for another method is ignored, so the form's method decides the result.
  checked(x, out, worker.method() == form_.method ? &worker : nullptr);
}

// The rules are rebuilt at each call; for many records of one form, keep one record_rules and call
// its evaluate.
record_result evaluate_record(const record_form& form, const input_values& x) {
  record_result r;
  record_rules(form).evaluate(x, r);
  return r;
}

}  // namespace gascalc
