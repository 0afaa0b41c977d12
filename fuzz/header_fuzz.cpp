// Fuzzes the reading of a table's start: header names and their units, the
// options that place inputs, the header rule and title lines, and the row
// reader over the layout that comes out.
//
// The first byte picks the separator, a forced encoding, the header mode and
// the table's decimal mark. Then lines: one starting with "\1c", "\1k",
// "\1u", "\1p" or "\1m" is the value of a -c, --const, -u, --pressure or
// --compare option, "\1t" is --const-from-title; the others are the table.
//
// A unit's name reads back as that unit; only a pressure unit says a kind.
// Windows-1251 text always becomes valid UTF-8, and valid UTF-8 stays so
// through folding. A layout that maps places p to n2 each in a field of the
// header or a constant, no field for two inputs, each in a unit of its
// quantity. The row reader takes what the plain field by field reading
// takes, on every line.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "number/number.h"
#include "table/layout.h"
#include "table/record.h"
#include "table/start.h"

using namespace gascalc_table;
using namespace gascalc_number;

namespace {

void check_unit(std::string_view text) {
  const std::optional<gascalc::unit_reading> r = gascalc::parse_unit_kind(text);
  const std::optional<gascalc::unit> u = gascalc::parse_unit(text);
  check(u == (r && r->kind == gascalc::pressure_kind::unsaid ? std::optional(r->u) : std::nullopt),
        "a plain unit is one that says no kind", text);
  if (!r) return;
  check(gascalc::parse_unit(gascalc::unit_name(r->u)) == r->u, "a unit's name reads back", text);
  check(r->kind == gascalc::pressure_kind::unsaid ||
            gascalc::quantity_of(r->u) == gascalc::quantity::pressure,
        "only a pressure says a kind", text);
}

void check_text(std::string_view text) {
  check(is_utf8(cp1251_to_utf8(text)), "Windows-1251 becomes UTF-8", text);
  if (is_utf8(text)) check(is_utf8(fold_name(text)), "folding keeps UTF-8", text);
  const header_field h = read_header_field(text);
  if (is_utf8(text)) check(is_utf8(h.text), "a field's text stays UTF-8", text);
  check_unit(text);
  check_unit(h.unit);
}

// The reference: every field split out, each input field read by
// read_field_number with `mark` (an outage mark as empty); v and the
// compared fields no part
// of the gap rule, a compared field that is empty no fault; then the row's
// width against the layout's, v's sign and patm's range. `v` gets the
// inputs, then the archived values (NaN where none).
record_status by_fields(std::string_view line, const layout& lay, separator sep, decimal_mark mark,
                        std::array<double, all_inputs + all_compared>& v) {
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  constexpr int vi = static_cast<int>(input::v);
  const std::vector<std::string_view> fields = all_fields(line, sep);
  std::copy(lay.constants.begin(), lay.constants.end(), v.begin());
  if (lay.inputs[vi].from == source::kind::field) v[vi] = none;
  std::fill(v.begin() + all_inputs, v.end(), none);
  bool present = false, fault = false;
  for (int i = 0; i < lay.fields_needed; ++i) {
    const int k = lay.role[static_cast<size_t>(i)];
    if (k < 0) continue;
    const bool archived = k >= all_inputs;
    if (i >= static_cast<int>(fields.size())) {
      fault = fault || !archived;
      continue;
    }
    const std::string_view f = fields[static_cast<size_t>(i)];
    double& x = v[static_cast<size_t>(k)];
    number_status s = read_field_number(f, mark, x);
    if (s == number_status::invalid && is_outage_mark(f)) s = number_status::empty;
    if (s != number_status::ok && k >= vi) x = none;
    if (s == number_status::ok) {
      present = present || k < vi;
    } else if (s == number_status::invalid || s == number_status::other_mark) {
      present = fault = true;
    } else if (!archived) {
      fault = true;
    }
  }
  if (fault) return present ? record_status::bad : record_status::gap;
  const bool reads_inputs =
      std::any_of(lay.inputs.begin(), lay.inputs.begin() + 6,
                  [](const source& s) { return s.from == source::kind::field; });
  if (!present && reads_inputs) return record_status::gap;
  for (size_t i = static_cast<size_t>(std::max(lay.width, 0)); lay.width > 0 && i < fields.size();
       ++i) {
    if (!is_blank_line(fields[i])) return record_status::bad;
  }
  if (lay.volume && !(v[vi] >= 0 && std::isfinite(v[vi]))) {
    v[vi] = none;
    return record_status::bad;
  }
  const source& patm = lay.inputs[5];
  if (lay.gauge && patm.from == source::kind::field && gascalc::check_patm(v[5], patm.unit)) {
    return record_status::bad;
  }
  return record_status::ok;
}

void check_layout(const table_map& map, size_t header_fields, std::string_view header) {
  const layout& lay = map.lay;
  std::vector<int> owner(static_cast<size_t>(lay.fields_needed), -1);
  for (int k = 0; k < all_inputs; ++k) {
    const source& s = lay.inputs[static_cast<size_t>(k)];
    if (k < 5) check(s.from != source::kind::none, "every input placed", header);
    if (s.from == source::kind::none) continue;
    check(gascalc::quantity_of(s.unit) == gascalc::quantity_of(default_unit(input(k))),
          "a unit of the input's quantity", header);
    if (s.from != source::kind::field) continue;
    check(s.field >= 0 && s.field < lay.fields_needed, "a field in the layout", header);
    if (map.header) check(static_cast<size_t>(s.field) < header_fields, "a header field", header);
    check(owner[static_cast<size_t>(s.field)] < 0, "one input a field", header);
    owner[static_cast<size_t>(s.field)] = k;
    check(lay.role[static_cast<size_t>(s.field)] == k, "the field's role", header);
  }
  for (const std::string& line : describe(map)) {
    if (is_utf8(header)) check(is_utf8(line), "a description in UTF-8", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const separator seps[] = {',', ';', '\t', ' '};
  const std::optional<separator> sep =
      (mode & 4) != 0 ? std::optional<separator>(seps[mode & 3]) : std::nullopt;
  const std::optional<text_encoding> enc =
      (mode & 0x18) == 0x08   ? std::optional(text_encoding::utf8)
      : (mode & 0x18) == 0x10 ? std::optional(text_encoding::cp1251)
                              : std::nullopt;
  const header_mode modes[] = {header_mode::automatic, header_mode::present, header_mode::absent,
                               header_mode::automatic};
  const header_mode hmode = modes[(mode >> 5) & 3];
  const decimal_mark mark = (mode & 0x80) != 0 ? decimal_mark::comma : decimal_mark::point;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  input_options opts;
  std::vector<std::string_view> lines;
  for (std::string_view rest = text; !rest.empty();) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line[0] == '\1') {
      std::string error;
      const std::string_view value = line.substr(2);
      if (line[1] == 'c') add_column_option(value, opts, error);
      if (line[1] == 'k') add_const_option(value, opts, error);
      if (line[1] == 'u') add_unit_option(value, opts, error);
      if (line[1] == 'p') add_pressure_option(value, opts, error);
      if (line[1] == 'm') add_compare_option(value, opts, error);
      if (line[1] == 't') opts.const_from_title = true;
      check_unit(value);
      continue;
    }
    lines.push_back(line);
  }
  for (const std::string_view line : lines) {
    check_text(line);
    for (const std::string_view f : all_fields(line, sep ? *sep : ';')) check_text(f);
  }

  const table_start start = find_table_start(lines, sep, hmode, enc, opts);
  check(start.titles <= lines.size(), "titles within the lines", text);
  if (start.titles == lines.size()) return 0;
  const std::string_view first = lines[start.titles];
  table_map map;
  std::string error;
  const std::string_view units = start.units_row ? lines[start.titles + 1] : std::string_view();
  const bool mapped = start.header ? map_header(first, start.sep, start.encoding, opts, map, error,
                                                units, start.title_values)
                                   : map_without_header(opts, map, error, start.title_values);
  if (!mapped) {
    check(!error.empty(), "a failure has a message", first);
    return 0;
  }
  check_layout(map, all_fields(first, start.sep).size(), first);

  for (size_t i = start.titles + (start.header ? 1 : 0) + (start.units_row ? 1 : 0);
       i < lines.size(); ++i) {
    gascalc::record_result computed;
    std::string row_error;
    row_values values;
    const record_status got =
        read_record(lines[i], map.lay, start.sep, mark, computed, row_error, nullptr, &values);
    std::array<double, all_inputs + all_compared> v{};
    check(got == by_fields(lines[i], map.lay, start.sep, mark, v), "the reader's verdict",
          lines[i]);
    // v and the archived values, NaN alike where there are none.
    const double volume = map.lay.volume ? v[static_cast<size_t>(input::v)] : values.v;
    check(memcmp(&values.v, &volume, sizeof volume) == 0, "the row's volume", lines[i]);
    check(memcmp(values.archived.data(), v.data() + all_inputs, sizeof values.archived) == 0,
          "the archived values", lines[i]);
    if (got == record_status::bad) check(!row_error.empty(), "a bad row has its error", lines[i]);
    if (got != record_status::ok) continue;
    const gascalc::gas_record rec{v[0], v[1], v[2], v[3], v[4]};
    const auto& s = map.lay.inputs;
    const gascalc::record_units units{s[0].unit, s[1].unit, s[2].unit, s[3].unit, s[4].unit};
    const gascalc::gas_input want = map.lay.gauge
                                        ? gascalc::convert_gauge(rec, units, v[5], s[5].unit)
                                        : gascalc::convert(rec, units);
    check(memcmp(&computed.input, &want, sizeof want) == 0, "the reader's values", lines[i]);
  }
  return 0;
}
