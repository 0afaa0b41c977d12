// The start of a table: the first line is its header when it names an input
// or cannot be a record; title lines above a header are passed through; a
// units row under it belongs to it. Each decision is made on whole lines,
// the same whether they come at once or one by one.
#include "table/start.h"

#include <algorithm>
#include <array>
#include <string>

#include "number/number.h"
#include "table/layout.h"
#include "table/names.h"

namespace gascalc_table {

using gascalc::text::quote;
using namespace gascalc_number;

namespace {

// The inputs that fields of `text` name, counted up to `enough`.
int inputs_named(std::string_view text, separator sep, int enough = all_inputs) {
  std::array<bool, all_inputs> seen{};
  int count = 0;
  field_cursor cursor(text, sep);
  for (std::string_view f; count < enough && cursor.next(f);) {
    const auto in = read_header_field(f).names;
    if (in && !seen[static_cast<size_t>(*in)]) seen[static_cast<size_t>(*in)] = true, ++count;
  }
  return count;
}

}  // namespace

bool is_header_line(std::string_view line, separator sep, std::optional<text_encoding> enc,
                    const input_options& opts) {
  const auto by_name = [](const auto& c) {
    return c.how == input_options::choice::kind::field_name;
  };
  if (std::any_of(opts.column.begin(), opts.column.end(), by_name) ||
      std::any_of(opts.compare.begin(), opts.compare.end(), by_name)) {
    return true;
  }
  if (inputs_named(to_utf8(line, encoding_of(line, enc)), sep, 1) > 0) return true;
  table_map map;
  std::string error;
  std::array<int, all_inputs> chosen;
  if (!place_without_header(opts, map, chosen, error)) return false;
  const auto holds_input = [&](int i) {
    return std::any_of(map.lay.inputs.begin(), map.lay.inputs.end(), [&](const source& s) {
      return s.from == source::kind::field && s.field == i;
    });
  };
  int last = -1;
  for (const source& s : map.lay.inputs) {
    if (s.from == source::kind::field) last = std::max(last, s.field);
  }
  field_cursor cursor(line, sep);
  std::string_view f;
  for (int i = 0; i <= last && cursor.next(f); ++i) {
    double v;
    if (holds_input(i) && read_field_number(f, decimal_mark::point, v) == number_status::invalid) {
      return true;
    }
  }
  return false;
}

std::optional<std::vector<title_value>> title_pairs(std::string_view line, separator sep,
                                                    text_encoding enc) {
  const std::string text = to_utf8(line, enc);
  std::vector<title_value> pairs;
  bool names_input = false;
  // The fields that are not empty, in pairs, read as they come: the first
  // field out of turn ends it, so a line of a million fields costs no list.
  std::string_view name;
  field_cursor cursor(text, sep);
  for (std::string_view f; cursor.next(f);) {
    std::string_view bare = trim_blanks(f);
    if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
      bare = trim_blanks(bare.substr(1, bare.size() - 2));
    }
    if (bare.empty()) continue;
    double v = 0;
    if (name.empty()) {
      if (read_field_number(f, decimal_mark::either, v) != number_status::invalid) {
        return std::nullopt;
      }
      name = f;
      continue;
    }
    const number_status value_status = read_field_number(f, decimal_mark::either, v);
    if (value_status == number_status::invalid || pairs.size() == most_title_pairs) {
      return std::nullopt;
    }
    const std::string_view value = f;
    const header_field h = read_header_field(name);
    name = {};
    title_value t;
    t.name = h.text;
    t.value_text = std::string(trim_blanks(value));
    t.in = h.names;
    t.value = v;
    names_input = names_input || h.names.has_value();
    if (!h.names) {
      t.problem = title_problem::not_an_input;
    } else if (*h.names == input::p || *h.names == input::t || *h.names == input::v) {
      t.problem = title_problem::per_row;
    } else if (value_status == number_status::other_mark) {
      t.problem = title_problem::value;
      t.detail = other_mark_reason(value, decimal_mark::either);
    } else if (!h.second_unit.empty()) {
      t.problem = title_problem::unit;
      t.detail = "two units, " + quote(h.unit) + " and " + quote(h.second_unit);
    } else if (!h.unit.empty()) {
      const std::optional<unit_spelling> u = read_unit(h.unit);
      if (!u) {
        t.problem = title_problem::unit;
        t.detail = gascalc::unknown_unit_message(*h.names, quote(h.unit));
      } else if (std::string refusal = gascalc::unit_refusal(*h.names, u->u); !refusal.empty()) {
        t.problem = title_problem::unit;
        t.detail = std::move(refusal);
      } else if (u->kind == pressure_kind::gauge) {
        t.problem = title_problem::unit;
        t.detail = quote(h.unit) + " says gauge: an atmospheric pressure is absolute";
      } else {
        t.unit = u->u;
      }
    }
    pairs.push_back(std::move(t));
  }
  if (!name.empty() || !names_input) return std::nullopt;
  return pairs;
}

