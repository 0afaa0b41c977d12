// Standard output is written with write(2) in whole batches; nothing is
// buffered in between, so a failed write is known at once.
#include "output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "table/outcome_json.h"

namespace gascalc_batch {

using namespace gascalc_table;

// Takes each chunk with its result, counts it in outcome_, says its messages, then puts its text
// to descriptor 1 or into the workbook. When write() returns false, stopped_ is set and the run is
// to end; failed output is also recorded in outcome_. Two running indexes let tell_new() say only
// what outcome_ gained since its last call. finish() belongs after the last write(), since it
// words the totals.
void table_writer::tell_new() {
  const auto& bad = outcome_.bad_rows();
  for (; bad_rows_told_ < bad.size(); ++bad_rows_told_) {
    const bad_row_note& b = bad[bad_rows_told_];
    progress_.message("gascalc-batch: " + *b.file + ":" + std::to_string(b.line) + ": " +
                      b.message);
  }
  const auto& warnings = outcome_.warnings();
  for (; warnings_told_ < warnings.size(); ++warnings_told_) {
    if (tell_) progress_.message("gascalc-batch: " + warnings[warnings_told_]);
  }
}

bool table_writer::write(const chunk& chunk, const row_output& result) {
  const chunk_info& info = chunk.info;
  // Without tell_ a note is still said unless tells_sheet() holds for its id; one marked
  // end_of_file is not said here.
  if (info.kind == chunk_kind::note && !info.end_of_file && (tell_ || !tells_sheet(info.note.id))) {
    progress_.message("gascalc-batch: " + note_text(info.note, language_));
  }
  if (strict_ && !result.bad.empty()) {
    outcome_.add_first_bad(info, result);
    tell_new();
    // With the bad row at offset 120 of 500 bytes, only bytes 0 to 119 are put. The result of
    // put() is ignored, as the run stops either way.
    put(info, result, result.bad.front().offset);  // everything before the bad row
    stopped_ = true;
    return false;
  }
  outcome_.add(info, result);
  // Said before put(), so the messages come out even when the output then fails.
  tell_new();
  if (info.kind == chunk_kind::note) {
    if (workbook_ != nullptr) workbook_->add(info, result);  // kept for the summary sheet
    return true;
  }
  if (!put(info, result, result.text.size())) return stopped_ = true, false;
  progress_.add_rows(result.rows);
  return true;
}

bool table_writer::put(const chunk_info& info, const row_output& result, size_t size) {
  if (workbook_ == nullptr) return write_out(result.text.data(), size);
  if (const std::optional<std::string> refused = workbook_->add(info, result, size)) {
    progress_.message("gascalc-batch: cannot write the workbook: " + *refused);
    outcome_.add_failure(1);
    return false;
  }
  return true;
}

bool table_writer::write_out(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(1, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is told as EIO instead of being retried without end.
    if (n <= 0) {
      progress_.message(std::string("gascalc-batch: error writing standard output: ") +
                        std::strerror(n < 0 ? errno : EIO));
      outcome_.add_failure(1);
      return false;
    }
    // A write may take only a part: 300 of 500 bytes leaves 200 for the next turn.
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void table_writer::write_summary_json(const std::string& file) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out << outcome_json(outcome_) << '\n';
  // Closing flushes the buffer, so an error met only then still shows in the test below.
  out.close();
  if (out) return;
  progress_.message("gascalc-batch: " + file +
                    ": cannot write the summary: " + std::strerror(errno));
  outcome_.add_failure(1);
}

void table_writer::finish() {
  if (const std::string unshown = outcome_.bad_rows_not_kept(); !unshown.empty()) {
    progress_.message("gascalc-batch: " + unshown);
  }
  // After a usage error that let no row through, the counts would say nothing.
  if (tell_ && !(!outcome_.any_rows() && outcome_.status() == 2)) {
    for (const std::string& line : summary_lines(outcome_.summary().figures())) {
      progress_.message("gascalc-batch: " + line);
    }
  }
  progress_.finish();
}

}  // namespace gascalc_batch
