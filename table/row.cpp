// Rows: the record read, evaluated by the library, the results appended to
// the line as it came.
#include "table/row.h"

#include <gascalc/gas.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "number/number.h"

namespace gascalc_table {

using namespace gascalc_number;

// Used as the error text of a row that write_rows refuses before calling read_record. The row
// still goes out as it came, followed by empty result fields and this text.
const char* const long_line_error = "line longer than 1 MiB";
const char* const open_quote_error = "quote not closed before the end of the file";

namespace {

// The order is the column order: write_results emits its values in it, and results_in_header
// expects the first eight as an unbroken run. "error" stays last because vc and the deviations are
// slipped in just before it.
constexpr std::string_view result_names[] = {"in_range", "limit", "z", "zc",   "k",
                                             "r",        "u",     "w", "error"};
// Indexed by the value of `compared`, so the order must stay k, z, vc.
constexpr std::string_view dev_names[] = {"k_dev", "z_dev", "vc_dev"};

// An empty field: nothing between character separators; with blanks as the
// separator nothing would vanish, so there it is a quoted empty text.
std::string_view empty_field(const output_format& f) { return f.sep == ' ' ? "\"\"" : ""; }

// Copies without a bounds check and returns the new end. The caller must have reserved the space,
// as write_results does with room().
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
  // A blank needs quoting only when blanks separate the fields. With ';' as the separator, the
  // text a "b" becomes "a ""b""".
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

// Appends the result fields of one record and the line end: the eight
// results, then `extra` more (vc and the deviations; NaN for an empty
// field), then the empty error.
void write_results(const gascalc::gas_evaluation& e, const double* extra, int extras,
                   const output_format& f, text_buffer& out) {
  const std::string_view empty = empty_field(f);
  const std::string_view sep(&f.sep, 1);
  // One reservation covers the whole suffix: in_range, limit, six results and error make 9 fields,
  // plus the extras. With vc and one deviation that is 11 fields. A column added below must be
  // added to this count too, since the writes through p are unchecked.
  char* p = out.room(static_cast<size_t>(9 + extras) * (max_number_text + 4) + f.line_end.size());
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
    for (int i = 0; i < extras; ++i) {
      p = put(p, sep);
      p = std::isnan(extra[i]) ? put(p, empty) : format_number(p, extra[i], f.digits, f.mark);
    }
  } else {
    *p++ = '0';
    p = put(p, sep);
    p = put(p, gascalc::limit_name(e.limit));
    // Outside the limits no number is written, but the six results and the extras still get their
    // empty fields, so that error stays in its column. `extra` is not read on this path.
    for (int i = 0; i < 6 + extras; ++i) p = put(put(p, sep), empty);
  }
  p = put(put(p, sep), empty);
  p = put(p, f.line_end);
  out.commit(p);
}

}  // namespace

void write_header(std::string_view line, const layout& lay, const output_format& format,
                  text_buffer& out) {
  out.append(line);
  const std::string_view sep(&format.sep, 1);
  for (const std::string_view name : result_names) {
    if (name == "error") {
      // vc and the deviations go between w and error. With v given and k and vc compared, the
      // header ends w, vc, k_dev, vc_dev, error, and write_rows fills `extra` in the same order.
      if (lay.volume) out.append(sep), out.append("vc");
      for (size_t q = 0; q < all_compared; ++q) {
        if (lay.archived[q].from == source::kind::field) out.append(sep), out.append(dev_names[q]);
      }
    }
    out.append(sep);
    out.append(name);
  }
  out.append(format.line_end);
}

