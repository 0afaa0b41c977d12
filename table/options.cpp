// What each table option sets, read from its value, and the checks of the
// options together.
#include "table/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "number/number.h"
#include "table/note.h"

namespace gascalc_table {

using gascalc::text::quote;
using namespace gascalc_number;

namespace {

using kind = input_options::choice::kind;

// "-c patm=FIELD or --const patm=NUMBER": the two ways to give `in`.
std::string ways_to_give(option_front front, std::string_view in) {
  const std::string name(in);
  return spelled(front, table_option::column, name + "=FIELD") + " or " +
         spelled(front, table_option::constant, name + "=NUMBER");
}

// The "INPUT=VALUE" items of an option value: split at commas followed by an
// input's name and '='.
bool split_items(std::string_view value, option_front front, table_option option,
                 std::vector<std::pair<input, std::string_view>>& items, std::string& error) {
  // Sets `eq` even when the name is unknown, so that the caller can tell a missing '=' from a
  // wrong input name. The name is trimmed and lowered first, so " P =3" names p.
  auto input_at = [](std::string_view s, size_t& eq) -> std::optional<input> {
    eq = s.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return gascalc::input_named(gascalc::text::ascii_lower(trim_blanks(s.substr(0, eq))));
  };
  size_t start = 0;
  // With <= an empty value still enters the loop once and is refused for want of INPUT=VALUE; with
  // < it would pass as a list of no items. After the last item `start` is one past the size, which
  // ends the loop.
  while (start <= value.size()) {
    const std::string_view rest = value.substr(start);
    size_t eq = 0;
    const std::optional<input> in = input_at(rest, eq);
    if (!in) {
      const std::string_view item = rest.substr(0, rest.find(','));
      error = spelled(front, option, value) + ": " +
              (eq == std::string_view::npos
                   ? "expected INPUT=VALUE"
                   : "unknown input '" + std::string(trim_blanks(item.substr(0, eq))) + "'") +
              "; the inputs are " + gascalc::input_names();
      return false;
    }
    // The item runs to the next comma that starts another item.
    size_t end = rest.size();
    // A comma splits only when an input's name and '=' follow it, so decimal commas survive. In
    // "p=0,6,t=20" the comma at 3 is followed by "6,t=", which names no input, and the one at 5 by
    // "t=", which does: p gets "0,6", and the next item starts at 6.
    for (size_t c = rest.find(',', eq); c != std::string_view::npos; c = rest.find(',', c + 1)) {
      size_t e = 0;
      if (input_at(rest.substr(c + 1), e)) {
        end = c;
        break;
      }
    }
    // The items are views into the caller's `value`, so they must not outlive its text.
    items.emplace_back(*in, trim_blanks(rest.substr(eq + 1, end - eq - 1)));
    start += end + 1;
  }
  return true;
}

// Stores `c` as the way to give `in`, unless one is already there. Fields and constants share this
// slot, so -c p=3 followed by --const p=5 is refused as given twice, just like two -c for p.
// `value` is the whole option value and serves the message only.
bool take(input_options& opts, input in, const input_options::choice& c, std::string_view value,
          table_option option, std::string& error) {
  auto& slot = opts.column[static_cast<size_t>(in)];
  if (slot.how != input_options::choice::kind::none) {
    error = spelled(opts.front, option, value) + ": " + name_of(in) + " is given twice";
    return false;
  }
  slot = c;
  return true;
}

// The field an option names in `text`: a number from 1 to 9999999, or a
// header name. False with `error` set when there is none or the number is
// out of range; `head` starts the message, `what` ends "no field given".
bool read_field_choice(std::string_view text, const std::string& head, const std::string& what,
                       input_options::choice& c, std::string& error) {
  if (text.empty()) {
    error = head + "no field given" + what;
    return false;
  }
  // Text of digits alone is taken as a number, so a header name such as "2024" can't be chosen by
  // name; "12a" is a name.
  if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    // The length is tested first, so that stol sees at most seven digits and can't overflow.
    // Leading zeros count towards the length: "00000003" is refused.
    if (text.size() > 7 || std::stol(std::string(text)) == 0) {
      error = head + "field numbers run from 1";
      if (text.size() > 7) error += " to 9999999";
      return false;
    }
    c.how = input_options::choice::kind::field_number;
    // Fields are kept from 0 inside, so "3" is stored as 2; messages add the 1 back.
    c.field = static_cast<int>(std::stol(std::string(text))) - 1;
  } else {
    c.how = input_options::choice::kind::field_name;
    c.name = std::string(text);
  }
  return true;
}

}  // namespace

