// The API as clients meet it: every endpoint and error over HTTP, the
// numbers bit for bit the library's.
#include <gascalc/gas.h>
#include <gascalc/units.h>
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "http_client.h"
#include "server_process.h"

using namespace gascalc_serve_test;
using json = nlohmann::json;
using gascalc::unit;

namespace {

// One server process serves the whole suite, started before the first test and stopped after the
// last. The tests therefore share its error output, which goes on growing, and must not rely on
// being the first to talk to it.
class ServeApi : public testing::Test {
 protected:
  static void SetUpTestSuite() { server = std::make_unique<server_process>(); }
  // Destroys the server object while the test program is still running normally, rather than
  // leaving it to the destruction of statics at exit.
  static void TearDownTestSuite() { server.reset(); }
  static int port() { return server->port(); }
  static std::unique_ptr<server_process> server;
};
std::unique_ptr<server_process> ServeApi::server;

// A number of the answer against the library's double: the same bits, or
// null for a NaN or an infinity.
void expect_number(const json& got, double want, const std::string& what) {
  // JSON has no text for a NaN or an infinity, so null is the answer wanted there. Returning here
  // also keeps such values out of the comparison of bits, which would tell one NaN from another.
  if (!std::isfinite(want)) {
    EXPECT_TRUE(got.is_null()) << what << ": " << got << " for " << want;
    return;
  }
  // Fatal, because get<double>() throws on a null or a string. It ends this helper alone; the
  // calling test goes on to its next number.
  ASSERT_TRUE(got.is_number()) << what << ": " << got;
  // Bits rather than a tolerance: the text sent must read back as exactly the library's double. A
  // whole number such as 5 is parsed as an integer, and get<double>() makes it 5.0, whose bits are
  // those compared.
  EXPECT_EQ(std::bit_cast<uint64_t>(got.get<double>()), std::bit_cast<uint64_t>(want))
      << what << ": " << got << " for " << want;
}

// One element of an answer (`at` < 0: a scalar answer) against the
// library's evaluation of `x`.
void expect_element(const json& a, int at, const gascalc::gas_input& x, const std::string& what) {
  // Lets one set of checks serve both shapes of answer: the GET form holds a plain value under
  // each key, the POST form an array to be indexed. at() throws on a missing key or a short array,
  // so a missing field fails the test instead of being created as null.
  auto key = [&](const char* k) -> const json& { return at < 0 ? a.at(k) : a.at(k).at(at); };
  // The wanted values are computed here by the same library, so a change of the formulas needs no
  // new numbers in the tables that use this helper.
  const gascalc::gas_evaluation e = gascalc::evaluate_input(x);
  EXPECT_EQ(key("in_range").get<bool>(), e.limit == gascalc::gas_limit::none) << what;
  EXPECT_EQ(key("limit").get<std::string>(), gascalc::limit_name(e.limit)) << what;
  const gascalc::gas_results& r = e.results;
  // p_mpa and t_k are compared with the converted input, not with the results. They show whether
  // the server turned the units and any gauge pressure into the same MPa and K as the library, and
  // they are wanted also when the results are null.
  const std::pair<const char*, double> numbers[] = {{"z", r.z},     {"zc", r.zc}, {"k", r.k},
                                                    {"r", r.r},     {"u", r.u},   {"w", r.w},
                                                    {"p_mpa", x.p}, {"t_k", x.t}};
  for (const auto& [k, v] : numbers) expect_number(key(k), v, what + " " + k);
}

json parse(const reply& r) {
  // With exceptions off, a body that is not JSON gives a discarded value, and the expectation
  // below can show the text that came instead of ending the test with a parse error.
  json j = json::parse(r.body, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << r.body;
  return j;
}

// The defaults are MPa, K and percent, so a row names just the units that differ. The contents
// have a unit each: a row may give co2 as a fraction and n2 in percent. The unit of patm is not
// among them; it is handed to convert_gauge() separately.
gascalc::record_units units(unit p = unit::mpa, unit t = unit::k, unit co2 = unit::percent,
                            unit n2 = unit::percent) {
  gascalc::record_units u;
  u.p = p, u.t = t, u.co2 = co2, u.n2 = n2;
  return u;
}

TEST_F(ServeApi, EvaluateGetMatchesTheLibrary) {
  // Each row pairs a query with the record and units it must be read as. The first three share one
  // record: neither a decimal comma nor the order of the parameters may change the answer. Where a
  // row breaks several limits at once, such as den, co2 and n2 together, the endpoint must name
  // the one the library names. With patm given but no patm_unit, patm is taken in p's unit: 1.0332
  // beside p_unit=kgf/cm2 is expected in kgf/cm2.
  const struct {
    const char* query;
    gascalc::gas_record rec;
    gascalc::record_units units;
    double patm;  // NaN: p absolute
    unit patm_unit;
  } rows[] = {
      {"p=5&t=300&den=0.7&co2=1&n2=1", {5, 300, 0.7, 1, 1}, units(), NAN, unit::mpa},
      {"p=5&t=300&den=0,7&co2=1&n2=1", {5, 300, 0.7, 1, 1}, units(), NAN, unit::mpa},
      {"n2=1&co2=1&den=0.7&t=300&p=5", {5, 300, 0.7, 1, 1}, units(), NAN, unit::mpa},
      {"p=12&t=340&den=1.05&co2=15&n2=15", {12, 340, 1.05, 15, 15}, units(), NAN, unit::mpa},
      {"p=0.1&t=250&den=0.66&co2=0&n2=0", {0.1, 250, 0.66, 0, 0}, units(), NAN, unit::mpa},
      {"p=0.4&t=280&den=0.8&co2=3&n2=2", {0.4, 280, 0.8, 3, 2}, units(), NAN, unit::mpa},
      // Viscosity below the pseudo-critical temperature: in range, u null.
      {"p=5&t=250&den=1.05&co2=0&n2=0", {5, 250, 1.05, 0, 0}, units(), NAN, unit::mpa},
      {"p=5&t=251&den=1.05&co2=0&n2=0", {5, 251, 1.05, 0, 0}, units(), NAN, unit::mpa},
      // Each limit, in the library's order.
      {"p=5&t=300&den=0.5&co2=20&n2=20", {5, 300, 0.5, 20, 20}, units(), NAN, unit::mpa},
      {"p=5&t=300&den=0.7&co2=20&n2=20", {5, 300, 0.7, 20, 20}, units(), NAN, unit::mpa},
      {"p=5&t=300&den=0.7&co2=20&n2=1", {5, 300, 0.7, 20, 1}, units(), NAN, unit::mpa},
      {"p=13&t=249.99&den=0.7&co2=1&n2=1", {13, 249.99, 0.7, 1, 1}, units(), NAN, unit::mpa},
      {"p=12.01&t=300&den=0.7&co2=1&n2=1", {12.01, 300, 0.7, 1, 1}, units(), NAN, unit::mpa},
      // Units and gauge pressure.
      {"p=5000&p_unit=kPa&t=26.85&t_unit=C&den=0.7&co2=1&n2=1",
       {5000, 26.85, 0.7, 1, 1},
       units(unit::kpa, unit::c),
       NAN,
       unit::mpa},
      {"p=50&p_unit=%D0%B1%D0%B0%D1%80&t=80&t_unit=F&den=0.7&co2=0.01&co2_unit=fraction&n2=1",
       {50, 80, 0.7, 0.01, 1},
       units(unit::bar, unit::f, unit::fraction),
       NAN,
       unit::mpa},
      {"p=50&p_unit=kgf/cm2&t=300&den=0.7&co2=1&n2=1&patm=1.0332",
       {50, 300, 0.7, 1, 1},
       units(unit::kgf_cm2),
       1.0332,
       unit::kgf_cm2},
      {"p=4.9&t=300&den=0.7&co2=1&n2=1&patm=760&patm_unit=mmHg",
       {4.9, 300, 0.7, 1, 1},
       units(),
       760,
       unit::mmhg},
      {"p=700&p_unit=psi&t=300&den=0.7&co2=1&n2=1&patm=101.325&patm_unit=kPa",
       {700, 300, 0.7, 1, 1},
       units(unit::psi),
       101.325,
       unit::kpa},
      // A unit that says p's kind, as the table tool reads it: gauge with
      // patm, absolute without.
      {"p=49&p_unit=barg&t=300&den=0.7&co2=1&n2=1&patm=1013&patm_unit=hPa",
       {49, 300, 0.7, 1, 1},
       units(unit::bar),
       1013,
       unit::hpa},
      {"p=710&p_unit=psia&t=300&den=0.7&co2=1&n2=1",
       {710, 300, 0.7, 1, 1},
       units(unit::psi),
       NAN,
       unit::mpa},
  };
  // An input outside the limits is still answered with 200, its verdict being in the body, so one
  // status fits all the rows. The check of it is fatal, since an error body has none of the keys
  // read below.
  for (const auto& row : rows) {
    const reply r = get(port(), std::string("/api/v1/evaluate?") + row.query);
    ASSERT_EQ(r.status, 200) << row.query << ": " << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8");
    // A finite patm makes p a gauge pressure, to which the atmospheric pressure is added in the
    // conversion; a NaN marks a row without patm, and its patm_unit is then not used.
    const gascalc::gas_input x =
        std::isnan(row.patm) ? gascalc::convert(row.rec, row.units)
                             : gascalc::convert_gauge(row.rec, row.units, row.patm, row.patm_unit);
    expect_element(parse(r), -1, x, row.query);
  }
}

// Whole bodies are compared as text, which also fixes what a parsed comparison would miss: the
// order of the keys, the absence of blanks, the form of the exponent and the newline at the end.
// The digits are written out here, so unlike the tests that ask the library, this one has to be
// updated if the formulas change even in a last bit.
TEST_F(ServeApi, NumbersAreTheShortestTextOrTheDigitsAsked) {
  const reply shortest = get(port(), "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1");
  EXPECT_EQ(shortest.body,
            "{\"in_range\":true,\"limit\":\"\",\"z\":0.9147348652307955,\"zc\":0.998005037775,"
            "\"k\":0.916563374539821,\"r\":36.826256749229046,\"u\":1.2009258235872567e-05,"
            "\"w\":1.337283871817341,\"p_mpa\":5,\"t_k\":300}\n");
  // The console program's nine digits.
  const reply nine = get(port(), "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&digits=9");
  // The digits are significant ones, not decimals: r goes from 36.826256749229046 to 36.8262567
  // and u from 1.2009258235872567e-05 to 1.20092582e-05. They are a maximum, as 5 and 300 get no
  // zeros after them.
  EXPECT_EQ(nine.body,
            "{\"in_range\":true,\"limit\":\"\",\"z\":0.914734865,\"zc\":0.998005038,"
            "\"k\":0.916563375,\"r\":36.8262567,\"u\":1.20092582e-05,\"w\":1.33728387,"
            "\"p_mpa\":5,\"t_k\":300}\n");
  // A density outside the limits takes away the six results but not the converted p and t, which
  // are known whatever the verdict.
  const reply out = get(port(), "/api/v1/evaluate?p=5&t=300&den=0.5&co2=1&n2=1");
  EXPECT_EQ(out.body,
            "{\"in_range\":false,\"limit\":\"den\",\"z\":null,\"zc\":null,\"k\":null,\"r\":null,"
            "\"u\":null,\"w\":null,\"p_mpa\":5,\"t_k\":300}\n");
}

// null is a missing value: a row whose inputs are all missing has no data
// (no verdict: in_range and limit null), not counting an input given as one
// value for every row unless all are; a row with data and a missing value
// fails that value's limit.
TEST_F(ServeApi, RowsWithoutData) {
  // In the first row, element 1 has no p and no t; den, co2 and n2 are single values for all the
  // rows and do not make it data. Element 2 has a t, so its missing p is a failed limit. When the
  // inputs are all single values, as in the third row, the one given does count, and den is the
  // first limit to fail. The last two rows differ in their extra array: a volume v leaves the row
  // without data, while a patm makes it one with data.
  const struct {
    const char* body;
    const char* in_range;
    const char* limit;
  } rows[] = {
      {R"({"p":[5,null,null],"t":[300,null,300],"den":0.7,"co2":1,"n2":1})", "[true,null,false]",
       R"(["",null,"p"])"},
      {R"({"p":null,"t":null,"den":null,"co2":null,"n2":null})", "[null]", "[null]"},
      {R"({"p":null,"t":null,"den":null,"co2":null,"n2":1})", "[false]", R"(["den"])"},
      {R"({"p":[null],"t":[null],"den":[null],"co2":[null],"n2":[null],"v":[10]})", "[null]",
       "[null]"},
      {R"({"p":[null],"t":[null],"den":[null],"co2":[null],"n2":[null],"patm":[0.1]})", "[false]",
       R"(["den"])"},
  };
  for (const auto& row : rows) {
    const reply r = post(port(), "/api/v1/evaluate", row.body, "application/json");
    ASSERT_EQ(r.status, 200) << row.body << ": " << r.body;
    const json j = json::parse(r.body);
    // dump() writes compact text, so one comparison covers the length, the order and the
    // difference between null and false. Single values too are answered with arrays of one
    // element, hence "[null]".
    EXPECT_EQ(j["in_range"].dump(), row.in_range) << row.body;
    EXPECT_EQ(j["limit"].dump(), row.limit) << row.body;
    for (size_t i = 0; i < j["in_range"].size(); ++i) {
      // Rows with a verdict are passed over; for the others, no result may be given either, as
      // there was nothing to compute from.
      if (!j["in_range"][i].is_null()) continue;
      for (const char* key : {"z", "zc", "k", "r", "u", "w"}) {
        EXPECT_TRUE(j[key][i].is_null()) << row.body << " " << key;
      }
    }
  }
}

// Arrays must agree in length and a single value is repeated beside them: "p": [5, 6, 13] with
// "t": 300 gives three elements at 300 K. Arrays pair by position, so with patm [0.101325, 0.1]
// the p of 4.9 goes with the first and 50 with the second. Empty arrays are no error but give an
// answer of empty arrays, and single values alone give arrays of one.
TEST_F(ServeApi, EvaluatePostBroadcastsArrays) {
  // Used by the row whose units are spelled in Cyrillic and with a degree sign: the body is UTF-8,
  // and these names must lead to the same units as kPa and C.
  const gascalc::record_units kpa_c = units(unit::kpa, unit::c);
  const struct {
    const char* body;
    std::vector<gascalc::gas_input> want;
  } rows[] = {
      {R"({"p": [5, 6, 13], "t": 300, "den": 0.7, "co2": 1, "n2": 1})",
       {gascalc::to_fractions({5, 300, 0.7, 1, 1}), gascalc::to_fractions({6, 300, 0.7, 1, 1}),
        gascalc::to_fractions({13, 300, 0.7, 1, 1})}},
      {R"({"p": 5, "t": 300, "den": 0.7, "co2": 1, "n2": 1})",
       {gascalc::to_fractions({5, 300, 0.7, 1, 1})}},
      {R"({"p": [5], "t": [300], "den": [0.7], "co2": [1], "n2": [1]})",
       {gascalc::to_fractions({5, 300, 0.7, 1, 1})}},
      {R"({"p": [], "t": 300, "den": 0.7, "co2": 1, "n2": [], "digits": 9})", {}},
      {R"({"p": [5000, 4000], "p_unit": "кПа", "t": [26.85, -10], "t_unit": "°C",
           "den": [0.7, 0.8], "co2": 1, "n2": 1e0})",
       {gascalc::convert({5000, 26.85, 0.7, 1, 1}, kpa_c),
        gascalc::convert({4000, -10, 0.8, 1, 1}, kpa_c)}},
      {R"({"p": [4.9, 50], "t": 300, "den": 0.7, "co2": 1, "n2": 1, "patm": [0.101325, 0.1]})",
       {gascalc::convert_gauge({4.9, 300, 0.7, 1, 1}, {}, 0.101325, unit::mpa),
        gascalc::convert_gauge({50, 300, 0.7, 1, 1}, {}, 0.1, unit::mpa)}},
      {R"({"p": 49, "p_unit": "bar", "t": 300, "den": 0.7, "co2": 1, "n2": 1,
           "patm": 760, "patm_unit": "мм рт. ст."})",
       {gascalc::convert_gauge({49, 300, 0.7, 1, 1}, units(unit::bar), 760, unit::mmhg)}},
  };
  for (const auto& row : rows) {
    const reply r = post(port(), "/api/v1/evaluate", row.body, "application/json");
    ASSERT_EQ(r.status, 200) << row.body << ": " << r.body;
    const json a = parse(r);
    for (const char* key : {"in_range", "limit", "z", "zc", "k", "r", "u", "w", "p_mpa", "t_k"}) {
      // The lengths are checked before the elements are read, since reading past the end would
      // throw. For the row with empty arrays this is the whole check, as the loop below does not
      // run. A key answered as a single number would fail here too unless one element is wanted.
      ASSERT_EQ(a.at(key).size(), row.want.size()) << row.body << " " << key;
    }
    for (size_t i = 0; i < row.want.size(); ++i) {
      expect_element(a, static_cast<int>(i), row.want[i], row.body);
    }
  }
}

