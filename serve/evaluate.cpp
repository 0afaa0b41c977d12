#include "evaluate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "json_text.h"

namespace gascalc_serve {

const std::array<const char*, 11> answer_keys = {"in_range", "limit", "z",     "zc",  "k", "r",
                                                 "u",        "w",     "p_mpa", "t_k", "vc"};

namespace {

// One element evaluated: what the answer says of it.
struct element {
  bool no_data;  // its inputs all missing: no verdict
  gascalc::gas_limit limit;
  double numbers[9];  // z zc k r u w, then the converted p and t, then vc
};

// Element `i` by the library's rules, with `evaluator` (of the rules'
// method, which keeps the gross method's analysis from element to element),
// into `r` and `e`; false when refused (r.why).
bool evaluate_element(const evaluation_inputs& in, const gascalc::record_rules& rules, size_t i,
                      gascalc::gas_evaluator& evaluator, gascalc::record_result& r, element& e) {
  rules.evaluate(values_of(in, i), r, evaluator);
  if (r.status == gascalc::record_status::refused) return false;
  const gascalc::gas_input& x = r.input;
  const gascalc::gas_results& res = r.evaluation.results;
  e = {r.status == gascalc::record_status::no_data,
       r.evaluation.limit,
       {res.z, res.zc, res.k, res.r, res.u, res.w, x.p, x.t, r.vc}};
  return true;
}

// The page's name of each input's field, for the Russian fix.
const char* field_name(input in) {
  switch (in) {
    case input::p:
      return "Давление";
    case input::t:
      return "Температура";
    case input::den:
      return "Плотность";
    case input::co2:
      return "Диоксид углерода";
    case input::n2:
      return "Азот";
    case input::patm:
      return "Атм. давление";
    case input::v:
    case input::v_index:  // a table's alone: never an element's
      break;
  }
  return "v";
}

// The keys of the answer: vc only when v is given.
int key_count(const evaluation_inputs& in) {
  return static_cast<int>(answer_keys.size()) - (in.volume() ? 0 : 1);
}

char* put(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// Writes the value of key `key` for `e` at `out` (room for max_json_number
// plus quotes) and returns the end.
char* write_value(char* out, const element& e, int key, int digits) {
  if (key <= 1 && e.no_data) return put(out, "null");
  if (key == 0) {
    return put(out, e.limit == gascalc::gas_limit::none ? "true" : "false");
  }
  if (key == 1) {
    *out++ = '"';
    out = put(out, gascalc::limit_name(e.limit));
    *out++ = '"';
    return out;
  }
  return write_json_number(out, e.numbers[key - 2], digits);
}

// The method, after the keys: ,"method":"gross"}.
char* put_method(char* out, gascalc::gas_method m) {
  out = put(out, ",\"method\":\"");
  out = put(out, gascalc::method_name(m));
  return put(out, "\"}");
}

// The arrays answer: {"in_range":[...],"limit":[...],...,"method":"nx19"},
// key by key.
class arrays_source : public body_source {
 public:
  arrays_source(const evaluation_inputs& in, std::vector<element> elements)
      : elements_(std::move(elements)),
        digits_(in.digits),
        keys_(key_count(in)),
        method_(in.method) {}

  size_t read(char* out, size_t max) override {
    char* p = out;
    constexpr size_t longest = max_json_number + 32;  // a value, a key, the brackets
    while (key_ < keys_ && (p - out) + longest <= max) {
      if (i_ == 0 && !opened_) {
        *p++ = key_ == 0 ? '{' : ',';
        *p++ = '"';
        p = put(p, answer_keys[key_]);
        p = put(p, "\":[");
        opened_ = true;
      }
      if (i_ < elements_.size()) {
        if (i_ != 0) *p++ = ',';
        p = write_value(p, elements_[i_++], key_, digits_);
        continue;
      }
      *p++ = ']';
      ++key_, i_ = 0, opened_ = false;
      if (key_ == keys_) {
        p = put_method(p, method_);
        *p++ = '\n';
      }
    }
    return static_cast<size_t>(p - out);
  }

 private:
  std::vector<element> elements_;
  int digits_;
  int keys_;
  gascalc::gas_method method_;
  int key_ = 0;
  size_t i_ = 0;
  bool opened_ = false;
};

}  // namespace

response evaluation_object(const evaluation_inputs& in) {
  element e{};
  gascalc::record_result computed;
  gascalc::gas_evaluator evaluator(in.method);
  if (!evaluate_element(in, gascalc::record_rules(record_form_of(in)), 0, evaluator, computed, e)) {
    return refused_answer(computed.why, -1, "parameter");
  }
  response r;
  r.content_type = "application/json; charset=utf-8";
  std::string& out = r.body;
  out.assign(1, '{');
  char value[max_json_number + 8];
  for (int key = 0; key < key_count(in); ++key) {
    if (key != 0) out += ',';
    out += '"';
    out += answer_keys[static_cast<size_t>(key)];
    out += "\":";
    out.append(value, write_value(value, e, key, in.digits));
  }
  // Why the gross method refused the record from its analysis, in its terms.
  if (e.limit > gascalc::gas_limit::p) {
    out += ",\"reason\":";
    append_json_string(out, gascalc::limit_reason(in.method, computed.input, e.limit));
  }
  out.append(value, put_method(value, in.method));
  out += '\n';
  return r;
}

size_t evaluation_bytes(const evaluation_inputs& in) {
  size_t bytes = in.count * sizeof(element);
  for (const auto& v : in.values) bytes += v.capacity() * sizeof(double);
  return bytes;
}

response evaluation_arrays(const evaluation_inputs& in) {
  const gascalc::record_rules rules(record_form_of(in));
  std::vector<element> elements(in.count);
  gascalc::gas_evaluator evaluator(in.method);
  gascalc::record_result computed;
  for (size_t i = 0; i < in.count; ++i) {
    if (!evaluate_element(in, rules, i, evaluator, computed, elements[i])) {
      bool arrays = false;
      for (const bool a : in.is_array) arrays = arrays || a;
      return refused_answer(computed.why, arrays ? static_cast<long>(i) : -1, "key");
    }
  }
  response r;
  r.content_type = "application/json; charset=utf-8";
  r.source = std::make_unique<arrays_source>(in, std::move(elements));
  return r;
}

response refused_answer(const gascalc::refusal& why, long element, std::string_view what) {
  const gascalc::message_fix fix = gascalc::fix_of(why);
  const std::string name = gascalc::input_name(fix.subject);
  std::string english, russian = std::string("поле «") + field_name(fix.subject) + "»";
  if (fix.what == gascalc::message_fix::kind::unit) {
    english = name + "_unit=" + gascalc::unit_name(fix.u);
    russian = std::string("единица поля «") + field_name(fix.subject) + "»";
  } else if (fix.what == gascalc::message_fix::kind::value) {
    english = name + "=NUMBER";
  }
  const std::string subject = gascalc::input_name(why.subject);
  std::string label = std::string(what) + " '" + subject + "'";
  if (element >= 0) label += ", element " + std::to_string(element);
  response r;
  r.status = bad_request;
  r.content_type = "application/json; charset=utf-8";
  r.body = "{\"error\":";
  append_json_string(
      r.body, label + ": " + gascalc::message_text(why, gascalc::language::english, english));
  r.body += ",\"id\":";
  append_json_string(r.body, gascalc::message_name(why.id));
  r.body += ",\"input\":";
  append_json_string(r.body, subject);
  if (element >= 0) r.body += ",\"element\":" + std::to_string(element);
  r.body += ",\"message_ru\":";
  append_json_string(r.body, gascalc::message_text(why, gascalc::language::russian, russian));
  r.body += "}\n";
  return r;
}

}  // namespace gascalc_serve