// Begins with "; " because it is appended to a message that already says what is wrong.
std::string gauge_hint(option_front front) {
  return "; for a gauge pressure give p's unit without its gauge mark and say " +
         spelled(front, table_option::pressure, "gauge") + ", with patm by " +
         ways_to_give(front, "patm");
}

// The order of the four strings is that of the placeholders {0} to {3} of note_id::unit_not_read,
// so a change here needs the same change in the wordings.
std::vector<std::string> unit_not_read_args(option_front front, input in, gascalc::unit u) {
  const std::string name = name_of(in);
  return {spelled(front, table_option::unit, name + "=" + gascalc::unit_name(u)), name,
          spelled(front, table_option::column, name + "=FIELD"),
          spelled(front, table_option::constant, name + "=NUMBER")};
}

std::string unit_not_read(option_front front, input in, gascalc::unit u) {
  table_note n;
  n.id = note_id::unit_not_read;
  n.args = unit_not_read_args(front, in, u);
  return note_words(n);
}

// Items are stored one by one as they are read. When a later one is refused, as in "p=3,t=0", p is
// already set in `opts`, so the options should not be used after a false return.
bool add_column_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, opts.front, table_option::column, items, error)) return false;
  for (const auto& [in, text] : items) {
    input_options::choice c;
    if (!read_field_choice(text, spelled(opts.front, table_option::column, value) + ": ",
                           std::string(" for ") + name_of(in), c, error)) {
      return false;
    }
    if (!take(opts, in, c, value, table_option::column, error)) return false;
  }
  return true;
}

namespace {

// add_const_option, its refusal as a note.
bool const_option(std::string_view value, input_options& opts, option_refusal& refusal) {
  std::vector<std::pair<input, std::string_view>> items;
  std::string error;
  // Reads `error` when called, not when defined, so split_items or take must have filled it first.
  // The 2 is the note's exit status.
  const auto refused = [&] {
    refusal = {{note_id::option_refused, nullptr, 0, 2, {error}}, std::nullopt};
    return false;
  };
  if (!split_items(value, opts.front, table_option::constant, items, error)) return refused();
  for (const auto& [in, text] : items) {
    input_options::choice c;
    c.how = input_options::choice::kind::constant;
    // A number that parses can still be infinite or not a number, which would spoil the results of
    // the rows it is used on, so finiteness is tested apart.
    if (parse_number(text, true, c.value) != number_status::ok || !std::isfinite(c.value)) {
      // Only this refusal carries the input it concerns in its second member; the others leave it
      // empty.
      refusal = {{note_id::const_not_a_number,
                  nullptr,
                  0,
                  2,
                  {spelled(opts.front, table_option::constant, value), quote(text), name_of(in)}},
                 in};
      return false;
    }
    if (!take(opts, in, c, value, table_option::constant, error)) return refused();
  }
  return true;
}

}  // namespace

bool add_const_option(std::string_view value, input_options& opts, std::string& error) {
  option_refusal refusal;
  if (const_option(value, opts, refusal)) return true;
  error = note_words(refusal.note);
  return false;
}

