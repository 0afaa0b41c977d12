// Reading: each batch takes about `chunk` bytes of whole lines; the
// unfinished last line waits in carry_ for the next batch. A line that grows
// past max_line without its line end is passed through in pieces as one bad
// row, so no line is ever held whole beyond that size.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "table/number.h"

namespace gascalc_batch {

namespace {

constexpr size_t chunk = size_t{32} << 10;
// How far the first rows are searched for a decimal mark before the point
// is taken.
constexpr size_t mark_lookahead = size_t{4} << 20;
constexpr std::string_view bom = "\xEF\xBB\xBF";

// Reads up to `n` bytes onto the end of `buf`: the count, 0 at the end of
// the input, -1 on an error (errno set).
ssize_t read_onto(int fd, text_buffer& buf, size_t n) {
  for (;;) {
    char* room = buf.room(n);
    const ssize_t k = ::read(fd, room, n);
    if (k < 0 && errno == EINTR) continue;
    if (k > 0) buf.commit(room + k);
    return k;
  }
}

// The line ends in `text`, eight bytes at a time: the reader counts every
// byte of the input, so this must not be its bottleneck.
long count_lines(std::string_view text) {
  constexpr uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
  long n = 0;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const uint64_t x = word ^ (ones * '\n');  // a zero byte for each line end
    // The high bit of each byte that is zero, exactly.
    const uint64_t zero = ~(((x & low7) + low7) | x | low7);
    n += static_cast<long>(((zero >> 7) * ones) >> 56);  // the bytes' 0 or 1 added up
  }
  for (; i < text.size(); ++i) n += text[i] == '\n' ? 1 : 0;
  return n;
}

std::string_view without_cr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

bool table_reader::read_file(const std::string& name) {
  if (stop_) return false;
  names_.push_back(name);
  name_ = names_.back().c_str();
  const int fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    submit_note("gascalc-batch: " + name + ": " + std::strerror(errno), 2);
    return !stop_;
  }
  struct stat st;
  progress_.start_input(fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1);
  cols_ = &first_five;
  carry_.clear();
  line_ = 1;
  at_start_ = true;
  eof_ = false;
  read_lines(fd);
  if (fd != 0) ::close(fd);
  return !stop_;
}

void table_reader::read_lines(int fd) {
  while (!stop_ && !(eof_ && carry_.empty())) {
    batch* b = pipeline_.acquire();
    if (b == nullptr) {
      stop_ = true;
      return;
    }
    b->file = name_;
    b->first_line = line_;
    if (gather(*b, fd)) {
      pipeline_.submit(b);  // its note, if any
      long_line(fd);
      continue;
    }
    if (at_start_ && !first_line(*b)) {
      pipeline_.submit(b);  // the header's note: the rest of the file is not read
      return;
    }
    mark_scanned_ = b->input_begin;
    while (!at_start_ && !mark_known_) {
      decide_mark(b->input.view().substr(mark_scanned_));
      mark_scanned_ = b->input.size();
      if (mark_known_) break;
      if (eof_ || b->input.size() >= mark_lookahead || gather(*b, fd)) {
        format_.mark = '.';
        mark_known_ = true;
      }
    }
    line_ = b->first_line + count_lines(b->input.view().substr(b->input_begin));
    if (!at_start_) b->cols = cols_;
    pipeline_.submit(b);
  }
}

bool table_reader::gather(batch& b, int fd) {
  text_buffer& in = b.input;
  const size_t base = in.size();  // whole lines before this
  const size_t want = base + chunk;
  in.append(carry_);
  carry_.clear();
  size_t scanned = base, cut = base;
  for (;;) {
    const char* d = in.data();
    const void* nl =
        in.size() > scanned ? memrchr(d + scanned, '\n', in.size() - scanned) : nullptr;
    if (nl != nullptr) cut = static_cast<size_t>(static_cast<const char*>(nl) - d) + 1;
    scanned = in.size();
    if (eof_) {
      cut = in.size();
      break;
    }
    if (cut > base && in.size() >= want) break;
    if (in.size() - cut > max_line + 1) break;  // the unfinished line is too long already
    const ssize_t k = read_onto(fd, in, chunk);
    if (k > 0) progress_.add_read(k);
    if (k < 0) note(b, std::string("gascalc-batch: ") + name_ + ": " + std::strerror(errno), 2);
    if (k <= 0) eof_ = true;
  }
  carry_.assign(in.data() + cut, in.size() - cut);
  in.truncate(cut);
  return cut == base && !carry_.empty();
}

