/*
 * Runs a table_reader over a table held in memory until enough rows have come, and copies what the
 * reader settled into one table_decisions. decide_table feeds the bytes and hands each chunk to
 * the collector, which keeps the format, the layout, the map and the current line number from
 * chunk to chunk. Chunks must therefore be taken in the reader's order, and finish() called after
 * the last, because it fills the inputs from the layout held by then. Rows are not just copied:
 * add_row puts each readable one through read_record with that layout, so its status and result
 * come from the calculation.
 */
#include "table/decisions.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "table/chunk.h"
#include "table/summary.h"

namespace gascalc_table {

namespace {

constexpr std::string_view file_name = "table";

// The views that all_fields returns point into the converted local text, so each is copied into a
// string before that text goes away.
std::vector<std::string> fields_of(std::string_view line, separator sep, text_encoding enc) {
  std::vector<std::string> out;
  const std::string text = to_utf8(line, enc);
  for (const std::string_view f : all_fields(text, sep)) out.emplace_back(f);
  return out;
}

// The line that starts at `pos` of `text`, without its line end, and the
// position after it.
std::string_view line_at(std::string_view text, size_t& pos, char eol) {
  const size_t nl = text.find(eol, pos);
  // A last line without a line end runs to the end of the text, and pos then becomes text.size(),
  // which ends the callers' loops. With "a", a line end and "b", pos goes 0, 2, 3.
  const size_t end = nl == std::string_view::npos ? text.size() : nl;
  std::string_view line = text.substr(pos, end - pos);
  pos = nl == std::string_view::npos ? text.size() : nl + 1;
  return gascalc::text::without_cr(line);
}

// What the reader's rows chunks give, collected as they come.
class collector {
 public:
  collector(size_t rows, table_decisions& d) : wanted_(rows), d_(d) {}

  // head_seen_ matters when no rows are wanted: the row count is met at once, but the header still
  // has to be read.
  bool done() const { return head_seen_ && d_.rows.size() >= wanted_; }

  void take(const chunk& c) {
    const chunk_info& info = c.info;
    if (info.kind == chunk_kind::note) {
      // Only the first fault is kept, and other notes leave no trace. A note returns before the
      // format is taken, so finish() does nothing when only notes came.
      if (info.note.status >= 2 && d_.error.empty()) take_fault(c);
      return;
    }
    if (!format_seen_) {
      format_seen_ = true;
      d_.sep = info.format.sep;
      d_.mark = info.format.mark;
      d_.number_mark = info.format.number_mark;
      d_.crlf = info.format.line_end == "\r\n";
      d_.lone_cr = info.format.line_end == "\r";
      d_.byte_order_mark = info.skip > 0;
      d_.encoding = info.encoding;
    }
    // A chunk without a layout or map leaves the earlier one in force; the shared pointers keep
    // both alive after the chunk is filled anew.
    if (info.lay) lay_ = info.lay;
    if (info.map) map_ = info.map;
    if (info.kind == chunk_kind::piece) {
      // A line given in pieces makes one row, at its first piece, and counts as one line, at its
      // last; a verbatim piece counts but makes no row.
      if (info.first_piece && !info.verbatim_piece) add_row(line_, {}, true);
      if (info.last_piece) ++line_;
      return;
    }
    const std::string_view text = c.text.view();
    // The text is walked in order: skipped bytes, lines passed through, titles, then rows up to
    // the header or the end. line_ must advance for every line on the way, kept or not, or later
    // row numbers would be off.
    size_t pos = info.skip;
    const size_t verbatim_end = pos + info.verbatim;
    while (pos < verbatim_end) {
      line_at(text, pos, info.format.eol);
      ++d_.skipped, ++line_;
    }
    const size_t titles_end = verbatim_end + info.titles;
    while (pos < titles_end) {
      const std::string_view line = line_at(text, pos, info.format.eol);
      if (!is_blank_line(line)) d_.titles.push_back(to_utf8(line, info.encoding));
      ++line_;
    }
    // Records as the rows are cut into them: a quoted field may hold line ends.
    const size_t rows_end = info.header ? info.header_begin : text.size();
    record_scanner scanner(d_.sep, info.format.eol);
    while (pos < rows_end) {
      const long breaks = scanner.breaks();
      const char* end = scanner.scan(text.data() + pos, text.data() + rows_end, true);
      const size_t next = end != nullptr ? static_cast<size_t>(end - text.data()) : rows_end;
      std::string_view record = text.substr(pos, next - pos);
      if (!record.empty() && record.back() == info.format.eol) record.remove_suffix(1);
      record = gascalc::text::without_cr(record);
      if (!is_blank_line(record)) add_row(line_, record, false);
      line_ += 1 + scanner.breaks() - breaks;
      pos = next;
    }
    if (info.header) {
      head_seen_ = true;
      d_.header = true;
      d_.header_line = line_;
      line_ += info.units_row ? 2 : 1;
      d_.units_row = info.units_row;
      if (map_) {  // the fields as the reader decoded them
        d_.header_fields = field_texts(map_->header_text, map_->sep);
        d_.units_fields = field_texts(map_->units_text, map_->sep);
      }
    } else if (pos >= text.size()) {
      // Without this, done() would stay false for a table without a header and the whole body
      // would be read.
      head_seen_ = true;
    }
  }