// Each item passes four checks in turn before it is stored: the text reads as a unit, the unit
// suits the input, a gauge or absolute mark appears on p alone, and the input has no unit yet. As
// with the columns, items before a refused one stay set.
bool add_unit_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, opts.front, table_option::unit, items, error)) return false;
  for (const auto& [in, text] : items) {
    const std::optional<unit_spelling> u = read_unit(text);
    const std::string head = spelled(opts.front, table_option::unit, value) + ": ";
    if (!u) {
      error = head + gascalc::unknown_unit_message(in, quote(text));
      // The hint is given only when p's unit could not be read and its text looks like a gauge
      // unit, where the user can say the same thing with two other options.
      if (in == input::p && looks_gauge(text)) error += gauge_hint(opts.front);
      return false;
    }
    if (const std::string refusal = gascalc::unit_refusal(in, u->u); !refusal.empty()) {
      error = head + refusal;
      return false;
    }
    if (u->kind != pressure_kind::unsaid && in != input::p) {
      error = head + "only p is absolute or gauge; give patm's unit without " + kind_name(u->kind);
      return false;
    }
    auto& slot = opts.unit[static_cast<size_t>(in)];
    if (slot) {
      error = head + "the unit of " + name_of(in) + " is given twice";
      return false;
    }
    slot = u->u;
    // The kind a unit implies is kept apart from opts.pressure, which holds what the pressure
    // option itself says. Other inputs must not touch it, or a later -u t=C would wipe what p's
    // unit said.
    if (in == input::p) opts.unit_kind = u->kind;
  }
  return true;
}

// Takes a single QUANTITY=FIELD, not a list: in "k=3,z=4" the field text is "3,z=4", which is read
// as a header name. Several comparisons need the option repeated.
bool add_compare_option(std::string_view value, input_options& opts, std::string& error) {
  const size_t eq = value.find('=');
  const std::string head = spelled(opts.front, table_option::compare, value) + ": ";
  // Without '=' the name is empty rather than the whole value, and the test of `eq` below refuses
  // it before `eq + 1` is used.
  const std::string name = gascalc::text::ascii_lower(
      trim_blanks(value.substr(0, eq == std::string_view::npos ? 0 : eq)));
  const auto* q = std::find(all_compared_names.begin(), all_compared_names.end(), name);
  if (eq == std::string_view::npos || q == all_compared_names.end()) {
    error = head + "expected QUANTITY=FIELD, QUANTITY one of k, z, vc";
    return false;
  }
  const std::string_view text = trim_blanks(value.substr(eq + 1));
  input_options::choice c;
  if (!read_field_choice(text, head, "", c, error)) return false;
  // The position in all_compared_names is also the index into opts.compare, as it is for the
  // tolerances, so these arrays must keep one order.
  auto& slot = opts.compare[static_cast<size_t>(q - all_compared_names.begin())];
  if (slot.how != input_options::choice::kind::none) {
    error = head + name + " is compared twice";
    return false;
  }
  slot = c;
  return true;
}

