// The output of a chunk: lines passed through, rows through
// write_rows, a header line, the pieces of an over-long line.
#include "table/chunk.h"

#include <algorithm>

namespace gascalc_table {

namespace {

using gascalc::text::without_cr;

// Output lines are about ten times as long as the shortest records: enough
// room at once for most tables, so that a chunk grows its buffer rarely.
constexpr size_t room_per_input_byte = 4;

// Appends the records of `text` (found by `rule`, see record_scanner) as
// they came (without the blank ones when `drop_blank`), each with its line
// end; counts all their lines.
void pass_through(std::string_view text, separator rule, bool drop_blank,
                  const output_format& format, row_output& out) {
  record_scanner records(rule, format.eol);
  while (!text.empty()) {
    const char* e = records.scan(text.data(), text.data() + text.size(), true);
    const bool ended = e != nullptr;
    const std::string_view line = text.substr(0, ended ? e - text.data() : text.size());
    text.remove_prefix(line.size());
    ++out.lines;
    const std::string_view bare = without_cr(line.substr(0, line.size() - (ended ? 1 : 0)));
    if (drop_blank && is_blank_line(bare)) continue;
    out.text.append(line);
    if (!ended) out.text.append(format.line_end);
  }
  out.lines += records.breaks();
}

// The layout of a chunk that has none: the first five fields.
const layout& default_layout() {
  static const layout lay = first_five_layout();
  return lay;
}

}  // namespace

void compute_chunk(const chunk& chunk, row_output& out) {
  row_evaluators evaluators;
  compute_chunk(chunk, out, evaluators);
}

void compute_chunk(const chunk& chunk, row_output& out, row_evaluators& evaluators) {
  out.clear();
  const chunk_info& info = chunk.info;
  const std::string_view text = chunk.text.view().substr(info.skip);
  if (info.bom) out.text.append(byte_order_mark);
  switch (info.kind) {
    case chunk_kind::note:
      return;
    case chunk_kind::rows: {
      out.text.reserve(room_per_input_byte * text.size() + 4096);
      pass_through(text.substr(0, info.verbatim), record_scanner::lines, false, info.format, out);
      pass_through(text.substr(info.verbatim, info.titles), info.format.sep, true, info.format,
                   out);
      const size_t begin = info.verbatim + info.titles;
      const size_t end = info.header ? info.header_begin - info.skip : text.size();
      const layout& lay = info.lay ? *info.lay : default_layout();
      write_rows(text.substr(begin, end - begin), lay, info.format, out, evaluators,
                 info.index_before);
      if (!info.header) return;
      std::string_view line = text.substr(end), units;
      if (info.units_row) {  // after the header's record, which may span lines
        record_scanner header_record(info.format.sep, info.format.eol);
        const char* e = header_record.scan(line.data(), line.data() + line.size(), true);
        const size_t n = e != nullptr ? static_cast<size_t>(e - line.data()) : line.size();
        units = line.substr(n);
        line = line.substr(0, n);
      }
      if (!line.empty() && line.back() == info.format.eol) line.remove_suffix(1);
      if (info.write_header) {
        write_header(without_old_results(without_cr(line), lay, info.format.sep), lay, info.format,
                     out.text);
      }
      out.lines += 1 + std::count(line.begin(), line.end(), info.format.eol);  // names on two lines
      if (info.units_row) {
        if (info.write_header) {
          pass_through(units, info.format.sep, false, info.format, out);
        } else {
          ++out.lines;
        }
      }
      return;
    }
    case chunk_kind::piece:
      if (info.verbatim_piece) {
        out.text.append(text);
        if (info.last_piece) {
          if (text.empty() || text.back() != info.format.eol) out.text.append(info.format.line_end);
          ++out.lines;
        }
        return;
      }
      if (info.first_piece) {
        out.marks.push_back({out.text.size(), row_verdict::bad, 0});
        out.add_bad(long_line_error, out.text.size());
        ++out.rows;
        ++out.summary.rows[cause_bad];
      }
      out.lines += std::count(text.begin(), text.end(), info.format.eol);  // line ends in quotes
      out.text.append(text);
      if (info.last_piece) {
        write_bad_suffix(long_line_error, info.lay ? *info.lay : default_layout(), info.format,
                         out.text);
        ++out.lines;
      }
      return;
  }
}

}  // namespace gascalc_table
