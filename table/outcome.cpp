#include "table/outcome.h"

namespace gascalc_table {

void run_outcome::add(const chunk_info& info, const row_output& out) {
  if (info.kind == chunk_kind::note) {
    if (info.end_of_file) end_file();
    return;
  }
  if (info.new_file && file_name_) end_file();
  file_name_ = info.file;
  if (info.lay) lay_ = info.lay;
  const long first = lines_.first_line(info);
  lines_.advance(out);
  for (const bad_row& b : out.bad) {
    if (bad_rows_.size() >= kept_bad_rows) break;
    const std::string_view error = out.error(b);
    bad_rows_.push_back(
        {info.file, first + b.line,
         info.encoding == text_encoding::cp1251 ? cp1251_to_utf8(error) : std::string(error)});
  }
  for (counts* c : {&run_, &file_}) {
    for (size_t i = 0; i < c->records.size(); ++i) c->records[i] += out.records[i];
    c->gaps += out.gaps;
    c->bad += static_cast<long>(out.bad.size());
  }
}

void run_outcome::end_file() {
  const counts c = file_;
  file_ = counts{};
  long records = 0;
  for (const long n : c.records) records += n;
  if (records == 0 || c.records[0] > 0 || !lay_ || !file_name_) return;
  for (size_t i = 1; i < c.records.size(); ++i) {
    if (c.records[i] != records) continue;
    const auto limit = static_cast<gascalc::gas_limit>(i);
    warnings_.push_back(*file_name_ + ": every row is outside the " + gascalc::limit_name(limit) +
                        " limit: " + limit_hint(limit, *lay_));
  }
}

}  // namespace gascalc_table
