// Standard output is written with write(2) in whole batches; nothing is
// buffered in between, so a failed write is known at once.
#include "output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace gascalc_batch {

bool table_writer::write(batch& b) {
  if (!b.notes.empty()) {
    // Notes are whole lines; show them one by one.
    std::string_view notes = b.notes;
    while (!notes.empty()) {
      const size_t nl = notes.find('\n');
      progress_.message(notes.substr(0, nl));
      notes.remove_prefix(nl == std::string_view::npos ? notes.size() : nl + 1);
    }
    status_ = std::max(status_, b.note_status);
  }
  const char* const out = b.output.data();
  for (const bad_row& bad : b.bad) {
    status_ = std::max(status_, 1);
    if (++bad_rows_ <= shown_bad_rows) {
      progress_.message(std::string("gascalc-batch: ") + b.file + ":" + std::to_string(bad.line) +
                        ": " + bad.error);
    }
    if (strict_) {
      write_out(out, bad.offset);  // everything before the bad row
      return false;
    }
  }
  if (!write_out(out, b.output.size())) return false;
  progress_.add_rows(b.rows);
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
  progress_.finish();
}

}  // namespace gascalc_batch
