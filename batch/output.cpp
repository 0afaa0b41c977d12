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
  const unit_info& info = b.unit.info;
  if (info.kind == unit_kind::note) {
    progress_.message("gascalc-batch: " + info.note);
    status_ = std::max(status_, info.note_status);
    return true;
  }
  const long first_line = lines_.first_line(info);
  lines_.advance(b.out);
  const char* const out = b.out.text.data();
  for (const bad_row& bad : b.out.bad) {
    status_ = std::max(status_, 1);
    if (++bad_rows_ <= shown_bad_rows) {
      progress_.message("gascalc-batch: " + *info.file + ":" +
                        std::to_string(first_line + bad.line) + ": " +
                        std::string(b.out.error(bad)));
    }
    if (strict_) {
      write_out(out, bad.offset);  // everything before the bad row
      return false;
    }
  }
  if (!write_out(out, b.out.text.size())) return false;
  progress_.add_rows(b.out.rows);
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