held_results results_in_header(const std::vector<std::string_view>& fields) {
  const auto name_at = [&](size_t i) {
    std::string_view f = gascalc::text::trim(fields[i]);
    // One pair of quotes is dropped, and blanks are trimmed both outside and inside it, so " k "
    // in quotes still matches k.
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    return gascalc::text::trim(f);
  };
  const auto is = [&](size_t i, std::string_view name) {
    return i < fields.size() && gascalc::text::same_ignoring_case(name_at(i), name);
  };
  held_results h;
  // Written as i + 8 <= size because size - 8 would wrap round for a header of fewer than eight
  // fields. The first full run of eight names wins.
  for (size_t i = 0; i + 8 <= fields.size(); ++i) {
    size_t n = 0;
    while (n < 8 && is(i + n, result_names[n])) ++n;
    if (n < 8) continue;
    size_t j = i + 8;
    // Each extra column is optional, but they are recognised only in the order write_header gives
    // them: j moves on only when a name matches.
    for (const std::string_view extra :
         {std::string_view("vc"), dev_names[0], dev_names[1], dev_names[2]}) {
      if (is(j, extra)) ++j;
    }
    h.first = static_cast<int>(i);
    // j is one past the last name matched. With the eight results at fields 5 to 12 and vc at 13,
    // an error column at 14 gives last = 14; without it last = 13.
    h.last = static_cast<int>(is(j, "error") ? j : j - 1);
    // Looks for the first named column behind the old results; columns with an empty name there do
    // not count.
    for (size_t k = static_cast<size_t>(h.last) + 1; k < fields.size() && h.after < 0; ++k) {
      if (!name_at(k).empty()) h.after = static_cast<int>(k);
    }
    return h;
  }
  return h;
}

std::string_view without_old_results(std::string_view line, const layout& lay, separator sep) {
  if (!lay.replace) return line;
  field_cursor cursor(line, sep);
  std::string_view f;
  for (int i = 0; i < lay.width; ++i) {
    // A row with fewer fields than the width has no old results to drop and is kept whole.
    if (!cursor.next(f)) return line;
  }
  // The field is a view into `line`, so its end gives the length to keep: with width 2, "1,2,3" is
  // cut to "1,2". At width 0 no field was read and there is no such pointer to use.
  return lay.width == 0 ? line.substr(0, 0) : line.substr(0, f.data() + f.size() - line.data());
}

void write_bad_suffix(std::string_view error, const layout& lay, const output_format& format,
                      text_buffer& out) {
  const std::string_view sep(&format.sep, 1);
  // The counterpart of write_results for rows without results, gaps included: eight empty fields
  // and the extras, then the error, so the columns line up with those of computed rows.
  for (int i = 0; i < 8 + lay.extra_results(); ++i) {
    out.append(sep);
    out.append(empty_field(format));
  }
  out.append(sep);
  append_field(error, format, out);
  out.append(format.line_end);
}

void row_output::add_bad(std::string_view error, size_t offset) {
  // The text is recorded as a position and length in `errors`, not as a pointer, so it stays valid
  // when the buffer grows. The position must be taken before the append.
  const size_t begin = errors.size();
  errors.append(error);
  bad.push_back({lines, offset, static_cast<uint32_t>(begin), static_cast<uint32_t>(error.size())});
}

void row_output::release_above(size_t limit) {
  text.release_above(limit);
  errors.release_above(limit);
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // The contents go with it, so call this only once the rows have been used.
  if (bad.capacity() * sizeof(bad_row) > limit) std::vector<bad_row>().swap(bad);
  if (marks.capacity() * sizeof(row_mark) > limit) std::vector<row_mark>().swap(marks);
}

