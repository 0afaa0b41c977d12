// Rows: the record read, evaluated by the library, the results appended to
// the line as it came.
#include "table/row.h"

#include <gascalc/gas.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "number/number.h"

namespace gascalc_table {

using namespace gascalc_number;

const char* const long_line_error = "line longer than 1 MiB";
const char* const open_quote_error = "quote not closed before the end of the file";

namespace {

constexpr std::string_view result_names[] = {"in_range", "limit", "z", "zc",   "k",
                                             "r",        "u",     "w", "error"};
constexpr std::string_view dev_names[] = {"k_dev", "z_dev", "vc_dev"};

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

// Appends the result fields of one record and the line end: the eight
// results, then `extra` more (v, vc and the deviations; NaN for an empty
// field), then the error field: empty, or `note`: why the method refused the
// record, or why its v is unknown.
void write_results(const gascalc::gas_evaluation& e, const double* extra, int extras,
                   const output_format& f, std::string_view note, text_buffer& out) {
  const std::string_view empty = empty_field(f);
  const std::string_view sep(&f.sep, 1);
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
    for (int i = 0; i < 6 + extras; ++i) p = put(put(p, sep), empty);
  }
  p = put(p, sep);
  if (note.empty()) {
    p = put(p, empty);
    p = put(p, f.line_end);
    out.commit(p);
    return;
  }
  out.commit(p);
  append_field(note, f, out);
  out.append(f.line_end);
}

}  // namespace

