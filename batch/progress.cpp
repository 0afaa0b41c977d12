// The progress line is redrawn in place with a carriage return and erased
// with "erase to end of line"; it is written only to a terminal.
#include "progress.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace gascalc_batch {

namespace {

void write_err(std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = ::write(2, s.data(), s.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // nothing better to do with a lost diagnostic
    }
    s.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

progress::progress(bool enabled)
    : enabled_(enabled), start_(std::chrono::steady_clock::now()), last_draw_(start_) {}

void progress::message(std::string_view text) {
  std::lock_guard lock(mutex_);
  erase_locked();
  std::string line(text);
  line += '\n';
  write_err(line);
}

void progress::start_input(long long size) {
  input_read_ = 0;
  input_size_ = size;
}

void progress::add_read(long long n) { input_read_ += n; }

void progress::add_rows(long rows) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  rows_ += rows;
  const auto now = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  if (now - start_ < milliseconds(1000) || now - last_draw_ < milliseconds(100)) return;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  char text[160];
  int n = std::snprintf(text, sizeof text, "\rgascalc-batch: %ld rows, %.0f rows/s", rows_,
                        static_cast<double>(rows_) / seconds);
  const long long size = input_size_, read = input_read_;
  if (size > 0 && n > 0) {
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ", %lld%% read",
                       read * 100 / size);
  }
  write_err(std::string(text, static_cast<size_t>(n)) + "\x1b[K");
  shown_ = true;
}

void progress::finish() {
  std::lock_guard lock(mutex_);
  erase_locked();
}

void progress::erase_locked() {
  if (!shown_) return;
  write_err("\r\x1b[K");
  shown_ = false;
}

}  // namespace gascalc_batch
