// The options that place inputs, header layouts, the kind of pressure, and
// the start of a table.
#include "table/header.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "table/number.h"

namespace gascalc_table {

namespace {

// ---- Text -------------------------------------------------------------------

void put_utf8(std::string& out, uint32_t cp) {
  // Writes one, two or three bytes and has no four-byte form, so `cp` must lie below 10000 hex.
  // The code points of Windows-1251 do, U+FFFD being the highest passed here.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For А, U+0410, the upper bits give D0 and the lower six give 90.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    // For №, U+2116, the three bytes come out as E2 84 96.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1251 bytes 80 to BF; C0 to FF are А to я in order.
constexpr uint16_t cp1251_high[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// "-c patm=FIELD or --const patm=NUMBER": the two ways to give `in`.
std::string ways_to_give(option_front front, std::string_view in) {
  const std::string name(in);
  return spelled(front, table_option::column, name + "=FIELD") + " or " +
         spelled(front, table_option::constant, name + "=NUMBER");
}

// What to add where a pressure unit that is not known looks gauge.
std::string gauge_hint(option_front front) {
  // Begins with a semicolon because it is joined to the end of an error that is already complete.
  return "; for a gauge pressure give p's unit without its gauge mark and say " +
         spelled(front, table_option::pressure, "gauge") + ", with patm by " +
         ways_to_give(front, "patm");
}

// "-u IN=UNIT: IN is not read; give it with -c IN=FIELD or --const IN=NUMBER".
std::string unit_not_read(option_front front, input in, gascalc::unit u) {
  const std::string name = name_of(in);
  return spelled(front, table_option::unit, name + "=" + gascalc::unit_name(u)) + ": " + name +
         " is not read; give it with " + ways_to_give(front, name);
}

std::string shortened(std::string_view text) { return quoted_text(text, 40); }

// `i` counts from 0, as fields are stored, and the label counts from 1, as users give them.
std::string field_label(int i, const header_field& f) {
  return std::to_string(i + 1) + " " + shortened(f.text);
}

// The "INPUT=VALUE" items of an option value: split at commas followed by an
// input's name and '='.
bool split_items(std::string_view value, option_front front, table_option option,
                 std::vector<std::pair<input, std::string_view>>& items, std::string& error) {
  // Sets `eq` even when the name before it is no input, so the caller can tell a missing '=' from
  // an unknown name.
  auto input_at = [](std::string_view s, size_t& eq) -> std::optional<input> {
    eq = s.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string name(trim_blanks(s.substr(0, eq)));
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return gascalc::input_named(name);
  };
  size_t start = 0;
  // The last item moves `start` to one past the end, which ends the loop. The `<=` lets an empty
  // value in once, so that it is refused instead of passing as a list of no items.
  while (start <= value.size()) {
    const std::string_view rest = value.substr(start);
    size_t eq = 0;
    const std::optional<input> in = input_at(rest, eq);
    if (!in) {
      // The '=' found may belong to a later item: in "foo,p=3" it is p's, and cutting at the first
      // comma makes the message name 'foo' alone.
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
    // A comma that no input's name and '=' follow is part of the value. "p=Давление, абс,t=3"
    // therefore gives two items, "Давление, абс" for p and "3" for t, and "patm=101,325" stays
    // whole.
    for (size_t c = rest.find(',', eq); c != std::string_view::npos; c = rest.find(',', c + 1)) {
      size_t e = 0;
      if (input_at(rest.substr(c + 1), e)) {
        end = c;
        break;
      }
    }
    // The text is a view into `value`, which must outlive `items`. It can be empty, as in "p=",
    // and is left for the caller to judge.
    items.emplace_back(*in, trim_blanks(rest.substr(eq + 1, end - eq - 1)));
    start += end + 1;
  }
  return true;
}

// Stores the choice for one input. Columns and constants share the slot, so giving the same input
// once by each option is refused just as a repeated option is.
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

std::string number_text(double v) {
  char buf[max_number_text];
  return std::string(buf, format_number(buf, v, 0, '.'));
}

}  // namespace

// ---- Text -------------------------------------------------------------------

bool is_utf8(std::string_view text) {
  // Plain char may be signed, and then every byte from 80 up would compare as negative.
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint32_t cp = 0;
    // C0 and C1 could only begin an overlong form of an ASCII character, and F5 and up lie beyond
    // U+10FFFF, so neither range is accepted as a first byte.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A character cut off by the end makes the text invalid, so callers should pass whole lines
    // and not arbitrary pieces.
    if (i + len > n) return false;
    for (size_t j = 1; j < len; ++j) {
      if ((s[i + j] & 0xC0) != 0x80) return false;
      cp = cp << 6 | (s[i + j] & 0x3F);
    }
    // Refuses what has the right shape but a forbidden value: overlong forms (E0 80 80 decodes to
    // 0), surrogates, and anything past U+10FFFF. Two-byte forms need no test, as C2 80 already
    // gives 80 hex.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += len;
  }
  return true;
}

std::string cp1251_to_utf8(std::string_view text) {
  std::string out;
  // Cyrillic letters take two bytes each. Signs such as № take three, and the string grows if
  // there are many of them.
  out.reserve(text.size() * 2);
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (c >= 0xC0) {
      // C0 becomes U+0410 and FF becomes U+044F, with no gap between.
      put_utf8(out, 0x0410u + (c - 0xC0u));
    } else {
      // Here the byte is from 80 to BF, so the index stays from 0 to 63: B9 gives 57, which holds
      // 2116, the sign №.
      put_utf8(out, cp1251_high[c - 0x80]);
    }
  }
  return out;
}

text_encoding encoding_of(std::string_view line, std::optional<text_encoding> forced) {
  if (forced) return *forced;
  // Cyrillic in Windows-1251 seldom passes as UTF-8: "Да" is C4 E0, and E0 cannot continue the
  // character that C4 begins. A line of pure ASCII counts as UTF-8.
  return is_utf8(line) ? text_encoding::utf8 : text_encoding::cp1251;
}

std::optional<text_encoding> encoding_named(std::string_view name) {
  std::string n(name);
  // Folds A to Z and nothing else; blanks around the name are not trimmed and make it unknown.
  for (char& c : n) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (n == "utf-8" || n == "utf8") return text_encoding::utf8;
  if (n == "cp1251" || n == "windows-1251" || n == "1251") return text_encoding::cp1251;
  return std::nullopt;
}

// ---- The user's choices -----------------------------------------------------

namespace {

// The field an option names in `text`: a number from 1 to 9999999, or a
// header name. False with `error` set when there is none or the number is
// out of range; `head` starts the message, `what` ends "no field given".
bool read_field_choice(std::string_view text, const std::string& head, const std::string& what,
                       input_options::choice& c, std::string& error) {
  // Must come before the test for digits, which an empty text would pass.
  if (text.empty()) {
    error = head + "no field given" + what;
    return false;
  }
  // Digits alone are taken as a number, so a field whose header is itself a number, such as "7",
  // has to be chosen by its position.
  if (std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    // The length is tested first, so the conversion sees at most seven digits and cannot overflow.
    // Leading zeros are accepted, and zero itself is not.
    if (text.size() > 7 || std::stol(std::string(text)) == 0) {
      error = head + "field numbers run from 1";
      if (text.size() > 7) error += " to 9999999";
      return false;
    }
    c.how = input_options::choice::kind::field_number;
    // Stored from 0: the user's field 3 becomes 2.
    c.field = static_cast<int>(std::stol(std::string(text))) - 1;
  } else {
    // Any other text is accepted as a name here; whether the header has such a field is found out
    // in map_header.
    c.how = input_options::choice::kind::field_name;
    c.name = std::string(text);
  }
  return true;
}

}  // namespace

// Takes the items in order and stops at the first bad one. The items before it have been stored by
// then, so `opts` is not put back as it was when this returns false.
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

bool add_const_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, opts.front, table_option::constant, items, error)) return false;
  for (const auto& [in, text] : items) {
    input_options::choice c;
    c.how = input_options::choice::kind::constant;
    // The number is kept as given; finish_map settles its unit later, since a unit option may come
    // after this one.
    if (parse_number(text, true, c.value) != number_status::ok || !std::isfinite(c.value)) {
      error = spelled(opts.front, table_option::constant, value) + ": " + quoted_text(text) +
              " is not a number";
      return false;
    }
    if (!take(opts, in, c, value, table_option::constant, error)) return false;
  }
  return true;
}

