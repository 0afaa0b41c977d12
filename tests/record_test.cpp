// One record's contract: which records are computed, which have no data and
// which are refused (and why), and that a computed one is bit for bit the
// conversion and evaluation the library gives step by step.
#include <gascalc/record.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bits.h"

using gascalc::input;
using gascalc::message_id;
using gascalc::pressure_kind;
using gascalc::record_form;
using gascalc::record_status;
using gascalc::unit;
using gascalc_test::bits;

namespace {

// Stands in the value lists for a number the record does not have. What a NaN then means depends
// on the form: missing by default, or a number inside no limit when `missing` is set to
// outside_limits.
constexpr double none = NAN;

record_form form_with(pressure_kind kind, bool volume = false) {
  record_form f;
  f.pressure = kind;
  f.volume = volume;
  return f;
}

// A gauge form needs two units, since p and patm may be given in different ones. Index 0 is p's
// place; units, shared flags and values all follow the same order: p, t, den, co2, n2, patm, v.
record_form gauge_in(unit p, unit patm) {
  record_form f = form_with(pressure_kind::gauge);
  f.units[0] = p;
  f.units[static_cast<size_t>(input::patm)] = patm;
  return f;
}

// The form comes by value, so the constants below stay as they are and only the copy is marked. A
// shared input still has its value in the record's list; the flag changes whether it counts as the
// record's own data.
record_form shared(record_form f, std::initializer_list<input> inputs) {
  for (const input in : inputs) f.shared[static_cast<size_t>(in)] = true;
  return f;
}

// Changes a copy too, and does not check that the unit suits the input: the tests use it to build
// forms that must be refused, such as t in kPa.
record_form unit_of(record_form f, input in, unit u) {
  f.units[static_cast<size_t>(in)] = u;
  return f;
}

// The base forms of the tests, constructed before any test runs; a case needing something else
// derives a copy through the helpers above.
const record_form absolute = form_with(pressure_kind::absolute);
const record_form gauge = form_with(pressure_kind::gauge);
const record_form with_v = form_with(pressure_kind::absolute, true);

// What a record comes to: its status and, when refused, the id and input.
struct outcome_case {
  const char* what;
  record_form form;
  gascalc::input_values values;  // p t den co2 n2 patm v
  record_status status;
  // A refused case that names neither id nor input expects p to be reported missing, as in "gauge:
  // patm alone is data": patm 0.1 makes the record more than empty, so it is refused for its first
  // missing input instead of passing as no data.
  message_id id = message_id::input_missing;
  input subject = input::p;
  unit suggested = unit::mpa;  // patm_in_another_unit
};

TEST(Record, WhatEachRecordComesTo) {
  using S = record_status;
  using M = message_id;
  // The cases also fix which complaint wins. A unit that does not fit its input comes before the
  // data, so even an empty record is refused for it. For patm, another unit is suggested when the
  // number would be atmospheric in it: 750 given as kgf/cm2 is about 0.1 MPa in mmHg, while 745000
  // is 0.745 MPa even in pascals, above the highest accepted 0.115, and gets no suggestion.
  const outcome_case cases[] = {
      {"inside the limits", absolute, {5, 300, 0.7, 1, 1, none, none}, S::computed},
      {"outside a limit is computed, with its verdict",
       absolute,
       {5, 300, 0.5, 1, 1, none, none},
       S::computed},
      {"p infinite: outside its limit",
       absolute,
       {INFINITY, 300, 0.7, 1, 1, none, none},
       S::computed},
      {"every input missing", absolute, {none, none, none, none, none, none, none}, S::no_data},
      {"v alone", with_v, {none, none, none, none, none, none, 10}, S::no_data},
      {"gauge: patm alone is data", gauge, {none, none, none, none, none, 0.1, none}, S::refused},
      {"shared inputs do not count",
       shared(absolute, {input::den, input::co2, input::n2}),
       {none, none, 0.7, 1, 1, none, none},
       S::no_data},
      {"every input shared: v decides",
       shared(with_v, {input::p, input::t, input::den, input::co2, input::n2}),
       {5, 300, 0.7, 1, 1, none, none},
       S::no_data},
      {"every input shared, v given",
       shared(with_v, {input::p, input::t, input::den, input::co2, input::n2}),
       {5, 300, 0.7, 1, 1, none, 10},
       S::computed},
      {"every input shared, no v",
       shared(absolute, {input::p, input::t, input::den, input::co2, input::n2}),
       {5, 300, 0.7, 1, 1, none, none},
       S::computed},
      {"p missing", absolute, {none, 300, 0.7, 1, 1, none, none}, S::refused, M::input_missing},
      {"the first missing is named",
       absolute,
       {5, 300, none, 1, none, none, none},
       S::refused,
       M::input_missing,
       input::den},
      {"a shared input missing is still missing",
       shared(absolute, {input::den}),
       {5, 300, none, 1, 1, none, none},
       S::refused,
       M::input_missing,
       input::den},
      {"gauge without patm",
       gauge,
       {4.9, 300, 0.7, 1, 1, none, none},
       S::refused,
       M::input_missing,
       input::patm},
      {"v missing",
       with_v,
       {5, 300, 0.7, 1, 1, none, none},
       S::refused,
       M::input_missing,
       input::v},
      {"v negative",
       with_v,
       {5, 300, 0.7, 1, 1, none, -3},
       S::refused,
       M::volume_negative,
       input::v},
      {"v infinite",
       with_v,
       {5, 300, 0.7, 1, 1, none, INFINITY},
       S::refused,
       M::volume_negative,
       input::v},
      {"v zero", with_v, {5, 300, 0.7, 1, 1, none, 0}, S::computed},
      {"patm 1 MPa, as p",
       gauge,
       {4, 300, 0.7, 1, 1, 1, none},
       S::refused,
       M::patm_in_another_unit,
       input::patm,
       unit::bar},
      {"p 40 kgf/cm2, patm 750 as p: patm is blamed",
       gauge_in(unit::kgf_cm2, unit::kgf_cm2),
       {40, 300, 0.7, 1, 1, 750, none},
       S::refused,
       M::patm_in_another_unit,
       input::patm,
       unit::mmhg},
      {"patm in no unit atmospheric",
       gauge,
       {4, 300, 0.7, 1, 1, 745000, none},
       S::refused,
       M::patm_not_atmospheric,
       input::patm},
      {"patm's lowest", gauge, {4, 300, 0.7, 1, 1, 0.05, none}, S::computed},
      {"patm's highest", gauge, {4, 300, 0.7, 1, 1, 0.115, none}, S::computed},
      {"patm 750 mmHg",
       gauge_in(unit::kgf_cm2, unit::mmhg),
       {40, 300, 0.7, 1, 1, 750, none},
       S::computed},
      {"patm beside an absolute p",
       absolute,
       {5, 300, 0.7, 1, 1, 0.1, none},
       S::refused,
       M::patm_without_gauge,
       input::patm},
      {"t in a pressure unit",
       unit_of(absolute, input::t, unit::kpa),
       {5, 300, 0.7, 1, 1, none, none},
       S::refused,
       M::unit_not_of_input,
       input::t},
      {"patm in a temperature unit",
       gauge_in(unit::mpa, unit::c),
       {5, 300, 0.7, 1, 1, 0.1, none},
       S::refused,
       M::unit_not_of_input,
       input::patm},
      {"a unit of an input not read does not matter",
       unit_of(absolute, input::patm, unit::c),
       {5, 300, 0.7, 1, 1, none, none},
       S::computed},
      {"the unit is checked before the data",
       unit_of(absolute, input::den, unit::percent),
       {none, none, none, none, none, none, none},
       S::refused,
       M::unit_not_of_input,
       input::den},
  };
  for (const outcome_case& c : cases) {
    const gascalc::record_result r = gascalc::evaluate_record(c.form, c.values);
    EXPECT_EQ(r.status, c.status) << c.what;
    // The reason is compared only when both sides are refusals; a differing status has already
    // been reported, and the remaining cases still run.
    if (r.status != record_status::refused || c.status != record_status::refused) continue;
    EXPECT_EQ(r.why.id, c.id) << c.what;
    EXPECT_EQ(r.why.subject, c.subject) << c.what;
    // The refusal carries the unit the form gives for the blamed input, for a missing value as
    // well as a wrong one.
    EXPECT_EQ(r.why.given, c.form.units[static_cast<size_t>(c.subject)]) << c.what;
    if (c.id == message_id::patm_in_another_unit) {
      EXPECT_EQ(r.why.suggested, c.suggested) << c.what;
    }
    // For the other refusals the value reported must be the one given, before any conversion: 750
    // in kgf/cm2 comes back as 750. A missing input has no number to report, and a wrong unit is
    // found without looking at one.
    if (c.id != message_id::input_missing && c.id != message_id::unit_not_of_input) {
      EXPECT_EQ(bits(r.why.value), bits(c.values[static_cast<size_t>(c.subject)])) << c.what;
    }
  }
}

// Where a NaN is a number inside no limit (an array's), a record with data
// is evaluated and fails the first limit its NaN does; what no NaN explains
// is still refused.
TEST(Record, NaNOutsideTheLimits) {
  // Both forms ask for a volume, so each case also shows what becomes of vc. The gauge form is a
  // copy taken after `missing` is set and so treats NaN the same way.
  record_form arrays = form_with(pressure_kind::absolute, true);
  arrays.missing = gascalc::missing_input::outside_limits;
  record_form gauge_arrays = arrays;
  gauge_arrays.pressure = pressure_kind::gauge;
  using gascalc::gas_limit;
  const struct {
    const char* what;
    // A reference is enough here, as both forms are locals that outlive the table.
    const record_form& form;
    gascalc::input_values values;
    record_status status;
    gas_limit limit = gas_limit::none;
    message_id id = message_id::input_missing;
  } cases[] = {
      {"p NaN", arrays, {none, 300, 0.7, 1, 1, none, 10}, record_status::computed, gas_limit::p},
      {"p and t NaN: t's limit is checked first",
       arrays,
       {none, none, 0.7, 1, 1, none, 10},
       record_status::computed,
       gas_limit::t},
      {"patm NaN",
       gauge_arrays,
       {4.9, 300, 0.7, 1, 1, none, 10},
       record_status::computed,
       gas_limit::p},
      {"v NaN: the results, no vc",
       arrays,
       {5, 300, 0.7, 1, 1, none, none},
       record_status::computed},
      {"all NaN", arrays, {none, none, none, none, none, none, none}, record_status::no_data},
      {"v negative",
       arrays,
       {5, 300, 0.7, 1, 1, none, -1},
       record_status::refused,
       gas_limit::none,
       message_id::volume_negative},
      {"patm 1 MPa",
       gauge_arrays,
       {4, 300, 0.7, 1, 1, 1, 10},
       record_status::refused,
       gas_limit::none,
       message_id::patm_in_another_unit},
  };
  for (const auto& c : cases) {
    const gascalc::record_result r = gascalc::evaluate_record(c.form, c.values);
    // The checks below read fields that mean something only for the expected status, so a mismatch
    // ends the test.
    ASSERT_EQ(r.status, c.status) << c.what;
    if (r.status == record_status::refused) {
      EXPECT_EQ(r.why.id, c.id) << c.what;
      continue;
    }
    if (r.status != record_status::computed) continue;
    EXPECT_EQ(r.evaluation.limit, c.limit) << c.what;
    // vc is NaN exactly when a limit failed or v, at index 6, is itself NaN. With p NaN and v 10
    // the failed limit leaves no vc; with only v NaN the limit is none and the other results
    // stand, but vc is still NaN.
    EXPECT_EQ(std::isnan(r.vc), c.limit != gas_limit::none || std::isnan(c.values[6])) << c.what;
  }
}

// A form's wrong unit is known before any record, and refuses each.
TEST(Record, FormRefusedOnce) {
  // The bare absolute form shows that no refusal is reported when the units fit.
  EXPECT_FALSE(gascalc::record_rules(absolute).refusal_of_form());
  const gascalc::record_rules rules(unit_of(with_v, input::v, unit::kpa));
  // Ends the test when there is no refusal, since the next lines dereference it.
  ASSERT_TRUE(rules.refusal_of_form());
  EXPECT_EQ(rules.refusal_of_form()->id, message_id::unit_not_of_input);
  EXPECT_EQ(rules.refusal_of_form()->subject, input::v);
  // These values would be computed under a sound form, v included, so the refusal can only come
  // from v's unit.
  const gascalc::input_values x = {5, 300, 0.7, 1, 1, none, 10};
  gascalc::record_result r;
  rules.evaluate(x, r);
  EXPECT_EQ(r.status, record_status::refused);
}

// A computed record against the steps: convert or convert_gauge, then
// evaluate_input, then compute_vc inside the limits.
TEST(Record, ComputedAsTheStepsBitForBit) {
  // The second case is written in other units but comes to a familiar state: 5000 kPa is 5 MPa,
  // 26.85 C is 300 K and a fraction of 0.01 is 1 percent. The gauge cases mix units between p and
  // patm, and one has a volume of zero, which is accepted.
  const struct {
    gascalc::record_units units;
    bool gauge;
    // Read only when `gauge` is set; the absolute cases hold 0 as a filler.
    double patm;
    unit patm_unit;
    gascalc::gas_record rec;
    double v;
  } cases[] = {
      {{}, false, 0, unit::mpa, {5, 300, 0.7, 1, 1}, 125.4},
      {{unit::kpa, unit::c, unit::kg_m3, unit::fraction, unit::fraction},
       false,
       0,
       unit::mpa,
       {5000, 26.85, 0.7, 0.01, 0.01},
       37.25},
      {{unit::kgf_cm2, unit::c, unit::kg_m3, unit::percent, unit::percent},
       true,
       750,
       unit::mmhg,
       {40, 5, 0.6804, 0.8, 1.2},
       68.05},
      {{unit::bar, unit::f, unit::kg_m3, unit::percent, unit::percent},
       true,
       1.01325,
       unit::bar,
       {3.5, 41, 0.73, 2.5, 0.5},
       0},
      // Outside the limits (t): the verdict, and no vc.
      {{unit::mpa, unit::c, unit::kg_m3, unit::percent, unit::percent},
       false,
       0,
       unit::mpa,
       {5, 80, 0.7, 1, 1},
       10},
  };
  for (const auto& c : cases) {
    record_form form = form_with(c.gauge ? pressure_kind::gauge : pressure_kind::absolute, true);
    // Listed in input order, with patm's unit sixth and v's last; swapping two entries would
    // convert the wrong numbers.
    form.units = {c.units.p,  c.units.t,   c.units.den, c.units.co2,
                  c.units.n2, c.patm_unit, unit::m3};
    // An absolute case passes `none` for patm, because a number there would have the record
    // refused as patm without gauge.
    const gascalc::record_result r = gascalc::evaluate_record(
        form, {c.rec.p, c.rec.t, c.rec.den, c.rec.co2, c.rec.n2, c.gauge ? c.patm : none, c.v});
    const gascalc::gas_input in = c.gauge
                                      ? gascalc::convert_gauge(c.rec, c.units, c.patm, c.patm_unit)
                                      : gascalc::convert(c.rec, c.units);
    const gascalc::gas_evaluation e = gascalc::evaluate_input(in);
    const std::string what = "p " + std::to_string(c.rec.p) + ", t " + std::to_string(c.rec.t);
    ASSERT_EQ(r.status, record_status::computed) << what;
    EXPECT_EQ(r.evaluation.limit, e.limit) << what;
    // Same order as `want` below, so the index in a failure message names the value: 0 to 4 are
    // the converted inputs, 5 to 10 the results and 11 is vc.
    const double got[] = {r.input.p,
                          r.input.t,
                          r.input.den,
                          r.input.xy,
                          r.input.xa,
                          r.evaluation.results.z,
                          r.evaluation.results.zc,
                          r.evaluation.results.k,
                          r.evaluation.results.r,
                          r.evaluation.results.u,
                          r.evaluation.results.w,
                          r.vc};
    // Outside the limits the steps give no volume, so NaN is expected. The comparison goes through
    // `bits` because a NaN never equals itself as a double.
    const double vc = e.limit == gascalc::gas_limit::none
                          ? gascalc::compute_vc(c.v, in.p, in.t, e.results.k)
                          : NAN;
    const double want[] = {in.p,        in.t,        in.den,       in.xy,
                           in.xa,       e.results.z, e.results.zc, e.results.k,
                           e.results.r, e.results.u, e.results.w,  vc};
    for (size_t i = 0; i < std::size(got); ++i) {
      EXPECT_EQ(bits(got[i]), bits(want[i])) << what << ", value " << i;
    }
  }
  // The record as typed is evaluate's.
  const gascalc::record_result r =
      gascalc::evaluate_record(absolute, {5, 300, 0.7, 1, 1, none, none});
  EXPECT_EQ(bits(r.evaluation.results.k), bits(gascalc::evaluate({5, 300, 0.7, 1, 1}).results.k));
  EXPECT_TRUE(std::isnan(r.vc));
}

// The form's method computes, with a worker's evaluator or without; an
// evaluator of another method is not used.
TEST(Record, ByTheFormsMethod) {
  using gascalc::gas_method;
  record_form form = gauge_in(unit::bar, unit::kpa);
  form.method = gas_method::gross;
  const gascalc::record_rules rules(form);
  // Both evaluators live across all rows, so anything they keep from one row is present for the
  // next. The last two rows share p, t and patm and differ only in den, co2 and n2, which would
  // expose a result carried over by mistake.
  gascalc::gas_evaluator gross(gas_method::gross), nx19(gas_method::nx19);
  const gascalc::input_values rows[] = {{49, 300, 0.7, 1, 1, 101.325, none},
                                        {30, 280, 0.7, 1, 1, 99.5, none},
                                        {30, 280, 0.75, 2, 3, 99.5, none}};
  for (const gascalc::input_values& x : rows) {
    // The steps done by hand, with only p's unit named and the others left at their defaults, as
    // in the form.
    const gascalc::gas_input in =
        gascalc::convert_gauge({x[0], x[1], x[2], x[3], x[4]}, {unit::bar}, x[5], unit::kpa);
    const gascalc::gas_evaluation want = gascalc::evaluate_input(in, gas_method::gross);
    // Guards the table: k and z are compared only for rows inside the gross method's limits.
    ASSERT_EQ(want.limit, gascalc::gas_limit::none);
    gascalc::record_result plain, cached, other;
    rules.evaluate(x, plain);
    rules.evaluate(x, cached, gross);
    // The evaluator here is for nx19 while the form says gross; the result must still be gross.
    rules.evaluate(x, other, nx19);
    for (const gascalc::record_result* r : {&plain, &cached, &other}) {
      ASSERT_EQ(r->status, record_status::computed);
      EXPECT_EQ(bits(r->evaluation.results.k), bits(want.results.k)) << x[0];
      EXPECT_EQ(bits(r->evaluation.results.z), bits(want.results.z)) << x[0];
    }
  }
  // Outside the gross method's own limits, its verdict.
  const gascalc::record_result r =
      gascalc::evaluate_record(form, {49, 300, 0.5, 1, 1, 101.325, none});
  // The expected limit is taken from the library's own evaluation, so the test does not fix which
  // limit a density of 0.5 fails.
  EXPECT_EQ(r.evaluation.limit,
            gascalc::evaluate_input(
                gascalc::convert_gauge({49, 300, 0.5, 1, 1}, {unit::bar}, 101.325, unit::kpa),
                gas_method::gross)
                .limit);
}

// Calls check_patm directly. The accepted range includes both ends, 0.05 and 0.115 MPa, and a
// number outside it is tried in other units. 1.013 would be atmospheric both in bar (0.1013 MPa)
// and in kgf/cm2 (about 0.0993), and bar is expected; 1.16 is 0.116 MPa in bar, just too high, but
// about 0.1138 in kgf/cm2, so that is suggested. NaN and negative numbers fit no unit.
TEST(Record, PatmRefusalSuggestsTheLikeliestUnit) {
  const struct {
    double v;
    unit u;
    bool refused;
    message_id id;
    // Compared only for patm_in_another_unit; in the other rows it is a filler, as is the id where
    // the value is accepted.
    unit suggested;
  } cases[] = {
      {0.101325, unit::mpa, false, {}, {}},
      {0.05, unit::mpa, false, {}, {}},
      {0.115, unit::mpa, false, {}, {}},
      {0.0499, unit::mpa, true, message_id::patm_not_atmospheric, unit::mpa},
      {0.1151, unit::mpa, true, message_id::patm_not_atmospheric, unit::mpa},
      {760, unit::mpa, true, message_id::patm_in_another_unit, unit::mmhg},
      {101.325, unit::mpa, true, message_id::patm_in_another_unit, unit::kpa},
      {745, unit::kpa, true, message_id::patm_in_another_unit, unit::mmhg},
      {1.013, unit::mpa, true, message_id::patm_in_another_unit, unit::bar},
      {1.16, unit::mpa, true, message_id::patm_in_another_unit, unit::kgf_cm2},
      {101325, unit::mpa, true, message_id::patm_in_another_unit, unit::pa},
      {14.7, unit::mpa, true, message_id::patm_in_another_unit, unit::psi},
      {760, unit::mmhg, false, {}, {}},
      {NAN, unit::mpa, true, message_id::patm_not_atmospheric, unit::mpa},
      {-0.1, unit::mpa, true, message_id::patm_not_atmospheric, unit::mpa},
  };
  for (const auto& c : cases) {
    const std::optional<gascalc::refusal> r = gascalc::check_patm(c.v, c.u);
    // Has to hold before `r` is dereferenced; the unit is printed because 760 appears twice,
    // refused in MPa and accepted in mmHg.
    ASSERT_EQ(r.has_value(), c.refused) << c.v << " " << gascalc::unit_name(c.u);
    if (!r) continue;
    EXPECT_EQ(r->id, c.id) << c.v;
    EXPECT_EQ(r->subject, input::patm);
    EXPECT_EQ(r->given, c.u);
    if (c.id == message_id::patm_in_another_unit) {
      EXPECT_EQ(r->suggested, c.suggested) << c.v;
    }
  }
}

}  // namespace
