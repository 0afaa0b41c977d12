// Fuzzes gascalc-batch's row parser over arbitrary bytes: the first byte
// picks the dialect (separator, decimal mark, digits, line end), the rest is
// a block of lines, cut into records as RFC 4180 has them.
//
// Every field that reads as a number reads as strtod reads the same text, to
// its end, bit for bit; its shortest text reads back to it. The row reader
// agrees with the field by field reading. Every non-blank
// line gives one output line that starts with the line as it came; bad rows
// point at the starts of their output lines, in order.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "number/number.h"
#include "table/dialect.h"
#include "table/layout.h"
#include "table/record.h"
#include "table/row.h"
#include "table/start.h"

using namespace gascalc_table;
using namespace gascalc_number;

namespace {

// Without the blanks a number may have around it: spaces, tabs, no-break
// spaces (UTF-8 C2 A0, or A0 alone), thin and narrow no-break spaces (UTF-8
// E2 80 89 and E2 80 AF).
std::string_view trimmed(std::string_view s) {
  const std::string_view wide[] = {"\xC2\xA0", "\xE2\x80\x89", "\xE2\x80\xAF", " ", "\t", "\xA0"};
  // The longest first: a no-break space's A0 is not cut alone.
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string_view b : wide) {
      if (s.substr(0, b.size()) == b) {
        s.remove_prefix(b.size());
        cut = true;
        break;
      }
    }
  }
  for (bool cut = true; cut;) {
    cut = false;
    for (const std::string_view b : wide) {
      if (s.size() >= b.size() && s.substr(s.size() - b.size()) == b) {
        s.remove_suffix(b.size());
        cut = true;
        break;
      }
    }
  }
  return s;
}

// A field read as a number with the table's mark reads as strtod reads its
// text: blanks and quotes around it, and spaces between its digits, left out,
// its minus sign U+2212 as '-', its decimal comma as a point. One read as
// written with the other mark has that mark.
void check_number(std::string_view field, decimal_mark mark) {
  double value = 0;
  std::string_view bare = trimmed(field);
  if (bare.size() >= 2 && bare.front() == '"' && bare.back() == '"') {
    bare = trimmed(bare.substr(1, bare.size() - 2));
  }
  const number_status status = read_field_number(field, mark, value);
  if (status == number_status::other_mark) {
    const char other = mark == decimal_mark::point ? ',' : '.';
    check(bare.find(other) != std::string_view::npos, "the other mark is there", field);
  }
  if (status != number_status::ok) return;
  std::string text;
  if (bare.substr(0, 3) == "\xE2\x88\x92") bare.remove_prefix(3), text = "-";
  for (size_t i = 0; i < bare.size(); ++i) {
    const char c = bare[i];
    if (c == ' ' || c == '\xA0' || (c == '\xC2' && i + 1 < bare.size() && bare[i + 1] == '\xA0')) {
      continue;
    }
    text += c == ',' ? '.' : c;
  }
  char* end = nullptr;
  const double expected = strtod(text.c_str(), &end);
  check(end == text.c_str() + text.size(), "strtod reads the whole number", field);
  check(memcmp(&value, &expected, sizeof value) == 0, "the double of strtod", field);

  char buf[max_number_text];
  const std::string_view shortest(buf,
                                  static_cast<size_t>(format_number(buf, value, 0, '.') - buf));
  double back = 0;
  check(parse_number(shortest, false, back) == number_status::ok || shortest == "inf" ||
            shortest == "-inf",
        "the shortest text is a number", shortest);
  if (shortest != "inf" && shortest != "-inf") {
    check(memcmp(&value, &back, sizeof value) == 0, "the shortest text reads back", shortest);
  }
}