bool add_unit_option(std::string_view value, input_options& opts, std::string& error) {
  std::vector<std::pair<input, std::string_view>> items;
  if (!split_items(value, opts.front, table_option::unit, items, error)) return false;
  for (const auto& [in, text] : items) {
    const std::optional<unit_spelling> u = read_unit(text);
    const std::string head = spelled(opts.front, table_option::unit, value) + ": ";
    if (!u) {
      // The text is no unit at all. When it looks like a gauge mark on p's unit, the hint explains
      // how to say gauge separately.
      error = head + gascalc::unknown_unit_message(in, quoted_text(text));
      if (in == input::p && looks_gauge(text)) error += gauge_hint(opts.front);
      return false;
    }
    // The unit is known but does not suit this input; an empty refusal means that it does.
    if (const std::string refusal = gascalc::unit_refusal(in, u->u); !refusal.empty()) {
      error = head + refusal;
      return false;
    }
    if (u->kind != pressure_kind::unsaid && in != input::p) {
      error = head + "only p is absolute or gauge; give patm's unit without " + kind_name(u->kind);
      return false;
    }
    // Tested for each input apart, so one option may carry several units, but an input's unit is
    // set once even if the second is the same.
    auto& slot = opts.unit[static_cast<size_t>(in)];
    if (slot) {
      error = head + "the unit of " + name_of(in) + " is given twice";
      return false;
    }
    slot = u->u;
    // Kept apart from the unit, because decide_kind has still to compare it with the header and
    // with the pressure option.
    if (in == input::p) opts.unit_kind = u->kind;
  }
  return true;
}

// Takes a single pair and not a list: everything after the first '=' is the field, so "k=a,z=b"
// asks for a field named "a,z=b".
bool add_compare_option(std::string_view value, input_options& opts, std::string& error) {
  const size_t eq = value.find('=');
  const std::string head = spelled(opts.front, table_option::compare, value) + ": ";
  // Without '=' the name is left empty, and the test below refuses it.
  std::string name(trim_blanks(value.substr(0, eq == std::string_view::npos ? 0 : eq)));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const auto* q = std::find(all_compared_names.begin(), all_compared_names.end(), name);
  if (eq == std::string_view::npos || q == all_compared_names.end()) {
    error = head + "expected QUANTITY=FIELD, QUANTITY one of k, z, vc";
    return false;
  }
  const std::string_view text = trim_blanks(value.substr(eq + 1));
  input_options::choice c;
  if (!read_field_choice(text, head, "", c, error)) return false;
  // The place of the name in all_compared_names is the index of its slot, so that list and the
  // array must keep the same order.
  auto& slot = opts.compare[static_cast<size_t>(q - all_compared_names.begin())];
  if (slot.how != input_options::choice::kind::none) {
    error = head + name + " is compared twice";
    return false;
  }
  slot = c;
  return true;
}

bool add_tolerance_option(std::string_view value, input_options& opts, std::string& error) {
  double t = 0;
  // Written as !(t >= 0) so that a NaN is refused along with negative numbers. Zero is accepted,
  // and a later tolerance replaces an earlier one.
  if (parse_number(value, true, t) != number_status::ok || !(t >= 0) || !std::isfinite(t)) {
    error = spelled(opts.front, table_option::tolerance, value) +
            ": a deviation in percent, 0 or more, is expected";
    return false;
  }
  opts.tolerance = t;
  return true;
}

