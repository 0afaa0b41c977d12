// Rows: the record read, evaluated by the library, the results appended to
// the line as it came.
#include "table/row.h"

#include <gascalc/gas.h>

#include <algorithm>
#include <cstring>

#include "table/number.h"

namespace gascalc_table {

const char* const long_line_error = "line longer than 1 MiB";

namespace {

constexpr std::string_view result_names[] = {"in_range", "limit", "z", "zc",   "k",
                                             "r",        "u",     "w", "error"};

// An empty field: nothing between character separators; with blanks as the
// separator nothing would vanish, so there it is a quoted empty text.
std::string_view empty_field(const output_format& f) { return f.sep == ' ' ? "\"\"" : ""; }

char* put(char* p, std::string_view s) {
  std::memcpy(p, s.data(), s.size());
  return p + s.size();
}

// Appends `text` as one field: quoted, with its quotes doubled, when it holds
// the separator, a quote, or (with blanks as the separator) a blank.
void append_field(std::string_view text, const output_format& f, text_buffer& out) {
  if (text.empty()) {
    out.append(empty_field(f));
    return;
  }
  const bool quote = std::any_of(text.begin(), text.end(), [&](char c) {
    return c == f.sep || c == '"' || (f.sep == ' ' && is_blank(c));
  });
  if (!quote) {
    out.append(text);
    return;
  }
  out.append("\"");
  for (const char c : text)
    out.append(c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
  out.append("\"");
}

}  // namespace

namespace {

// Appends the result fields of one record and the line end.
void write_results(const gascalc::gas_evaluation& e, const output_format& f, text_buffer& out) {
  const std::string_view empty = empty_field(f);
  const std::string_view sep(&f.sep, 1);
  char* p = out.room(9 * (max_number_text + 4) + f.line_end.size());
  p = put(p, sep);
  if (e.limit == gascalc::gas_limit::none) {
    *p++ = '1';
    p = put(p, sep);
    p = put(p, empty);
    const double results[] = {e.results.z, e.results.zc, e.results.k,
                              e.results.r, e.results.u,  e.results.w};
    for (const double r : results) {
      p = put(p, sep);
      p = format_number(p, r, f.digits, f.mark);
    }
  } else {
    *p++ = '0';
    p = put(p, sep);
    p = put(p, gascalc::limit_name(e.limit));
    for (int i = 0; i < 6; ++i) p = put(put(p, sep), empty);
  }
  p = put(put(p, sep), empty);
  p = put(p, f.line_end);
  out.commit(p);
}

}  // namespace

void write_header(std::string_view line, const output_format& format, text_buffer& out) {
  out.append(line);
  for (const std::string_view name : result_names) {
    out.append(std::string_view(&format.sep, 1));
    out.append(name);
  }
  out.append(format.line_end);
}

void write_bad_suffix(std::string_view error, const output_format& format, text_buffer& out) {
  const std::string_view sep(&format.sep, 1);
  for (int i = 0; i < 8; ++i) {
    out.append(sep);
    out.append(empty_field(format));
  }
  out.append(sep);
  append_field(error, format, out);
  out.append(format.line_end);
}

void row_output::add_bad(std::string_view error, size_t offset) {
  const size_t begin = errors.size();
  errors.append(error);
  bad.push_back({lines, offset, static_cast<uint32_t>(begin), static_cast<uint32_t>(error.size())});
}

void row_output::release_above(size_t limit) {
  text.release_above(limit);
  errors.release_above(limit);
  if (bad.capacity() * sizeof(bad_row) > limit) std::vector<bad_row>().swap(bad);
}

void write_rows(std::string_view text, const layout& lay, const output_format& format,
                row_output& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string error;
  for (; p < end; ++out.lines) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = nl != nullptr ? nl : end;
    std::string_view line(p, static_cast<size_t>(line_end - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    p = nl != nullptr ? nl + 1 : end;
    if (line.size() <= max_line && is_blank_line(line)) continue;  // a long line is never blank
    ++out.rows;

    const size_t start = out.text.size();
    gascalc::gas_input in;
    record_status status = record_status::bad;
    row_fit fit;
    if (line.size() > max_line) {
      error = long_line_error;
    } else {
      status = read_record(line, lay, format.sep, format.comma_in_numbers, in, error, &fit);
    }
    if (status != record_status::bad) {
      out.text.append(line.substr(0, fit.keep));
      for (int i = 0; i < fit.pad; ++i) {
        out.text.append(std::string_view(&format.sep, 1));
        out.text.append(empty_field(format));
      }
    } else {
      out.text.append(line);
    }
    if (status == record_status::ok) {
      const gascalc::gas_evaluation e = gascalc::evaluate_input(in);
      ++out.records[static_cast<size_t>(e.limit)];
      write_results(e, format, out.text);
    } else if (status == record_status::gap) {
      ++out.gaps;
      write_bad_suffix("", format, out.text);
    } else {
      write_bad_suffix(error, format, out.text);
      out.add_bad(error, start);
    }
  }
}

}  // namespace gascalc_table