namespace {

// The quantity a tolerance item "k=..." names, with `eq` at its '='; -1 for
// none.
int tolerance_quantity(std::string_view item, size_t& eq) {
  // `eq` is set even when the result is -1, and is npos when there is no '='.
  eq = item.find('=');
  if (eq == std::string_view::npos) return -1;
  const std::string name = gascalc::text::ascii_lower(trim_blanks(item.substr(0, eq)));
  const auto* q = std::find(all_compared_names.begin(), all_compared_names.end(), name);
  return q == all_compared_names.end() ? -1 : static_cast<int>(q - all_compared_names.begin());
}

// What is wrong with a tolerance, in English and in Russian; none when both
// are empty.
struct tolerance_problem {
  std::string english;
  std::string russian;
  // Tests the English alone, so a problem must always have its English words; with only the
  // Russian filled in it would count as success.
  bool empty() const { return english.empty(); }
};

// One tolerance, "0.1", "0,1 %" or "0.02 m3", into `t`; none or what is
// wrong.
tolerance_problem read_tolerance(std::string_view text, bool volume_allowed, tolerance& t) {
  text = trim_blanks(text);
  const char* const end = text.data() + text.size();
  double x = 0;
  // Either decimal mark: a tolerance has no thousands.
  const decimal_mark mark =
      text.find(',') != std::string_view::npos ? decimal_mark::comma : decimal_mark::point;
  const char* after = read_leading_number(text.data(), end, mark, x);
  // Written as !(x >= 0) so that a NaN is refused along with negative numbers; x < 0 would let it
  // through.
  if (after == nullptr || !(x >= 0) || !std::isfinite(x)) {
    return {"a deviation in percent, 0 or more, is expected",
            "нужно отклонение в процентах, 0 или больше"};
  }
  const std::string_view unit = trim_blanks({after, static_cast<size_t>(end - after)});
  // `t` is written before the unit is checked, so it may hold a value even when a problem is
  // returned. The callers read into a local and copy it only on success.
  t = {x, false};
  if (unit.empty() || unit == "%") return {};
  // From here the tolerance has a unit other than percent. It must be one of volume, and then the
  // quantity must allow it: "0.02 m3" passes for vc and is refused for k.
  const std::optional<gascalc::unit> u = gascalc::parse_unit(unit);
  if (!u || gascalc::quantity_of(*u) != gascalc::quantity::volume) {
    return {"a deviation in percent, or for vc a volume in m3, is expected, not " + quote(unit),
            "нужно отклонение в процентах, а для vc — объём в м3, а не " + quote(unit)};
  }
  if (!volume_allowed) {
    return {"only vc's tolerance may be a volume (vc=0.02m3); k and z's are in %",
            "объёмом (vc=0.02m3) задаётся только допуск vc; допуски k и z — в %"};
  }
  t.absolute = true;
  return {};
}

// add_tolerance_option, its refusal as a note.
bool tolerance_option(std::string_view value, input_options& opts, option_refusal& refusal) {
  const auto refused = [&](const tolerance_problem& problem) {
    refusal = {
        {note_id::tolerance_refused,
         nullptr,
         0,
         2,
         {spelled(opts.front, table_option::tolerance, value), problem.english, problem.russian}},
        std::nullopt};
    return false;
  };
  size_t eq = 0;
  // Whatever does not start with a known quantity and '=' is read as a bare tolerance, so "x=1" is
  // refused for not being a percentage. A volume is not allowed here, because the value would also
  // apply to k and z.
  if (tolerance_quantity(value, eq) < 0) {  // one tolerance for every quantity
    tolerance t;
    if (const tolerance_problem problem = read_tolerance(value, false, t); !problem.empty()) {
      return refused(problem);
    }
    if (opts.plain_tolerance) {
      return refused({"a tolerance for every quantity is given twice",
                      "допуск для всех величин задан дважды"});
    }
    opts.plain_tolerance = true;
    for (size_t q = 0; q < all_compared; ++q) {
      // Quantities named earlier keep their own tolerance: after "vc=0.02m3", a plain "0.5"
      // changes only the others. In the other order the named one simply overwrites the default.
      if (!opts.tolerance_said[q]) opts.tolerance[q] = t;
    }
    return true;
  }
  // QUANTITY=TOLERANCE items, split at the commas that start another.
  size_t start = 0;
  while (start <= value.size()) {
    const std::string_view rest = value.substr(start);
    const int q = tolerance_quantity(rest, eq);
    if (q < 0) {
      return refused({"expected QUANTITY=PCT, QUANTITY one of k, z, vc",
                      "нужно QUANTITY=PCT, где QUANTITY — k, z или vc"});
    }
    size_t end = rest.size();
    // Splits as split_items does, keeping decimal commas. In "k=0,1,vc=0.02m3" the comma at 3 is
    // followed by "1,vc=", no quantity, and the one at 5 by "vc=", so k reads "0,1" and vc reads
    // "0.02m3".
    for (size_t c = rest.find(',', eq); c != std::string_view::npos; c = rest.find(',', c + 1)) {
      size_t e = 0;
      if (tolerance_quantity(rest.substr(c + 1), e) >= 0) {
        end = c;
        break;
      }
    }
    tolerance t;
    const tolerance_problem problem =
        read_tolerance(rest.substr(eq + 1, end - eq - 1), q == static_cast<int>(compared::vc), t);
    if (!problem.empty()) return refused(problem);
    const auto i = static_cast<size_t>(q);
    if (opts.tolerance_said[i]) {
      const std::string name(all_compared_names[i]);
      return refused(
          {"the tolerance of " + name + " is given twice", "допуск " + name + " задан дважды"});
    }
    // Marked so that a second tolerance for the quantity is refused and a plain one given later
    // leaves it alone.
    opts.tolerance_said[i] = true;
    opts.tolerance[i] = t;
    start += end + 1;
  }
  return true;
}

}  // namespace