// The line as a row of `lay` is written before its results: as it came,
// but for a record or a gap as wide as the layout, its empty fields past the
// width dropped and the fields it lacks added (a gap with text past the
// width as it came).
std::string fitted(std::string_view line, const layout& lay, const output_format& format) {
  gascalc::record_result in;
  std::string error;
  const record_status status =
      line.size() > max_line ? record_status::bad
                             : read_record(line, lay, format.sep, format.number_mark, in, error);
  const std::vector<std::string_view> fields = all_fields(line, format.sep);
  const size_t width = static_cast<size_t>(lay.width);
  if (status == record_status::bad || width == 0) return std::string(line);
  if (fields.size() > width) {
    for (size_t i = width; i < fields.size(); ++i) {
      if (!is_blank_line(fields[i])) return std::string(line);  // a gap's total
    }
    const std::string_view last = fields[width - 1];
    return std::string(
        line.substr(0, static_cast<size_t>(last.data() + last.size() - line.data())));
  }
  std::string out(line);
  for (size_t i = fields.size(); i < width; ++i)
    out.append(1, format.sep).append(format.sep == ' ' ? "\"\"" : "");
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const separator seps[] = {',', ';', '\t', ' '};
  output_format format;
  format.sep = seps[mode & 3];
  format.number_mark = (mode & 4) != 0 ? decimal_mark::comma : decimal_mark::point;
  format.mark = (mode & 4) != 0 && format.sep != ',' ? ',' : '.';
  format.digits = (mode >> 3) % 18;
  format.line_end = (mode & 0x80) != 0 ? "\r\n" : "\n";
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  // The records as the program cuts them (lines, or more where a quoted
  // field holds line ends), whether each ends with its quote still open, and
  // their fields.
  std::vector<std::string_view> lines;
  std::vector<bool> open;
  record_scanner records(format.sep);
  for (std::string_view rest = text; !rest.empty();) {
    const char* e = records.scan(rest.data(), rest.data() + rest.size(), true);
    std::string_view line = rest.substr(0, e != nullptr ? e - rest.data() - 1 : rest.size());
    rest.remove_prefix(e != nullptr ? line.size() + 1 : rest.size());
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    open.push_back(e == nullptr && records.in_quotes());
  }
  const long physical_lines = static_cast<long>(lines.size()) + records.breaks();
  for (const std::string_view line : lines) {
    field_cursor cursor(line, format.sep);
    for (std::string_view f; cursor.next(f);) check_number(f, format.number_mark);
  }

  layout lay = first_five_layout();
  if (!lines.empty() && is_header_line(lines[0], format.sep, std::nullopt, {})) {
    table_map map;
    std::string error;
    if (map_header(lines[0], format.sep, encoding_of(lines[0], std::nullopt), {}, map, error)) {
      lay = map.lay;
    }
  }
  // The row reader takes what the fields give, read one by one.
  const layout first_five = first_five_layout();
  for (const std::string_view line : lines) {
    gascalc::record_result in;
    std::string error;
    const record_status got =
        read_record(line, first_five, format.sep, format.number_mark, in, error);
    const std::vector<std::string_view> fields = all_fields(line, format.sep);
    double v[5] = {};
    bool present = false, fault = false;
    for (size_t k = 0; k < 5; ++k) {
      number_status s = k < fields.size() ? read_field_number(fields[k], format.number_mark, v[k])
                                          : number_status::empty;
      if (s == number_status::invalid && is_outage_mark(fields[k])) s = number_status::empty;
      present |= s != number_status::empty;
      fault |= s != number_status::ok;
    }
    const record_status want = !fault    ? record_status::ok
                               : present ? record_status::bad
                                         : record_status::gap;
    check(got == want, "the reader takes what the fields give", line);
    if (got == record_status::ok) {
      const gascalc::gas_input w = gascalc::to_fractions({v[0], v[1], v[2], v[3], v[4]});
      check(memcmp(&in.input, &w, sizeof w) == 0, "the reader's values", line);
    }
  }
  row_output out;
  write_rows(text, lay, format, out);
  const long rows = out.rows;

  const std::string_view written = out.text.view();
  long expected_rows = 0;
  size_t pos = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.size() <= max_line && is_blank_line(line)) continue;
    ++expected_rows;
    // A quote open at the end is a bad row, written as it came.
    const std::string as_written = open[i] ? std::string(line) : fitted(line, lay, format);
    check(written.substr(pos, as_written.size()) == as_written, "the line as it came, fitted",
          line);
    const size_t end = written.find(format.line_end, pos + as_written.size());
    check(end != std::string_view::npos, "a line end", line);
    pos = end + format.line_end.size();
  }
  check(rows == expected_rows, "one output line per non-blank line", text);
  check(pos == written.size(), "nothing after the last line", text);
  check(out.lines == physical_lines, "every line counted", text);
  long last_line = -1;
  for (const bad_row& b : out.bad) {
    check(b.line > last_line, "bad rows in order", out.error(b));
    last_line = b.line;
    check(b.offset < written.size() && (b.offset == 0 || written[b.offset - 1] == '\n'),
          "a bad row starts an output line", out.error(b));
  }
  return 0;
}
