// Layouts: a header's fields read as names (names.h), its units row merged
// into them, the options' choices placed, the inputs left open found by
// name, and what is missing reported; then each input's unit (-u, the name,
// the units row, or its default) and p's kind of pressure, with the rule of
// patm. A unit a units row gives (merge_units_row) is the unit of the field
// above it, as if the name had said it, and describe() says "(units row)".
#include "table/layout.h"

#include <algorithm>
#include <cmath>

#include "number/number.h"

namespace gascalc_table {

using gascalc::text::quote;
using namespace gascalc_number;

namespace {

using kind = input_options::choice::kind;

std::string field_label(int i, const header_field& f) {
  return std::to_string(i + 1) + " " + quote(f.text);
}

// Makes `id` with `args` (about `in`, if one) the refusal of `map`, and
// returns its words in English.
std::string refuse(table_map& map, note_id id, std::vector<std::string> args,
                   std::optional<input> in = std::nullopt) {
  table_note n;
  n.id = id;
  n.args = std::move(args);
  map.refusal = id;
  map.refusal_args = n.args;
  map.refusal_input = in;
  return note_words(n);
}

// A kind of pressure in Russian, as a pressure's adjective.
const char* kind_in_russian(pressure_kind k) {
  return k == pressure_kind::gauge ? "избыточное" : "абсолютное";
}

// What was said of p's kind, and by what.
struct kind_said {
  pressure_kind kind = pressure_kind::unsaid;
  kind_origin from = kind_origin::none;
  std::string by;     // for messages: "field 2 'Рабс'", "-u p=barg", "--pressure gauge"
  std::string by_ru;  // the same in Russian: "поле 2 'Рабс'", ...
};

// Decides p's kind from what the header field, -u and --pressure say, and
// applies the rule of patm to `map`'s layout. False with `error` on a
// contradiction or when the kind cannot be told.
bool decide_kind(const input_options& opts, const header_field* pf, int pfield,
                 const header_field* patm_field, int patm_number, bool patm_from_title,
                 table_map& map, std::string& error) {
  const option_front front = opts.front;
  std::vector<kind_said> says;
  if (pf != nullptr) {
    const std::string where = "field " + field_label(pfield, *pf);
    if (pf->kind_conflict) {
      error = refuse(map, note_id::kind_twice,
                     {field_label(pfield, *pf), spelled(front, table_option::pressure)}, input::p);
      return false;
    }
    const pressure_kind k = pf->kind;
    if (k != pressure_kind::unsaid) {
      says.push_back({k, kind_origin::name, where, "поле " + field_label(pfield, *pf)});
    }
  }
  if (opts.unit_kind != pressure_kind::unsaid) {
    const std::string unit =
        spelled(front, table_option::unit, std::string("p=") + gascalc::unit_name(*opts.unit[0]));
    says.push_back({opts.unit_kind, kind_origin::unit,
                    unit + (opts.unit_kind == pressure_kind::gauge ? " (gauge)" : " (absolute)"),
                    unit + " (" + kind_in_russian(opts.unit_kind) + ")"});
  }
  if (opts.pressure != pressure_kind::unsaid) {
    const std::string option = spelled(front, table_option::pressure, kind_name(opts.pressure));
    says.push_back({opts.pressure, kind_origin::option, option, option});
  }
  for (size_t i = 1; i < says.size(); ++i) {
    if (says[i].kind != says[0].kind) {
      error = refuse(map, note_id::kind_disagrees,
                     {says[0].by, kind_name(says[0].kind), says[i].by, kind_name(says[i].kind),
                      kind_in_russian(says[0].kind), kind_in_russian(says[i].kind), says[0].by_ru,
                      says[i].by_ru},
                     input::p);
      return false;
    }
  }
  layout& lay = map.lay;
  source& patm = lay.inputs[5];
  const auto& c = opts.column[5];
  const bool patm_option = c.how != kind::none;
  const bool patm_by_name = patm.from == source::kind::field && !patm_option;
  map.kind = says.empty() ? pressure_kind::unsaid : says[0].kind;
  map.kind_from = says.empty() ? kind_origin::none : says[0].from;
  const std::string gauge = spelled(front, table_option::pressure, "gauge");
  if (map.kind == pressure_kind::absolute) {
    if (patm_option) {
      const std::string option = spelled(
          front, c.how == kind::constant ? table_option::constant : table_option::column, "patm");
      error = refuse(map, note_id::absolute_with_patm,
                     {says[0].by, patm_from_title ? "the title's patm" : option, gauge,
                      says[0].by_ru, patm_from_title ? "patm строки заглавия" : option},
                     input::patm);
      return false;
    }
    if (patm_by_name) {  // carried, not used
      map.barometer = patm_field != nullptr ? patm_field->text : std::string();
      map.barometer_field = patm.field;
      patm = source{};
      map.field_text[5].clear();
    }
  } else if (map.kind == pressure_kind::unsaid) {
    if (patm_by_name) {
      map.kind_needed = true;
      map.barometer_field = patm.field;
      error = refuse(map, note_id::kind_unsaid,
                     {std::to_string(patm_number + 1),
                      patm_field != nullptr ? quote(patm_field->text) : std::string(), gauge,
                      spelled(front, table_option::pressure, "absolute")},
                     input::p);
      return false;
    }
    if (patm_option) {
      map.kind = pressure_kind::gauge;
      map.kind_from = kind_origin::patm_given;
    }
  } else if (patm.from == source::kind::none) {
    error = refuse(map, note_id::gauge_without_patm,
                   {says[0].by, spelled(front, table_option::constant, "patm=NUMBER"),
                    spelled(front, table_option::unit, "patm=UNIT"),
                    spelled(front, table_option::column, "patm=FIELD"), says[0].by_ru},
                   input::patm);
    return false;
  }
  return true;
}

// The reading of the header field of each input (nullptr for none).
using field_readings = std::array<const header_field*, all_inputs>;

// The title's value that each input's constant is (nullptr for none).
using title_constants = std::array<const title_value*, all_inputs>;

// Sets the units of the sources of `map`, decides p's kind and prepares its
// layout; the header's fields of the inputs (`readings`) and the titles'
// values taken as constants (`titled`) give the units written there.
bool finish_map(const input_options& opts, const field_readings& readings,
                const title_constants& titled, const std::array<int, all_inputs>& chosen,
                table_map& map, std::string& error) {
  layout& lay = map.lay;
  const auto field_of = [&](int k) { return readings[static_cast<size_t>(k)]; };
  if (!decide_kind(opts, field_of(0), chosen[0], field_of(5), chosen[5], titled[5] != nullptr, map,
                   error)) {
    return false;
  }
  for (int k = 0; k < all_inputs; ++k) {
    const input in = input(k);
    source& s = lay.inputs[static_cast<size_t>(k)];
    const auto& opt_unit = opts.unit[static_cast<size_t>(k)];
    if (s.from == source::kind::none) {
      if (opt_unit && !(in == input::patm && !map.barometer.empty())) {
        error =
            refuse(map, note_id::unit_not_read, unit_not_read_args(opts.front, in, *opt_unit), in);
        return false;
      }
      continue;
    }
    const int f = chosen[static_cast<size_t>(k)];
    const header_field* h = field_of(k);
    if (h != nullptr && !h->second_unit.empty()) {
      error = "field " + field_label(f, *h) + ": two units, " + quote(h->unit) + " and " +
              quote(h->second_unit) + ": say which with " +
              spelled(opts.front, table_option::unit, std::string(name_of(in)) + "=UNIT");
      return false;
    }
    const title_value* t = titled[static_cast<size_t>(k)];
    if (opt_unit) {
      s.unit = *opt_unit;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::option;
    } else if (t != nullptr && t->unit) {
      s.unit = *t->unit;
      map.unit_from[static_cast<size_t>(k)] = unit_origin::title;
    } else if (h != nullptr && !h->unit.empty()) {
      const std::optional<unit_spelling> u = read_unit(h->unit);
      const std::string where = "field " + field_label(f, *h) + ": ";
      const std::string hint = "; or say it with " + spelled(opts.front, table_option::unit,
                                                             std::string(name_of(in)) + "=UNIT");
      if (!u) {
        error = where;
        error.append(gascalc::unknown_unit_message(in, quote(h->unit))).append(hint);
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
    } else if (h != nullptr && (!h->unread.empty() || !h->vague_unit.empty())) {
      // A field -c picks whose words in a unit's place are not read: its
      // unit cannot be told.
      const std::string name = name_of(in);
      const std::string use = spelled(opts.front, table_option::unit, name + "=UNIT");
      error = "field " + field_label(f, *h) + ": ";
      if (!h->unread.empty()) {
        error.append(quote(h->unread)).append(" is no unit known for ").append(name);
        error.append(" (").append(gascalc::accepted_units(in));
        error.append("); say the field's unit with ").append(use);
      } else {
        error += quote(h->vague_unit) +
                 " may be its unit or a part of its name: write "
                 "the unit after a comma, or say it with " +
                 use;
      }
      return false;
    } else if (in == input::patm) {
      s.unit = gascalc::patm_unit(std::nullopt, lay.inputs[0].unit);
      map.unit_from[static_cast<size_t>(k)] = unit_origin::as_p;
    } else {
      s.unit = default_unit(in);
      map.unit_from[static_cast<size_t>(k)] = unit_origin::default_unit;
    }
  }
  lay.tolerance = opts.tolerance;
  lay.method = opts.method;
  const source& v = lay.inputs[static_cast<size_t>(input::v)];
  const source& index = lay.inputs[static_cast<size_t>(input::v_index)];
  if (index.from == source::kind::constant) {
    error = spelled(opts.front, table_option::constant, "v_index") +
            ": a meter's index is read row by row; give it with " +
            spelled(opts.front, table_option::column, "v_index=FIELD");
    return false;
  }
  if (index.from != source::kind::none && v.from != source::kind::none) {
    error =
        "v and v_index are both given: a row's volume is v, or the difference of v_index "
        "from the row before; give one of " +
        spelled(opts.front, table_option::column, "v=FIELD") + " and " +
        spelled(opts.front, table_option::column, "v_index=FIELD");
    return false;
  }
  if (v.from == source::kind::constant && !(v.value >= 0)) {
    error = spelled(opts.front, table_option::constant, "v=" + number_text(v.value)) +
            ": a working volume is not negative";
    return false;
  }
  if (lay.archived[static_cast<size_t>(compared::vc)].from == source::kind::field &&
      v.from == source::kind::none && index.from == source::kind::none) {
    error = spelled(opts.front, table_option::compare, "vc") +
            ": vc is computed from the working volume v, which is not given; give it with " +
            spelled(opts.front, table_option::column, "v=FIELD");
    return false;
  }
  const source& patm = lay.inputs[5];
  if (patm.from == source::kind::constant) {
    if (const std::optional<gascalc::refusal> why = gascalc::check_patm(patm.value, patm.unit)) {
      error =
          refuse(map, note_id::patm_refused,
                 {spelled(opts.front, table_option::constant, "patm=" + number_text(patm.value)),
                  refusal_text(*why, opts.front, gascalc::language::english),
                  refusal_text(*why, opts.front, gascalc::language::russian)},
                 input::patm);
      return false;
    }
  }
  prepare(lay);
  return true;
}

// `v` in `u` in the formulas' unit of its quantity, to compare two values.
double in_formula_units(double v, gascalc::unit u) {
  switch (gascalc::quantity_of(u)) {
    case gascalc::quantity::pressure:
      return gascalc::to_mpa(v, u);
    case gascalc::quantity::temperature:
      return gascalc::to_kelvin(v, u);
    case gascalc::quantity::density:
      return gascalc::to_kg_m3(v, u);
    case gascalc::quantity::content:
      return gascalc::to_fraction(v, u);
    case gascalc::quantity::volume:
      break;
  }
  return v;
}

// A title's value for messages: "0.682 kg/m3 ('Плотность, кг/м3')".
std::string title_said(const title_value& t) {
  return number_text(t.value) + (t.unit ? std::string(" ") + gascalc::unit_name(*t.unit) : "") +
         " (" + quote(t.name) + ")";
}

// The titles' values taken as constants (opts.const_from_title): `with` is
// `opts` with a constant for each input that a title gives and no option
// does (a -c field wins; a --const must agree), `titled` says which.
// `found` are the header's fields that name each input ("" for none; they
// and a title's value are two sources: refused). False with `error` for a
// pair that gives no constant, two values of one input, a --const or a -u
// that disagrees, or a field that names the input too.
bool take_titles(const input_options& opts, const std::vector<title_value>& titles,
                 const std::array<std::string, all_inputs>& found, input_options& with,
                 title_constants& titled, table_map& map, std::string& error) {
  const option_front front = opts.front;
  with = opts;
  titled.fill(nullptr);
  for (const title_value& t : titles) {
    const std::string pair = "the title's " + quote(t.name + ";" + t.value_text) + ": ";
    switch (t.problem) {
      case title_problem::none:
        break;
      case title_problem::not_an_input:
        error = pair + quote(t.name) + " is no input's name; " +
                spelled(front, table_option::const_from_title, "yes") +
                " takes a title line of inputs' names and values only: give the values with " +
                spelled(front, table_option::constant, "INPUT=NUMBER") + " instead";
        return false;
      case title_problem::per_row:
        error = pair + name_of(*t.in) +
                " is read from each row, not from a title; if it is the same on every row, give "
                "it with " +
                spelled(front, table_option::constant,
                        std::string(name_of(*t.in)) + "=" + number_text(t.value));
        return false;
      case title_problem::unit:
      case title_problem::value:
        error = pair + t.detail;
        return false;
    }
    const size_t k = static_cast<size_t>(*t.in);
    const std::string name = name_of(*t.in);
    const auto& c = opts.column[k];
    const auto& opt_unit = opts.unit[k];
    if (titled[k] != nullptr) {
      const title_value& before = *titled[k];
      if (before.value != t.value || before.unit != t.unit) {
        error = "the title gives " + name + " twice: " + title_said(before) + " and " +
                title_said(t) + ": make them agree";
        return false;
      }
      continue;
    }
    if (c.how == input_options::choice::kind::field_number ||
        c.how == input_options::choice::kind::field_name) {
      continue;  // the field that -c picks
    }
    if (t.unit && opt_unit && *opt_unit != *t.unit) {
      error = spelled(front, table_option::unit, name + "=" + gascalc::unit_name(*opt_unit));
      error.append(": the title gives ").append(name).append(" in ");
      error.append(gascalc::unit_name(*t.unit)).append(" (").append(quote(t.name));
      error.append("): make them agree");
      return false;
    }
    if (c.how == input_options::choice::kind::constant) {
      // The constant's unit: -u's, else the input's own (patm's as p's,
      // which only the title's unit can stand for here).
      const std::optional<gascalc::unit> u = opt_unit               ? opt_unit
                                             : *t.in == input::patm ? t.unit
                                                                    : default_unit(*t.in);
      const gascalc::unit tu = t.unit ? *t.unit : u ? *u : default_unit(*t.in);
      const bool agree =
          u ? in_formula_units(c.value, *u) == in_formula_units(t.value, tu) : c.value == t.value;
      if (!agree) {
        error = spelled(front, table_option::constant, name + "=" + number_text(c.value));
        error.append(": the title gives ").append(name).append(" ").append(title_said(t));
        error.append(": make them agree, or drop one");
        return false;
      }
      map.title_agrees[k] = t.name;  // the same value: the option's
      continue;
    }
    if (!found[k].empty()) {
      std::string take = name + "=";
      take.append(found[k].substr(0, found[k].find(' ')));
      std::string constant = name + "=";
      constant.append(number_text(t.value));
      error = name + ": the title gives " + title_said(t);
      error.append(" and field ").append(found[k]).append(" holds ").append(name);
      error.append(": say which with ").append(spelled(front, table_option::column, take));
      error.append(" or ").append(spelled(front, table_option::constant, constant));
      return false;
    }
    with.column[k].how = input_options::choice::kind::constant;
    with.column[k].value = t.value;
    titled[k] = &t;
  }
  return true;
}

// The source of each input that an option makes a constant.
void set_constants(const input_options& opts, layout& lay) {
  for (size_t k = 0; k < all_inputs; ++k) {
    if (opts.column[k].how == kind::constant) {
      lay.inputs[k].from = source::kind::constant;
      lay.inputs[k].value = opts.column[k].value;
    }
  }
}

// A field that an option or a name picks: its reading, with the units row
// merged, and whether its unit came from there.
struct picked {
  int field = -1;
  header_field h;
  bool unit_from_row = false;
};

// The fields that `-c INPUT=NAME` or `--compare QUANTITY=NAME` names: how
// many, the second one, and the first one read.
struct name_hits {
  std::string want;   // the name, folded
  header_field name;  // the name read as a header field
  int count = 0;
  int second = -1;
  picked first;
};

// Whether the header field `h` is the one `-c INPUT=NAME` names: the same
// name, folded, with or without its unit; with a unit in NAME, that unit.
bool named_so(const header_field& h, const name_hits& n) {
  if (fold_name(h.text) == n.want) return true;
  if (n.name.bare.empty() || n.name.bare != h.bare) return false;
  return n.name.unit.empty() || fold_name(n.name.unit) == fold_name(h.unit);
}

using compare_hits = std::array<std::optional<name_hits>, all_compared>;

// The compared fields: a --compare field number, or a name matched as -c
// matches it (`names`: its hits in the header; nullptr without a header).
// The fields are claimed in `owner` as all_inputs + q. False with `error`
// when a number is beyond `count` fields (count < 0: no header, any
// number), a name matches none or several, or a field is taken twice.
bool place_compared(const input_options& opts, int count, const compare_hits* names,
                    std::vector<int>& owner, table_map& map, std::string& error) {
  for (size_t q = 0; q < all_compared; ++q) {
    const auto& c = opts.compare[q];
    const std::string opt =
        spelled(opts.front, table_option::compare, std::string(all_compared_names[q]) + "=");
    int f = -1;
    if (c.how == kind::field_number) {
      if (count >= 0 && c.field >= count) {
        error = refuse(map, note_id::field_beyond_header,
                       {opt + std::to_string(c.field + 1), std::to_string(count),
                        count == 1 ? "field" : "fields"});
        return false;
      }
      f = c.field;
    } else if (c.how == kind::field_name) {
      if (names == nullptr) {
        error = opt + c.name +
                ": the table has no header to find the name in; give the field's "
                "number";
        return false;
      }
      const name_hits& hits = *(*names)[q];
      if (hits.count > 1) {
        error = refuse(
            map, note_id::name_names_two,
            {opt + c.name, std::to_string(hits.first.field + 1), std::to_string(hits.second + 1)});
        return false;
      }
      if (hits.count == 0) {
        error = opt + c.name + ": no field of the header is named so";
        return false;
      }
      f = hits.first.field;
    }
    if (f < 0) continue;
    if (!claim_field(opts.front, owner, f, all_inputs + static_cast<int>(q), error)) return false;
    map.lay.archived[q] = {source::kind::field, f, 0, gascalc::unit::m3};
  }
  return true;
}

}  // namespace

std::vector<std::string> field_texts(std::string_view text, separator sep) {
  std::vector<std::string> fields;
  field_cursor cursor(text, sep);
  for (std::string_view f; cursor.next(f);) fields.emplace_back(f);
  return fields;
}

bool is_units_row(std::string_view line, separator sep, text_encoding enc) {
  bool unit = false;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) {
    f = trim_blanks(f);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"')
      f = trim_blanks(f.substr(1, f.size() - 2));
    if (f.empty()) continue;
    if (f.size() > 64) return false;  // longer than any unit and its qualifiers
    const std::string t = to_utf8(f, enc);
    pressure_kind kind = pressure_kind::unsaid;
    if (only_qualifiers(t, kind)) continue;
    if (!read_unit(t)) return false;
    unit = true;
  }
  return unit;
}

namespace {

// A field that looks like an input it does not name, for the message.
struct look_alike_field {
  int field = -1;
  std::string label;
  name_conditions conditions = name_conditions::unsaid;
};

// The fields a message lists, at most.
constexpr int fields_shown = 40;
// The fields that look like one input that a message lists, at most.
constexpr size_t look_alikes_shown = 10;

// What map_header needs of a header, gathered in one pass over its fields
// with the units row merged into them: the fields the options and the names
// pick, read; the first fault of each kind; the labels of the first fields.
// Nothing is kept per field, so a header costs its text and no more however
// many fields it has.
struct header_facts {
  int count = 0;                    // the header's fields
  std::vector<std::string> labels;  // of the first fields_shown fields
  std::string bare_unit;            // the label of the first field that is only a unit
  std::array<std::optional<name_hits>, all_inputs> column_names;  // -c INPUT=NAME
  compare_hits compare_names;                                     // --compare QUANTITY=NAME
  std::array<picked, all_inputs> column_numbers;                  // -c INPUT=N: field N
  std::array<picked, all_compared> compare_numbers;               // --compare QUANTITY=N
  // The field of each input found by its name (find_by_name's rule) among
  // those no option takes, and the first two fields that name one input.
  std::array<picked, all_inputs> found;
  std::string duplicate;
  picked v_beside_index;                    // the first field named v, with v_index given
  std::vector<std::string> duplicate_args;  // its arguments (note_id::field_named_twice)
  std::optional<input> duplicate_input;
  // The fields that look like each input, no option taking them.
  std::array<std::vector<look_alike_field>, all_inputs> looks;
  std::array<int, all_inputs> look_count{};
};

// Merges `u` (UTF-8, the units row's field under `p`, blanks around it
// dropped, not empty) into `p`: a unit becomes the unit of a field whose name
// says none (unit_from_row), a qualifier ("изб.", "абс.") or a gauge or
// absolute unit says the field's kind of pressure. False with `error` for a
// unit that contradicts the one in the name.
bool merge_unit(std::string_view u, option_front front, picked& p, std::string& error) {
  header_field& h = p.h;
  pressure_kind kind = pressure_kind::unsaid;
  if (only_qualifiers(u, kind)) {
    if (h.kind != pressure_kind::unsaid && kind != pressure_kind::unsaid && kind != h.kind) {
      h.kind_conflict = true;
    }
    if (kind != pressure_kind::unsaid) h.kind = kind;
    return true;
  }
  const std::optional<unit_spelling> said = read_unit(u);
  if (!h.unit.empty()) {
    const std::optional<unit_spelling> named = read_unit(h.unit);
    if (!named || !said || named->u != said->u || named->kind != said->kind) {
      error = "field " + field_label(p.field, h) + ": the name says " + quote(h.unit) +
              ", the units row says " + quote(u) + ": make them agree, or say the unit with " +
              spelled(front, table_option::unit);
      return false;
    }
    return true;
  }
  h.unit = std::string(u);
  p.unit_from_row = true;
  if (said && said->kind != pressure_kind::unsaid) {
    if (h.kind != pressure_kind::unsaid && h.kind != said->kind) h.kind_conflict = true;
    h.kind = said->kind;
  }
  return true;
}

// Adds the field `p` (read, the units row merged) to `facts`: its label, the
// options that pick it, and, when none does, the input it names (by
// find_by_name's rule: beside a den field that says standard conditions, one
// that says none is another density, the working one most likely) or looks
// like.
void take_field(const input_options& opts, picked&& p, header_facts& facts) {
  const header_field& h = p.h;
  const int i = p.field;
  if (i < fields_shown) facts.labels.push_back(field_label(i, h));
  if (h.only_unit && facts.bare_unit.empty()) facts.bare_unit = field_label(i, h);
  bool owned = false;
  const auto pick = [&](const auto& c, picked& number, std::optional<name_hits>& name) {
    if (c.how == kind::field_number && c.field == i) {
      number = p;
      owned = true;
    } else if (c.how == kind::field_name && named_so(h, *name)) {
      if (++name->count == 1) name->first = p;
      if (name->count == 2) name->second = i;
      owned = true;
    }
  };
  for (size_t k = 0; k < all_inputs; ++k) {
    pick(opts.column[k], facts.column_numbers[k], facts.column_names[k]);
  }
  for (size_t q = 0; q < all_compared; ++q) {
    pick(opts.compare[q], facts.compare_numbers[q], facts.compare_names[q]);
  }
  if (owned) return;
  if (h.looks_like) {
    const size_t m = static_cast<size_t>(*h.looks_like);
    if (facts.looks[m].size() < look_alikes_shown) {
      facts.looks[m].push_back({i, field_label(i, h), h.conditions});
    }
    ++facts.look_count[m];
  }
  if (!h.names || !facts.duplicate.empty()) return;
  const size_t k = static_cast<size_t>(*h.names);
  if (opts.column[k].how != kind::none) return;
  // A meter's index given: the volume is its difference, not a field's;
  // the field named v is carried, and said so.
  if (input(k) == input::v && opts.column[static_cast<size_t>(input::v_index)].how != kind::none) {
    if (facts.v_beside_index.field < 0) facts.v_beside_index = std::move(p);
    return;
  }
  picked& found = facts.found[k];
  if (found.field >= 0 && input(k) == input::den) {
    const bool standard = h.conditions == name_conditions::standard;
    if (standard != (found.h.conditions == name_conditions::standard)) {
      if (standard) found = std::move(p);
      return;
    }
  }
  if (found.field >= 0) {
    facts.duplicate_args = {
        field_label(found.field, found.h), field_label(i, h), name_of(input(k)),
        spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=FIELD")};
    facts.duplicate_input = input(k);
    facts.duplicate = "fields " + field_label(found.field, found.h) + " and " + field_label(i, h);
    return;
  }
  found = std::move(p);
}

// Reads the header `text` (UTF-8) field by field, with its units row
// `units` (UTF-8; empty for none), into `facts`. False with `error` for a
// unit of the units row that contradicts the one in a name above it, or
// that stands beyond the header's fields.
bool gather(std::string_view text, std::string_view units, separator sep, const input_options& opts,
            header_facts& facts, std::string& error) {
  const auto names = [](const auto& c, std::optional<name_hits>& hits) {
    if (c.how != kind::field_name) return;
    hits.emplace();
    hits->want = fold_name(c.name);
    hits->name = read_header_field(c.name);
  };
  for (size_t k = 0; k < all_inputs; ++k) names(opts.column[k], facts.column_names[k]);
  for (size_t q = 0; q < all_compared; ++q) names(opts.compare[q], facts.compare_names[q]);
  field_cursor fields(text, sep), row(units, sep);
  bool row_left = !units.empty();
  std::string_view f, u;
  for (int i = 0; fields.next(f); ++i) {
    picked p{i, read_header_field(f), false};
    if (row_left && (row_left = row.next(u))) {
      u = trim_blanks(u);
      if (!u.empty() && !merge_unit(u, opts.front, p, error)) return false;
    }
    take_field(opts, std::move(p), facts);
    facts.count = i + 1;
  }
  for (int i = facts.count; row_left && row.next(u); ++i) {
    if (trim_blanks(u).empty()) continue;
    error = "the units row has a unit in field " + std::to_string(i + 1) +
            ", beyond the header's " + std::to_string(facts.count) + " fields";
    return false;
  }
  return true;
}

// Places the inputs that -c names by field number or by name, claiming
// their fields in `owner`. False with `error` for a number beyond the
// header, a name that matches no field or several, or a field taken twice.
bool place_chosen(const input_options& opts, const header_facts& facts,
                  std::array<int, all_inputs>& chosen, std::vector<int>& owner, table_map& map,
                  std::string& error) {
  const int count = facts.count;
  for (int k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[static_cast<size_t>(k)];
    const std::string opt =
        spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=");
    if (c.how == kind::field_number) {
      if (c.field >= count) {
        error = refuse(map, note_id::field_beyond_header,
                       {opt + std::to_string(c.field + 1), std::to_string(count),
                        count == 1 ? "field" : "fields"},
                       input(k));
        return false;
      }
      chosen[static_cast<size_t>(k)] = c.field;
    } else if (c.how == kind::field_name) {
      const name_hits& hits = *facts.column_names[static_cast<size_t>(k)];
      if (hits.count > 1) {
        error = refuse(
            map, note_id::name_names_two,
            {opt + c.name, std::to_string(hits.first.field + 1), std::to_string(hits.second + 1)},
            input(k));
        return false;
      }
      if (hits.count == 0) {
        std::string fields;
        for (const std::string& label : facts.labels) fields += " " + label;
        if (count > fields_shown)
          fields += " and " + std::to_string(count - fields_shown) + " more";
        error = refuse(map, note_id::name_names_none, {opt + c.name, fields}, input(k));
        return false;
      }
      chosen[static_cast<size_t>(k)] = hits.first.field;
    }
    if (chosen[static_cast<size_t>(k)] >= 0 &&
        !claim_field(opts.front, owner, chosen[static_cast<size_t>(k)], k, error)) {
      return false;
    }
  }
  return true;
}

// The field a --compare option picks, read.
const picked& compared_field(const input_options& opts, const header_facts& facts, size_t q) {
  return opts.compare[q].how == kind::field_name ? facts.compare_names[q]->first
                                                 : facts.compare_numbers[q];
}

// Places the fields --compare names (place_compared) and checks their units:
// vc in m3 or none, k and z plain ratios without a unit.
bool place_compared_fields(const input_options& opts, const header_facts& facts,
                           std::vector<int>& owner, table_map& map, std::string& error) {
  if (!place_compared(opts, facts.count, &facts.compare_names, owner, map, error)) {
    return false;
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const source& a = map.lay.archived[q];
    if (a.from != source::kind::field) continue;
    const header_field& h = compared_field(opts, facts, q).h;
    map.compared_text[q] = h.text;
    const std::optional<unit_spelling> u = read_unit(h.unit);
    if (q == static_cast<size_t>(compared::vc) && !h.unit.empty() &&
        !(u && u->u == gascalc::unit::m3)) {
      error = spelled(opts.front, table_option::compare, "vc") + ": field " +
              field_label(a.field, h) + " is in " + quote(h.unit) +
              ", not m3: vc is compared in m3";
      return false;
    }
    if (q != static_cast<size_t>(compared::vc) && !h.unit.empty()) {
      const char* const name = all_compared_names[q];
      error =
          spelled(opts.front, table_option::compare, name) + ": field " + field_label(a.field, h) +
          " is in " + quote(h.unit) + ", but " + name +
          " is compared as a plain ratio (such as 0.91): convert the field to one, without a unit";
      return false;
    }
  }
  return true;
}

// The inputs of p to n2 that no field and no constant gives.
std::vector<int> missing_inputs(const input_options& opts,
                                const std::array<int, all_inputs>& chosen) {
  std::vector<int> missing;
  for (size_t k = 0; k < 5; ++k) {
    if (chosen[k] < 0 && opts.column[k].how != kind::constant) {
      missing.push_back(static_cast<int>(k));
    }
  }
  return missing;
}

// The role of field `i`: the input or comparison an option gives it, or the
// input it is found for; -1 for none.
int role_of(int i, const std::vector<int>& owner, const std::array<int, all_inputs>& chosen) {
  if (i < static_cast<int>(owner.size()) && owner[static_cast<size_t>(i)] >= 0) {
    return owner[static_cast<size_t>(i)];
  }
  const auto found = std::find(chosen.begin(), chosen.end(), i);
  return found != chosen.end() ? static_cast<int>(found - chosen.begin()) : -1;
}

// The message for inputs the header lacks, made the refusal of `map` in
// English (returned) and Russian: the fields with what each holds, those
// that look like a missing input (kept in `map.look_alike`), the names
// accepted, and how to say where an input is.
std::string report_missing(const input_options& opts, const header_facts& facts,
                           const std::vector<int>& owner, const std::array<int, all_inputs>& chosen,
                           const std::vector<int>& missing, table_map& map,
                           const std::vector<title_value>& titles) {
  const int count = facts.count;
  for (const int m : missing) map.missing.push_back(input(m));
  std::string error = "the header names no field for ";
  std::string ru = "в заголовке нет поля для ";
  for (size_t m = 0; m < missing.size(); ++m) {
    if (m > 0) {
      error += m + 1 == missing.size() ? " and " : ", ";
      ru += m + 1 == missing.size() ? " и " : ", ";
    }
    error += name_of(input(missing[m]));
    ru += name_of(input(missing[m]));
  }
  error += "\n  its fields:";
  ru += "\n  его поля:";
  for (int i = 0; i < static_cast<int>(facts.labels.size()); ++i) {
    const std::string& label = facts.labels[static_cast<size_t>(i)];
    error += " " + label;
    ru += " " + label;
    if (const int k = role_of(i, owner, chosen); k >= 0) {
      error += " (" + role_name(k) + ")";
      ru += " (" +
            (k < all_inputs ? std::string(name_of(input(k)))
                            : std::string(all_compared_names[static_cast<size_t>(k - all_inputs)]) +
                                  " для сравнения") +
            ")";
    }
    error += i + 1 < count ? "," : "";
    ru += i + 1 < count ? "," : "";
  }
  if (count > fields_shown) {
    error += " and " + std::to_string(count - fields_shown) + " more";
    ru += " и ещё " + std::to_string(count - fields_shown);
  }
  // The fields that look like a missing input: a word of them is its name.
  for (const int m : missing) {
    const std::string name = name_of(input(m));
    for (const look_alike_field& f : facts.looks[static_cast<size_t>(m)]) {
      map.look_alike.emplace_back(input(m), f.field);
      const std::string take =
          spelled(opts.front, table_option::column, name + "=" + std::to_string(f.field + 1));
      error += "\n  field " + f.label;
      ru += "\n  поле " + f.label;
      if (f.conditions == name_conditions::standard) {
        error.append(" is ").append(name).append(" at standard conditions, not the working ");
        error.append(name).append("; if it is the working ").append(name);
        ru.append(" — ").append(name).append(
            " при стандартных условиях, а не в рабочих; если это ");
        ru.append(name).append(" в рабочих условиях");
      } else if (f.conditions == name_conditions::normal) {
        error.append(" is ").append(name).append(
            " at normal conditions, which are 0 °C by some standards and 20 °C by others");
        ru.append(" — ").append(name).append(
            " при нормальных условиях, а это 0 °C по одним стандартам и 20 °C по другим");
        if (input(m) == input::den) {
          error.append("; den is the density at 20 °C and 101.325 kPa: if it is that");
          ru.append("; den — плотность при 20 °C и 101,325 кПа: если это она");
        } else {
          error.append(", not the working ").append(name).append("; if it is the working ");
          error.append(name);
          ru.append(", а не в рабочих; если это ").append(name).append(" в рабочих условиях");
        }
      } else {
        error.append(" looks like ").append(name);
        error.append(", but its other words make it something else; if it is ").append(name);
        ru.append(" похоже на ").append(name);
        ru.append(", но другие слова названия говорят о другом; если это ").append(name);
      }
      error.append(", take it with ").append(take);
      ru.append(", возьмите его с помощью ").append(take);
    }
    const int more = facts.look_count[static_cast<size_t>(m)] -
                     static_cast<int>(facts.looks[static_cast<size_t>(m)].size());
    if (more > 0) {
      error += "\n  and " + std::to_string(more) +
               (more == 1 ? " more field looks" : " more fields look") + " like " + name;
      ru += "\n  и ещё полей, похожих на " + name + ": " + std::to_string(more);
    }
  }
  // The missing inputs that title lines give, not taken.
  std::vector<std::string_view> given;
  for (size_t m = 0; m < missing.size() && !opts.const_from_title; ++m) {
    const bool titled = std::any_of(titles.begin(), titles.end(), [&](const title_value& t) {
      return t.problem == title_problem::none && t.in == input(missing[m]);
    });
    if (titled) given.push_back(name_of(input(missing[m])));
  }
  if (!given.empty()) {
    const auto listed = [&](const char* last) {
      std::string out;
      for (size_t g = 0; g < given.size(); ++g) {
        if (g > 0) out += g + 1 == given.size() ? last : ", ";
        out += given[g];
      }
      return out;
    };
    const std::string take = spelled(opts.front, table_option::const_from_title, "yes");
    error += "\n  a title line gives " + listed(" and ") + ": take " +
             (given.size() == 1 ? "it" : "them") + " with " + take;
    ru += "\n  строка заглавия задаёт " + listed(" и ") + "; чтобы взять оттуда, задайте " + take;
  }
  const std::string first = name_of(input(missing[0]));
  const std::string column = spelled(opts.front, table_option::column, "INPUT=FIELD");
  const std::string column_n = spelled(opts.front, table_option::column, first + "=N");
  const std::string constant = spelled(opts.front, table_option::constant, "INPUT=NUMBER");
  error += std::string("\n") + accepted_names() + "\n  or say where each input is with " + column +
           ", a field number or a name (e.g. " + column_n + " for field N), or give it with " +
           constant;
  ru += std::string("\n") + accepted_names(gascalc::language::russian) +
        "\n  или укажите, где каждое входное значение: " + column +
        ", номер поля или название (например, " + column_n +
        " для поля N), или задайте его константой " + constant;
  refuse(map, note_id::inputs_missing, {error, ru}, input(missing[0]));
  return error;
}

}  // namespace

bool map_header(std::string_view line, separator sep, text_encoding enc, const input_options& opts,
                table_map& map, std::string& error, std::string_view units,
                const std::vector<title_value>& titles) {
  map = table_map{};
  map.lay.front = opts.front;
  map.lay.language = opts.language;
  map.header = true;
  map.sep = sep;
  map.encoding = enc;
  map.lay.encoding = enc;
  map.header_text = to_utf8(line, enc);
  if (!units.empty()) map.units_text = to_utf8(units, enc);
  header_facts facts;
  if (!gather(map.header_text, map.units_text, sep, opts, facts, error)) return false;
  if (!facts.bare_unit.empty()) {
    error = "field " + facts.bare_unit +
            " is only a unit: if it belongs to the name before it, quote that name with its "
            "unit (\"Давление, кгс/см2\") or write the unit in brackets (Давление (кгс/см2))";
    return false;
  }
  std::array<int, all_inputs> chosen;
  chosen.fill(-1);
  std::vector<int> owner;
  if (!place_chosen(opts, facts, chosen, owner, map, error) ||
      !place_compared_fields(opts, facts, owner, map, error)) {
    return false;
  }
  if (facts.v_beside_index.field >= 0) {
    map.v_beside_index = field_label(facts.v_beside_index.field, facts.v_beside_index.h);
  }
  if (!facts.duplicate.empty()) {
    error = refuse(map, note_id::field_named_twice, facts.duplicate_args, facts.duplicate_input);
    return false;
  }
  // The titles' values as constants, when asked: `o` is the options with them.
  input_options with_titles;
  title_constants titled{};
  if (opts.const_from_title && !titles.empty()) {
    std::array<std::string, all_inputs> found;
    for (size_t k = 0; k < all_inputs; ++k) {
      const picked& f = facts.found[k];
      if (f.field >= 0 && opts.column[k].how == kind::none) found[k] = field_label(f.field, f.h);
    }
    if (!take_titles(opts, titles, found, with_titles, titled, map, error)) return false;
  }
  const input_options& o = opts.const_from_title && !titles.empty() ? with_titles : opts;
  for (size_t k = 0; k < all_inputs; ++k) {
    if (o.column[k].how == kind::none) chosen[k] = facts.found[k].field;
  }
  if (const std::vector<int> missing = missing_inputs(o, chosen); !missing.empty()) {
    error = report_missing(o, facts, owner, chosen, missing, map, titles);
    return false;
  }
  field_readings readings{};
  std::array<bool, all_inputs> unit_from_row{};
  for (size_t k = 0; k < all_inputs; ++k) {
    if (chosen[k] < 0) continue;
    const auto& c = opts.column[k];
    const picked& p = c.how == kind::field_number ? facts.column_numbers[k]
                      : c.how == kind::field_name ? facts.column_names[k]->first
                                                  : facts.found[k];
    readings[k] = &p.h;
    unit_from_row[k] = p.unit_from_row;
    source& s = map.lay.inputs[k];
    s.from = source::kind::field;
    s.field = chosen[k];
    map.field_text[k] = p.h.text;
  }
  set_constants(o, map.lay);
  map.lay.width = facts.count;
  map.lay.width_from_header = true;
  for (size_t k = 0; k < all_inputs; ++k) {
    if (titled[k] != nullptr) map.title_name[k] = titled[k]->name;
  }
  if (!finish_map(o, readings, titled, chosen, map, error)) return false;
  // A unit the header has from its units row says so.
  for (size_t k = 0; k < all_inputs; ++k) {
    if (unit_from_row[k] && map.unit_from[k] == unit_origin::header) {
      map.unit_from[k] = unit_origin::units_row;
    }
  }
  return true;
}

bool place_without_header(const input_options& opts, table_map& map,
                          std::array<int, all_inputs>& chosen, std::string& error) {
  map = table_map{};
  map.lay.front = opts.front;
  map.lay.language = opts.language;
  chosen.fill(-1);
  std::vector<int> owner;
  for (size_t k = 0; k < all_inputs; ++k) {
    const auto& c = opts.column[k];
    if (c.how == kind::field_name) {
      error =
          spelled(opts.front, table_option::column, std::string(name_of(input(k))) + "=" + c.name) +
          ": the table has no header to find the name in; give the field's number";
      return false;
    }
    if (c.how == kind::field_number) {
      chosen[k] = c.field;
      if (!claim_field(opts.front, owner, c.field, static_cast<int>(k), error)) return false;
    }
  }
  if (!place_compared(opts, -1, nullptr, owner, map, error)) return false;
  int next = 0;
  for (size_t k = 0; k < 5; ++k) {
    if (opts.column[k].how != kind::none) continue;
    while (next < static_cast<int>(owner.size()) && owner[static_cast<size_t>(next)] >= 0) ++next;
    chosen[k] = next++;
  }
  for (size_t k = 0; k < all_inputs; ++k) {
    if (chosen[k] >= 0) map.lay.inputs[k] = {source::kind::field, chosen[k], 0, {}};
  }
  set_constants(opts, map.lay);
  return true;
}

bool map_without_header(const input_options& opts, table_map& map, std::string& error,
                        const std::vector<title_value>& titles) {
  input_options with_titles;
  title_constants titled{};
  table_map said;  // what the titles say, kept over place_without_header
  const bool take = opts.const_from_title && !titles.empty();
  if (take && !take_titles(opts, titles, {}, with_titles, titled, said, error)) return false;
  const input_options& o = take ? with_titles : opts;
  std::array<int, all_inputs> chosen;
  if (!place_without_header(o, map, chosen, error)) return false;
  map.title_agrees = said.title_agrees;
  for (size_t k = 0; k < all_inputs; ++k) {
    if (titled[k] != nullptr) map.title_name[k] = titled[k]->name;
  }
  return finish_map(o, field_readings{}, titled, chosen, map, error);
}

std::string limit_hint(gascalc::gas_limit limit, const layout& lay) {
  using gascalc::gas_limit;
  using gascalc::unit;
  const auto use = [&](std::string_view setting) {
    return spelled(lay.front, table_option::unit, setting);
  };
  switch (limit) {
    case gas_limit::t:
      switch (lay.inputs[1].unit) {
        case unit::k:
          return "is t in °C? use " + use("t=C");
        case unit::c:
          return "is t in K or °F? use " + use("t=K") + " or " + use("t=F");
        default:
          return "is t in °C or K? use " + use("t=C") + " or " + use("t=K");
      }
    case gas_limit::p:
      return lay.inputs[0].unit == unit::mpa
                 ? "is p in kPa, bar or kgf/cm2? use " + use("p=UNIT")
                 : "is p in another unit? use " + use("p=UNIT") + " (" +
                       gascalc::unit_names(gascalc::quantity::pressure) + ")";
    case gas_limit::den:
      return std::string("is den the density at standard conditions in ") +
             gascalc::limit_unit_text(lay.method, limit) + ", " +
             gascalc::limit_bounds_text(lay.method, limit) + "?";
    case gas_limit::co2:
    case gas_limit::n2: {
      const std::string name = gascalc::limit_name(limit);
      const size_t k = static_cast<size_t>(limit == gas_limit::co2 ? input::co2 : input::n2);
      if (lay.inputs[k].unit == unit::fraction)
        return "is " + name + " in %? use " + use(name + "=%");
      return "is " + name + " in " + gascalc::limit_unit_text(lay.method, limit) + ", " +
             gascalc::limit_bounds_text(lay.method, limit) + "?";
    }
    case gas_limit::hs:
    case gas_limit::methane:
    case gas_limit::characterisation:
    case gas_limit::solution:
      // The gross method's refusals, found from den, co2 and n2 together.
      return "are den (at standard conditions, kg/m3), co2 and n2 (mole percent) the gas's "
             "analysis?";
    case gas_limit::none:
      return "";
  }
  return "";
}

std::string describe_method(const layout& lay) {
  const gascalc::gas_method other = lay.method == gascalc::gas_method::nx19
                                        ? gascalc::gas_method::gross
                                        : gascalc::gas_method::nx19;
  return std::string("method: ") + gascalc::method_name(lay.method) + ", " +
         gascalc::method_title(lay.method) + " (" +
         spelled(lay.front, table_option::method, gascalc::method_name(other)) + " for " +
         gascalc::method_title(other) + ")";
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
    if (s.from == source::kind::none && input(k) == input::v && !map.v_beside_index.empty()) {
      lines.push_back(line + "field " + map.v_beside_index +
                      " is carried, not used: each row's v is v_index's difference from the "
                      "row before");
      continue;
    }
    if (s.from == source::kind::none) {
      if (k != 5 || map.barometer_field < 0) continue;
      line += "field " + std::to_string(map.barometer_field + 1) + " " + quote(map.barometer) +
              " is carried, not used: p is absolute";
      lines.push_back(line);
      continue;
    }
    const char* unit = gascalc::unit_name(s.unit);
    if (s.from == source::kind::constant && !map.title_name[k].empty()) {
      // A title's value: where it is, and whence its unit.
      line += number_text(s.value) + " " + unit + " (the title's " + quote(map.title_name[k]);
      switch (map.unit_from[k]) {
        case unit_origin::title:
          break;
        case unit_origin::option:
          line += ", unit by " + spelled(front, table_option::unit);
          break;
        case unit_origin::as_p:
          line += ", unit as p";
          break;
        default:
          line += ", no unit given";
          break;
      }
      if (k == 5 && map.lay.gauge) line += "; added to p";
      lines.push_back(line + ")");
      continue;
    }
    if (s.from == source::kind::constant) {
      line += number_text(s.value) + " " + unit;
      if (!map.title_agrees[k].empty()) {
        line += " (" + spelled(front, table_option::constant) + ", as the title's " +
                quote(map.title_agrees[k]) + ")";
      }
    } else {
      line += "field " + std::to_string(s.field + 1);
      if (map.header) line += " " + quote(map.field_text[k]);
      line += std::string(", ") + unit;
    }
    // Where the unit came from, when not from the name.
    switch (map.unit_from[k]) {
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
      case unit_origin::title:  // a title's constant, said above
        break;
      case unit_origin::default_unit:
        if (s.from != source::kind::field) break;
        line += k == 0 ? " (NO UNIT GIVEN: check it, or say " +
                             spelled(front, table_option::unit, "p=UNIT") + ")"
                       : std::string(" (no unit given)");
        break;
    }
    if (k == 0) {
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
    if (map.header) line += " " + quote(map.compared_text[q]);
    lines.push_back(line + ": " + all_compared_names[q] +
                    "_dev = (archived - computed) / computed * 100");
  }
  return lines;
}

}  // namespace gascalc_table