bool add_tolerance_option(std::string_view value, input_options& opts, std::string& error) {
  option_refusal refusal;
  if (tolerance_option(value, opts, refusal)) return true;
  error = note_words(refusal.note);
  return false;
}

bool add_pressure_option(std::string_view value, input_options& opts, std::string& error) {
  const std::string v = gascalc::text::ascii_lower(trim_blanks(value));
  // `unsaid` doubles as "not given yet". The test comes before the value is looked at, so a second
  // use is refused even when it repeats the first.
  if (opts.pressure != pressure_kind::unsaid) {
    error = spelled(opts.front, table_option::pressure) + " is given twice";
    return false;
  }
  if (v == "absolute" || v == "abs") {
    opts.pressure = pressure_kind::absolute;
  } else if (v == "gauge") {
    opts.pressure = pressure_kind::gauge;
  } else {
    error = spelled(opts.front, table_option::pressure, value) + ": absolute or gauge";
    return false;
  }
  return true;
}

bool add_method_option(std::string_view value, input_options& opts, std::string& error) {
  std::string v(trim_blanks(value));
  for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::optional<gascalc::gas_method> m = gascalc::method_named(v);
  if (!m) {
    error = spelled(opts.front, table_option::method, value) + ": unknown method " + quote(value) +
            "; the methods are " + gascalc::method_names();
    return false;
  }
  opts.method = *m;
  return true;
}

// Returns the empty string on success, with the number in `value`. The whole text must be the
// number: from_chars skips no blanks and takes no plus sign, so " 5", "+5" and "5x" are refused.
// `value` may have been written even when a problem is returned.
std::string whole_number_problem(std::string_view text, long low, long high, long& value) {
  const char* end = text.data() + text.size();
  const auto [p, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || p != end || error == std::errc::invalid_argument) {
    std::string problem = "a number is expected, not '";
    return problem.append(text).append("'");
  }
  // A number too large for long also lands here: from_chars reports it as out of range, having
  // read all the digits, so the user is told the limits and not that a number was expected.
  if (error != std::errc() || value < low || value > high) {
    std::string problem(text);
    return problem.append(" is not in ")
        .append(std::to_string(low))
        .append(" to ")
        .append(std::to_string(high));
  }
  return {};
}

namespace {

// Whether `value` is one of an option's two named values; `second` when it
// is the second.
bool one_of(std::string_view value, const std::array<option_flag, 2>& flags, bool& second) {
  // Both flags must have a value, since comparing with a null pointer is undefined. It is
  // therefore for options of named values only; there a flag may lack a name but not a value.
  second = value == flags[1].value;
  return second || value == flags[0].value;
}

}  // namespace