// Appends to `out` and adds to its counts without resetting them. Each record is cut out, read,
// echoed, given its result fields, and then entered in the summary and the marks. The last record
// may lack a line end.
void write_rows(std::string_view text, const layout& lay, const output_format& format,
                row_output& out) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string error;
  const bool volume = lay.volume;
  const int extras = lay.extra_results();
  const bool summed = extras > 0;
  summary_part& sum = out.summary;
  // Without a quote every record is a line, found by one search.
  const bool quotes = std::memchr(text.data(), '"', text.size()) != nullptr;
  record_scanner records(format.sep, format.eol);
  gascalc::record_result computed;  // each row's, when it is a record
  long breaks = 0;                  // the line ends in quotes counted
  for (; p < end; ++out.lines) {
    // A record: a line, or more where a quoted field holds line ends.
    const char* next = nullptr;
    if (quotes) {
      next = records.scan(p, end, true);
    } else if (const void* nl = std::memchr(p, format.eol, static_cast<size_t>(end - p))) {
      next = static_cast<const char*>(nl) + 1;
    }
    const char* line_end = next != nullptr ? next - 1 : end;
    std::string_view line(p, static_cast<size_t>(line_end - p));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An over-long line is neither split into fields nor tested for blanks; it goes straight to
    // its error and is echoed whole.
    if (line.size() <= max_line) line = without_old_results(line, lay, format.sep);
    p = next != nullptr ? next : end;
    // A blank line gives no output and no row, but the loop step still counts it, so later line
    // numbers stay right.
    if (line.size() <= max_line && is_blank_line(line)) continue;  // a long line is never blank
    ++out.rows;

    // Taken before anything is appended, so it is where this row begins in the output; the mark
    // and any bad-row entry both refer to it.
    const size_t start = out.text.size();
    record_status status = record_status::bad;
    row_fit fit;
    row_values values;
    // A row that is never read keeps NaN here, and the volume sums at the end then leave it out.
    values.v = std::numeric_limits<double>::quiet_NaN();
    if (line.size() > max_line) {
      error = long_line_error;
    } else if (next == nullptr && records.in_quotes()) {
      error = open_quote_error;
    } else {
      status = read_record(line, lay, format.sep, format.number_mark, computed, error, &fit,
                           summed ? &values : nullptr);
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
    int cause = cause_bad;
    // One bit for each compared quantity: k is 1, z is 2, vc is 4, so a row beyond on k and vc
    // holds 5.
    uint8_t beyond = 0;
    if (status == record_status::ok) {
      const gascalc::gas_evaluation& e = computed.evaluation;
      ++out.records[static_cast<size_t>(e.limit)];
      cause = static_cast<int>(e.limit);
      double extra[1 + all_compared];
      int n = 0;
      // Outside the limits `extra` stays unset, which is harmless because write_results reads it
      // only when the limit is none.
      if (summed && e.limit == gascalc::gas_limit::none) {
        const row_comparison c = compare_row(lay, values, computed);
        if (volume) {
          extra[n++] = c.vc;
          sum.vc.add(c.vc);
        }
        for (int q = 0; q < all_compared; ++q) {
          const auto i = static_cast<size_t>(q);
          if (lay.archived[i].from != source::kind::field) continue;
          const double d = c.dev[i];
          if (c.against_zero[i]) {
            sum.add_against_zero(q, out.lines);
            beyond |= static_cast<uint8_t>(1U << i);
          }
          extra[n++] = d;
          // The NaN has already taken its place in `extra`, which keeps the columns aligned; it
          // must not reach the statistics.
          if (std::isnan(d)) continue;
          if (std::fabs(d) > lay.tolerance) beyond |= static_cast<uint8_t>(1U << i);
          sum.add_deviation(q, d, out.lines, lay.tolerance);
          if (q == static_cast<int>(compared::vc)) {
            // Both volumes are added only for rows that have a deviation, so the two totals cover
            // the same rows and can be compared.
            sum.vc_archived.add(values.archived[i]);
            sum.vc_compared.add(c.vc);
          }
        }
      }
      write_results(e, extra, summed ? extras : 0, format, out.text);
    } else if (status == record_status::gap) {
      ++out.gaps;
      cause = cause_gap;
      write_bad_suffix("", lay, format, out.text);
    } else {
      write_bad_suffix(error, lay, format, out.text);
      out.add_bad(error, start);
    }
    // `cause` is either a limit's number, cause_gap or cause_bad, and indexes both the row counts
    // and the volume sums, so these values must not collide.
    ++sum.rows[static_cast<size_t>(cause)];
    const row_verdict verdict = cause == cause_bad   ? row_verdict::bad
                                : cause == cause_gap ? row_verdict::gap
                                : cause == static_cast<int>(gascalc::gas_limit::none)
                                    ? row_verdict::computed
                                    : row_verdict::outside;
    out.marks.push_back({start, verdict, beyond});
    // Gaps and bad rows add their volume too wherever it is known, under their own cause.
    if (volume && !std::isnan(values.v)) sum.volume[static_cast<size_t>(cause)].add(values.v);
    // A bad row is told at its first line; the lines it spans are counted.
    out.lines += records.breaks() - breaks;
    // breaks() is a running total, so only the difference belongs to this row: going from 3 to 5
    // adds 2, and with the loop's own step the record counts as three lines.
    breaks = records.breaks();
  }
}

}  // namespace gascalc_table