bool add_pressure_option(std::string_view value, input_options& opts, std::string& error) {
  std::string v(trim_blanks(value));
  for (char& c : v) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Looked at before the value, so repeating the option is refused even when both say the same.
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

// ---- Layouts ----------------------------------------------------------------

namespace {

using kind = input_options::choice::kind;

// What was said of p's kind, and by what.
struct kind_said {
  pressure_kind kind = pressure_kind::unsaid;
  kind_origin from = kind_origin::none;
  std::string by;  // for messages: "field 2 'Рабс'", "-u p=barg", "--pressure gauge"
};

// Decides p's kind from what the header field, -u and --pressure say, and
// applies the rule of patm to `map`'s layout. False with `error` on a
// contradiction or when the kind cannot be told.
bool decide_kind(const input_options& opts, const header_field* pf, int pfield,
                 const header_field* patm_field, int patm_number, table_map& map,
                 std::string& error) {
  // The statements are gathered first and compared next, and only then applied to patm. A
  // contradiction is thus reported before any change is made to the layout.
  const option_front front = opts.front;
  std::vector<kind_said> says;
  // Null when p is a constant or the table has no header; then only the options can speak.
  if (pf != nullptr) {
    const std::string where = "field " + field_label(pfield, *pf);
    if (pf->kind_conflict) {
      error = where + " says both absolute and gauge: say which with " +
              spelled(front, table_option::pressure);
      return false;
    }
    const pressure_kind k = pf->kind;
    if (k != pressure_kind::unsaid) says.push_back({k, kind_origin::name, where});
  }
  // add_unit_option sets this kind only together with p's unit, so `opts.unit[0]` holds a value
  // whenever this branch is taken.
  if (opts.unit_kind != pressure_kind::unsaid) {
    says.push_back(
        {opts.unit_kind, kind_origin::unit,
         spelled(front, table_option::unit, std::string("p=") + gascalc::unit_name(*opts.unit[0])) +
             (opts.unit_kind == pressure_kind::gauge ? " (gauge)" : " (absolute)")});
  }
  if (opts.pressure != pressure_kind::unsaid) {
    says.push_back({opts.pressure, kind_origin::option,
                    spelled(front, table_option::pressure, kind_name(opts.pressure))});
  }
  // Comparing each with the first is enough: if all agree with it, they agree with one another.
  for (size_t i = 1; i < says.size(); ++i) {
    if (says[i].kind != says[0].kind) {
      error = "p: " + says[0].by + " says " + kind_name(says[0].kind) + ", " + says[i].by +
              " says " + kind_name(says[i].kind) + ": make them agree";
      return false;
    }
  }
  layout& lay = map.lay;
  // A reference into the map, so clearing it further down removes patm from the layout itself.
  source& patm = lay.inputs[5];
  const auto& c = opts.column[5];
  const bool patm_option = c.how != kind::none;
  // A field with no option behind it can only have been found by its header name. The difference
  // decides below between an error and a field that is quietly carried.
  const bool patm_by_name = patm.from == source::kind::field && !patm_option;
  const std::string patm_text =
      patm_field != nullptr ? "field " + field_label(patm_number, *patm_field) : std::string();
  // All statements agree by now, so the first one, the header's if it spoke, is given as the
  // origin.
  map.kind = says.empty() ? pressure_kind::unsaid : says[0].kind;
  map.kind_from = says.empty() ? kind_origin::none : says[0].from;
  const std::string gauge = spelled(front, table_option::pressure, "gauge");
  if (map.kind == pressure_kind::absolute) {
    // Asking for patm explicitly contradicts an absolute p, so it is refused; a barometer column
    // that merely happens to be in the table is not.
    if (patm_option) {
      error =
          "p is absolute (" + says[0].by + ") but " +
          spelled(front, c.how == kind::constant ? table_option::constant : table_option::column,
                  "patm") +
          " gives an atmospheric pressure, which is added to a gauge p only: drop it, or say " +
          gauge + " if p is gauge";
      return false;
    }
    if (patm_by_name) {  // carried, not used
      // The name and the number are kept for describe and for the unit check in finish_map.
      // Emptying the source is what keeps the column from being added to p.
      map.barometer = patm_field != nullptr ? patm_field->text : std::string();
      map.barometer_field = patm.field;
      patm = source{};
      map.field_text[5].clear();
    }
  } else if (map.kind == pressure_kind::unsaid) {
    if (patm_by_name) {
      // Filled in before returning false, so a caller can tell this question from other errors and
      // knows which field raised it.
      map.kind_needed = true;
      map.barometer_field = patm.field;
      error = patm_text +
              " is an atmospheric pressure, and nothing says whether p is absolute or gauge: say " +
              gauge + " (patm is added to p) or " +
              spelled(front, table_option::pressure, "absolute") +
              " (the field is carried, not used)";
      return false;
    }
    if (patm_option) {
      // Giving patm by an option is taken as saying gauge, since patm is added to a gauge p only.
      // With no patm and nothing said, the kind stays unsaid and describe reports p as absolute.
      map.kind = pressure_kind::gauge;
      map.kind_from = kind_origin::patm_given;
    }
  } else if (patm.from == source::kind::none) {
    // A gauge p cannot be used without something to add to it, and no standard value is assumed.
    error = "p is a gauge pressure (" + says[0].by + "): give the atmospheric pressure with " +
            spelled(front, table_option::constant, "patm=NUMBER") + " (in p's unit, or " +
            spelled(front, table_option::unit, "patm=UNIT") + ") or " +
            spelled(front, table_option::column, "patm=FIELD");
    return false;
  }
  return true;
}

// Sets the units of the sources of `map`, decides p's kind and prepares its
// layout; the header's fields (or none) give the units written there.
bool finish_map(const input_options& opts, const std::vector<header_field>* fields,
                const std::array<int, all_inputs>& chosen, table_map& map, std::string& error) {
  layout& lay = map.lay;
  // Null when there is no header or the input has no field (-1 in `chosen`), as for a constant;
  // then the unit comes from an option or a default.
  const auto field_of = [&](int k) -> const header_field* {
    const int f = chosen[static_cast<size_t>(k)];
    return fields != nullptr && f >= 0 ? &(*fields)[static_cast<size_t>(f)] : nullptr;
  };
  // Has to run before the loop: it may take patm out of the layout, and the loop then passes over
  // it instead of settling a unit for it.
  if (!decide_kind(opts, field_of(0), chosen[0], field_of(5), chosen[5], map, error)) return false;
  // The order counts: p is input 0, so its unit is settled by the time patm borrows it.
  for (int k = 0; k < all_inputs; ++k) {
    const input in = input(k);
    source& s = lay.inputs[static_cast<size_t>(k)];
    const auto& opt_unit = opts.unit[static_cast<size_t>(k)];
    if (s.from == source::kind::none) {
      // A unit for an input that is not read is refused rather than ignored. The exception is a
      // barometer column that is carried unused: its unit does no harm, so the table is still
      // accepted.
      if (opt_unit && !(in == input::patm && !map.barometer.empty())) {
        error = unit_not_read(opts.front, in, *opt_unit);
        return false;
      }
      continue;
    }
    const int f = chosen[static_cast<size_t>(k)];
    const header_field* h = field_of(k);
    if (h != nullptr && !h->second_unit.empty()) {
      error = "field " + field_label(f, *h) + ": two units, " + quoted_text(h->unit) + " and " +
              quoted_text(h->second_unit) + ": say which with " +
              spelled(opts.front, table_option::unit, std::string(name_of(in)) + "=UNIT");
      return false;
    }
    // An option's unit goes before the header's, so it also replaces a header unit that cannot be
    // read. Without either, patm follows p and the other inputs take their defaults.
    if (opt_unit) {
      s.unit = *opt_unit;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::option;
    } else if (h != nullptr && !h->unit.empty()) {
      // Read only now, when the field is known to be an input; an odd unit on a column that nobody
      // uses is no error.
      const std::optional<unit_spelling> u = read_unit(h->unit);
      const std::string where = "field " + field_label(f, *h) + ": ";
      const std::string hint = "; or say it with " + spelled(opts.front, table_option::unit,
                                                             std::string(name_of(in)) + "=UNIT");
      if (!u) {
        error = where;
        error.append(gascalc::unknown_unit_message(in, quoted_text(h->unit))).append(hint);
        if (in == input::p && looks_gauge(h->unit)) error += gauge_hint(opts.front);
        return false;
      }
      if (const std::string refusal = gascalc::unit_refusal(in, u->u); !refusal.empty()) {
        error = where;
        error.append(refusal).append(hint);
        return false;
      }
      s.unit = u->u;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::header;
    } else if (in == input::patm) {
      // With p in kgf/cm2 and no unit given for patm, patm is judged against p's unit, and the
      // origin is noted so that describe can say "(as p)".
      s.unit = gascalc::patm_unit(std::nullopt, lay.inputs[0].unit);
      map.unit_from[static_cast<size_t>(k)] = unit_origin::as_p;
    } else {
      s.unit = default_unit(in);
      map.unit_from[static_cast<size_t>(k)] = unit_origin::default_unit;
    }
  }
  lay.tolerance = opts.tolerance;
  const source& v = lay.inputs[static_cast<size_t>(input::v)];
  // Only a constant can be judged before rows are read. Zero passes, while a negative number or a
  // NaN does not.
  if (v.from == source::kind::constant && !(v.value >= 0)) {
    error = spelled(opts.front, table_option::constant, "v=" + number_text(v.value)) +
            ": a working volume is not negative";
    return false;
  }
  // Without v there would be nothing computed to compare the archived vc with.
  if (lay.archived[static_cast<size_t>(compared::vc)].from == source::kind::field &&
      v.from == source::kind::none) {
    error = spelled(opts.front, table_option::compare, "vc") +
            ": vc is computed from the working volume v, which is not given; give it with " +
            spelled(opts.front, table_option::column, "v=FIELD");
    return false;
  }
  const source& patm = lay.inputs[5];
  // Waits for the loop above, because whether the number makes sense depends on its unit.
  if (patm.from == source::kind::constant) {
    const std::string problem = patm_problem(patm.value, patm.unit, opts.front);
    if (!problem.empty()) {
      error = spelled(opts.front, table_option::constant, "patm=" + number_text(patm.value)) +
              ": " + problem;
      return false;
    }
  }
  // Comes last, when every source and unit of the layout is final; a change to them after this
  // would not be seen by it.
  prepare(lay);
  return true;
}

// The source of each input that an option makes a constant.
void set_constants(const input_options& opts, layout& lay) {
  // Fills in the source and the value but no unit, so it must be called before finish_map.
  for (size_t k = 0; k < all_inputs; ++k) {
    if (opts.column[k].how == kind::constant) {
      lay.inputs[k].from = source::kind::constant;
      lay.inputs[k].value = opts.column[k].value;
    }
  }
}

// An input's name, or for all_inputs + q "QUANTITY compared".
std::string role_name(int k) {
  // Fields are owned by a single number: below all_inputs it is an input, and from there on a
  // compared quantity.
  return k < all_inputs
             ? std::string(name_of(input(k)))
             : std::string(all_compared_names[static_cast<size_t>(k - all_inputs)]) + " compared";
}

// Records that field `field` belongs to role `k`. The list grows as needed because a table without
// a header has no known width: claiming field 4 in an empty list makes it five long, the other
// entries being -1, which means free.
bool claim(option_front front, std::vector<int>& owner, int field, int k, std::string& error) {
  if (field >= static_cast<int>(owner.size())) owner.resize(static_cast<size_t>(field) + 1, -1);
  int& o = owner[static_cast<size_t>(field)];
  if (o >= 0) {
    error = spelled(front, table_option::column) + ": field " + std::to_string(field + 1) +
            " is given for both " + role_name(o) + " and " + role_name(k);
    return false;
  }
  o = k;
  return true;
}

// The compared fields: a --compare field number, or a name matched as -c
// matches it (named_so, given). The fields are claimed in `owner` as
// all_inputs + q. False with `error` when a number is beyond `count` fields
// (count < 0: no header, any number), a name matches none or several, or a
// field is taken twice.
template <typename named>
bool place_compared(const input_options& opts, int count, const named& named_so,
                    std::vector<int>& owner, layout& lay, std::string& error) {
  for (size_t q = 0; q < all_compared; ++q) {
    const auto& c = opts.compare[q];
    const std::string opt =
        spelled(opts.front, table_option::compare, std::string(all_compared_names[q]) + "=");
    // Stays -1 when this quantity is not compared.
    int f = -1;
    if (c.how == kind::field_number) {
      // Both numbers count from 0 and up to `count`, so the check is >=; the message adds the 1
      // back.
      if (count >= 0 && c.field >= count) {
        error = opt + std::to_string(c.field + 1) + ": the header has " + std::to_string(count) +
                (count == 1 ? " field" : " fields");
        return false;
      }
      f = c.field;
    } else if (c.how == kind::field_name) {
      if (count < 0) {
        error = opt + c.name +
                ": the table has no header to find the name in; give the field's "
                "number";
        return false;
      }
      // Goes on after a match, so that a second field of the same name is reported instead of the
      // first being taken silently.
      for (int i = 0; i < count; ++i) {
        if (!named_so(i, c.name)) continue;
        if (f >= 0) {
          error = opt + c.name + ": fields " + std::to_string(f + 1) + " and " +
                  std::to_string(i + 1) + " are both named so; give the field's number";
          return false;
        }
        f = i;
      }
      if (f < 0) {
        error = opt + c.name + ": no field of the header is named so";
        return false;
      }
    }
    if (f < 0) continue;
    // Keeps a field from serving both as an input and as the archived value it is to be compared
    // with.
    if (!claim(opts.front, owner, f, all_inputs + static_cast<int>(q), error)) return false;
    lay.archived[q] = {source::kind::field, f, 0, gascalc::unit::m3};
  }
  return true;
}

// Whether the header field `h` is the one `-c INPUT=NAME` names: the same
// name, folded, with or without its unit; with a unit in NAME, that unit.
bool named_so(const header_field& h, const std::string& name) {
  const std::string want = fold_name(name);
  // The full text is tried first, which also settles names that contain something like a unit
  // without being split.
  if (fold_name(h.text) == want) return true;
  const header_field n = read_header_field(name);
  // Without the first test a name that is nothing but a unit would have an empty bare part and
  // match any field whose bare part is empty too.
  if (n.bare.empty() || n.bare != h.bare) return false;
  // "Давление" finds "Давление, кгс/см2", while a name given with another unit does not.
  return n.unit.empty() || fold_name(n.unit) == fold_name(h.unit);
}

}  // namespace

// Accepts a row in which each filled field is a unit or a qualifier and at least one is a unit. A
// single field of any other text, a number included, ends it, so a row of data is not mistaken for
// units.
bool is_units_row(std::string_view line, separator sep, text_encoding enc) {
  bool unit = false;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) {
    f = trim_blanks(f);
    // The cursor's fields may still have their quotes. One pair is taken off, and the blanks
    // inside it are trimmed again.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
      f = trim_blanks(f.substr(1, f.size() - 2));
    if (f.empty()) continue;
    if (f.size() > 64) return false;  // longer than any unit and its qualifiers
    const std::string t = enc == text_encoding::cp1251 ? cp1251_to_utf8(f) : std::string(f);
    pressure_kind kind = pressure_kind::unsaid;
    // A qualifier alone neither spoils the row nor proves it: a row holding nothing else gives
    // false.
    if (only_qualifiers(t, kind)) continue;
    if (!read_unit(t)) return false;
    unit = true;
  }
  return unit;
}

