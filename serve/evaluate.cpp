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

// True when element `i` has no data: its inputs (p to patm; v never counts)
// all missing (NaN, from null), not counting those given as one value for
// every element unless every input is one, as gascalc-batch's gap and the
// module's row without data.
bool no_data(const evaluation_inputs& in, size_t i) {
  bool any_array = false;
  for (const input k : gascalc::evaluation_inputs) {
    any_array = any_array || (k != input::v && in.is_array[at(k)]);
  }
  for (const input k : gascalc::evaluation_inputs) {
    if (k == input::v || in.values[at(k)].empty()) continue;
    if (any_array && !in.is_array[at(k)]) continue;
    if (!std::isnan(in.value(k, i))) return false;
  }
  return true;
}

element evaluate_element(const evaluation_inputs& in, size_t i) {
  const gascalc::gas_input x = converted(in, i);
  const gascalc::gas_evaluation e = gascalc::evaluate_input(x);
  const gascalc::gas_results& r = e.results;
  // vc as gascalc-batch computes it; none (null) outside the limits.
  const double vc = in.volume() && e.limit == gascalc::gas_limit::none
                        ? gascalc::compute_vc(in.value(input::v, i), x.p, x.t, r.k)
                        : std::numeric_limits<double>::quiet_NaN();
  return {no_data(in, i), e.limit, {r.z, r.zc, r.k, r.r, r.u, r.w, x.p, x.t, vc}};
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

// The arrays answer: {"in_range":[...],"limit":[...],...}, key by key.
class arrays_source : public body_source {
 public:
  arrays_source(const evaluation_inputs& in) : digits_(in.digits), keys_(key_count(in)) {
    elements_.reserve(in.count);
    for (size_t i = 0; i < in.count; ++i) elements_.push_back(evaluate_element(in, i));
  }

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
        *p++ = '}';
        *p++ = '\n';
      }
    }
    return static_cast<size_t>(p - out);
  }

 private:
  std::vector<element> elements_;
  int digits_;
  int keys_;
  int key_ = 0;
  size_t i_ = 0;
  bool opened_ = false;
};

}  // namespace

std::string evaluation_object(const evaluation_inputs& in) {
  const element e = evaluate_element(in, 0);
  std::string out = "{";
  char value[max_json_number + 8];
  for (int key = 0; key < key_count(in); ++key) {
    if (key != 0) out += ',';
    out += '"';
    out += answer_keys[static_cast<size_t>(key)];
    out += "\":";
    out.append(value, write_value(value, e, key, in.digits));
  }
  out += "}\n";
  return out;
}

size_t evaluation_bytes(const evaluation_inputs& in) {
  size_t bytes = in.count * sizeof(element);
  for (const auto& v : in.values) bytes += v.capacity() * sizeof(double);
  return bytes;
}

std::unique_ptr<body_source> evaluation_arrays(const evaluation_inputs& in) {
  return std::make_unique<arrays_source>(in);
}

}  // namespace gascalc_serve