  // The inputs, as the reader's layout has them: where each is read, its
  // unit and where that came from, p's kind.
  void finish() {
    if (!d_.error.empty() || !format_seen_) return;
    // Until the reader gives a layout, the inputs are taken as first_five_layout() has them, here
    // and in add_row alike.
    static const layout first_five = first_five_layout();
    const layout& lay = lay_ ? *lay_ : first_five;
    for (size_t k = 0; k < all_inputs; ++k) {
      input_decision& in = d_.inputs[k];
      const source& s = lay.inputs[k];
      in.from = s.from;
      in.field = s.field;
      in.unit = s.unit;
      in.value = s.value;
      if (!map_) continue;
      in.unit_from = map_->unit_from[k];
      if (s.from == source::kind::field && d_.header) in.field_text = map_->field_text[k];
    }
    d_.gauge = lay.gauge;
    d_.method = lay.method;
    for (size_t q = 0; q < all_compared; ++q) {
      d_.compares[q] = lay.archived[q].from == source::kind::field;
    }
    if (map_) {
      d_.kind = map_->kind;
      d_.kind_from = map_->kind_from;
      d_.barometer_field = map_->barometer_field;
      d_.described = describe(*map_);
      d_.described.push_back(describe_method(lay));
    }
    if (d_.header) find_comparable(lay);
  }

 private:
  // found counts the fields that name each quantity and at keeps the last of them, so at is used
  // only where found is exactly 1.
  void find_comparable(const layout& lay) {
    std::array<int, all_compared> found{};
    std::array<int, all_compared> at{};
    for (size_t f = 0; f < d_.header_fields.size(); ++f) {
      const bool input_field =
          std::any_of(lay.inputs.begin(), lay.inputs.end(), [&](const source& s) {
            return s.from == source::kind::field && static_cast<size_t>(s.field) == f;
          });
      if (input_field) continue;
      const header_field h = read_header_field(d_.header_fields[f]);
      if (!h.archived) continue;
      // A units row shorter than the header has no unit to check for the last fields; those stay
      // candidates by name alone.
      if (d_.units_row && f < d_.units_fields.size() &&
          !archived_unit(*h.archived, d_.units_fields[f])) {
        continue;
      }
      const auto q = static_cast<size_t>(*h.archived);
      ++found[q];
      at[q] = static_cast<int>(f);
    }
    for (size_t q = 0; q < all_compared; ++q) {
      if (found[q] != 1) continue;
      d_.comparable.push_back(
          {static_cast<compared>(q), at[q], d_.header_fields[static_cast<size_t>(at[q])]});
    }
  }

  // A fault that stops the reading: its words and line; for a header that
  // gives no layout, its fields as the reader decoded them, what it lacks,
  // and the rows under it that the reader held, as fields.
  void take_fault(const chunk& c) {
    const table_note& note = c.info.note;
    d_.error = note_words(note);
    d_.error_id = note_name(note.id);
    if (has_words_in(note.id, gascalc::language::russian)) {
      d_.error_ru = note_words(note, gascalc::language::russian);
    }
    d_.error_line = note.line;
    const std::shared_ptr<const table_map>& map = c.info.map;
    if (!map) return;
    d_.sep = map->sep;
    d_.encoding = map->encoding;
    d_.header_line = note.line;
    d_.header_fields = field_texts(map->header_text, map->sep);
    d_.missing = map->missing;
    d_.error_input = map->refusal_input;
    d_.look_alike = map->look_alike;
    d_.kind_needed = map->kind_needed;
    if (map->kind_needed) d_.barometer_field = map->barometer_field;
    const std::string_view text = c.text.view();
    size_t pos = 0;
    for (long n = note.line + (map->units_text.empty() ? 1 : 2);
         d_.rows.size() < wanted_ && pos < text.size(); ++n) {
      const std::string_view row = line_at(text, pos, c.info.format.eol);
      if (is_blank_line(row)) continue;
      // These rows are split but not calculated, so status stays at its default, bad, with an
      // empty error.
      row_decision r;
      r.line = n;
      r.fields = fields_of(row, map->sep, text_encoding::utf8);
      d_.rows.push_back(std::move(r));
    }
  }

