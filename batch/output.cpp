// Standard output is written with write(2) in whole batches; nothing is
// buffered in between, so a failed write is known at once.
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "table/encoding.h"
#include "table/outcome.h"

namespace gascalc_batch {

using namespace gascalc_table;

namespace {

// A layout with neither v nor comparisons, for chunks that carry none.
const layout& no_layout() {
  static const layout lay;
  return lay;
}

void add(row_counts& to, const row_counts& from) {
  for (size_t i = 0; i < to.records.size(); ++i) to.records[i] += from.records[i];
  to.gaps += from.gaps;
  to.bad += from.bad;
}

}  // namespace

void table_writer::end_file(const chunk_info& mark) {
  const row_counts c = file_;
  file_ = row_counts{};
  if (mark.lay == nullptr) return;
  if (const std::string w = every_row_warning(c.records, *mark.lay); !w.empty()) {
    progress_.message("gascalc-batch: " + *mark.file + ": " + w);
  }
}

bool table_writer::write(const chunk& chunk, const row_output& result) {
  const chunk_info& info = chunk.info;
  if (info.kind == chunk_kind::note) {
    if (info.end_of_file) {
      end_file(info);
      return true;
    }
    progress_.message("gascalc-batch: " + info.note);
    status_ = std::max(status_, info.note_status);
    return true;
  }
  const long first_line = lines_.first_line(info);
  lines_.advance(result);
  for (const bad_row& bad : result.bad) {
    status_ = std::max(status_, 1);
    if (++bad_rows_ <= shown_bad_rows) {
      // The quoted text of a Windows-1251 file's row, in UTF-8 like every message.
      const std::string_view error = result.error(bad);
      progress_.message(
          "gascalc-batch: " + *info.file + ":" + std::to_string(first_line + bad.line) + ": " +
          (info.encoding == text_encoding::cp1251 ? cp1251_to_utf8(error) : std::string(error)));
    }
    if (strict_) {
      put(info, result, bad.offset);  // everything before the bad row
      stopped_ = true;
      return false;
    }
  }
  if (!put(info, result, result.text.size())) return stopped_ = true, false;
  progress_.add_rows(result.rows);
  const row_counts c{result.records, result.gaps, static_cast<long>(result.bad.size())};
  add(file_, c);
  summary_.add(info.file, first_line, info.lay ? *info.lay : no_layout(), result.summary);
  none_ = none_ && result.rows == 0;
  return true;
}

bool table_writer::put(const chunk_info& info, const row_output& result, size_t size) {
  if (workbook_ == nullptr) return write_out(result.text.data(), size);
  if (const std::optional<std::string> refused = workbook_->add(info, result, size)) {
    progress_.message("gascalc-batch: cannot write the workbook: " + *refused);
    status_ = std::max(status_, 1);
    return false;
  }
  return true;
}

bool table_writer::write_out(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      progress_.message(std::string("gascalc-batch: error writing standard output: ") +
                        std::strerror(n < 0 ? errno : EIO));
      status_ = std::max(status_, 1);
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void table_writer::finish() {
  if (bad_rows_ > shown_bad_rows) {
    progress_.message("gascalc-batch: " + std::to_string(bad_rows_) + " bad rows in all, " +
                      std::to_string(bad_rows_ - shown_bad_rows) + " not shown above");
  }
  // After a usage error that let no row through, the counts would say nothing.
  if (tell_ && !(none_ && status_ == 2)) {
    for (const std::string& line : summary_.lines()) progress_.message("gascalc-batch: " + line);
  }
  progress_.finish();
}

}  // namespace gascalc_batch