// Every error: its status and the words of its message.
TEST_F(ServeApi, ErrorsNameTheirCause) {
  // A complete query that by itself is answered, so a row that appends something to it is refused
  // for that addition and not for a missing input.
  const std::string ok = "p=5&t=300&den=0.7&co2=1&n2=1";
  const std::string json_type = "application/json";
  // An empty type means that request_text() sends neither Content-Type nor Content-Length, which
  // suits the rows without a body. The error is looked for as a part of the message; two rows with
  // the same table check two parts of one long message. The row for 'jobs' holds the full list of
  // known parameters in order, so a new table option has to be added there. Targets go out as
  // written: the client does not shorten "/../../etc/passwd", so the server meets the dots itself.
  const struct {
    std::string method, target, body, type;
    int status;
    std::string error;  // a part of the message
  } rows[] = {
      {"GET", "/api/v1/evaluate?t=300&den=0.7&co2=1&n2=1", "", "", 400, "missing parameter 'p'"},
      {"GET", "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1", "", "", 400, "missing parameter 'n2'"},
      {"GET", "/api/v1/evaluate?p=5&t=300&den=abc&co2=1&n2=1", "", "", 400,
       "parameter 'den': not a number: 'abc'"},
      {"GET", "/api/v1/evaluate?p=5&t=300&den=&co2=1&n2=1", "", "", 400, "parameter 'den': empty"},
      {"GET", "/api/v1/evaluate?p=0x5&t=300&den=0.7&co2=1&n2=1", "", "", 400,
       "parameter 'p': not a number"},
      {"GET", "/api/v1/evaluate?p=nan&t=300&den=0.7&co2=1&n2=1", "", "", 400,
       "parameter 'p': not a number"},
      {"GET", "/api/v1/evaluate?" + ok + "&temp=300", "", "", 400, "unknown parameter 'temp'"},
      {"GET", "/api/v1/evaluate?" + ok + "&p=6", "", "", 400, "parameter 'p' given twice"},
      {"GET", "/api/v1/evaluate?" + ok + "&p_unit=C", "", "", 400,
       "parameter 'p_unit': C is not a pressure unit; p takes MPa, kPa"},
      {"GET", "/api/v1/evaluate?" + ok + "&p_unit=barg", "", "", 400,
       "parameter 'p_unit': p's unit 'barg' says gauge pressure, which needs patm"},
      {"GET", "/api/v1/evaluate?" + ok + "&p_unit=psia&patm=0.1", "", "", 400,
       "parameter 'p_unit': p's unit 'psia' says absolute pressure, but patm is given"},
      {"GET", "/api/v1/evaluate?" + ok + "&t_unit=R", "", "", 400,
       "parameter 't_unit': unknown unit 'R' for t; t takes K, C, F"},
      {"GET", "/api/v1/evaluate?" + ok + "&digits=18", "", "", 400, "parameter 'digits'"},
      {"GET", "/api/v1/evaluate?" + ok + "&digits=2.5", "", "", 400, "parameter 'digits'"},
      {"POST", "/api/v1/evaluate", "{\"p\":5", json_type, 400, "body: not JSON: parse error"},
      {"POST", "/api/v1/evaluate", "", json_type, 400, "body: not JSON"},
      {"POST", "/api/v1/evaluate", "[5, 300]", json_type, 400, "body: not a JSON object"},
      {"POST", "/api/v1/evaluate", R"({"p":"5","t":300,"den":0.7,"co2":1,"n2":1})", json_type, 400,
       "key 'p': is a string, not a number or an array of numbers"},
      {"POST", "/api/v1/evaluate", R"({"p":[5,true],"t":300,"den":0.7,"co2":1,"n2":1})", json_type,
       400, "key 'p': an element is true or false, not a number"},
      {"POST", "/api/v1/evaluate", R"({"p":[[5]],"t":300,"den":0.7,"co2":1,"n2":1})", json_type,
       400, "key 'p': an element is an array"},
      {"POST", "/api/v1/evaluate", R"({"p":[5,6],"t":[1,2,3],"den":0.7,"co2":1,"n2":1})", json_type,
       400, "arrays of different lengths: 'p' has 2 elements, 't' has 3"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1})", json_type, 400,
       "missing key 'n2'"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"x":1})", json_type,
       400, "unknown key 'x'"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"p":6,"t":300,"den":0.7,"co2":1,"n2":1})", json_type,
       400, "key 'p' given twice"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"t_unit":1})",
       json_type, 400, "key 't_unit': is a number, not a string"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"n2_unit":"K"})",
       json_type, 400, "key 'n2_unit': K is not a content unit; n2 takes %, fraction"},
      {"POST", "/api/v1/evaluate",
       R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"patm":29.9,"patm_unit":"inHg"})", json_type, 400,
       "key 'patm_unit': unknown unit 'inHg' for patm"},
      {"POST", "/api/v1/evaluate", R"({"p":1e999,"t":300,"den":0.7,"co2":1,"n2":1})", json_type,
       400, "body: not JSON: number overflow"},
      {"POST", "/api/v1/evaluate?p=5", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1})", json_type,
       400, "parameter 'p': POST takes its inputs in the JSON body only"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1})", "text/plain", 415,
       "send the inputs as application/json, not 'text/plain'"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1})",
       "application/json; charset=latin1", 415, "JSON must be UTF-8"},
      {"POST", "/api/v1/table", "5,300,0.7,1,1\n", "application/json", 415,
       "send the table itself as the body, as text/csv"},
      {"POST", "/api/v1/table", "5,300,0.7,1,1\n", "multipart/form-data; boundary=x", 415,
       "as text/csv"},
      {"POST", "/api/v1/table?delimiter=pipe", "5,300,0.7,1,1\n", "text/csv", 400,
       "delimiter: unknown separator 'pipe': ',' (comma), ';' (semicolon), tab or space"},
      {"POST", "/api/v1/table?decimal=dot", "5,300,0.7,1,1\n", "text/csv", 400,
       "decimal: comma or point, not 'dot'"},
      {"POST", "/api/v1/table?digits=18", "5,300,0.7,1,1\n", "text/csv", 400,
       "digits: 18 is not in 0 to 17"},
      {"POST", "/api/v1/table?jobs=4", "5,300,0.7,1,1\n", "text/csv", 400,
       "unknown parameter 'jobs'; known: delimiter, decimal, digits, column, const, "
       "const_from_title, unit, pressure, compare, tolerance, encoding, skip, header, replace, "
       "sheet, format, summary"},
      {"POST", "/api/v1/table?delimiter=comma&decimal=comma", "5,300,0.7,1,1\n", "text/csv", 400,
       "decimal=comma needs a separator other than a comma"},
      {"POST", "/api/v1/table?decimal=comma", "5,300,0.7,1,1\n", "text/csv", 400,
       "decimal=comma needs a separator other than a comma"},
      {"POST", "/api/v1/table", "a;p;t\n1;5;300\n", "text/csv", 400,
       "table:1: the header names no field for den, co2 and n2"},
      {"POST", "/api/v1/table", "a;p;t\n1;5;300\n", "text/csv", 400,
       "\n  or say where each input is with column=INPUT=FIELD, a field number or a name (e.g. "
       "column=den=N for field N), or give it with const=INPUT=NUMBER"},
      {"POST", "/api/v1/table?unit=t=X", "5;300;0,7;1;1\n", "text/csv", 400,
       "unit=t=X: unknown unit 'X' for t; t takes K, C, F"},
      {"POST", "/api/v1/table?column=q=3", "5;300;0,7;1;1\n", "text/csv", 400,
       "column=q=3: unknown input 'q'; the inputs are p, t, den, co2, n2, patm, v"},
      {"POST", "/api/v1/table?const=den=abc", "5;300;0,7;1;1\n", "text/csv", 400,
       "const=den=abc: 'abc' is not a number"},
      {"POST", "/api/v1/table?encoding=koi8-r", "5;300;0,7;1;1\n", "text/csv", 400,
       "encoding: unknown encoding 'koi8-r': utf-8 or cp1251"},
      {"POST", "/api/v1/table?skip=-1", "5;300;0,7;1;1\n", "text/csv", 400,
       "skip: -1 is not in 0 to 1000000000"},
      {"POST", "/api/v1/table?header=maybe", "5;300;0,7;1;1\n", "text/csv", 400,
       "header: yes or no, not 'maybe'"},
      {"POST", "/api/v1/table?skip=1&skip=2", "5;300;0,7;1;1\n", "text/csv", 400,
       "skip is given twice"},
      {"GET", "/api/v1/table", "", "", 405, "'GET' is not allowed here; allowed: POST, OPTIONS"},
      {"DELETE", "/api/v1/evaluate", "", "", 405, "allowed: GET, HEAD, POST, OPTIONS"},
      {"POST", "/", "x", "text/plain", 405, "allowed: GET, HEAD, OPTIONS"},
      {"PUT", "/healthz", "x", "text/plain", 405, "allowed: GET, HEAD, OPTIONS"},
      {"GET", "/api/v2/evaluate", "", "", 404, "no such path: '/api/v2/evaluate'"},
      // As JSON has them: a number past the doubles, and patm's unit without patm.
      {"GET", "/api/v1/evaluate?p=1e400&t=300&den=0.7&co2=1&n2=1", "", "", 400,
       "parameter 'p': '1e400' is out of the range of a double"},
      {"POST", "/api/v1/evaluate", R"({"p":1e400,"t":300,"den":0.7,"co2":1,"n2":1})",
       "application/json", 400, "number overflow"},
      {"GET", "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&patm_unit=kPa", "", "", 400,
       "parameter 'patm_unit' without 'patm'"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"patm_unit":"kPa"})",
       "application/json", 400, "key 'patm_unit' without 'patm'"},
      // What the library refuses: the first element so refused, named.
      {"POST", "/api/v1/evaluate",
       R"({"p":[4,4,4],"t":300,"den":0.7,"co2":1,"n2":1,"patm":[0.1,750,1]})", "application/json",
       400,
       "key 'patm', element 1: 750 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); in "
       "mmHg? patm_unit=mmHg"},
      {"POST", "/api/v1/evaluate", R"({"p":5,"t":300,"den":0.7,"co2":1,"n2":1,"v":-1})",
       "application/json", 400, "key 'v': -1 is no volume: a working volume is not negative"},
      {"GET", "/etc/passwd", "", "", 404, "no such path"},
      {"GET", "/../../etc/passwd", "", "", 404, "no such path"},
  };
  for (const auto& row : rows) {
    const std::string what = row.method + " " + row.target + " " + row.body;
    // A connection for each row, so that a server closing after an error does not disturb the next
    // one.
    const reply r = round_trip(port(), request_text(row.method, row.target, row.body, row.type));
    EXPECT_EQ(r.status, row.status) << what << ": " << r.body;
    EXPECT_EQ(r.header("content-type"), "application/json; charset=utf-8") << what;
    const json j = parse(r);
    // Fatal, because the lines below read "error", and on anything but an object that would throw.
    // The checks of status and type above are not, so a wrong answer is shown with all that is
    // wrong in it.
    ASSERT_TRUE(j.is_object() && j.contains("error")) << what << ": " << r.body;
    EXPECT_NE(j["error"].get<std::string>().find(row.error), std::string::npos)
        << what << ": " << r.body;
    // The table endpoint names its options as its parameters, never as
    // gascalc-batch's flags.
    if (row.target.rfind("/api/v1/table", 0) == 0) {
      // The short flags are looked for with a blank on both sides: a message may well contain a
      // single hyphen, as in "utf-8", "koi8-r" or "-1 is not in 0 to 1000000000", without naming a
      // flag.
      for (const char* flag : {"--", " -c ", " -u ", " -d "}) {
        EXPECT_EQ(j["error"].get<std::string>().find(flag), std::string::npos)
            << what << ": " << flag;
      }
    }
    // Here the header must merely be there; its exact value is compared for one endpoint after the
    // loop.
    if (row.status == 405) {
      EXPECT_NE(r.header("allow"), "") << what;
    }
  }
  // The Allow header lists exactly what the message says.
  EXPECT_EQ(get(port(), "/api/v1/table").header("allow"), "POST, OPTIONS");
}