std::vector<title_value> title_values(const std::vector<std::string_view>& lines,
                                      std::optional<separator> sep,
                                      std::optional<text_encoding> enc) {
  std::vector<title_value> values;
  for (const std::string_view line : lines) {
    const auto pairs =
        title_pairs(line, sep ? *sep : detect_separator(line), encoding_of(line, enc));
    if (pairs) values.insert(values.end(), pairs->begin(), pairs->end());
  }
  return values;
}

bool starts_new_layout(std::string_view line, separator sep, std::optional<text_encoding> enc,
                       const input_options& opts) {
  const text_encoding e = encoding_of(line, enc);
  const int named = inputs_named(to_utf8(line, e), sep, 2);
  if (named >= 2) return true;
  const auto by_name = [](const auto& c) {
    return c.how == input_options::choice::kind::field_name;
  };
  if (named == 0 && std::none_of(opts.column.begin(), opts.column.end(), by_name) &&
      std::none_of(opts.compare.begin(), opts.compare.end(), by_name)) {
    return false;
  }
  table_map map;
  std::string error;
  return map_header(line, sep, e, opts, map, error);
}

bool decide_table_start(const std::vector<std::string_view>& lines, bool complete,
                        std::optional<separator> sep, header_mode mode,
                        std::optional<text_encoding> enc, const input_options& opts,
                        table_start& start, start_memo* memo) {
  // What is known of each line from the calls before, when it is the same.
  start_memo local;
  std::vector<start_memo::line_facts>& known = (memo != nullptr ? *memo : local).lines;
  size_t same = 0;
  while (same < known.size() && same < lines.size() && known[same].size == lines[same].size()) {
    ++same;
  }
  known.resize(same);
  known.resize(lines.size());
  for (size_t i = same; i < lines.size(); ++i) known[i].size = lines[i].size();
  const auto empty_row = [&](size_t i) {
    if (!known[i].empty) known[i].empty = is_empty_row(lines[i]);
    return *known[i].empty;
  };
  size_t first = 0;
  while (first < lines.size() && empty_row(first)) ++first;
  if (first == lines.size() && complete) {
    // Nothing but empty rows: those with separators are records after all.
    first = 0;
    while (first < lines.size() && is_blank_line(lines[first])) ++first;
  }
  start = table_start{};
  start.titles = first;
  if (first == lines.size()) return complete;
  const auto sep_of = [&](size_t i) {
    if (sep) return *sep;
    if (!known[i].sep) known[i].sep = detect_separator(lines[i]);
    return *known[i].sep;
  };
  const auto enc_of = [&](size_t i) {
    if (!known[i].encoding) known[i].encoding = encoding_of(lines[i], enc);
    return *known[i].encoding;
  };
  const auto named = [&](size_t i) {
    if (!known[i].named) known[i].named = inputs_named(to_utf8(lines[i], enc_of(i)), sep_of(i), 2);
    return *known[i].named;
  };
  const auto header_like = [&](size_t i) {
    if (!known[i].header_like) {
      known[i].header_like = is_header_line(lines[i], sep_of(i), enc, opts);
    }
    return *known[i].header_like;
  };
  // A title line of name;value pairs, never a header.
  const auto pairs = [&](size_t i) {
    if (!known[i].pairs) {
      std::optional<std::vector<title_value>> p = title_pairs(lines[i], sep_of(i), enc_of(i));
      known[i].pairs = p.has_value();
      if (p) known[i].values = std::move(*p);
    }
    return *known[i].pairs;
  };
  // The values that the title lines from `first` to line i give.
  const auto titles_above = [&](size_t i) {
    std::vector<title_value> values;
    for (size_t j = first; j < i; ++j) {
      if (pairs(j)) values.insert(values.end(), known[j].values.begin(), known[j].values.end());
    }
    return values;
  };
  // The units row under line i, if the next line is one.
  const auto units_under = [&](size_t i) -> std::string_view {
    if (i + 1 >= lines.size()) return {};
    if (!known[i].units_below) {
      known[i].units_below = is_units_row(lines[i + 1], sep_of(i), enc_of(i));
    }
    return *known[i].units_below ? lines[i + 1] : std::string_view();
  };
  const auto header_at = [&](size_t i) {
    start = table_start{i, true, false, sep_of(i), enc_of(i), titles_above(i)};
    if (i + 1 == lines.size() && !complete) return false;  // a units row may follow
    start.units_row = !units_under(i).empty();
    return true;
  };
  // No header: the table's first record at line i.
  const auto record_at = [&](size_t i) {
    start.titles = i;
    start.title_values = titles_above(i);
    return true;
  };
  const auto maps = [&](size_t i) {
    const bool with_next = i + 1 < lines.size();
    if (!known[i].maps || known[i].maps_with_next != with_next) {
      table_map map;
      std::string error;
      known[i].maps = map_header(lines[i], sep_of(i), enc_of(i), opts, map, error, units_under(i),
                                 titles_above(i));
      known[i].maps_with_next = with_next;
    }
    return *known[i].maps;
  };
  start.sep = sep_of(first);
  if (mode == header_mode::present) return header_at(first);
  if (mode == header_mode::absent) return true;
  // Title lines of name;value pairs come first.
  const size_t last = first + title_lines_looked_at;
  size_t top = first;
  while (top < std::min(lines.size(), last) && (empty_row(top) || pairs(top))) ++top;
  if (top == lines.size()) {
    if (top < last && !complete) return false;  // the next line decides
    top = first;  // nothing but such lines: the first starts the table after all
  } else if (top == last) {
    return record_at(top);
  }
  const std::string_view line = lines[top];
  // A line of numbers too short to hold the inputs ("03.2026") may be a
  // title before a header: a header below decides.
  bool first_is_data = false;
  if (!header_like(top)) {
    table_map bare;
    std::string error;
    std::array<int, all_inputs> chosen;
    if (!place_without_header(opts, bare, chosen, error)) return record_at(top);
    const int need = 1 + *std::max_element(chosen.begin(), chosen.end());
    if (count_fields(line, sep_of(top)) >= need) return record_at(top);
    first_is_data = true;
  } else if (top + 1 == lines.size() && !complete) {
    return false;  // the next line decides: a units row, or a header below a title
  } else if (maps(top)) {
    return header_at(top);
  }

  // Text that is no whole header: title lines before the header, perhaps.
  const bool first_names = named(top) > 0;
  size_t named_two = 0;
  size_t i = top + 1;
  for (; i < std::min(lines.size(), last); ++i) {
    if (empty_row(i) || pairs(i)) continue;
    if (!header_like(i)) break;  // data
    if (maps(i)) return header_at(i);
    if (named_two == 0 && named(i) >= 2) named_two = i;
  }
  if (i == lines.size() && i < last && !complete) return false;  // the next line may decide
  if (first_is_data) return record_at(top);  // no header below: the first record after all
  if (!first_names && named_two > 0) return header_at(named_two);
  return header_at(top);
}

table_start find_table_start(const std::vector<std::string_view>& lines,
                             std::optional<separator> sep, header_mode mode,
                             std::optional<text_encoding> enc, const input_options& opts) {
  table_start start;
  decide_table_start(lines, true, sep, mode, enc, opts, start);
  return start;
}

}  // namespace gascalc_table