// Works in stages: the fields are read and joined with the units row, the options claim theirs,
// the compared fields follow, the inputs still open are found by name, and finish_map settles kind
// and units. On false, `error` holds the message, and `missing`, `look_alike` or `kind_needed` may
// be filled for a caller that wants to ask the user.
bool map_header(std::string_view line, separator sep, text_encoding enc, const input_options& opts,
                table_map& map, std::string& error, std::string_view units) {
  // Cleared first, so that nothing from an earlier attempt on another line remains.
  map = table_map{};
  map.lay.front = opts.front;
  map.header = true;
  map.encoding = enc;
  // Must outlive the splitting below, as the fields found there are views into it.
  const std::string text = enc == text_encoding::cp1251 ? cp1251_to_utf8(line) : std::string(line);
  std::vector<header_field> fields;
  for (const std::string_view f : all_fields(text, sep)) fields.push_back(read_header_field(f));
  const int count = static_cast<int>(fields.size());
  // finish_map sees only a unit in the field and calls it the header's; this list lets the origin
  // be corrected at the end.
  std::vector<bool> from_units_row(fields.size(), false);
  if (!units.empty()) {
    const std::string row =
        enc == text_encoding::cp1251 ? cp1251_to_utf8(units) : std::string(units);
    const std::vector<std::string_view> row_fields = all_fields(row, sep);
    for (size_t i = 0; i < row_fields.size(); ++i) {
      const std::string_view u = trim_blanks(row_fields[i]);
      if (u.empty()) continue;
      // Blank fields past the header's end are let by; a unit there means that the two rows do not
      // line up.
      if (i >= fields.size()) {
        error = "the units row has a unit in field " + std::to_string(i + 1) +
                ", beyond the header's " + std::to_string(count) + " fields";
        return false;
      }
      header_field& h = fields[i];
      pressure_kind kind = pressure_kind::unsaid;
      if (only_qualifiers(u, kind)) {
        // Only marked here and not refused, since the field may turn out not to be p; decide_kind
        // reports it if it is.
        if (h.kind != pressure_kind::unsaid && kind != pressure_kind::unsaid && kind != h.kind) {
          h.kind_conflict = true;
        }
        if (kind != pressure_kind::unsaid) h.kind = kind;
        continue;
      }
      const std::optional<unit_spelling> said = read_unit(u);
      if (!h.unit.empty()) {
        const std::optional<unit_spelling> named = read_unit(h.unit);
        // Compares meanings and not spellings, so two ways of writing one unit agree. If either
        // cannot be read there is no telling, and the row is refused.
        if (!named || !said || named->u != said->u || named->kind != said->kind) {
          error = "field " + field_label(static_cast<int>(i), h) + ": the name says " +
                  quoted_text(h.unit) + ", the units row says " + quoted_text(u) +
                  ": make them agree, or say the unit with " +
                  spelled(opts.front, table_option::unit);
          return false;
        }
        continue;
      }
      // Stored even when it cannot be read: finish_map reports an unknown unit if the field proves
      // to be an input.
      h.unit = std::string(u);
      from_units_row[i] = true;
      if (said && said->kind != pressure_kind::unsaid) {
        if (h.kind != pressure_kind::unsaid && h.kind != said->kind) h.kind_conflict = true;
        h.kind = said->kind;
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    const header_field& h = fields[static_cast<size_t>(i)];
    // In a comma-separated file an unquoted "Давление, кгс/см2" falls into two fields, and those
    // after it would stand one place off from the data. This is why a lone unit is refused even in
    // a column that no input uses.
    if (!h.only_unit) continue;
    error = "field " + field_label(i, h) +
            " is only a unit: if it belongs to the name before it, quote that name with its "
            "unit (\"Давление, кгс/см2\") or write the unit in brackets (Давление (кгс/см2))";
    return false;
  }

  std::array<int, all_inputs> chosen;
  // -1 stands for no field, which is also what an input given as a constant keeps.
  chosen.fill(-1);
  std::vector<int> owner(fields.size(), -1);
  for (int k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[static_cast<size_t>(k)];
    const std::string opt =
        spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=");
    if (c.how == kind::field_number) {
      if (c.field >= count) {
        error = opt + std::to_string(c.field + 1) + ": the header has " + std::to_string(count) +
                (count == 1 ? " field" : " fields");
        return false;
      }
      chosen[static_cast<size_t>(k)] = c.field;
    } else if (c.how == kind::field_name) {
      // Collects every match, so that two columns of one name are reported instead of the first
      // being taken.
      std::vector<int> hits;
      for (int i = 0; i < count; ++i) {
        if (named_so(fields[static_cast<size_t>(i)], c.name)) hits.push_back(i);
      }
      if (hits.size() > 1) {
        error = opt + c.name + ": fields " + std::to_string(hits[0] + 1) + " and " +
                std::to_string(hits[1] + 1) + " are both named so; give the field's number";
        return false;
      }
      if (hits.empty()) {
        error = opt + c.name + ": no field of the header is named so; its fields:";
        for (int i = 0; i < count; ++i)
          error += " " + field_label(i, fields[static_cast<size_t>(i)]);
        return false;
      }
      chosen[static_cast<size_t>(k)] = hits[0];
    }
    // Claimed right away, so the next input that names this field is refused with both roles in
    // the message.
    if (chosen[static_cast<size_t>(k)] >= 0 &&
        !claim(opts.front, owner, chosen[static_cast<size_t>(k)], k, error)) {
      return false;
    }
  }

  const auto named = [&](int i, const std::string& name) {
    return named_so(fields[static_cast<size_t>(i)], name);
  };
  // Placed after the inputs' own options and before the search by name, so that an archived column
  // named like an input is not picked up as that input.
  if (!place_compared(opts, count, named, owner, map.lay, error)) return false;
  for (size_t q = 0; q < all_compared; ++q) {
    const source& a = map.lay.archived[q];
    if (a.from != source::kind::field) continue;
    const header_field& h = fields[static_cast<size_t>(a.field)];
    map.compared_text[q] = h.text;
    const std::optional<unit_spelling> u = read_unit(h.unit);
    // No conversion is made for an archived volume: its header must say m3 or nothing.
    if (q == static_cast<size_t>(compared::vc) && !h.unit.empty() &&
        !(u && u->u == gascalc::unit::m3)) {
      error = spelled(opts.front, table_option::compare, "vc") + ": field " +
              field_label(a.field, h) + " is in " + quoted_text(h.unit) +
              ", not m3: vc is compared in m3";
      return false;
    }
    // Percent is refused too: 91 against a computed 0.91 would show as a huge deviation.
    if (q != static_cast<size_t>(compared::vc) && !h.unit.empty()) {
      const char* const name = all_compared_names[q];
      error =
          spelled(opts.front, table_option::compare, name) + ": field " + field_label(a.field, h) +
          " is in " + quoted_text(h.unit) + ", but " + name +
          " is compared as a plain ratio (such as 0.91): convert the field to one, without a unit";
      return false;
    }
  }

  // The inputs the options leave open, by name.
  std::array<int, all_inputs> found;
  found.fill(-1);
  for (int i = 0; i < count; ++i) {
    const header_field& h = fields[static_cast<size_t>(i)];
    // Fields taken by an option are out of the search, even when their name speaks for another
    // input.
    if (owner[static_cast<size_t>(i)] >= 0 || !h.names) continue;
    const size_t k = static_cast<size_t>(*h.names);
    // An option settles its input, by field or by constant, so any number of other columns with
    // that name do no harm.
    if (opts.column[k].how != kind::none) continue;
    // Two candidates are not ranked; the user has to choose.
    if (found[k] >= 0) {
      error = "fields " + field_label(found[k], fields[static_cast<size_t>(found[k])]) + " and " +
              field_label(i, h) + " both name " + name_of(input(k)) + ": choose one with " +
              spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=FIELD");
      return false;
    }
    found[k] = i;
  }
  std::vector<int> missing;
  for (size_t k = 0; k < all_inputs; ++k) {
    if (opts.column[k].how == kind::none) chosen[k] = found[k];
    // Inputs 0 to 4 are required. Those from 5 on, patm among them, may stay open.
    if (k < 5 && chosen[k] < 0 && opts.column[k].how != kind::constant) {
      missing.push_back(static_cast<int>(k));
    }
  }
  if (!missing.empty()) {
    for (const int m : missing) map.missing.push_back(input(m));
    error = "the header names no field for ";
    for (size_t m = 0; m < missing.size(); ++m) {
      // Gives "a, b and c": the last name gets " and " and the ones between get a comma.
      if (m > 0) error += m + 1 == missing.size() ? " and " : ", ";
      error += name_of(input(missing[m]));
    }
    error += "\n  its fields:";
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      const header_field& h = fields[static_cast<size_t>(i)];
      // Goes on counting after 40, so a header of 45 fields lists 40 and ends with "and 5 more".
      if (++shown > 40) continue;
      error += " " + field_label(i, h);
      int k = owner[static_cast<size_t>(i)];
      // `owner` knows only the fields claimed by options; those found by name are looked up in
      // `chosen`.
      for (size_t j = 0; k < 0 && j < all_inputs; ++j) {
        if (chosen[j] == i) k = static_cast<int>(j);
      }
      if (k >= 0) error += " (" + role_name(k) + ")";
      error += i + 1 < count ? "," : "";
    }
    if (shown > 40) error += " and " + std::to_string(shown - 40) + " more";
    // The fields that look like a missing input: a word of them is its name.
    for (const int m : missing) {
      for (int i = 0; i < count; ++i) {
        const header_field& h = fields[static_cast<size_t>(i)];
        // A field already claimed has a role, so it is not offered as a candidate for the missing
        // input.
        if (h.looks_like != input(m) || owner[static_cast<size_t>(i)] >= 0) continue;
        map.look_alike.emplace_back(input(m), i);
        const char* name = name_of(input(m));
        error += "\n  field " + field_label(i, h) + " looks like " + name +
                 ", but its other words make it something else; if it is " + name +
                 ", take it with " +
                 spelled(opts.front, table_option::column,
                         std::string(name) + "=" + std::to_string(i + 1));
      }
    }
    const std::string first = name_of(input(missing[0]));
    error += std::string("\n") + accepted_names() + "\n  or say where each input is with " +
             spelled(opts.front, table_option::column, "INPUT=FIELD") +
             ", a field number or a name (e.g. " +
             spelled(opts.front, table_option::column, first + "=N") +
             " for field N), or give it with " +
             spelled(opts.front, table_option::constant, "INPUT=NUMBER");
    return false;
  }

  for (size_t k = 0; k < all_inputs; ++k) {
    source& s = map.lay.inputs[k];
    if (chosen[k] >= 0) {
      s.from = source::kind::field;
      s.field = chosen[k];
      map.field_text[k] = fields[static_cast<size_t>(chosen[k])].text;
    }
  }
  // Cannot overwrite a field set above: an input has one option slot, and with a constant in it
  // `chosen` stayed -1.
  set_constants(opts, map.lay);
  map.lay.width = count;
  map.lay.width_from_header = true;
  if (!finish_map(opts, &fields, chosen, map, error)) return false;
  for (size_t k = 0; k < all_inputs; ++k) {
    // Only a unit that finish_map really took from the field is relabelled; where an option
    // overrode it, the origin stays the option.
    if (chosen[k] >= 0 && from_units_row[static_cast<size_t>(chosen[k])] &&
        map.unit_from[k] == unit_origin::header) {
      map.unit_from[k] = unit_origin::units_row;
    }
  }
  return true;
}

namespace {

// The fields of a table without a header: the options' field numbers, the
// open inputs in the lowest fields left. False with `error` when an option
// names a field by name or gives a field twice.
bool place_without_header(const input_options& opts, table_map& map,
                          std::array<int, all_inputs>& chosen, std::string& error) {
  map = table_map{};
  map.lay.front = opts.front;
  chosen.fill(-1);
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    // There is nothing to look the name up in, so it is an error rather than a reason to fall back
    // on the order of fields.
    if (c.how == kind::field_name) {
      error =
          spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=" + c.name) +
          ": the table has no header to find the name in; give the field's number";
      return false;
    }
    if (c.how == kind::field_number) {
      chosen[k] = c.field;
      if (!claim(opts.front, owner, c.field, static_cast<int>(k), error)) return false;
    }
  }
  // The count of -1 makes place_compared refuse names before matching any, so the function passed
  // here is not called.
  if (!place_compared(
          opts, -1, [](int, const std::string&) { return false; }, owner, map.lay, error)) {
    return false;
  }
  int next = 0;
  // Constants use up no field. With "-c t=1" alone, p skips the claimed first field and takes the
  // second, and the three inputs after t take the third to the fifth. Inputs from 5 on get a field
  // only when an option says so.
  for (size_t k = 0; k < 5; ++k) {
    if (opts.column[k].how != kind::none) continue;
    while (next < static_cast<int>(owner.size()) && owner[static_cast<size_t>(next)] >= 0) ++next;
    // Stepping past the field is what keeps it from being given again, as these are not entered in
    // `owner`.
    chosen[k] = next++;
  }
  for (size_t k = 0; k < all_inputs; ++k) {
    // The unit is left at its default value here and is set by finish_map.
    if (chosen[k] >= 0) map.lay.inputs[k] = {source::kind::field, chosen[k], 0, {}};
  }
  set_constants(opts, map.lay);
  return true;
}

}  // namespace