// The limit is 2^20 = 1048576 elements in an array, and the loop runs up to and including that
// number, so the body has 1048577, one too many. At two bytes an element it is about 2 MiB. The
// answer must be the endpoint's own 413 with its message, which is why the text is checked beside
// the status: a general limit on the size of a body could give the same number.
TEST_F(ServeApi, TooManyElementsIsATable) {
  std::string body = "{\"p\":[";
  for (size_t i = 0; i <= (size_t{1} << 20); ++i) body += i == 0 ? "5" : ",5";
  body += "],\"t\":300,\"den\":0.7,\"co2\":1,\"n2\":1}";
  const reply r = post(port(), "/api/v1/evaluate", body, "application/json");
  EXPECT_EQ(r.status, 413);
  EXPECT_NE(r.body.find("more than 1048576 elements"), std::string::npos) << r.body;
}

TEST_F(ServeApi, HealthAndPage) {
  const reply health = get(port(), "/healthz");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, "ok\n");
  const reply page = get(port(), "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.header("content-type"), "text/html; charset=utf-8");
  // Nothing the page needs is loaded from elsewhere.
  EXPECT_NE(page.header("content-security-policy").find("default-src 'none'"), std::string::npos);
  // The form's fields carry the names of the API's parameters; a renamed field would no longer
  // match what the evaluate endpoint takes.
  for (const char* name : {"p", "t", "den", "co2", "n2"}) {
    EXPECT_NE(page.body.find("name=\"" + std::string(name) + "\""), std::string::npos) << name;
  }
  // These are the ways markup and styles could refer to something outside. The search is plain
  // text over the whole page, so an ordinary link with an absolute address fails it too, as does
  // any url( in its styles.
  for (const char* outside : {"src=\"http", "href=\"http", "url(", "@import"}) {
    EXPECT_EQ(page.body.find(outside), std::string::npos) << outside;
  }
  // A piece of the page's Russian text, compared byte for byte as UTF-8: it would not be found if
  // the page were sent in another encoding than its header says.
  EXPECT_NE(page.body.find("Метод работает"), std::string::npos);
  // HEAD: the same headers, no body.
  const reply head = round_trip(port(), request_text("HEAD", "/"));
  EXPECT_EQ(head.status, 200);
  // The length announced is that of the body which GET sends, so a client can learn the size
  // without fetching the page.
  EXPECT_EQ(head.header("content-length"), std::to_string(page.body.size()));
  // One connection, several requests.
  connection c(port());
  for (int i = 0; i < 3; ++i) {
    // A request goes out after the answer before it has been read whole. If the server closed in
    // between, the send or the read would fail; if it left extra bytes behind, the next answer
    // would not parse as "ok".
    ASSERT_TRUE(c.send(request_text("GET", "/healthz")));
    EXPECT_EQ(c.read().body, "ok\n") << i;
  }
}

TEST_F(ServeApi, AccessLogHasALinePerRequest) {
  // The unknown parameter mark brings the 400, which shows that refused requests are logged as
  // well. Its value is an encoded quote and newline, the two characters that could end the quoted
  // field or the line early; the log must show them as \x22 and \x0A.
  const reply r = get(port(), "/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&mark=%22%0A");
  EXPECT_EQ(r.status, 400);
  // Written once the answer is sent; control characters and quotes of the
  // request never reach the log raw.
  const std::string line =
      "\"GET /api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1&mark=\\x22\\x0A\" 400 ";
  // The answer can reach this test before its log line is written, so the log is polled, at most
  // 200 times with 10 ms between, about two seconds in all. The loop ends as soon as the line is
  // found.
  for (int i = 0; i < 200 && server->err().find(line) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Searched once more after the wait, so that a line which did not come fails the test with the
  // log as it stands. The text looked for ends after the status; what follows on the line is left
  // open.
  EXPECT_NE(server->err().find(line), std::string::npos) << server->err();
}

}  // namespace
