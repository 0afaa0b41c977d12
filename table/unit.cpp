// The output of a unit of work: rows through write_rows, a header line, the
// pieces of an over-long line.
#include "table/unit.h"

namespace gascalc_table {

namespace {

// Output lines are about ten times as long as the shortest records: enough
// room at once for most tables, so that a unit grows its buffer rarely.
constexpr size_t room_per_input_byte = 4;

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

void compute_unit(const work_unit& unit, row_output& out) {
  out.clear();
  const unit_info& info = unit.info;
  const std::string_view text = unit.text.view().substr(info.skip);
  if (info.bom) out.text.append(byte_order_mark);
  switch (info.kind) {
    case unit_kind::note:
      return;
    case unit_kind::rows: {
      out.text.reserve(room_per_input_byte * text.size() + 4096);
      const size_t end = info.header ? info.header_begin - info.skip : text.size();
      write_rows(text.substr(0, end), info.cols, info.format, out);
      if (!info.header) return;
      std::string_view line = text.substr(end);
      if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
      if (info.write_header) write_header(without_cr(line), info.format, out.text);
      ++out.lines;
      return;
    }
    case unit_kind::piece:
      if (info.first_piece) {
        out.add_bad(long_line_error, out.text.size());
        ++out.rows;
      }
      out.text.append(text);
      if (info.last_piece) {
        write_bad_suffix(long_line_error, info.format, out.text);
        ++out.lines;
      }
      return;
  }
}

}  // namespace gascalc_table