void table_reader::long_line(int fd) {
  at_start_ = false;  // a header is never that long
  const long number = line_;
  batch* b = pipeline_.acquire();
  if (b != nullptr && !dialect_known_ && !fix_dialect(*b, carry_, false)) {
    pipeline_.submit(b);
    return;
  }
  bool first = true;
  while (b != nullptr) {
    b->file = name_;
    if (first) {
      b->bad.push_back({number, long_line_error, b->output.size()});
      b->rows = 1;
      first = false;
    }
    const size_t nl = carry_.find('\n');
    if (nl != std::string::npos || eof_) {
      const std::string_view line(carry_.data(), nl != std::string::npos ? nl : carry_.size());
      b->output.append(without_cr(line));
      write_bad_suffix(long_line_error, format_, b->output);
      carry_.erase(0, nl != std::string::npos ? nl + 1 : carry_.size());
      ++line_;
      pipeline_.submit(b);
      return;
    }
    // A final CR may be the start of the line end: keep it for the next piece.
    const bool cr = carry_.back() == '\r';
    b->output.append(std::string_view(carry_).substr(0, carry_.size() - (cr ? 1 : 0)));
    carry_.clear();
    if (cr) carry_.push_back('\r');
    pipeline_.submit(b);
    b = pipeline_.acquire();
    if (b == nullptr) break;
    // The next piece of the line, read through the batch's input buffer.
    const ssize_t k = read_onto(fd, b->input, chunk);
    if (k > 0) progress_.add_read(k);
    if (k < 0) note(*b, std::string("gascalc-batch: ") + name_ + ": " + std::strerror(errno), 2);
    if (k <= 0) eof_ = true;
    carry_.append(b->input.view());
    b->input.clear();
  }
  stop_ = true;
}

bool table_reader::first_line(batch& b) {
  const std::string_view text = b.input.view();
  size_t pos = 0;
  bool has_bom = false;
  if (b.first_line == 1 && text.substr(0, bom.size()) == bom) pos = bom.size(), has_bom = true;
  long number = b.first_line;
  std::string_view line;
  size_t next = pos;
  for (; pos < text.size(); pos = next, ++number) {
    const size_t nl = text.find('\n', pos);
    next = nl == std::string_view::npos ? text.size() : nl + 1;
    line = text.substr(pos, (nl == std::string_view::npos ? text.size() : nl) - pos);
    if (!is_blank_line(without_cr(line))) break;
  }
  b.input_begin = pos;
  b.first_line = number;
  if (pos == text.size()) return true;  // blank lines only so far
  const bool crlf = !line.empty() && line.back() == '\r';
  line = without_cr(line);
  at_start_ = false;

  const bool first_of_run = !dialect_known_;
  if (first_of_run) {
    if (!fix_dialect(b, line, crlf)) return false;
    if (has_bom) b.output.append(bom);
  }
  if (!is_header(line, format_.sep)) return true;

  columns cols;
  std::string error;
  if (!map_header(line, format_.sep, cols, error)) {
    note(b, "gascalc-batch: " + std::string(name_) + ":" + std::to_string(number) + ": " + error,
         2);
    b.input.clear();
    b.input_begin = 0;
    return false;
  }
  columns_.push_back(cols);
  cols_ = &columns_.back();
  // One table: only the run's first line, if a header, is written; a later
  // file's header names that file's columns.
  if (first_of_run) write_header(line, format_, b.output);
  b.input_begin = next;
  b.first_line = number + 1;
  return true;
}

bool table_reader::fix_dialect(batch& b, std::string_view line, bool crlf) {
  format_.sep = choice_.sep != 0 ? choice_.sep : detect_separator(line);
  format_.line_end = crlf ? "\r\n" : "\n";
  format_.comma_in_numbers = format_.sep != ',';
  format_.digits = choice_.digits;
  dialect_known_ = true;
  if (choice_.mark != 0) {
    format_.mark = choice_.mark;
    mark_known_ = true;
  }
  if (format_.sep == ',') {
    if (choice_.mark == ',') {
      note(b, "gascalc-batch: --decimal-comma needs a separator other than a comma", 2);
      b.input.clear();
      b.input_begin = 0;
      stop_ = true;
      return false;
    }
    format_.mark = '.';
    mark_known_ = true;
  }
  return true;
}

void table_reader::decide_mark(std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = without_cr(text.substr(0, nl));
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (line.size() > max_line) continue;
    field_cursor cursor(line, format_.sep);
    for (std::string_view f; cursor.next(f);) {
      if (has_decimal_mark(f, '.') || (format_.comma_in_numbers && has_decimal_mark(f, ','))) {
        format_.mark = has_decimal_mark(f, '.') ? '.' : ',';
        mark_known_ = true;
        return;
      }
    }
  }
}

void table_reader::note(batch& b, const std::string& text, int status) {
  b.notes += text;
  b.notes += '\n';
  b.note_status = std::max(b.note_status, status);
}

void table_reader::submit_note(const std::string& text, int status) {
  batch* b = pipeline_.acquire();
  if (b == nullptr) {
    stop_ = true;
    return;
  }
  note(*b, text, status);
  pipeline_.submit(b);
}

}  // namespace gascalc_batch