bool map_without_header(const input_options& opts, table_map& map, std::string& error) {
  std::array<int, all_inputs> chosen;
  // With no header fields passed on, units can come only from the options, from p for patm, or
  // from the defaults.
  return place_without_header(opts, map, chosen, error) &&
         finish_map(opts, nullptr, chosen, map, error);
}

bool check_options(const input_options& opts, std::string& error) {
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    // Two inputs on one field number clash in any table, so this needs no header; choices by name
    // are resolved only in map_header.
    if (c.how == kind::field_number &&
        !claim(opts.front, owner, c.field, static_cast<int>(k), error)) {
      return false;
    }
  }
  const size_t patm = static_cast<size_t>(input::patm);
  if (opts.unit[patm] && opts.column[patm].how == kind::none) {
    error = unit_not_read(opts.front, input::patm, *opts.unit[patm]);
    return false;
  }
  return true;
}

// Guesses the likely mix-up from the unit that was assumed for the value, and returns it as a
// question to be put after the message about the limit.
std::string limit_hint(gascalc::gas_limit limit, const layout& lay) {
  using gascalc::gas_limit;
  using gascalc::unit;
  const auto use = [&](std::string_view setting) {
    return spelled(lay.front, table_option::unit, setting);
  };
  switch (limit) {
    case gas_limit::t:
      // The unit assumed is left out of the suggestions, since values read in it are what went
      // past the limit.
      switch (lay.inputs[1].unit) {
        case unit::k:
          return "is t in °C? use " + use("t=C");
        case unit::c:
          return "is t in K or °F? use " + use("t=K") + " or " + use("t=F");
        default:
          return "is t in °C or K? use " + use("t=C") + " or " + use("t=K");
      }
    case gas_limit::p:
      // When MPa was assumed, the likely slip is a smaller unit: 3000 kPa read as MPa is a
      // thousand times too much.
      return lay.inputs[0].unit == unit::mpa
                 ? "is p in kPa, bar or kgf/cm2? use " + use("p=UNIT")
                 : "is p in another unit? use " + use("p=UNIT") + " (" +
                       gascalc::unit_names(gascalc::quantity::pressure) + ")";
    case gas_limit::den:
      return std::string("is den the density at standard conditions in ") +
             gascalc::limit_unit_text(limit) + ", " + gascalc::limit_bounds_text(limit) + "?";
    case gas_limit::co2:
    case gas_limit::n2: {
      const std::string name = gascalc::limit_name(limit);
      const size_t k = static_cast<size_t>(limit == gas_limit::co2 ? input::co2 : input::n2);
      // A percentage read as a fraction is a hundred times too large, as 2.5 for 0.025.
      if (lay.inputs[k].unit == unit::fraction)
        return "is " + name + " in %? use " + use(name + "=%");
      return "is " + name + " in " + gascalc::limit_unit_text(limit) + ", " +
             gascalc::limit_bounds_text(limit) + "?";
    }
    case gas_limit::none:
      return "";
  }
  return "";
}

