// The row reader. An input field that is a plain number, blanks aside, is
// read straight off the line and its separator checked; anything else (a
// quote, a no-break space, an empty field, junk) is cut out as a field and
// read by read_field_number, which decides. Fields that hold no input are
// skipped, and nothing after the last input field is looked at.
#include "table/record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "number/number.h"
#include "table/encoding.h"

namespace gascalc_table {

using gascalc::text::quote;
using namespace gascalc_number;

const std::array<const char*, all_compared> all_compared_names = {"k", "z", "vc"};

void prepare(layout& lay) {
  lay.fields_needed = 0;
  for (const source& s : lay.inputs) {
    if (s.from == source::kind::field) lay.fields_needed = std::max(lay.fields_needed, s.field + 1);
  }
  lay.compares = 0;
  for (const source& s : lay.archived) {
    if (s.from != source::kind::field) continue;
    lay.fields_needed = std::max(lay.fields_needed, s.field + 1);
    ++lay.compares;
  }
  lay.role.assign(static_cast<size_t>(lay.fields_needed), -1);
  for (size_t k = 0; k < lay.inputs.size(); ++k) {
    const source& s = lay.inputs[k];
    if (s.from == source::kind::field) lay.role[static_cast<size_t>(s.field)] = static_cast<int>(k);
    lay.constants[k] =
        s.from == source::kind::constant ? s.value : std::numeric_limits<double>::quiet_NaN();
  }
  for (size_t q = 0; q < lay.archived.size(); ++q) {
    const source& s = lay.archived[q];
    if (s.from == source::kind::field) {
      lay.role[static_cast<size_t>(s.field)] = all_inputs + static_cast<int>(q);
    }
  }
  lay.index = lay.inputs[static_cast<size_t>(input::v_index)].from != source::kind::none;
  lay.volume = lay.index || lay.inputs[static_cast<size_t>(input::v)].from != source::kind::none;
  lay.first_field = lay.fields_needed;
  for (size_t i = 0; i < lay.role.size(); ++i) {
    if (lay.role[i] >= 0) {
      lay.first_field = static_cast<int>(i);
      break;
    }
  }
  lay.gauge = lay.inputs[5].from != source::kind::none;
  gascalc::record_form form;
  for (size_t k = 0; k < lay.inputs.size(); ++k) {
    form.units[k] = lay.inputs[k].unit;
    form.shared[k] = lay.inputs[k].from == source::kind::constant;
  }
  form.pressure = lay.gauge ? gascalc::pressure_kind::gauge : gascalc::pressure_kind::absolute;
  form.volume = lay.volume;
  form.index = lay.index;
  // With an index, v is its difference: in its unit.
  if (lay.index)
    form.units[static_cast<size_t>(input::v)] =
        lay.inputs[static_cast<size_t>(input::v_index)].unit;
  form.method = lay.method;
  lay.rules = gascalc::record_rules(form);
}

std::string refusal_text(const gascalc::refusal& r, option_front front, gascalc::language lang) {
  const gascalc::message_fix fix = gascalc::fix_of(r);
  const std::string name = gascalc::input_name(fix.subject);
  std::string spelling;
  if (fix.what == gascalc::message_fix::kind::unit) {
    spelling = spelled(front, table_option::unit, name + "=" + gascalc::unit_name(fix.u));
  } else if (fix.what == gascalc::message_fix::kind::value) {
    spelling = spelled(front, table_option::column, name + "=FIELD");
  }
  return gascalc::message_text(r, lang, spelling);
}

std::string refused_row_text(const gascalc::refusal& why, const layout& lay,
                             gascalc::language lang) {
  const source& s = lay.inputs[static_cast<size_t>(why.subject)];
  const bool russian = lang == gascalc::language::russian;
  std::string words = s.from == source::kind::field
                          ? (russian ? "поле " : "field ") + std::to_string(s.field + 1) + " (" +
                                name_of(why.subject) + "): "
                          : std::string(name_of(why.subject)) + ": ";
  return words + refusal_text(why, lay.front, lang);
}

bool is_outage_mark(std::string_view field) {
  field = gascalc::text::trim(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  // In UTF-8 and in Windows-1251: the table's encoding is not known here.
  static constexpr std::string_view marks[] = {"-",
                                               "--",
                                               "—",
                                               "–",
                                               "н/д",
                                               "Н/Д",
                                               "#н/д",
                                               "#Н/Д",
                                               "нет данных",
                                               "Нет данных",
                                               "НЕТ ДАННЫХ",
                                               "N/A",
                                               "n/a",
                                               "#N/A",
                                               "\x97",
                                               "\x96",
                                               "\xED/\xE4",
                                               "\xCD/\xC4",
                                               "#\xED/\xE4",
                                               "#\xCD/\xC4",
                                               "\xED\xE5\xF2 \xE4\xE0\xED\xED\xFB\xF5",
                                               "\xCD\xE5\xF2 \xE4\xE0\xED\xED\xFB\xF5",
                                               "\xCD\xC5\xD2 \xC4\xC0\xCD\xCD\xDB\xD5"};
  return std::find(std::begin(marks), std::end(marks), field) != std::end(marks);
}

namespace {

// ASCII and Cyrillic capitals in lower case, in UTF-8 or Windows-1251.
std::string folded_case(std::string_view text, bool cp1251) {
  std::string s;
  s.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto d = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c >= 'A' && c <= 'Z') {
      s += static_cast<char>(c - 'A' + 'a');
    } else if (cp1251 && c >= 0xC0 && c <= 0xDF) {
      s += static_cast<char>(c + 0x20);
    } else if (cp1251 && c == 0xA8) {  // Ё
      s += '\xB8';
    } else if (!cp1251 && c == 0xD0 && d >= 0x90 && d <= 0x9F) {  // А..П
      s += '\xD0', s += static_cast<char>(d + 0x20), ++i;
    } else if (!cp1251 && c == 0xD0 && d >= 0xA0 && d <= 0xAF) {  // Р..Я
      s += '\xD1', s += static_cast<char>(d - 0x20), ++i;
    } else if (!cp1251 && c == 0xD0 && d == 0x81) {  // Ё
      s += "\xD1\x91", ++i;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

// A lower-case label (ASCII and Cyrillic, UTF-8) in Windows-1251.
std::string lower_in_cp1251(std::string_view utf8) {
  std::string s;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const auto d = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (c == 0xD0 && d >= 0xB0 && d <= 0xBF) {  // а..п
      s += static_cast<char>(d + 0x30), ++i;
    } else if (c == 0xD1 && d >= 0x80 && d <= 0x8F) {  // р..я
      s += static_cast<char>(d + 0x70), ++i;
    } else if (c == 0xD1 && d == 0x91) {  // ё
      s += '\xB8', ++i;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s;
}

// A letter starts at `c`: ASCII, or a byte of a UTF-8 or Windows-1251 letter.
bool letter_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

}  // namespace

std::optional<total_kind> total_label(std::string_view field) {
  field = gascalc::text::trim(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = gascalc::text::trim(field.substr(1, field.size() - 2));
  }
  if (field.empty() || !letter_byte(static_cast<unsigned char>(field.front()))) return std::nullopt;
  // The labels in lower case, in UTF-8; their Windows-1251 forms are made
  // from them once. Then the words anywhere in the label that say what it
  // sums, the first that is found deciding: an average sums nothing.
  static constexpr std::string_view labels[] = {
      "итого", "итог",    "всего",  "сутки", "за сутки", "за месяц",
      "сумма", "среднее", "средн.", "total", "totals",   "subtotal",
      "sum",   "average", "avg",    "mean",  "daily",    "monthly"};
  static constexpr struct {
    std::string_view word;
    total_kind kind;
  } kinds[] = {{"средн", total_kind::average}, {"average", total_kind::average},
               {"avg", total_kind::average},   {"mean", total_kind::average},
               {"сут", total_kind::day},       {"daily", total_kind::day},
               {"day", total_kind::day},       {"месяц", total_kind::month},
               {"month", total_kind::month}};
  static const std::vector<std::string> cp1251_labels = [] {
    std::vector<std::string> out;
    for (const std::string_view l : labels) out.push_back(lower_in_cp1251(l));
    return out;
  }();
  static const std::vector<std::string> cp1251_kinds = [] {
    std::vector<std::string> out;
    for (const auto& k : kinds) out.push_back(lower_in_cp1251(k.word));
    return out;
  }();
  const bool utf8 = is_utf8(field);
  const std::string text = folded_case(field.substr(0, 40), !utf8);
  for (size_t i = 0; i < std::size(labels); ++i) {
    const std::string_view l = utf8 ? labels[i] : std::string_view(cp1251_labels[i]);
    if (text.size() < l.size() || text.compare(0, l.size(), l) != 0) continue;
    // A word of its own: no letter after it (a label ending in '.' ends one).
    if (l.back() != '.' && text.size() != l.size() &&
        letter_byte(static_cast<unsigned char>(text[l.size()]))) {
      continue;
    }
    for (size_t k = 0; k < std::size(kinds); ++k) {
      const std::string_view w = utf8 ? kinds[k].word : std::string_view(cp1251_kinds[k]);
      if (text.find(w) != std::string::npos) return kinds[k].kind;
    }
    return total_kind::total;
  }
  return std::nullopt;
}

double half_unit(int decimals) {
  // Exact decimal literals, each rounded once by the compiler.
  static constexpr double halves[] = {5e2,   5e1,   5e0,   5e-1,  5e-2,  5e-3,  5e-4,  5e-5,
                                      5e-6,  5e-7,  5e-8,  5e-9,  5e-10, 5e-11, 5e-12, 5e-13,
                                      5e-14, 5e-15, 5e-16, 5e-17, 5e-18, 5e-19, 5e-20, 5e-21};
  constexpr int lowest = -3;  // halves[0] is the half unit of thousands: 500
  const int i = std::clamp(decimals, lowest, static_cast<int>(std::size(halves)) - 1 + lowest);
  return halves[i - lowest];
}

double resolution_share(double archived, int decimals) {
  return std::fabs(half_unit(decimals) / archived) * 100;
}

layout first_five_layout() {
  layout lay;
  for (int k = 0; k < 5; ++k) {
    lay.inputs[static_cast<size_t>(k)] = {source::kind::field, k, 0, default_unit(input(k))};
  }
  prepare(lay);
  return lay;
}

namespace {

enum class problem { none, empty, outage, missing, invalid, other_mark, patm };

// The first faulty input field of a line, in field order.
struct fault {
  problem what = problem::none;
  int field = 0;
  int in = 0;
  std::string_view text;
  double value = 0;                         // for patm
  decimal_mark mark = decimal_mark::point;  // the table's, for other_mark
};

std::string where_width(const layout& lay) {
  return (lay.width_from_header ? " where the header has " : " where the table has ") +
         std::to_string(lay.width);
}

std::string fault_text(const fault& f) {
  const std::string name =
      f.in < all_inputs
          ? std::string(name_of(input(f.in)))
          : std::string(all_compared_names[static_cast<size_t>(f.in - all_inputs)]) + " compared";
  std::string s = "field " + std::to_string(f.field + 1) + " (" + name + "): ";
  switch (f.what) {
    case problem::empty:
      return s + "empty";
    case problem::outage:
      return s + "no value (" + quote(f.text) + ")";
    case problem::missing:
      return s + "missing";
    case problem::other_mark:
      return s + other_mark_reason(f.text, f.mark);
    default:
      return s + "not a number: " + quote(f.text);
  }
}

// Checks the row's width against the table's (lay.width > 0), after the
// fields up to the last input field: `taken` fields read, `p` where the next
// starts, `ended` when the line has no more. A field beyond the width that
// holds text makes the row bad (false, with `error`), unless it is a gap;
// on true `fit` (when given) says how to write the row so that its results
// sit under their names.
bool fit_width(std::string_view line, const layout& lay, separator sep, const char* p, int taken,
               bool ended, bool gap, row_fit* fit, std::string& error) {
  const bool blanks = sep == ' ';
  const char* const data = line.data();
  const char* const end = data + line.size();
  int fields = taken;
  size_t keep = line.size();
  int beyond = 0;  // the first field beyond the width that holds text
  if (!ended) {
    // Up to the separator before the next field.
    if (fields == lay.width) keep = static_cast<size_t>((blanks ? p : p - 1) - data);
    // Every separator ends a field, unless a quote starts one: then the
    // fields are cut as split_fields cuts them.
    bool quote = blanks;
    bool text = false;
    for (const char* c = p; !quote; ++c) {
      if (c == end || *c == sep) {
        ++fields;
        if (fields > lay.width && beyond == 0 && text) beyond = fields;
        if (fields == lay.width) keep = static_cast<size_t>(c - data);
        if (c == end) break;
        text = false;
      } else if (*c == '"') {
        quote = true;
      } else if (!is_blank(*c)) {
        text = true;
      }
    }
    if (quote) {
      fields = taken;
      beyond = 0;
      field_cursor cursor(std::string_view(p, static_cast<size_t>(end - p)), sep);
      for (std::string_view field; cursor.next(field);) {
        ++fields;
        if (fields > lay.width && beyond == 0 && !is_blank_line(field)) beyond = fields;
        if (fields == lay.width) keep = static_cast<size_t>(field.data() + field.size() - data);
      }
    }
  }
  if (beyond > 0 && gap) {  // a total row's sum after the header: no results to misplace
    fields = lay.width;
    beyond = 0;
    keep = line.size();
  }
  if (beyond > 0) {
    error = std::to_string(fields) + " fields" + where_width(lay) + ": field " +
            std::to_string(beyond) + " is not empty";
    return false;
  }
  if (fit != nullptr) {
    fit->keep = fields > lay.width ? keep : line.size();
    fit->pad = fields < lay.width ? lay.width - fields : 0;
  }
  return true;
}

}  // namespace

record_status read_record(std::string_view line, const layout& lay, separator sep,
                          decimal_mark mark, gascalc::record_result& result, std::string& error,
                          row_fit* fit, row_values* values, gascalc::gas_evaluator* worker,
                          index_carry* carry) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  constexpr size_t vi = static_cast<size_t>(input::v);
  constexpr size_t xi = static_cast<size_t>(input::v_index);
  constexpr int index_role = static_cast<int>(input::v_index);
  // The inputs (their constants, NaN until a field gives a value), then the
  // archived values.
  std::array<double, all_inputs + all_compared> v;
  std::copy(lay.constants.begin(), lay.constants.end(), v.begin());
  std::fill(v.begin() + all_inputs, v.end(), none);
  // The decimals of v and of the archived values, as written.
  std::array<int, 1 + all_compared> decimals{};
  const auto note_decimals = [&](int k, std::string_view text) {
    if (k == static_cast<int>(vi) || k == index_role) decimals[0] = decimal_places(text);
    if (k >= all_inputs) decimals[static_cast<size_t>(1 + k - all_inputs)] = decimal_places(text);
  };
  std::string_view unknown;         // with v_index: why the row's v is unknown
  std::optional<total_kind> label;  // a total row's label: what it sums
  // Gives the caller v and the archived values, on every return.
  const auto give = [&](record_status status) {
    if (values != nullptr) {
      values->total = label.value_or(total_kind::total);
      values->refused = false;
      values->note = status == record_status::ok ? unknown : std::string_view();
      values->v = v[vi];
      values->index = v[static_cast<size_t>(index_role)];
      std::copy(v.begin() + all_inputs, v.end(), values->archived.begin());
      values->v_decimals = decimals[0];
      std::copy(decimals.begin() + 1, decimals.end(), values->decimals.begin());
    }
    return status;
  };
  const int* const role = lay.role.data();
  const int need = lay.fields_needed;
  const char* const data = line.data();
  const char* const end = data + line.size();
  const bool blanks = sep == ' ', tab_blank = sep != '\t';
  // Unquoted, a field holds no separator: where the mark is the separator
  // (a comma table whose numbers are quoted with decimal commas), a plain
  // number has none.
  const std::optional<decimal_mark> plain_mark =
      static_cast<char>(mark) == sep || mark == decimal_mark::either ? std::nullopt
                                                                     : std::optional(mark);
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && tab_blank); };
  const char* p = data;  // where the next field starts
  bool junk = false;     // a field holds text that is no number and no outage mark
  bool ended = false;    // the line's last field has been taken
  fault first;

  int i = 0;
  for (; i < need; ++i) {
    const int k = role[i];
    if (k >= 0) {
      // A plain number: blanks, the number, blanks, then the separator or
      // the end.
      const char* q = p;
      while (q < end && blank(*q)) ++q;
      const char* after = read_leading_number(q, end, plain_mark, v[static_cast<size_t>(k)]);
      if (after != nullptr) {
        const char* r = after;
        while (r < end && blank(*r)) ++r;
        if (r == end) {  // the line's last field
          if (k >= static_cast<int>(vi)) note_decimals(k, {q, static_cast<size_t>(after - q)});
          ended = true;
          ++i;
          break;
        }
        if (blanks ? r > after : *r == sep) {
          if (k >= static_cast<int>(vi)) note_decimals(k, {q, static_cast<size_t>(after - q)});
          p = blanks ? r : r + 1;
          continue;
        }
      }
    }
    // The field cut out as split_fields cuts it.
    field_cursor cursor(std::string_view(p, static_cast<size_t>(end - p)), sep);
    std::string_view field;
    if (!cursor.next(field)) {  // with blanks: no more fields
      ended = true;
      break;
    }
    const char* const field_end = field.data() + field.size();
    const bool last = !blanks && field_end == end;
    p = blanks || last ? field_end : field_end + 1;
    if (k < 0 && i < lay.first_field && !label) label = total_label(field);
    if (k >= 0) {
      // An archived value, and a meter's index, may be missing.
      const bool archived = k >= all_inputs || k == index_role;
      double& x = v[static_cast<size_t>(k)];
      switch (read_field_number(field, mark, x)) {
        case number_status::ok:
          note_decimals(k, field);
          break;
        case number_status::empty:
          if (archived) break;
          if (first.what == problem::none) first = {problem::empty, i, k, {}};
          break;
        case number_status::invalid:
          x = none;
          if (is_outage_mark(field)) {  // no value, as an empty field
            if (archived) break;
            if (first.what == problem::none) first = {problem::outage, i, k, field};
            break;
          }
          if (!label) label = total_label(field);  // in place of a number
          junk = true;
          if (first.what == problem::none) first = {problem::invalid, i, k, field};
          break;
        case number_status::other_mark:
          x = none;
          junk = true;
          if (first.what == problem::none) first = {problem::other_mark, i, k, field, 0, mark};
          break;
      }
    }
    if (last) {
      ended = true;
      ++i;
      break;
    }
  }
  const int taken = i;  // fields read
  // The fields after the line's last one.
  for (; i < need && first.what == problem::none; ++i) {
    if (role[i] >= 0 && role[i] < all_inputs) first = {problem::missing, i, role[i], {}};
  }

  // With a meter's index, the row's v is its difference from the one
  // before; a total row is no row of the meter's.
  bool reset = false;    // the counter went down
  double before = none;  // the index before, for the message
  if (carry != nullptr && lay.index && !label) {
    const double x = v[xi];
    before = carry->value;
    if (std::isnan(x)) {
      unknown = "v unknown: v_index is empty";
    } else if (carry->s == index_carry::state::first) {
      unknown = "v unknown: the first index, no row before it";
    } else if (carry->s == index_carry::state::missing) {
      unknown = "v unknown: no index in the row before";
    } else if (x < before) {
      reset = true;
    } else {
      v[vi] = x - before;
    }
    // What the next row's volume is taken from: this index, where the
    // library takes it for one.
    *carry = gascalc::is_meter_index(x) ? index_carry{index_carry::state::value, x}
                                        : index_carry{index_carry::state::missing, 0};
  }

  // The library decides the gap (no data) and checks the values; text that
  // is no number makes the row bad whatever the other fields hold, and a
  // total row is laid out as a gap, whatever its fields hold.
  if (label) {
    result.status = gascalc::record_status::no_data;
  } else if (!junk) {
    const std::span<const double, all_inputs> x(v.data(), all_inputs);
    if (worker != nullptr) {
      lay.rules.evaluate(x, result, *worker);
    } else {
      lay.rules.evaluate(x, result);
    }
  } else {
    result.status = gascalc::record_status::refused;
  }
  const bool gap = result.status == gascalc::record_status::no_data;
  if (first.what != problem::none && !gap) {
    if (first.what == problem::missing && lay.width > 0) {
      error = std::to_string(taken) + (taken == 1 ? " field" : " fields") + where_width(lay) +
              ": " + name_of(input(first.in)) + " (field " + std::to_string(first.field + 1) +
              ") is missing";
      return give(record_status::bad);
    }
    error = fault_text(first);
    return give(record_status::bad);
  }
  // The row's width against the table's: empty fields beyond it are
  // dropped, fields short of it added, so the results sit under their names.
  if (fit != nullptr) {
    fit->keep = line.size();
    fit->pad = 0;
  }
  if (lay.width > 0 && !fit_width(line, lay, sep, p, taken, ended, gap, fit, error)) {
    return give(record_status::bad);
  }
  if (label) return give(record_status::total);
  if (reset) {
    const source& s = lay.inputs[xi];
    error = "field " + std::to_string(s.field + 1) + " (v_index): " + number_text(v[xi]) +
            " is below the row before's " + number_text(before) +
            ": the counter rolled over or was reset, so the row's volume is not known";
    return give(record_status::bad);
  }
  if (gap) return give(record_status::gap);
  if (result.status == gascalc::record_status::refused) {
    // A value the library refuses: a field's, since the layout checked the
    // constants.
    const gascalc::refusal& why = result.why;
    // In the table's encoding, as the quoted fields of the other messages.
    error = from_utf8(refused_row_text(why, lay, lay.language), lay.encoding);
    if (why.subject == input::v) v[vi] = none;
    if (why.subject == input::v_index) v[xi] = none;
    const record_status bad = give(record_status::bad);
    if (values != nullptr) values->refused = true;
    return bad;
  }

  return give(record_status::ok);
}

}  // namespace gascalc_table