namespace {

// set_table_option; the refusals of --const and --tolerance also as notes,
// in `typed` (when not nullptr).
std::string set_option(const table_option_info& option, std::string_view value,
                       dialect_choice& choice, table_choice& start, options_given& given,
                       option_refusal* typed) {
  const option_front front = start.inputs.front;
  const size_t index = static_cast<size_t>(option.id);
  // `given` must be the same object for all the options of one run, as it is what remembers
  // earlier ones. Repeatable options pass here and look for duplicates per input or per quantity
  // in their own functions.
  if (!option.repeatable && given[index]) return spelled(front, option.id) + " is given twice";
  // Set before the value is read, so an option with a refused value still counts as given.
  given[index] = true;
  // The option's name and what is wrong with its value.
  const auto wrong = [&](std::string_view what) {
    std::string message = spelled(front, option.id);
    return message.append(": ").append(what);
  };
  std::string error;
  long number = 0;
  bool second = false;
  const std::array<option_flag, 2>& flags = option.flags;
  switch (option.id) {
    case table_option::delimiter:
      if (value.empty()) return wrong("a separator is expected: ',', ';', tab or space");
      // Zero stands for a name that is no separator, and choice.sep holds it after the refusal.
      choice.sep = separator_named(value);
      if (choice.sep == 0) {
        return wrong(std::string("unknown separator '")
                         .append(value)
                         .append("': ',' (comma), ';' (semicolon), tab or space"));
      }
      return {};
    case table_option::decimal:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("comma or point, not '").append(value).append("'"));
      }
      // `second` is the flag's place in the option's row: the first is comma, the second point.
      choice.mark = second ? '.' : ',';
      return {};
    case table_option::digits:
      error = whole_number_problem(value, 0, 17, number);
      if (!error.empty()) return wrong(error);
      choice.digits = static_cast<int>(number);
      return {};
    case table_option::column:
      // These functions build the whole message, option name included, so it is returned as it is
      // and not passed through `wrong`.
      return add_column_option(value, start.inputs, error) ? std::string() : error;
    case table_option::constant: {
      option_refusal refusal;
      if (const_option(value, start.inputs, refusal)) return {};
      // The note is copied only for a caller that asked for it; the words are returned either way,
      // because an empty string would mean success.
      if (typed != nullptr) *typed = refusal;
      return note_words(refusal.note);
    }
    case table_option::const_from_title:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("yes or no, not '").append(value).append("'"));
      }
      // "yes" is the first of the two values, hence the negation; replace below works the same
      // way.
      start.inputs.const_from_title = !second;
      return {};
    case table_option::unit:
      return add_unit_option(value, start.inputs, error) ? std::string() : error;
    case table_option::pressure:
      return add_pressure_option(value, start.inputs, error) ? std::string() : error;
    case table_option::method:
      return add_method_option(value, start.inputs, error) ? std::string() : error;
    case table_option::compare:
      return add_compare_option(value, start.inputs, error) ? std::string() : error;
    case table_option::tolerance: {
      option_refusal refusal;
      if (tolerance_option(value, start.inputs, refusal)) return {};
      if (typed != nullptr) *typed = refusal;
      return note_words(refusal.note);
    }
    case table_option::encoding:
      start.encoding = encoding_named(value);
      if (!start.encoding) {
        return wrong(std::string("unknown encoding '").append(value).append("': utf-8 or cp1251"));
      }
      return {};
    case table_option::skip:
      error = whole_number_problem(value, 0, 1000000000, number);
      if (!error.empty()) return wrong(error);
      start.skip = number;
      return {};
    case table_option::header:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("yes or no, not '").append(value).append("'"));
      }
      // Here the second value is "no", which makes the first line a record.
      start.header = second ? header_mode::absent : header_mode::present;
      return {};
    case table_option::replace:
      if (!one_of(value, flags, second)) {
        return wrong(std::string("yes or no, not '").append(value).append("'"));
      }
      start.replace = !second;
      return {};
    case table_option::sheet:
      if (value.empty()) return wrong("a sheet's name or number is expected");
      start.sheet = value;
      return {};
    case table_option::format:
      if (value != "csv" && value != "xlsx") {
        return wrong(std::string("csv or xlsx, not '").append(value).append("'"));
      }
      // The value is compared as it stands, so "XLSX" has already been refused above.
      choice.workbook = value == "xlsx";
      return {};
  }
  return {};
}

}  // namespace