std::vector<std::string> describe(const table_map& map) {
  const option_front front = map.lay.front;
  std::vector<std::string> lines;
  if (map.header && map.encoding == text_encoding::cp1251) {
    lines.emplace_back("header read as Windows-1251");
  }
  for (size_t k = 0; k < all_inputs; ++k) {
    const source& s = map.lay.inputs[k];
    std::string line = std::string(name_of(input(k))) + ": ";
    if (s.from == source::kind::none) {
      // An input with no source gets no line, except patm when its column is in the table but p is
      // absolute: the user should see that it was noticed and left out.
      if (k != 5 || map.barometer_field < 0) continue;
      line += "field " + std::to_string(map.barometer_field + 1) + " " +
              quoted_text(map.barometer) + " is carried, not used: p is absolute";
      lines.push_back(line);
      continue;
    }
    const char* unit = gascalc::unit_name(s.unit);
    if (s.from == source::kind::constant) {
      line += number_text(s.value) + " " + unit;
    } else {
      line += "field " + std::to_string(s.field + 1);
      // A table without a header has no name to quote, so the number stands alone.
      if (map.header) line += " " + quoted_text(map.field_text[k]);
      line += std::string(", ") + unit;
    }
    // Where the unit came from, when not from the name.
    switch (map.unit_from[k]) {
      // Nothing to add, as the unit is already visible in the quoted name.
      case unit_origin::header:
        break;
      case unit_origin::units_row:
        line += " (units row)";
        break;
      case unit_origin::option:
        line += " (" + spelled(front, table_option::unit) + ")";
        break;
      case unit_origin::as_p:
        line += " (as p)";
        break;
      case unit_origin::default_unit:
        // A constant shows its unit next to the number and needs no remark. For a field the reader
        // is told that the unit is an assumption, and for p, input 0, more loudly.
        if (s.from != source::kind::field) break;
        line += k == 0 ? " (NO UNIT GIVEN: check it, or say " +
                             spelled(front, table_option::unit, "p=UNIT") + ")"
                       : std::string(" (no unit given)");
        break;
    }
    if (k == 0) {
      // Only p has a kind. When nothing said which, the line admits that absolute was assumed and
      // gives the option that changes it.
      switch (map.kind_from) {
        case kind_origin::none:
          line += ", absolute (nothing says so; " +
                  spelled(front, table_option::pressure, "gauge") + " if it is gauge)";
          break;
        case kind_origin::name:
          line += std::string(", ") + kind_name(map.kind) + " (the name says so)";
          break;
        case kind_origin::unit:
          line += std::string(", ") + kind_name(map.kind) + " (" +
                  spelled(front, table_option::unit) + " says so)";
          break;
        case kind_origin::option:
          line += std::string(", ") + kind_name(map.kind) + " (" +
                  spelled(front, table_option::pressure) + ")";
          break;
        case kind_origin::patm_given:
          line += ", gauge (as patm is given)";
          break;
      }
      if (map.lay.gauge) line += ": patm is added";
    }
    lines.push_back(line);
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const source& a = map.lay.archived[q];
    if (a.from != source::kind::field) continue;
    std::string line =
        std::string(all_compared_names[q]) + " compared with field " + std::to_string(a.field + 1);
    if (map.header) line += " " + quoted_text(map.compared_text[q]);
    // The sign tells the direction: an archived 0.92 against a computed 0.90 gives about +2.2, so
    // a positive deviation means that the archive is higher.
    lines.push_back(line + ": " + all_compared_names[q] +
                    "_dev = (archived - computed) / computed * 100");
  }
  return lines;
}

