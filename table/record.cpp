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
  lay.volume = lay.inputs[static_cast<size_t>(input::v)].from != source::kind::none;
  lay.gauge = lay.inputs[5].from != source::kind::none;
  gascalc::record_form form;
  for (size_t k = 0; k < lay.inputs.size(); ++k) {
    form.units[k] = lay.inputs[k].unit;
    form.shared[k] = lay.inputs[k].from == source::kind::constant;
  }
  form.pressure = lay.gauge ? gascalc::pressure_kind::gauge : gascalc::pressure_kind::absolute;
  form.volume = lay.volume;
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
                          row_fit* fit, row_values* values) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  constexpr size_t vi = static_cast<size_t>(input::v);
  // The inputs (their constants, NaN until a field gives a value), then the
  // archived values.
  std::array<double, all_inputs + all_compared> v;
  std::copy(lay.constants.begin(), lay.constants.end(), v.begin());
  std::fill(v.begin() + all_inputs, v.end(), none);
  // Gives the caller v and the archived values, on every return.
  const auto give = [&](record_status status) {
    if (values != nullptr) {
      values->v = v[vi];
      std::copy(v.begin() + all_inputs, v.end(), values->archived.begin());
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
          ended = true;
          ++i;
          break;
        }
        if (blanks ? r > after : *r == sep) {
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
    if (k >= 0) {
      // An archived value may be missing.
      const bool archived = k >= all_inputs;
      double& x = v[static_cast<size_t>(k)];
      switch (read_field_number(field, mark, x)) {
        case number_status::ok:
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

  // The library decides the gap (no data) and checks the values; text that
  // is no number makes the row bad whatever the other fields hold.
  if (!junk) {
    lay.rules.evaluate(std::span<const double, all_inputs>(v.data(), all_inputs), result);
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
  if (gap) return give(record_status::gap);
  if (result.status == gascalc::record_status::refused) {
    // A value the library refuses: a field's, since the layout checked the
    // constants.
    const gascalc::refusal& why = result.why;
    const source& s = lay.inputs[static_cast<size_t>(why.subject)];
    // In the table's encoding, as the quoted fields of the other messages.
    const bool russian = lay.language == gascalc::language::russian;
    std::string words = s.from == source::kind::field
                            ? (russian ? "поле " : "field ") + std::to_string(s.field + 1) + " (" +
                                  name_of(why.subject) + "): "
                            : std::string(name_of(why.subject)) + ": ";
    words += refusal_text(why, lay.front, lay.language);
    error = from_utf8(words, lay.encoding);
    if (why.subject == input::v) v[vi] = none;
    return give(record_status::bad);
  }
  return give(record_status::ok);
}

}  // namespace gascalc_table
