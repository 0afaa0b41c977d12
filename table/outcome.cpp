/*
 * Adds up a run chunk by chunk: notes raise the exit status, and lines give bad rows, counts by
 * limit and the summary's figures. Chunks must come in order, since line numbers go on from chunk
 * to chunk and a file's counts gather until end_file turns them into a warning. The next file
 * closes the one before; the last one needs an end-of-file mark or a call of end_file.
 */
#include "table/outcome.h"

#include <algorithm>

#include "table/encoding.h"
#include "table/layout.h"

namespace gascalc_table {

namespace {

// A layout with neither v nor comparisons, for chunks that carry none.
const layout& no_layout() {
  static const layout lay;
  return lay;
}

}  // namespace

void run_outcome::add(const chunk_info& info, const row_output& out) {
  if (info.kind == chunk_kind::note) {
    if (info.end_of_file) {
      end_file();
    } else if (info.note.status > 0) {
      faults_.push_back(info.note);
      status_ = std::max(status_, info.note.status);
    }
    return;
  }
  if (info.new_file && file_name_) end_file();
  file_name_ = info.file;
  if (info.lay) lay_ = info.lay;
  // Taken before advance moves past this chunk; b.line counts from it.
  const long first = lines_.first_line(info);
  lines_.advance(out);
  for (const bad_row& b : out.bad) add_bad_row(info, first + b.line, out.error(b));
  for (size_t i = 0; i < file_records_.size(); ++i) file_records_[i] += out.records[i];
  summary_.add(info.file, first, info.lay ? *info.lay : no_layout(), out.summary);
  any_rows_ = any_rows_ || out.rows > 0;
}

void run_outcome::add_first_bad(const chunk_info& info, const row_output& out) {
  const long first = lines_.first_line(info);
  lines_.advance(out);
  if (!out.bad.empty()) add_bad_row(info, first + out.bad.front().line, out.error(out.bad.front()));
}

void run_outcome::add_bad_row(const chunk_info& info, long line, std::string_view error) {
  status_ = std::max(status_, 1);
  if (bad_rows_.size() < kept_bad_rows) {
    // The quoted text of a Windows-1251 file's row, in UTF-8 like every message.
    bad_rows_.push_back({info.file, line, to_utf8(error, info.encoding)});
  }
  ++bad_;
}

void run_outcome::add_failure(int status) { status_ = std::max(status_, status); }

const table_note* run_outcome::stop() const {
  for (const table_note& n : faults_) {
    if (n.status >= 2) return &n;
  }
  return nullptr;
}

std::string run_outcome::bad_rows_not_kept() const {
  const auto kept = static_cast<long>(kept_bad_rows);
  // 20 bad rows give "", 23 give "23 bad rows in all, 3 not shown above".
  if (bad_ <= kept) return {};
  return std::to_string(bad_) + " bad rows in all, " + std::to_string(bad_ - kept) +
         " not shown above";
}

std::string every_row_warning(const std::array<long, 6>& records, const layout& lay) {
  long all = 0;
  for (const long n : records) all += n;
  if (all == 0 || records[0] > 0) return {};
  for (size_t i = 1; i < records.size(); ++i) {
    // The counts add up to `all`, so one limit at most can match: 24 records outside one limit
    // warn, 23 and 1 outside another do not.
    if (records[i] != all) continue;
    const auto limit = static_cast<gascalc::gas_limit>(i);
    return std::string("every row is outside the ") + gascalc::limit_name(limit) +
           " limit: " + limit_hint(limit, lay);
  }
  return {};
}

void run_outcome::end_file() {
  const std::array<long, 6> records = file_records_;
  // Cleared before the return below, so that no count reaches the next file and a file closed
  // twice, by its mark and then by a new file, warns once.
  file_records_ = {};
  if (!lay_ || !file_name_) return;
  if (std::string w = every_row_warning(records, *lay_); !w.empty()) {
    warnings_.push_back(*file_name_ + ": " + w);
  }
}

}  // namespace gascalc_table
