// Standard error: diagnostics, and the progress line of a long run on a
// terminal. Every write to standard error goes through here, from any thread,
// so that a diagnostic first erases the progress line.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string_view>

namespace gascalc_batch {

class progress {
 public:
  // `enabled`: standard error is a terminal and the user did not ask for quiet.
  explicit progress(bool enabled);

  // Writes one diagnostic line (the text and a line end). Never fails.
  void message(std::string_view text);

  // The reader's position: a new input of `size` bytes (-1: not a regular
  // file), then `n` more bytes read. Lock-free; any thread.
  void start_input(long long size);
  void add_read(long long n);

  // `rows` more rows written; redraws the line at most ten times a second,
  // from one second into the run on.
  void add_rows(long rows);

  // Erases the line, if shown.
  void finish();

 private:
  void erase_locked();

  const bool enabled_;
  std::mutex mutex_;
  bool shown_ = false;
  long rows_ = 0;
  std::chrono::steady_clock::time_point start_, last_draw_;
  std::atomic<long long> input_size_{-1};
  std::atomic<long long> input_read_{0};
};

}  // namespace gascalc_batch