std::string set_table_option(const table_option_info& option, std::string_view value,
                             dialect_choice& choice, table_choice& start, options_given& given) {
  return set_option(option, value, choice, start, given, nullptr);
}

bool take_table_option(const table_option_info& option, std::string_view value,
                       dialect_choice& choice, table_choice& start, options_given& given,
                       option_refusal& refusal) {
  // Starts from a general refusal with status 2, which set_option may replace with a more exact
  // note. It is filled in before the outcome is known, so `refusal` means something only when the
  // result is false.
  refusal = option_refusal{};
  refusal.note.id = note_id::option_refused;
  refusal.note.status = 2;
  const std::string words = set_option(option, value, choice, start, given, &refusal);
  if (words.empty()) return true;
  // If the id is still the general one, the words themselves become its argument. A typed note,
  // such as const_not_a_number, keeps its own arguments so that it can be worded in another
  // language.
  if (refusal.note.id == note_id::option_refused) refusal.note.args = {words};
  return false;
}

// Call it once all the options are set, because it checks them against each other and they may
// come in any order. Returns the first problem found, or an empty string.
std::string finish_table_options(const dialect_choice& choice, const table_choice& start) {
  std::string error;
  if (!check_options(start.inputs, error)) return error;
  // With a comma as both separator and decimal mark, "1,5" could be one number or two fields.
  if (choice.sep == ',' && choice.mark == ',')
    return comma_conflict(start.inputs.front, start.inputs.language);
  return {};
}

std::string comma_conflict(option_front front, gascalc::language lang) {
  return note_words(
      {note_id::decimal_comma_conflict, {}, 0, 2, {spelled(front, table_option::decimal, "comma")}},
      lang);
}

// Roles number the inputs first and the compared quantities after them: role all_inputs is the
// first of all_compared_names, shown as its name and " compared". The role must be below the sum
// of both counts, since it is not checked.
std::string role_name(int role) {
  return role < all_inputs
             ? std::string(name_of(input(role)))
             : std::string(all_compared_names[static_cast<size_t>(role - all_inputs)]) +
                   " compared";
}

// `owner` maps a field, counted from 0, to the role that took it, with -1 for free. If p and t
// both claim field 2, the second call fails with "field 3 is given for both p and t", and the
// first owner stays. `field` must not be negative.
bool claim_field(option_front front, std::vector<int>& owner, int field, int role,
                 std::string& error) {
  // The vector grows on demand, so callers can start with an empty one without knowing how many
  // fields there are.
  if (field >= static_cast<int>(owner.size())) owner.resize(static_cast<size_t>(field) + 1, -1);
  int& o = owner[static_cast<size_t>(field)];
  if (o >= 0) {
    error = spelled(front, table_option::column) + ": field " + std::to_string(field + 1) +
            " is given for both " + role_name(o) + " and " + role_name(role);
    return false;
  }
  o = role;
  return true;
}

bool check_options(const input_options& opts, std::string& error) {
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    // Only fields given by number can be checked at this point; which field a name means depends
    // on a header.
    if (c.how == kind::field_number &&
        !claim_field(opts.front, owner, c.field, static_cast<int>(k), error)) {
      return false;
    }
  }
  const size_t patm = static_cast<size_t>(input::patm);
  // A constant for patm also fills this slot, so either --const or -c satisfies the test. It waits
  // until all the options are in, as the unit may be given before the field.
  if (opts.unit[patm] && opts.column[patm].how == kind::none) {
    error = unit_not_read(opts.front, input::patm, *opts.unit[patm]);
    return false;
  }
  return true;
}

}  // namespace gascalc_table