void write_header(std::string_view line, const layout& lay, const output_format& format,
                  text_buffer& out) {
  out.append(line);
  const std::string_view sep(&format.sep, 1);
  for (const std::string_view name : result_names) {
    if (name == "error") {
      if (lay.index) out.append(sep), out.append("v");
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
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    return gascalc::text::trim(f);
  };
  const auto is = [&](size_t i, std::string_view name) {
    return i < fields.size() && gascalc::text::same_ignoring_case(name_at(i), name);
  };
  held_results h;
  for (size_t i = 0; i + 8 <= fields.size(); ++i) {
    size_t n = 0;
    while (n < 8 && is(i + n, result_names[n])) ++n;
    if (n < 8) continue;
    size_t j = i + 8;
    for (const std::string_view extra :
         {std::string_view("vc"), dev_names[0], dev_names[1], dev_names[2]}) {
      if (is(j, extra)) ++j;
    }
    h.first = static_cast<int>(i);
    h.last = static_cast<int>(is(j, "error") ? j : j - 1);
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
    if (!cursor.next(f)) return line;
  }
  return lay.width == 0 ? line.substr(0, 0) : line.substr(0, f.data() + f.size() - line.data());
}

void write_bad_suffix(std::string_view error, const layout& lay, const output_format& format,
                      text_buffer& out) {
  const std::string_view sep(&format.sep, 1);
  for (int i = 0; i < 8 + lay.extra_results(); ++i) {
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
  if (marks.capacity() * sizeof(row_mark) > limit) std::vector<row_mark>().swap(marks);
}

std::string_view row_evaluators::reason(gascalc::gas_method m, const gascalc::gas_input& in,
                                        gascalc::gas_limit limit) {
  // The analysis alone, but for a density solution the state too.
  const bool state = limit == gascalc::gas_limit::solution;
  const std::array<uint64_t, 5> bits = {
      std::bit_cast<uint64_t>(in.den), std::bit_cast<uint64_t>(in.xy),
      std::bit_cast<uint64_t>(in.xa), state ? std::bit_cast<uint64_t>(in.p) : 0,
      state ? std::bit_cast<uint64_t>(in.t) : 0};
  if (last_.limit != limit || last_.method != m || last_.input != bits) {
    last_ = {m, limit, bits, gascalc::limit_reason(m, in, limit)};
  }
  return last_.text;
}

namespace {

// The method that is not `m`.
gascalc::gas_method other_than(gascalc::gas_method m) {
  return m == gascalc::gas_method::nx19 ? gascalc::gas_method::gross : gascalc::gas_method::nx19;
}

// Adds to `sum` how the archived k and z of a row computed by lay.method (its
// deviations in `c`) sit against each method: the other method computes the
// row too. Only where the row has an archived k or z.
void add_against(const layout& lay, const row_values& values, const row_comparison& c,
                 const gascalc::gas_input& in, row_evaluators& evaluators, summary_part& sum) {
  bool any = false;
  for (size_t q = 0; q < all_against; ++q) {
    any = any || (lay.archived[q].from == source::kind::field && !std::isnan(c.dev[q]));
  }
  if (!any) return;
  const gascalc::gas_method other = other_than(lay.method);
  const gascalc::gas_evaluation o = evaluators[other].evaluate(in);
  const double computed[all_against] = {o.results.k, o.results.z};
  for (size_t q = 0; q < all_against; ++q) {
    if (lay.archived[q].from != source::kind::field || std::isnan(c.dev[q])) continue;
    sum.against[q][static_cast<size_t>(lay.method)].add(c.dev[q]);
    method_deviation& d = sum.against[q][static_cast<size_t>(other)];
    const double dev = deviation(values.archived[q], computed[q]);
    if (o.limit == gascalc::gas_limit::none && std::isfinite(dev)) {
      d.add(dev);
    } else {
      ++d.refused;
    }
  }
}

}  // namespace

void write_rows(std::string_view text, const layout& lay, const output_format& format,
                row_output& out, row_evaluators& evaluators, index_carry carry) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::string error;
  const bool volume = lay.volume;
  const int extras = lay.extra_results();
  const bool summed = extras > 0;
  summary_part& sum = out.summary;
  // The hours that total rows are checked against: v read, the archived vc
  // (read into `values` only when summed).
  const bool v_hours =
      summed && lay.inputs[static_cast<size_t>(input::v)].from == source::kind::field;
  const bool vc_hours =
      summed && lay.archived[static_cast<size_t>(compared::vc)].from == source::kind::field;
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
    if (line.size() <= max_line) line = without_old_results(line, lay, format.sep);
    p = next != nullptr ? next : end;
    if (line.size() <= max_line && is_blank_line(line)) continue;  // a long line is never blank
    ++out.rows;

    const size_t start = out.text.size();
    record_status status = record_status::bad;
    row_fit fit;
    row_values values;
    values.v = std::numeric_limits<double>::quiet_NaN();
    if (line.size() > max_line || (next == nullptr && records.in_quotes())) {
      error = line.size() > max_line ? long_line_error : open_quote_error;
      carry = {index_carry::state::missing, 0};  // a line not read holds no index
    } else {
      status = read_record(line, lay, format.sep, format.number_mark, computed, error, &fit,
                           summed ? &values : nullptr, &evaluators[lay.method],
                           lay.index ? &carry : nullptr);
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
    uint8_t beyond = 0;
    if (status == record_status::ok) {
      const gascalc::gas_evaluation& e = computed.evaluation;
      ++out.records[static_cast<size_t>(e.limit)];
      cause = static_cast<int>(e.limit);
      double extra[2 + all_compared];
      int n = 0;
      if (summed && e.limit == gascalc::gas_limit::none) {
        const row_comparison c = compare_row(lay, values, computed);
        if (lay.index) extra[n++] = values.v;
        if (volume) {
          extra[n++] = c.vc;
          if (!std::isnan(c.vc)) sum.vc.add(c.vc);
        }
        const double own[] = {e.results.k, e.results.z, c.vc};
        for (int q = 0; q < all_compared; ++q) {
          const auto i = static_cast<size_t>(q);
          if (lay.archived[i].from != source::kind::field) continue;
          const double d = c.dev[i];
          extra[n++] = d;
          const double a = values.archived[i];
          if (std::isnan(a)) {
            sum.add_left_out(q, left_out::no_value);
          } else if (c.zero_flow[i]) {
            sum.add_left_out(q, left_out::zero_flow);
          } else if (c.against_zero[i]) {
            sum.add_against_zero(q, out.lines);
            beyond |= static_cast<uint8_t>(1U << i);
          } else if (std::isnan(d)) {
            sum.add_left_out(q, std::isnan(own[i]) ? left_out::v_unknown : left_out::no_value);
          } else {
            double allowance = 0;
            const int decimals = values.decimals[i];
            const bool past = beyond_allowance(lay.tolerance[i], a, own[i], d, decimals, allowance);
            if (past) beyond |= static_cast<uint8_t>(1U << i);
            sum.add_deviation(q, d, out.lines, allowance, past, decimals);
            if (q == static_cast<int>(compared::vc)) {
              sum.vc_archived.add(a);
              sum.vc_compared.add(c.vc);
            }
          }
        }
        if (lay.against) add_against(lay, values, c, computed.input, evaluators, sum);
      } else if (summed) {
        for (int q = 0; q < all_compared; ++q) {
          if (lay.archived[static_cast<size_t>(q)].from == source::kind::field) {
            sum.add_left_out(q, left_out::outside);
          }
        }
      }
      // The gross method's refusals found from the analysis say why, in the
      // record's terms; the limits on the inputs are named by `limit` alone.
      // Else a row with a meter's index says why its v is unknown.
      const std::string_view note = e.limit > gascalc::gas_limit::p
                                        ? evaluators.reason(lay.method, computed.input, e.limit)
                                        : values.note;
      write_results(e, extra, summed ? extras : 0, format, note, out.text);
    } else if (status == record_status::gap || status == record_status::total) {
      cause = status == record_status::gap ? cause_gap : cause_total;
      if (status == record_status::gap) ++out.gaps;
      write_bad_suffix("", lay, format, out.text);
    } else {
      write_bad_suffix(error, lay, format, out.text);
      out.add_bad(error, start);
    }
    if (summed && (status == record_status::gap || status == record_status::bad)) {
      const left_out why = status == record_status::gap ? left_out::without_data : left_out::bad;
      for (int q = 0; q < all_compared; ++q) {
        if (lay.archived[static_cast<size_t>(q)].from == source::kind::field) {
          sum.add_left_out(q, why);
        }
      }
    }
    ++sum.rows[static_cast<size_t>(cause)];
    const row_verdict verdict = cause == cause_bad     ? row_verdict::bad
                                : cause == cause_gap   ? row_verdict::gap
                                : cause == cause_total ? row_verdict::total
                                : cause == static_cast<int>(gascalc::gas_limit::none)
                                    ? row_verdict::computed
                                    : row_verdict::outside;
    out.marks.push_back({start, verdict, beyond});
    constexpr auto vcq = static_cast<size_t>(compared::vc);
    if (status == record_status::total) {
      if (v_hours || vc_hours) {
        sum.totals.push_back({out.lines,
                              values.total,
                              {values.v, values.archived[vcq]},
                              {values.v_decimals, values.decimals[vcq]},
                              sum.hours});
      }
    } else {
      if (v_hours) sum.hours[0].add_hour(values.v, values.v_decimals);
      if (vc_hours) sum.hours[1].add_hour(values.archived[vcq], values.decimals[vcq]);
    }
    if (volume && status != record_status::total) {
      if (std::isnan(values.v)) {
        ++sum.v_unknown[static_cast<size_t>(cause)];
      } else {
        sum.volume[static_cast<size_t>(cause)].add(values.v);
        sum.v_decimals = std::max(sum.v_decimals, values.v_decimals);
      }
    }
    // A bad row is told at its first line; the lines it spans are counted.
    out.lines += records.breaks() - breaks;
    breaks = records.breaks();
  }
}

void write_rows(std::string_view text, const layout& lay, const output_format& format,
                row_output& out, index_carry carry) {
  row_evaluators evaluators;
  write_rows(text, lay, format, out, evaluators, carry);
}

index_carry carry_after(std::string_view text, const layout& lay, separator sep, decimal_mark mark,
                        index_carry before) {
  // The records' starts: each line, or where quotes hold line ends, as
  // record_scanner finds them.
  std::vector<size_t> starts;
  if (!text.empty() && std::memchr(text.data(), '"', text.size()) != nullptr) {
    record_scanner records(sep);
    for (const char* q = text.data(); q < text.data() + text.size();) {
      starts.push_back(static_cast<size_t>(q - text.data()));
      const char* e = records.scan(q, text.data() + text.size(), true);
      q = e != nullptr ? e : text.data() + text.size();
    }
  }
  size_t end = text.size();  // the records before `end` are still to be looked at
  while (end > 0) {
    size_t begin = 0;
    if (!starts.empty()) {
      begin = starts.back();
      starts.pop_back();
    } else {
      const size_t last = text[end - 1] == '\n' ? end - 1 : end;  // its own line end aside
      const size_t nl = last == 0 ? std::string_view::npos : text.rfind('\n', last - 1);
      begin = nl == std::string_view::npos ? 0 : nl + 1;
    }
    std::string_view line = text.substr(begin, end - begin);
    end = begin;
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > max_line) return {index_carry::state::missing, 0};
    if (is_blank_line(line)) continue;
    // The carry read_record leaves after this row alone.
    gascalc::record_result computed;
    std::string error;
    index_carry after;
    if (read_record(line, lay, sep, mark, computed, error, nullptr, nullptr, nullptr, &after) ==
        record_status::total) {
      continue;
    }
    return after;
  }
  return before;
}

}  // namespace gascalc_table
