// One table of bad inputs through every front: the library, gascalc-batch,
// the Python module and the evaluate endpoint refuse each with the same
// refusal (its id), each in its own words: the library's text with the
// front's spelling of the fix.
#include <gascalc/messages.h>
#include <gascalc/record.h>
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "http_client.h"
#include "process.h"
#include "server_process.h"

using gascalc::input;
using gascalc::message_id;
using gascalc::unit;
using json = nlohmann::json;

namespace {

constexpr double none = NAN;

// A record as each front takes it: p t den co2 n2 patm v (NaN: not given;
// never v_index, a table's alone), p's unit (patm's too: it is given as
// p's) and the refusal expected.
struct bad_input {
  const char* what;
  gascalc::input_values values;
  unit p_unit;
  message_id id;
  input subject;
};

const bad_input cases[] = {
    {"patm typed as p, in MPa",
     {4, 300, 0.7, 1, 1, 1, none},
     unit::mpa,
     message_id::patm_in_another_unit,
     input::patm},
    {"p in kgf/cm2, patm 750 as p",
     {40, 300, 0.7, 1, 1, 750, none},
     unit::kgf_cm2,
     message_id::patm_in_another_unit,
     input::patm},
    {"patm in no unit atmospheric",
     {4, 300, 0.7, 1, 1, 0.0125, none},
     unit::mpa,
     message_id::patm_not_atmospheric,
     input::patm},
    {"a negative working volume",
     {5, 300, 0.7, 1, 1, none, -3},
     unit::mpa,
     message_id::volume_negative,
     input::v},
};

const size_t patm_at = static_cast<size_t>(input::patm), v_at = static_cast<size_t>(input::v);

bool gauge(const bad_input& c) { return !std::isnan(c.values[patm_at]); }
bool volume(const bad_input& c) { return !std::isnan(c.values[v_at]); }

// The library's refusal of `c`.
gascalc::record_result library(const bad_input& c) {
  gascalc::record_form form;
  form.units[0] = c.p_unit;
  form.units[patm_at] = c.p_unit;
  form.pressure = gauge(c) ? gascalc::pressure_kind::gauge : gascalc::pressure_kind::absolute;
  form.volume = volume(c);
  return gascalc::evaluate_record(form, c.values);
}

std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The fix of `r` as each front spells it (nothing where its text names
// none): gascalc-batch's option, the module's keyword, the API's parameter,
// the page's field.
struct fixes {
  std::string batch, module, api, page;
};
fixes fixes_of(const gascalc::refusal& r) {
  const gascalc::message_fix f = gascalc::fix_of(r);
  if (f.what != gascalc::message_fix::kind::unit) return {};
  const std::string in = gascalc::input_name(f.subject), u = gascalc::unit_name(f.u);
  return {"-u " + in + "=" + u, "units={'" + in + "': '" + u + "'}", in + "_unit=" + u,
          "единица поля «Атм. давление»"};
}

std::string english(const gascalc::refusal& r, const std::string& fix) {
  return gascalc::message_text(r, gascalc::language::english, fix);
}

TEST(Refusals, TheSameFromEveryFront) {
  gascalc_serve_test::server_process server;
  ASSERT_NE(server.port(), 0) << server.err();
  for (const bad_input& c : cases) {
    SCOPED_TRACE(c.what);
    // The library.
    const gascalc::record_result lib = library(c);
    ASSERT_EQ(lib.status, gascalc::record_status::refused);
    EXPECT_EQ(lib.why.id, c.id);
    EXPECT_EQ(lib.why.subject, c.subject);

    // gascalc-batch: the row is bad, its message the library's after the
    // field, the fix its option.
    std::string columns = "p=1,t=2,den=3,co2=4,n2=5";
    if (gauge(c)) columns += ",patm=6";
    if (volume(c)) columns += ",v=7";
    std::string row;
    for (size_t k = 0; k < gascalc::evaluation_input_count; ++k) {
      if (k > 0) row.append(1, ',');
      if (!std::isnan(c.values[k])) row.append(number(c.values[k]));
    }
    gascalc_test::run_options options;
    options.args = {"-q", "-c", columns, "-u", std::string("p=") + gascalc::unit_name(c.p_unit)};
    const gascalc_test::run_result b =
        gascalc_test::run_program(row + "\n", options, GASCALC_BATCH_EXE);
    const fixes fix = fixes_of(lib.why);
    const std::string said = "field " + std::to_string(static_cast<int>(c.subject) + 1) + " (" +
                             gascalc::input_name(c.subject) + "): " + english(lib.why, fix.batch);
    EXPECT_NE(b.out.find(said), std::string::npos) << b.out << "\nwants " << said;
    EXPECT_EQ(b.exit_status, 1) << b.err;

    // The evaluate endpoint: a 400 whose id and input are the library's,
    // its English fixed by the API's parameters, its Russian by the page's
    // fields.
    std::string query = std::string("/api/v1/evaluate?p_unit=") + gascalc::unit_name(c.p_unit);
    for (size_t k = 0; k < gascalc::evaluation_input_count; ++k) {
      if (std::isnan(c.values[k])) continue;
      query += std::string("&") + gascalc::input_name(input(k)) + "=" + number(c.values[k]);
    }
    const gascalc_serve_test::reply api = gascalc_serve_test::get(server.port(), query);
    EXPECT_EQ(api.status, 400) << api.body;
    const json j = json::parse(api.body, nullptr, false);
    ASSERT_TRUE(j.is_object()) << api.body;
    EXPECT_EQ(j.value("id", ""), gascalc::message_name(c.id));
    EXPECT_EQ(j.value("input", ""), gascalc::input_name(c.subject));
    EXPECT_EQ(j.value("error", ""), std::string("parameter '") + gascalc::input_name(c.subject) +
                                        "': " + english(lib.why, fix.api));
    EXPECT_EQ(j.value("message_ru", ""),
              gascalc::message_text(lib.why, gascalc::language::russian, fix.page));

#ifdef GASCALC_PYTHON_EXE
    // The module: a ValueError in the library's words, the fix its keyword.
    std::string call = "gascalc.evaluate(";
    for (size_t k = 0; k < 5; ++k) call += (k ? ", " : "") + number(c.values[k]);
    if (gauge(c)) call += ", patm=" + number(c.values[patm_at]);
    if (volume(c)) call += ", v=" + number(c.values[v_at]);
    call += std::string(", units={'p': '") + gascalc::unit_name(c.p_unit) + "'})";
    gascalc_test::run_options py;
    py.args = {"-c", std::string("import sys; sys.path.insert(0, '") + GASCALC_PYTHON_DIR +
                         "')\nimport gascalc\ntry:\n    " + call +
                         "\nexcept ValueError as e:\n    print(e)"};
    const gascalc_test::run_result m = gascalc_test::run_program("", py, GASCALC_PYTHON_EXE);
    EXPECT_EQ(m.out, "gascalc.evaluate: " + english(lib.why, fix.module) + "\n") << m.err;
#endif
  }
}

}  // namespace
