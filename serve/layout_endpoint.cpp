/*
 * Answers how a table sent in the request body would be read: its dialect, header, the source and
 * unit of each input, and its first rows with their results. layout_answer checks the query, turns
 * a workbook into text, and lets decide_table make the decisions; the helpers above it only put
 * these into JSON. A table that cannot be decided gets a 400 that still carries what was found,
 * cut to bounded sizes. Field numbers count from 0 inside and from 1 in the answer.
 */
#include "layout_endpoint.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "table/decisions.h"
#include "table/workbook.h"
#include "table_options.h"

namespace gascalc_serve {

namespace {

using namespace gascalc_table;
using json = nlohmann::ordered_json;

// Tab and space are named because they would be hard to see in the answer; another separator, such
// as ";", stands for itself.
std::string separator_text(separator sep) {
  return sep == '\t' ? "tab" : sep == ' ' ? "space" : std::string(1, sep);
}

const char* encoding_text(text_encoding enc) {
  return enc == text_encoding::cp1251 ? "cp1251" : "utf-8";
}

// A number as JSON holds it: null for a NaN or an infinity.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// Describes input `k`: where it comes from, then its unit and what decided that. Only p also has a
// kind of pressure, gauge or absolute.
json input_json(const table_decisions& d, size_t k) {
  const input_decision& in = d.inputs[k];
  json j;
  switch (in.from) {
    case source::kind::none:
      j["from"] = "none";
      // A negative barometer_field means that there is none.
      if (k == static_cast<size_t>(input::patm) && d.barometer_field >= 0) {
        j["carried_field"] = d.barometer_field + 1;  // a barometer, not used
      }
      // An input without a source has no unit to tell, so the part after the switch is passed
      // over.
      return j;
    case source::kind::field:
      j["from"] = "field";
      j["field"] = in.field + 1;
      j["name"] = in.field_text;
      break;
    case source::kind::constant:
      j["from"] = "constant";
      j["value"] = number(in.value);
      break;
  }
  j["unit"] = gascalc::unit_name(in.unit);
  j["unit_from"] = origin_name(in.unit_from);
  if (k == static_cast<size_t>(input::p)) {
    j["kind"] = d.gauge ? "gauge" : "absolute";
    j["kind_from"] = origin_name(d.kind_from);
  }
  return j;
}

// A row: its fields, how it reads, its results; with v its volume and vc,
// and each quantity compared its archived value and deviation in percent.
json row_json(const table_decisions& d, const row_decision& row) {
  json j;
  j["line"] = row.line;
  j["fields"] = row.fields;
  switch (row.status) {
    case record_status::ok: {
      j["status"] = "ok";
      j["p_mpa"] = number(row.in.p);
      j["t_k"] = number(row.in.t);
      j["den"] = number(row.in.den);
      j["xy"] = number(row.in.xy);
      j["xa"] = number(row.in.xa);
      const gascalc::gas_evaluation& e = row.result;
      j["in_range"] = e.limit == gascalc::gas_limit::none;
      j["limit"] = e.limit == gascalc::gas_limit::none ? "" : gascalc::limit_name(e.limit);
      // Outside the limits the results are left out altogether, so a reader of the answer must
      // look at in_range or limit before asking for z and the rest.
      if (e.limit == gascalc::gas_limit::none) {
        j["z"] = number(e.results.z);
        j["zc"] = number(e.results.zc);
        j["k"] = number(e.results.k);
        j["r"] = number(e.results.r);
        j["u"] = number(e.results.u);
        j["w"] = number(e.results.w);
      }
      break;
    }
    case record_status::gap:
      j["status"] = "gap";
      break;
    case record_status::total:  // a total row's label: kept, never an hour
      j["status"] = "total";
      break;
    case record_status::bad:
      j["status"] = "bad";
      j["error"] = row.error;
      if (!row.error_ru.empty()) j["message_ru"] = row.error_ru;
      break;
  }
  // Goes by the table, not by the row's status: once v has a source, gap and bad rows carry these
  // keys too, null where the number is a NaN.
  if (d.inputs[static_cast<size_t>(input::v)].from != source::kind::none) {
    j["v"] = number(row.values.v);
    j["vc"] = number(row.vc);
  }
  for (size_t q = 0; q < all_compared; ++q) {
    // Only the quantities being compared get their two keys, made of the quantity's name with
    // "_archived" and "_dev" after it.
    if (!d.compares[q]) continue;
    const std::string name = all_compared_names[q];
    j[name + "_archived"] = number(row.values.archived[q]);
    j[name + "_dev"] = number(row.deviation[q]);
  }
  return j;
}

// The fields a refused table's answer quotes: the first 1000, each cut to
// max_quoted bytes, so that the answer never grows with what it refuses.
json quoted_fields(const std::vector<std::string>& fields) {
  constexpr size_t most = 1000;
  json out = json::array();
  for (size_t i = 0; i < fields.size() && i < most; ++i) out.push_back(cut_piece(fields[i]));
  return out;
}

// The dialect and start that both answers carry.
void common(const table_decisions& d, json& j) {
  j["separator"] = separator_text(d.sep);
  j["encoding"] = encoding_text(d.encoding);
  j["header_line"] = d.header_line;
  j["header_fields"] = d.header_fields;
}

}  // namespace

// The order matters: options and rows are checked before the body is read, and a workbook is made
// into text before decide_table sees it. req.body may be replaced on the way.
response layout_answer(request& req) {
  table_options opts;
  if (std::optional<response> refusal = read_table_options(req.query, opts, {"rows"})) {
    return std::move(*refusal);
  }
  long rows = 10;
  for (const auto& [name, value] : req.query) {
    if (name != "rows") continue;
    const char* end = value.data() + value.size();
    const auto [p, ec] = std::from_chars(value.data(), end, rows);
    // The whole value must be a number: "10x" stops short of the end, an empty value and one too
    // large for a long set ec, and "-1" is read but is below the range.
    if (ec != std::errc() || p != end || rows < 0 || rows > most_layout_rows) {
      return error_response(bad_request, "parameter 'rows': not a count of rows from 0 to " +
                                             std::to_string(most_layout_rows));
    }
  }
  // A workbook is read as its sheet's text; a file that is no table, not at all.
  table_file file = read_table_file(req.body, opts.choice, opts.start);
  // The file itself was refused, so there are no decisions to show: the answer is the plain error
  // with the note's name as its id.
  if (file.refusal) {
    const table_note n = refusal_note(*file.refusal);
    return error_response(bad_request, note_words(n), note_words(n, gascalc::language::russian),
                          note_name(n.id));
  }
  // From here on the body is the sheet's text, and the separator that text was written with
  // replaces the one chosen in the query.
  if (file.kind != file_kind::text) req.body = std::move(file.text), opts.choice.sep = file.sep;
  // rows is known not to be negative here, so the cast cannot wrap round to a huge count.
  table_decisions d = decide_table(req.body, opts.choice, opts.start, static_cast<size_t>(rows));
  std::vector<std::string> sheet_read;
  for (const table_note& n : file.notes) sheet_read.push_back(note_words(n));
  // What was noted on reading the sheet goes before what was decided about its text.
  d.described.insert(d.described.begin(), sheet_read.begin(), sheet_read.end());
  json j;
  response r;
  r.content_type = "application/json; charset=utf-8";
  if (!d.error.empty()) {
    r.status = bad_request;
    j["error"] = cut_piece(d.error, max_message);
    j["id"] = d.error_id;
    if (!d.error_ru.empty()) j["message_ru"] = cut_piece(d.error_ru, max_message);
    // The input is named only when the error is about one; a key that is absent here means there
    // was none to name.
    if (d.error_input) j["input"] = name_of(*d.error_input);
    j["line"] = d.error_line;
    json missing = json::array();
    for (const input in : d.missing) missing.push_back(name_of(in));
    j["missing"] = missing;
    json candidates = json::array();
    // Fields that look like an input without having been taken for it. A field past the end of the
    // header gets an empty name, since there is no header text to quote.
    for (const auto& [in, field] : d.look_alike) {
      candidates.push_back({{"input", name_of(in)},
                            {"field", field + 1},
                            {"name", static_cast<size_t>(field) < d.header_fields.size()
                                         ? cut_piece(d.header_fields[static_cast<size_t>(field)])
                                         : std::string()}});
    }
    j["candidates"] = candidates;
    json lines = json::array();
    // At most 20 rows are quoted, however many were asked for, and quoted_fields bounds each of
    // them.
    for (size_t i = 0; i < d.rows.size() && i < 20; ++i) {
      lines.push_back({{"line", d.rows[i].line}, {"fields", quoted_fields(d.rows[i].fields)}});
    }
    j["rows"] = lines;
    j["needs_pressure"] = d.kind_needed;
    if (d.kind_needed) j["barometer_field"] = d.barometer_field + 1;
    common(d, j);
    // Replaces the uncut header that common() has just stored, so this has to come after that
    // call.
    j["header_fields"] = quoted_fields(d.header_fields);
  } else {
    common(d, j);
    j["decimal"] = std::string(1, d.mark);
    // CRLF is tested first, then a lone CR; LF is what remains.
    j["line_end"] = d.crlf ? "CRLF" : d.lone_cr ? "CR" : "LF";
    j["byte_order_mark"] = d.byte_order_mark;
    j["skipped"] = d.skipped;
    j["titles"] = d.titles;
    j["header"] = d.header;
    // null tells that there is no row of units, as distinct from a row that has no fields.
    j["units_row"] = d.units_row ? json(d.units_fields) : json(nullptr);
    json inputs;
    // name_of gives the keys, and the object keeps them in the order of the inputs, as
    // ordered_json holds keys in the order they were added.
    for (size_t k = 0; k < all_inputs; ++k) inputs[name_of(input(k))] = input_json(d, k);
    j["inputs"] = inputs;
    j["described"] = d.described;
    j["method"] = gascalc::method_name(d.method);
    json out = json::array();
    for (const row_decision& row : d.rows) out.push_back(row_json(d, row));
    j["rows"] = out;
    json comparable = json::array();
    // These are the fields that could be compared; the quantities in fact compared show in the
    // rows by their "_archived" and "_dev" keys.
    for (const comparable_field& c : d.comparable) {
      comparable.push_back({{"quantity", all_compared_names[static_cast<size_t>(c.q)]},
                            {"field", c.field + 1},
                            {"name", c.name}});
    }
    j["comparable"] = comparable;
  }
  // Names and fields come from the user's file, so bytes that are not UTF-8 are replaced here; the
  // default handler would throw instead of giving an answer.
  r.body = j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  return r;
}

}  // namespace gascalc_serve
