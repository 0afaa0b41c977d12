// The JSON body of POST /api/v1/evaluate, read by events straight into the
// input columns: the document is never built as a tree.
#include <limits>
#include <nlohmann/json.hpp>

#include "calc/text.h"
#include "inputs.h"

namespace gascalc_serve {

namespace {

using json = nlohmann::json;
using namespace input_keys;

// Takes the parser's events and fills the columns of in_ as they arrive. depth_ is 0 outside the
// document's object, 1 inside it and 2 inside an input's array; key_ and name_ hold the last key
// read, which tells a value's handler where the value belongs. A handler that returns false stops
// the parse, and does so through fail(), so status is then set and error holds the message. What
// was stored before a failure stays in in_.
class inputs_reader : public nlohmann::json_sax<json> {
 public:
  explicit inputs_reader(evaluation_inputs& in) : in_(in) {
    // number() appends, so the columns must start empty.
    for (auto& v : in_.values) v.clear();
  }

  int status = 0;
  std::string error;
  std::array<bool, input_count> given{};

  // null for an input: the value is missing (NaN), as an outage in an archive.
  bool null() override {
    // A null takes a place in the column like a number, so [1, null, 3] still has three elements.
    if (key_.k == kind::input && depth_ >= 1)
      return number(std::numeric_limits<double>::quiet_NaN());
    return fail_value("null");
  }
  bool boolean(bool) override { return fail_value("true or false"); }
  bool number_integer(number_integer_t v) override { return number(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return number(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return number(v); }
  bool string(string_t& s) override {
    // Units are taken only directly in the object, since one unit holds for a whole column.
    if (depth_ == 1 && key_.k == kind::unit) {
      if (set_unit(in_, key_.which, label(), s, error)) return true;
      return fail(bad_request);
    }
    return fail_value("a string");
  }
  bool binary(binary_t&) override { return fail_value("binary"); }
  bool start_object(std::size_t) override {
    // Only the outermost object is accepted; one as a value, or inside an array, is refused.
    if (depth_ == 0) return ++depth_, true;
    return fail_value("an object");
  }
  bool key(string_t& name) override {
    key_ = classify(name);
    // Set before the checks below, because label() quotes name_ in their messages.
    name_ = name;
    if (key_.k == kind::unknown) {
      error = unknown("key", name);
      return fail(bad_request);
    }
    // p and p_unit have separate flags. Without them a repeated "p" would append to the column
    // already read.
    bool& seen = key_.k == kind::input  ? given[at(key_.which)]
                 : key_.k == kind::unit ? unit_given_[at(key_.which)]
                                        : digits_given_;
    if (seen) {
      error = label() + " given twice";
      return fail(bad_request);
    }
    seen = true;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && key_.k == kind::input) {
      // Set for an array of one element too, so that it takes part in the length check of
      // read_json_inputs.
      in_.is_array[at(key_.which)] = true;
      return ++depth_, true;
    }
    return fail_value("an array");
  }
  bool end_array() override { return --depth_, true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // The library's text after its tag: "[json.exception.parse_error.101] parse error at ...".
    std::string what = e.what();
    const size_t tag = what.find("] ");
    error = "body: not JSON: " + (tag == std::string::npos ? what : what.substr(tag + 2));
    return fail(bad_request);
  }

 private:
  std::string label() const { return "key " + gascalc::text::quote(name_); }
  bool fail(int s) {
    // The first status stands. Callers set error before they come here.
    if (status == 0) status = s;
    return false;
  }
  // The wording follows the depth: in {"t": [1, "x"]} the string is met at depth 2, giving "an
  // element is a string, not a number", while {"t": "x"} gives "is a string, not a number or an
  // array of numbers".
  bool fail_value(const char* what) {
    if (depth_ == 0) {
      error = "body: not a JSON object";
    } else if (key_.k == kind::input) {
      error = label() + (depth_ == 2 ? ": an element is " : ": is ") + what + ", not a number" +
              (depth_ == 2 ? "" : " or an array of numbers");
    } else {
      error =
          label() + ": is " + what + ", not " + (key_.k == kind::unit ? "a string" : "a number");
    }
    return fail(bad_request);
  }
  bool number(double v) {
    if (depth_ == 1 && key_.k == kind::digits) {
      if (set_digits(in_, v, label(), error)) return true;
      return fail(bad_request);
    }
    // Reached at depth 0 when the whole body is a bare number, and for a number given as a unit.
    if (key_.k != kind::input || depth_ < 1) return fail_value("a number");
    std::vector<double>& column = in_.values[at(key_.which)];
    // Tested before the push: the element that makes 1048576 is still taken, and the next one is
    // answered with 413.
    if (column.size() == max_elements) {
      error = label() + ": more than " + std::to_string(max_elements) +
              " elements; send so large a job as a table to /api/v1/table";
      return fail(payload_too_large);
    }
    column.push_back(v);
    return true;
  }

  evaluation_inputs& in_;
  int depth_ = 0;
  input_keys::key key_{kind::unknown, input::p};
  std::string name_;
  std::array<bool, input_count> unit_given_{};
  bool digits_given_ = false;
};

}  // namespace

int read_json_inputs(std::string_view body, evaluation_inputs& in, std::string& error) {
  inputs_reader reader(in);
  // The result is not looked at: a handler that refuses has set reader.status.
  json::sax_parse(body.begin(), body.end(), &reader);
  if (reader.status != 0) {
    error = reader.error;
    return reader.status;
  }
  error = missing(reader.given, "key");
  if (error.empty()) error = patm_unit_alone(in, "key");
  if (!error.empty()) return bad_request;
  // Arrays of one length; numbers broadcast.
  const char* first = nullptr;
  in.count = 1;
  for (const input i : gascalc::inputs_in_order) {
    // Only arrays set the count and must agree. An array of one is not broadcast here: p [1]
    // beside t [1, 2] is refused, while p 1 beside it gives two elements.
    if (!in.is_array[at(i)]) continue;
    const size_t n = in.values[at(i)].size();
    if (first == nullptr) {
      first = gascalc::input_name(i), in.count = n;
    } else if (n != in.count) {
      error = "arrays of different lengths: '" + std::string(first) + "' has " +
              std::to_string(in.count) + " elements, '" + gascalc::input_name(i) + "' has " +
              std::to_string(n);
      return bad_request;
    }
  }
  return 0;
}

}  // namespace gascalc_serve