  void add_row(long line, std::string_view text, bool too_long) {
    if (d_.rows.size() >= wanted_) return;
    row_decision row;
    row.line = line;
    const text_encoding enc = d_.encoding;
    if (too_long) {
      row.error = long_line_error;
      index_ = {index_carry::state::missing, 0};  // a line not read holds no index
    } else {
      row.fields = fields_of(text, d_.sep, enc);
      static const layout first_five = first_five_layout();
      const layout& lay = lay_ ? *lay_ : first_five;
      std::string error;
      gascalc::record_result computed;
      // The record is read in its own encoding, and only the error text is converted afterwards.
      // index_ carries over from one row to the next, so rows must be added in file order.
      row.status = read_record(text, lay, d_.sep, d_.number_mark, computed, error, nullptr,
                               &row.values, nullptr, lay.index ? &index_ : nullptr);
      if (row.status == record_status::ok) {
        row.in = computed.input;
        row.result = computed.evaluation;
        if (row.result.limit == gascalc::gas_limit::none) compare(lay, computed, row);
      }
      if (row.status == record_status::bad) {
        row.error = to_utf8(error, enc);
        if (row.values.refused) {
          row.error_ru = refused_row_text(computed.why, lay, gascalc::language::russian);
        }
      }
    }
    d_.rows.push_back(std::move(row));
  }

  // vc and the deviations of an ok row within the limits, as the result
  // columns have them.
  static void compare(const layout& lay, const gascalc::record_result& computed,
                      row_decision& row) {
    const row_comparison c = compare_row(lay, row.values, computed);
    if (lay.volume) row.vc = c.vc;
    for (size_t q = 0; q < all_compared; ++q) {
      if (lay.archived[q].from == source::kind::field) row.deviation[q] = c.dev[q];
    }
  }

  const size_t wanted_;
  table_decisions& d_;
  bool format_seen_ = false;
  bool head_seen_ = false;
  long line_ = 1;
  std::shared_ptr<const layout> lay_;
  std::shared_ptr<const table_map> map_;
  index_carry index_;  // with v_index: what the rows so far leave for the next
};

}  // namespace

table_decisions decide_table(std::string_view body, const dialect_choice& choice,
                             const table_choice& start, size_t rows) {
  table_decisions d;
  table_choice quiet = start;
  quiet.tell = false;
  table_reader reader(choice, quiet);
  reader.begin_file(std::string(file_name));
  collector take(rows, d);
  size_t fed = 0;
  bool ended = false;
  chunk next_chunk;
  while (!take.done()) {
    // Feeds one portion at a time until the reader has a chunk, stops or is at the end, so feeding
    // ceases once the collector is done. ended makes sure end_file() is called only once; an empty
    // body goes straight to it.
    while (!reader.ready() && !reader.stopped() && !ended) {
      if (fed < body.size()) {
        const size_t n = std::min(chunk_bytes, body.size() - fed);
        reader.feed(body.substr(fed, n));
        fed += n;
      } else {
        reader.end_file();
        ended = true;
      }
    }
    if (!reader.next(next_chunk)) break;
    take.take(next_chunk);
  }
  take.finish();
  return d;
}

const char* origin_name(unit_origin from) {
  switch (from) {
    case unit_origin::default_unit:
      return "default";
    case unit_origin::header:
      return "header";
    case unit_origin::units_row:
      return "units row";
    case unit_origin::option:
      return "option";
    case unit_origin::as_p:
      return "as p";
    case unit_origin::title:
      return "title";
  }
  // A value without a case gives an empty string, not a null pointer.
  return "";
}

const char* origin_name(kind_origin from) {
  switch (from) {
    case kind_origin::none:
      return "none";
    case kind_origin::name:
      return "name";
    case kind_origin::unit:
      return "unit";
    case kind_origin::option:
      return "option";
    case kind_origin::patm_given:
      return "patm given";
  }
  return "";
}

}  // namespace gascalc_table