// ---- Where the table starts -------------------------------------------------

namespace {

// The inputs that fields of `text` name.
int inputs_named(std::string_view text, separator sep) {
  // Counts different inputs and not fields, so a line that repeats one name several times still
  // counts as 1.
  std::array<bool, all_inputs> seen{};
  for (const std::string_view f : all_fields(text, sep)) {
    if (const auto in = read_header_field(f).names) seen[static_cast<size_t>(*in)] = true;
  }
  return static_cast<int>(std::count(seen.begin(), seen.end(), true));
}

}  // namespace

bool is_header_line(std::string_view line, separator sep, std::optional<text_encoding> enc,
                    const input_options& opts) {
  const auto by_name = [](const auto& c) { return c.how == kind::field_name; };
  // A name in the options can only be resolved by a header, so the line is called one without
  // being looked at.
  if (std::any_of(opts.column.begin(), opts.column.end(), by_name) ||
      std::any_of(opts.compare.begin(), opts.compare.end(), by_name)) {
    return true;
  }
  const std::string text =
      encoding_of(line, enc) == text_encoding::cp1251 ? cp1251_to_utf8(line) : std::string(line);
  // One recognised name is enough here; decide_table_start applies stricter tests to tell a header
  // from a title.
  if (inputs_named(text, sep) > 0) return true;
  table_map map;
  std::string error;
  std::array<int, all_inputs> chosen;
  // Lays the options out as if there were no header, to learn which fields would have to be
  // numbers.
  if (!place_without_header(opts, map, chosen, error)) return false;
  const std::vector<std::string_view> fields = all_fields(line, sep);
  for (const source& s : map.lay.inputs) {
    // Fields beyond the end of a short line are passed over, so a lone "03.2026" is not called a
    // header for what it lacks.
    if (s.from != source::kind::field || s.field >= static_cast<int>(fields.size())) continue;
    double v;
    // Text where an input's number belongs makes the line a header. Any other status leaves it as
    // data.
    if (parse_number(fields[static_cast<size_t>(s.field)], sep != ',', v) ==
        number_status::invalid) {
      return true;
    }
  }
  return false;
}

