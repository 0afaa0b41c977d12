// The row reader. An input field that is a plain number, blanks aside, is
// read straight off the line and its separator checked; anything else (a
// quote, a no-break space, an empty field, junk) is cut out as a field and
// read by parse_number, which decides. Fields that hold no input are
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
    lay.constants[k] = s.from == source::kind::constant ? s.value : 0;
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
  lay.reads_inputs = std::any_of(lay.inputs.begin(), lay.inputs.begin() + 6,
                                 [](const source& s) { return s.from == source::kind::field; });
  lay.units = {lay.inputs[0].unit, lay.inputs[1].unit, lay.inputs[2].unit, lay.inputs[3].unit,
               lay.inputs[4].unit};
  lay.gauge = lay.inputs[5].from != source::kind::none;
  const gascalc::record_units plain;
  lay.plain = lay.units.p == plain.p && lay.units.t == plain.t && lay.units.den == plain.den &&
              lay.units.co2 == plain.co2 && lay.units.n2 == plain.n2;
}

std::string patm_problem(double v, gascalc::unit u, option_front front) {
  const auto atmospheric = [](double mpa) { return mpa >= lowest_patm && mpa <= highest_patm; };
  if (atmospheric(gascalc::to_mpa(v, u))) return {};
  std::string message = number_text(v);
  message += std::string(" ") + gascalc::unit_name(u) +
             " is not an atmospheric pressure (0.05 to 0.115 MPa)";
  using gascalc::unit;
  for (const unit likely : {unit::mmhg, unit::kpa, unit::bar, unit::kgf_cm2, unit::mpa, unit::pa,
                            unit::psi, unit::atm}) {
    if (likely != u && atmospheric(gascalc::to_mpa(v, likely))) {
      const std::string name = gascalc::unit_name(likely);
      message.append("; in ").append(name).append("? ").append(
          spelled(front, table_option::unit, "patm=" + name));
      return message;
    }
  }
  return message;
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

bool is_total_label(std::string_view field) {
  field = gascalc::text::trim(field);
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = gascalc::text::trim(field.substr(1, field.size() - 2));
  }
  if (field.empty() || !letter_byte(static_cast<unsigned char>(field.front()))) return false;
  // The labels in lower case, in UTF-8; their Windows-1251 forms are made
  // from them once.
  static constexpr std::string_view labels[] = {
      "итого", "итог",    "всего",  "сутки", "за сутки", "за месяц",
      "сумма", "среднее", "средн.", "total", "totals",   "subtotal",
      "sum",   "average", "avg",    "mean",  "daily",    "monthly"};
  static const std::vector<std::string> cp1251_labels = [] {
    std::vector<std::string> out;
    for (const std::string_view l : labels) out.push_back(lower_in_cp1251(l));
    return out;
  }();
  const bool utf8 = is_utf8(field);
  const std::string text = folded_case(field.substr(0, 40), !utf8);
  for (size_t i = 0; i < std::size(labels); ++i) {
    const std::string_view l = utf8 ? labels[i] : std::string_view(cp1251_labels[i]);
    if (text.size() < l.size() || text.compare(0, l.size(), l) != 0) continue;
    // A word of its own: no letter after it (a label ending in '.' ends one).
    if (l.back() == '.' || text.size() == l.size() ||
        !letter_byte(static_cast<unsigned char>(text[l.size()]))) {
      return true;
    }
  }
  return false;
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

enum class problem { none, empty, outage, missing, invalid, patm };

// The first faulty input field of a line, in field order.
struct fault {
  problem what = problem::none;
  int field = 0;
  int in = 0;
  std::string_view text;
  double value = 0;  // for patm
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

// The record of a gauge p in the formulas' units: `patm` (a field's value,
// or the constant) added to p after both are converted. False with `error`
// when a patm field holds no atmospheric pressure.
bool add_patm(const gascalc::gas_record& rec, double patm_value, const layout& lay,
              gascalc::gas_input& in, std::string& error) {
  const source& patm = lay.inputs[5];
  if (patm.from == source::kind::field) {
    const double mpa = gascalc::to_mpa(patm_value, patm.unit);
    if (!(mpa >= lowest_patm && mpa <= highest_patm)) {
      error = "field " + std::to_string(patm.field + 1) +
              " (patm): " + patm_problem(patm_value, patm.unit, lay.front);
      return false;
    }
  }
  in = gascalc::convert_gauge(rec, lay.units, patm_value, patm.unit);
  return true;
}

}  // namespace

record_status read_record(std::string_view line, const layout& lay, separator sep, bool comma_too,
                          gascalc::gas_input& in, std::string& error, row_fit* fit,
                          row_values* values) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  constexpr size_t vi = static_cast<size_t>(input::v);
  constexpr int index_role = static_cast<int>(input::v_index);
  // The inputs, then the archived values.
  std::array<double, all_inputs + all_compared> v;
  std::copy(lay.constants.begin(), lay.constants.end(), v.begin());
  if (lay.inputs[vi].from == source::kind::field) v[vi] = none;
  v[static_cast<size_t>(index_role)] = none;
  std::fill(v.begin() + all_inputs, v.end(), none);
  // The decimals of v and of the archived values, as written.
  std::array<int, 1 + all_compared> decimals{};
  const auto note_decimals = [&](int k, std::string_view text) {
    if (k == static_cast<int>(vi) || k == index_role) decimals[0] = decimal_places(text);
    if (k >= all_inputs) decimals[static_cast<size_t>(1 + k - all_inputs)] = decimal_places(text);
  };
  // Gives the caller v and the archived values, on every return.
  const auto give = [&](record_status status) {
    if (values != nullptr) {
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
  auto blank = [&](char c) { return c == ' ' || (c == '\t' && tab_blank); };
  const char* p = data;  // where the next field starts
  bool present = false;  // an input field holds text
  bool ended = false;    // the line's last field has been taken
  bool label = false;    // a total row's label
  fault first;

  int i = 0;
  for (; i < need; ++i) {
    const int k = role[i];
    if (k >= 0) {
      // A plain number: blanks, the number, blanks, then the separator or
      // the end.
      const char* q = p;
      while (q < end && blank(*q)) ++q;
      const char* after = read_leading_number(q, end, comma_too, v[static_cast<size_t>(k)]);
      if (after != nullptr) {
        const char* r = after;
        while (r < end && blank(*r)) ++r;
        if (r == end) {  // the line's last field
          present = present || k < static_cast<int>(vi);
          if (k >= static_cast<int>(vi)) note_decimals(k, {q, static_cast<size_t>(after - q)});
          ended = true;
          ++i;
          break;
        }
        if (blanks ? r > after : *r == sep) {
          present = present || k < static_cast<int>(vi);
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
    if (k < 0 && i < lay.first_field && !label) label = is_total_label(field);
    if (k >= 0) {
      // v and the archived values do not make a row more than a gap; an
      // archived value, and a meter's index, may be missing.
      const bool counts = k < static_cast<int>(vi);
      const bool archived = k >= all_inputs || k == index_role;
      double& x = v[static_cast<size_t>(k)];
      switch (parse_number(field, comma_too, x)) {
        case number_status::ok:
          present = present || counts;
          note_decimals(k, field);
          break;
        case number_status::empty:
          if (archived) break;
          if (first.what == problem::none) first = {problem::empty, i, k, {}};
          break;
        case number_status::invalid:
          if (k >= static_cast<int>(vi)) x = none;
          if (is_outage_mark(field)) {  // no value, as an empty field
            if (archived) break;
            if (first.what == problem::none) first = {problem::outage, i, k, field};
            break;
          }
          if (!label && is_total_label(field)) label = true;  // in place of a number
          present = true;
          if (first.what == problem::none) first = {problem::invalid, i, k, field};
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

  // A gap: every input field empty, an outage mark or missing; v and the
  // archived values do not count (a row of v alone is a gap too).
  // A total row is laid out as a gap, whatever its fields hold.
  const bool gap = label || (!present && (first.what != problem::none || lay.reads_inputs));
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
  if (gap) return give(record_status::gap);
  if (lay.volume && !lay.index && !(v[vi] >= 0 && std::isfinite(v[vi]))) {
    const source& s = lay.inputs[vi];
    error = "field " + std::to_string(s.field + 1) + " (v): " + number_text(v[vi]) +
            " is no volume: a working volume is not negative";
    v[vi] = none;
    return give(record_status::bad);
  }
  if (const double x = v[static_cast<size_t>(index_role)]; lay.index && (x < 0 || std::isinf(x))) {
    const source& s = lay.inputs[static_cast<size_t>(index_role)];
    error = "field " + std::to_string(s.field + 1) + " (v_index): " + number_text(x) +
            " is no meter's index: an index is not negative";
    v[static_cast<size_t>(index_role)] = none;
    return give(record_status::bad);
  }
  const gascalc::gas_record rec{v[0], v[1], v[2], v[3], v[4]};
  if (lay.gauge) {
    if (!add_patm(rec, v[5], lay, in, error)) return give(record_status::bad);
  } else if (lay.plain) {
    in = gascalc::to_fractions(rec);  // what convert gives in these units, in fewer steps
  } else {
    in = gascalc::convert(rec, lay.units);
  }
  return give(record_status::ok);
}

}  // namespace gascalc_table
