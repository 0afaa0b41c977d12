#include "table/outcome.h"

#include "table/encoding.h"
#include "table/layout.h"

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

std::string every_row_warning(const std::array<long, gascalc::gas_limit_count>& records,
                              const layout& lay) {
  long all = 0;
  for (const long n : records) all += n;
  if (all == 0 || records[0] > 0) return {};
  for (size_t i = 1; i < records.size(); ++i) {
    if (records[i] != all) continue;
    const auto limit = static_cast<gascalc::gas_limit>(i);
    return std::string("every row is outside the ") + gascalc::limit_name(limit) +
           " limit: " + limit_hint(limit, lay);
  }
  return {};
}

void run_outcome::end_file() {
  const counts c = file_;
  file_ = counts{};
  if (!lay_ || !file_name_) return;
  if (std::string w = every_row_warning(c.records, *lay_); !w.empty()) {
    warnings_.push_back(*file_name_ + ": " + w);
  }
}

}  // namespace gascalc_table