// Returns false when a further line could change the answer, which can happen only while
// `complete` is false; `start` is then provisional, and the caller should ask again with more
// lines. The first filled line is tried as a header, then as data, and then the lines under it are
// searched in case it was a title.
bool decide_table_start(const std::vector<std::string_view>& lines, bool complete,
                        std::optional<separator> sep, header_mode mode,
                        std::optional<text_encoding> enc, const input_options& opts,
                        table_start& start) {
  size_t first = 0;
  while (first < lines.size() && is_empty_row(lines[first])) ++first;
  if (first == lines.size() && complete) {
    // Nothing but empty rows: those with separators are records after all.
    first = 0;
    while (first < lines.size() && is_blank_line(lines[first])) ++first;
  }
  start = table_start{};
  start.titles = first;
  // No line with content yet: that is final if the input has ended, and otherwise more is needed.
  if (first == lines.size()) return complete;
  // Detected for each line apart unless given, since a title may suggest a different separator
  // from the header below it.
  auto sep_of = [&](std::string_view l) { return sep ? *sep : detect_separator(l); };
  // The units row under line i, if the next line is one.
  auto units_under = [&](size_t i) -> std::string_view {
    if (i + 1 >= lines.size()) return {};
    const std::string_view next = lines[i + 1];
    // Read with the separator and the encoding of the header above it, as the two must split into
    // the same fields.
    return is_units_row(next, sep_of(lines[i]), encoding_of(lines[i], enc)) ? next
                                                                            : std::string_view();
  };
  auto header_at = [&](size_t i) {
    // Assigned even when the next line ends in false, so the result is usable only after true.
    start = table_start{i, true, false, sep_of(lines[i]), encoding_of(lines[i], enc)};
    if (i + 1 == lines.size() && !complete) return false;  // a units row may follow
    start.units_row = !units_under(i).empty();
    return true;
  };
  // A trial run: the map and the message are dropped, and only whether the line maps whole is
  // kept.
  auto maps = [&](size_t i) {
    table_map map;
    std::string error;
    return map_header(lines[i], sep_of(lines[i]), encoding_of(lines[i], enc), opts, map, error,
                      units_under(i));
  };
  const std::string_view line = lines[first];
  start.sep = sep_of(line);
  // A stated mode is taken at its word: the first filled line is the header, or the first record,
  // without any check of its content.
  if (mode == header_mode::present) return header_at(first);
  if (mode == header_mode::absent) return true;
  // A line of numbers too short to hold the inputs ("03.2026") may be a
  // title before a header: a header below decides.
  bool first_is_data = false;
  if (!is_header_line(line, start.sep, enc, opts)) {
    table_map bare;
    std::string error;
    std::array<int, all_inputs> chosen;
    // The error is dropped here; map_without_header makes the same placement and reports it.
    if (!place_without_header(opts, bare, chosen, error)) return true;
    // With no options the inputs take fields 0 to 4, so five are needed. A line with that many is
    // the first record, and one with fewer may still be a title.
    const int need = 1 + *std::max_element(chosen.begin(), chosen.end());
    if (static_cast<int>(all_fields(line, start.sep).size()) >= need) return true;
    first_is_data = true;
  } else if (maps(first)) {
    return header_at(first);
  }

  // Text that is no whole header: title lines before the header, perhaps.
  const auto utf8 = [&](size_t i) {
    return encoding_of(lines[i], enc) == text_encoding::cp1251 ? cp1251_to_utf8(lines[i])
                                                               : std::string(lines[i]);
  };
  // Tells a first line that is a flawed header from one that is just a title.
  const bool first_names = inputs_named(utf8(first), start.sep) > 0;
  size_t named = 0;
  const size_t last = first + title_lines_looked_at;
  // Declared outside the loop because where it stopped is needed below.
  size_t i = first + 1;
  for (; i < std::min(lines.size(), last); ++i) {
    if (is_empty_row(lines[i])) continue;
    // Data begins here, so no header can follow.
    if (!is_header_line(lines[i], sep_of(lines[i]), enc, opts)) break;  // data
    if (maps(i)) return header_at(i);
    // Remembers the first line naming at least two inputs, as a title may well mention one by
    // chance. If no line maps whole, this is the best one to report on.
    if (named == 0 && inputs_named(utf8(i), sep_of(lines[i])) >= 2) named = i;
  }
  // Holds only if the lines ran out; a stop at data or at the limit of lines looked at is final.
  if (i == lines.size() && i < last && !complete) return false;  // the next line may decide
  if (first_is_data) return true;  // no header below: the first record after all
  // The first line names no input and a later one names several, so the lines above that one count
  // as titles.
  if (!first_names && named > 0) return header_at(named);
  // Nothing maps whole, yet the line is still called a header, so that map_header can tell the
  // user what is wrong with it.
  return header_at(first);
}

table_start find_table_start(const std::vector<std::string_view>& lines,
                             std::optional<separator> sep, header_mode mode,
                             std::optional<text_encoding> enc, const input_options& opts) {
  table_start start;
  // With `complete` set each path returns true, so the result needs no test.
  decide_table_start(lines, true, sep, mode, enc, opts, start);
  return start;
}

}  // namespace gascalc_table
