// The reader's decisions, each made once, on whole lines:
// - a file's byte-order mark, as soon as its first three bytes are there;
// - a file's line end byte: '\n' (LF or CR LF), or '\r' when its first line
//   end outside quotes is a CR without an LF (old Mac exports); nothing is
//   cut before it is known;
// - the run's separator and line end, on its first line that is not blank
//   (an over-long first line's line end where the run's separator ends its
//   record, as when it comes in pieces);
// - each file's start: its --skip lines, then title lines, then the header or
//   the first record (find_table_start, on at most title_lines_looked_at
//   lines), and the file's layout from it;
// - the decimal mark, on the input fields of the rows after that line
//   (mark_lookahead bytes);
// - a line that grows past max_line without its line end is passed on in
//   pieces as one bad row, so that no line is held whole beyond that size;
// - after the start, a line that reads as a header naming the inputs starts
//   a new layout for the rows after it (its header written when it differs
//   from the last one written), or refuses the rest of the file;
// - a quote left open at the end that swallows line ends refuses the rest of
//   the file from its row on.
// Every decision depends on the lines alone, never on how the bytes were cut
// into pieces, so the output is the same bytes for any feed.
#include "table/reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "number/number.h"
#include "table/file_kind.h"

namespace gascalc_table {

using namespace gascalc_number;

namespace {

using gascalc::text::without_cr;

bool only_blank_lines(std::string_view text, char eol) {
  while (!text.empty()) {
    const size_t nl = text.find(eol);
    const std::string_view line = without_cr(text.substr(0, nl));
    if (line.size() > max_line || !is_blank_line(line)) return false;
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return true;
}

// Whether `line` holds "in_range" in any case: a header without it holds no
// results, and its fields need not be listed (a million of them, 16 MB).
bool mentions_in_range(std::string_view line) {
  constexpr std::string_view word = "in_range";
  for (size_t at = 0; at + word.size() <= line.size(); ++at) {
    if (gascalc::text::same_ignoring_case(line.substr(at, word.size()), word)) return true;
  }
  return false;
}

// The spare chunks kept for reuse; more are freed.
constexpr size_t kept_spares = 4;

// True when [p, end) holds a byte from '@' on: a letter, or any byte of a
// character beyond ASCII. Numbers, dates, times and separators have none, so
// rows of them are never looked at as headers.
bool any_letter(const char* p, const char* end) {
  uint64_t any = 0;
  for (uint64_t w = 0; end - p >= 8; p += 8) {
    std::memcpy(&w, p, 8);
    any |= w;
  }
  for (; p < end; ++p) any |= static_cast<unsigned char>(*p);
  return (any & 0xC0C0C0C0C0C0C0C0u) != 0;
}

// The first byte from `p` on that is a letter (from '@' on, any byte of a
// character beyond ASCII) or `eol`, or `end`; `field` counts the `sep`
// bytes before it. Eight bytes at a time: most rows have no letter before
// their text columns, and many none at all.
const char* to_letter(const char* p, const char* end, char sep, char eol, int& field) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t ones = 0x0101010101010101u, low7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr uint64_t high2 = 0xC0C0C0C0C0C0C0C0u;
    // 0x80 in each byte of w that is not zero; how many bytes are marked so.
    const auto nonzero = [](uint64_t w) { return (((w & low7) + low7) | w) & ~low7; };
    const auto marked = [](uint64_t m) { return static_cast<int>(((m >> 7) * ones) >> 56); };
    for (uint64_t w = 0; end - p >= 8;) {
      std::memcpy(&w, p, 8);
      const uint64_t stop = nonzero(w & high2) | (~nonzero(w ^ (ones * uint8_t(eol))) & ~low7);
      const uint64_t seps = ~nonzero(w ^ (ones * uint8_t(sep))) & ~low7;
      if (stop == 0) {
        field += marked(seps);
        p += 8;
        continue;
      }
      const int k = std::countr_zero(stop) / 8;
      field += marked(seps & ((uint64_t{1} << (8 * k)) - 1));
      return p + k;
    }
  }
  for (; p < end; ++p) {
    if (*p == eol || (static_cast<unsigned char>(*p) & 0xC0) != 0) return p;
    field += *p == sep ? 1 : 0;
  }
  return p;
}

// True when an input field of `line` (by `lay`) holds a letter: the fields a
// header would have names in. One pass over the bytes up to the last input
// field, but where quotes or blanks as the separator need fields cut out.
bool letters_in_inputs(std::string_view line, const layout& lay, separator sep) {
  if (lay.fields_needed == 0) return false;
  const int* const role = lay.role.data();
  if (sep != ' ' && line.find('"') == std::string_view::npos) {
    int field = 0;
    unsigned char any = 0;
    for (const char c : line) {
      if (c != sep) {
        any |= static_cast<unsigned char>(c);
        continue;
      }
      if (role[field] >= 0 && (any & 0xC0) != 0) return true;
      if (++field == lay.fields_needed) return false;
      any = 0;
    }
    return role[field] >= 0 && (any & 0xC0) != 0;
  }
  field_cursor cursor(line, sep);
  std::string_view f;
  for (int i = 0; i < lay.fields_needed && cursor.next(f); ++i) {
    if (role[i] >= 0 && any_letter(f.data(), f.data() + f.size())) return true;
  }
  return false;
}

// The note of a header or options that give no layout: the refusal `map`
// names (its id and arguments), or no_layout with the message `error`.
table_note layout_note(const table_map& map, const std::shared_ptr<const std::string>& file,
                       long line, const std::string& error) {
  if (map.refusal == note_id::no_layout) return {note_id::no_layout, file, line, 2, {error}};
  return {map.refusal, file, line, 2, map.refusal_args};
}

}  // namespace

table_reader::table_reader(const dialect_choice& choice, table_choice start)
    : choice_(choice), start_(std::move(start)) {
  format_.digits = choice.digits;
  if (choice.mark != 0) format_.mark = choice.mark;
}

void table_reader::begin_file(const std::string& name, separator sep) {
  file_ = std::make_shared<const std::string>(name);
  file_sep_ = sep;
  index_carry_ = {};
  v_seen_.clear();
  v_decided_ = false;
  rows_seen_ = false;
  state_ = stopped_ ? file_state::ignore : file_state::mark;
  map_.reset();
  lay_.reset();
  eol_ = '\n';
  eol_known_ = false;
  lf_probe_ = record_scanner(record_scanner::any_separator, '\n');
  cr_probe_ = record_scanner(record_scanner::any_separator, '\r');
  probe_pos_ = 0;
  lf_at_ = cr_at_ = no_end;
  next_line_ = 1;
  encoding_ = text_encoding::utf8;
  skip_left_ = start_.skip;
  verbatim_piece_ = false;
  head_done_ = false;
  file_bom_ = false;
  new_file_ = true;
  head_line_ = 1;
  wide_checked_ = false;
  wide_.reset();
  raw_.clear();
  reset_current();
}

void table_reader::reset_current() {
  cur_.clear();
  scanned_ = cut_ = head_pos_ = mark_from_ = undecided_end_ = checked_ = 0;
  rows_end_ = no_end;
  start_memo_.clear();
  first_piece_ = false;
  scan_rule_ = record_scanner::lines;
  scanner_ = record_scanner(scan_rule_, eol_);
}

separator table_reader::record_rule() const {
  if (skip_left_ > 0) return record_scanner::lines;
  if (separator_known_) return format_.sep;
  return given_separator() != 0 ? given_separator() : record_scanner::any_separator;
}

void table_reader::rescan_from(size_t pos) {
  scan_rule_ = record_rule();
  scanner_ = record_scanner(scan_rule_, eol_);
  scanned_ = cut_ = pos;
}

char* table_reader::room(size_t n) { return wide_ ? raw_.room(n) : cur_.text.room(n); }

void table_reader::commit(size_t k) {
  if (wide_) {
    raw_.commit_size(k);
    decode_wide(false);
  } else {
    cur_.text.commit_size(k);
    if (!wide_checked_ && !check_wide(false)) return;  // two bytes decide
  }
  process(false);
}

bool table_reader::check_wide(bool at_end) {
  if (state_ != file_state::mark) return true;
  // Text has no NUL bytes; UTF-16 has one in almost every ASCII character.
  // They are looked for up to the first line end (so that a slow feed's
  // first line goes at once) or looked_at bytes.
  constexpr size_t looked_at = 64;
  const std::string_view text = cur_.text.view().substr(0, looked_at);
  const auto b0 = !text.empty() ? static_cast<unsigned char>(text[0]) : 0;
  const auto b1 = text.size() > 1 ? static_cast<unsigned char>(text[1]) : 0;
  const bool mark = (b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF);
  const size_t nl = text.find('\n');
  if (!mark && text.size() < looked_at && nl == std::string_view::npos && !at_end) return false;
  wide_checked_ = true;
  if (text.size() < 2) return true;
  const size_t nul = text.substr(0, nl).find('\0');
  if (mark) {
    // UTF-16 with its byte-order mark: from here on the reader sees UTF-8
    // (the mark becoming UTF-8's).
    wide_.emplace(b0 == 0xFE);
    raw_.clear();
    raw_.append(cur_.text.view());
    cur_.text.clear();
    decode_wide(at_end);
  } else if (nul != std::string_view::npos) {
    const char* from = nul % 2 == 1 ? "UTF-16LE" : "UTF-16BE";
    add_note({note_id::utf16_without_mark, file_, 0, 2, {std::to_string(nul), from}});
    state_ = file_state::ignore;
  }
  return true;
}

void table_reader::decode_wide(bool at_end) {
  if (state_ == file_state::ignore) {
    raw_.clear();
    return;
  }
  const bool ok = wide_->decode(raw_.view(), cur_.text) && (!at_end || wide_->finish());
  raw_.clear();
  if (ok) return;
  // The file's whole records before the fault go; the rest is not read.
  process(false);
  if (state_ == file_state::ignore) return;  // refused before the fault, as in any pieces
  if (state_ == file_state::long_line) {
    pieces(true);
  } else {
    flush();
  }
  add_note(
      {note_id::malformed_utf16, file_, 0, 2, {std::to_string(wide_->error_at()), wide_->error()}});
  state_ = file_state::ignore;
  reset_current();
}

void table_reader::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), chunk_bytes);
    std::memcpy(room(n), bytes.data(), n);
    commit(n);
    bytes.remove_prefix(n);
  }
}

void table_reader::end_file() {
  if (!wide_checked_) check_wide(true);
  if (wide_) decode_wide(true);
  process(true);
  if (dialect_known_ && !mark_known_) fix_mark(std::nullopt);
  if (state_ != file_state::ignore && !rows_seen_) {
    // Lines passed through or a header, and nothing under them; or nothing.
    // The header held does not go out.
    const bool lines = head_done_ || start_.skip > skip_left_;
    if (header_held_) {
      for (auto q = queue_.begin(); q != queue_.end();) {
        if (!q->waits) {
          ++q;
          continue;
        }
        chunk_info& info = q->held.info;
        if (info.verbatim == 0) {
          bom_owed_ = bom_owed_ || info.bom;
          q = queue_.erase(q);
          continue;
        }
        // The lines passed through before it go, as they do when a flush
        // has sent them on their own.
        q->held.text.truncate(info.skip + info.verbatim);
        info.titles = 0;
        info.header = info.units_row = info.write_header = false;
        q->waits = false;
        ++q;
      }
      run_header_ = header_before_;
      header_held_ = false;
    }
    const file_refusal why{lines ? file_problem::no_rows : file_problem::empty, {}};
    add_note({note_id::not_a_table,
              file_,
              0,
              2,
              {refusal_text(why), refusal_text(why, message_language::russian)}});
  }
  rows_came();
  if (start_.tell && state_ != file_state::ignore) {
    chunk mark = spare();
    mark.info.kind = chunk_kind::note;
    mark.info.end_of_file = true;
    mark.info.file = file_;
    mark.info.lay = lay_;
    mark.info.map = map_;
    queue_.push_back({std::move(mark), false});
  }
  state_ = file_state::ignore;
  reset_current();
}

void table_reader::flush() {
  // Before the start is decided only the lines passed over are done with.
  if (state_ == file_state::leading && head_pos_ > cur_.info.skip) close(head_pos_);
  if (state_ != file_state::body) return;
  while (state_ == file_state::body && !check_rows(cut_, false)) {
  }
  const size_t done = std::min(cut_, rows_end_);
  if (state_ == file_state::body && done > cur_.info.skip) close(done);
}

void table_reader::add_note(table_note note, std::shared_ptr<const table_map> map,
                            std::string_view rows) {
  chunk c = spare();
  c.info.kind = chunk_kind::note;
  c.info.note = std::move(note);
  c.info.file = c.info.note.file;
  c.info.map = std::move(map);
  c.info.format.eol = eol_;
  c.text.append(rows);
  queue_.push_back({std::move(c), false});
}

bool table_reader::next(chunk& out) {
  if (queue_.empty()) return false;
  queued& q = queue_.front();
  if (q.waits) return false;  // a header with no row under it yet
  if (q.needs_format) {
    if (!mark_known_) return false;           // still looking for the decimal mark
    const char eol = q.held.info.format.eol;  // its file's
    q.held.info.format = format_;
    q.held.info.format.eol = eol;
  }
  std::swap(out, q.held);
  if (spare_.size() < kept_spares) spare_.push_back(std::move(q.held));
  queue_.pop_front();
  return true;
}

void table_reader::process(bool at_end) {
  for (;;) {
    switch (state_) {
      case file_state::ignore:
        cur_.text.clear();
        return;
      case file_state::mark: {
        const std::string_view text = cur_.text.view();
        const size_t n = std::min(text.size(), byte_order_mark.size());
        if (!at_end && n < byte_order_mark.size() &&
            text.substr(0, n) == byte_order_mark.substr(0, n)) {
          return;  // perhaps the start of a mark
        }
        file_bom_ = text.substr(0, byte_order_mark.size()) == byte_order_mark;
        cur_.info.skip = file_bom_ ? byte_order_mark.size() : 0;
        if (!decide_line_end(at_end)) return;
        head_pos_ = mark_from_ = cur_.info.skip;
        rescan_from(cur_.info.skip);
        state_ = file_state::leading;
        continue;
      }
      case file_state::long_line:
        pieces(at_end);
        if (state_ == file_state::long_line) return;
        continue;
      case file_state::leading:
      case file_state::body:
        break;
    }
    // The last record end in the bytes not yet searched.
    const char* const d = cur_.text.data();
    const size_t size = cur_.text.size();
    if (scanned_ < size) {
      const char* e = scanner_.scan(d + scanned_, d + size, false);
      if (e != nullptr) cut_ = static_cast<size_t>(e - d);
      scanned_ = size;
    }
    if (state_ == file_state::leading) {
      scan_leading(at_end, false);
      // Decided, or the records are to be searched again from a new start.
      if (state_ != file_state::leading || scanned_ < size) continue;
    }
    const size_t start = cur_.info.skip;
    if (state_ == file_state::body) {
      if (at_end && quote_left_open()) continue;
      // A line that starts a new layout: the rows before it go first.
      if (!check_rows(at_end ? size : cut_, at_end)) continue;
    }
    if (at_end) {
      if (size > start) close(size);
      return;
    }
    // While the start is undecided only the lines before head_pos_ may go;
    // after it, the rows up to a header that waits for its next line.
    const size_t done = state_ == file_state::leading ? head_pos_ : std::min(cut_, rows_end_);
    if (size - start >= chunk_bytes && done > start) {
      close(done);
      continue;
    }
    if (size - cut_ > max_line + 1) {  // longer than a line and its CR
      if (state_ == file_state::leading && !verbatim_piece_) {
        scan_leading(false, true);
        if (state_ == file_state::ignore || scanned_ < size) continue;
      }
      if (cut_ > start) {
        close(cut_);
        continue;
      }
      state_ = file_state::long_line;
      first_piece_ = true;
      piece_line_ = line_of(cut_);
      piece_bytes_ = 0;
      continue;
    }
    return;
  }
}

bool table_reader::decide_line_end(bool at_end) {
  if (eol_known_) return true;
  const char* const d = cur_.text.data();
  const size_t size = cur_.text.size();
  // Only the first bytes decide, however they come: a line and its line end.
  const size_t bound = cur_.info.skip + max_line + 2;
  const size_t looked = std::min(size, bound);
  if (probe_pos_ < looked) {
    if (lf_at_ == no_end) {
      if (const char* e = lf_probe_.scan(d + probe_pos_, d + looked, true)) {
        lf_at_ = static_cast<size_t>(e - d) - 1;
      }
    }
    if (cr_at_ == no_end) {
      if (const char* e = cr_probe_.scan(d + probe_pos_, d + looked, true)) {
        cr_at_ = static_cast<size_t>(e - d) - 1;
      }
    }
    probe_pos_ = looked;
  }
  if (cr_at_ < lf_at_) {  // a CR first: CR LF, or a CR alone
    if (cr_at_ + 1 < size) {
      eol_ = d[cr_at_ + 1] == '\n' ? '\n' : '\r';
    } else if (at_end) {
      eol_ = '\r';
    } else {
      return false;  // the next byte tells
    }
  } else if (lf_at_ == no_end && !at_end && looked < bound) {
    return false;  // no line end yet
  }
  eol_known_ = true;
  return true;
}

void table_reader::scan_leading(bool at_end, bool long_line_follows) {
  const char* const d = cur_.text.data();
  const size_t limit = at_end ? cur_.text.size() : cut_;
  auto line_at = [&](size_t pos, size_t& end, size_t& next) {
    const void* nl = std::memchr(d + pos, eol_, limit - pos);
    end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - d) : limit;
    next = nl != nullptr ? end + 1 : limit;
    return without_cr({d + pos, end - pos});
  };
  // A record, which may hold line ends in quotes.
  auto record_at = [&](size_t pos, size_t& end, size_t& next) {
    record_scanner records(scan_rule_, eol_);
    const char* e = records.scan(d + pos, d + limit, true);
    next = e != nullptr ? static_cast<size_t>(e - d) : limit;
    end = e != nullptr ? next - 1 : limit;
    return without_cr({d + pos, end - pos});
  };
  size_t end = 0, next = 0;
  // The lines passed through as they came.
  while (skip_left_ > 0 && head_pos_ < limit) {
    line_at(head_pos_, end, next);
    head_pos_ = next;
    cur_.info.verbatim = head_pos_ - cur_.info.skip;
    ++head_line_;
    --skip_left_;
  }
  if (skip_left_ > 0) {
    if (long_line_follows) {  // an over-long one: it goes as it came, in pieces
      --skip_left_;
      ++head_line_;
      verbatim_piece_ = true;
    }
    return;
  }
  // After the lines skipped, records are searched from the first line left.
  if (scan_rule_ != record_rule()) {
    rescan_from(head_pos_);
    return;
  }
  // Blank lines before the first line of the table.
  while (head_pos_ < limit) {
    const std::string_view line = record_at(head_pos_, end, next);
    if (line.size() > max_line || !is_blank_line(line)) break;
    head_pos_ = next;
    ++head_line_;
  }
  // No new whole line since the last look: nothing new to decide on.
  if (!at_end && !long_line_follows && limit == undecided_end_) return;
  // The lines that decide where the table starts.
  std::vector<std::string_view> lines;
  std::vector<size_t> begins, ends, nexts;
  bool data_line = long_line_follows;  // a line too long for a header ends the search
  for (size_t pos = head_pos_;
       pos < limit && lines.size() < title_lines_looked_at && pos - head_pos_ < start_lookahead;
       pos = next) {
    const std::string_view line = record_at(pos, end, next);
    if (line.size() > max_line) {
      data_line = true;
      if (lines.empty()) {  // the first line is such a line: the first record
        head(pos, end, next, true, at_end, table_start{});
        return;
      }
      break;
    }
    lines.push_back(line);
    begins.push_back(pos), ends.push_back(end), nexts.push_back(next);
  }
  if (lines.empty()) {
    if (long_line_follows) head(head_pos_, cur_.text.size(), cur_.text.size(), false, false, {});
    return;
  }
  const bool complete = at_end || data_line || lines.size() >= title_lines_looked_at ||
                        nexts.back() - head_pos_ >= start_lookahead;
  const std::optional<separator> sep = separator_known_         ? std::optional(format_.sep)
                                       : given_separator() != 0 ? std::optional(given_separator())
                                                                : std::nullopt;
  table_start start;
  if (!decide_table_start(lines, complete, sep, start_.header, start_.encoding, start_.inputs,
                          start, &start_memo_)) {
    undecided_end_ = limit;
    return;  // the next line decides
  }
  const size_t i = start.titles;
  cur_.info.titles = begins[i] - cur_.info.skip - cur_.info.verbatim;
  head_line_ += count_byte(d + begins[0], d + begins[i], eol_);  // titles may hold line ends
  if (start.units_row) {  // the units row goes with the header
    head(begins[i], ends[i], nexts[i + 1], true, at_end, start, lines[i + 1]);
  } else {
    head(begins[i], ends[i], nexts[i], true, at_end, start);
  }
}

void table_reader::head(size_t begin, size_t end, size_t next, bool complete, bool at_end,
                        const table_start& start, std::string_view units) {
  state_ = file_state::body;
  head_done_ = true;
  std::string_view line(cur_.text.data() + begin, end - begin);
  const bool crlf = complete && !line.empty() && line.back() == '\r';
  if (complete) line = without_cr(line);
  const bool first_of_run = !separator_known_;
  if (first_of_run) {
    if (!bom_given_) bom_next_ = file_bom_;
    bom_given_ = true;
    mark_from_ = begin;
    if (!fix_separator(line.substr(0, max_line))) {
      pass_lines_before(begin);
      return;
    }
    // A first line longer than a line may be is a row: the line end is where
    // the rows' records end it (fix_long_line_end, once the file is mapped).
    if (complete && line.size() <= max_line) fix_line_end(crlf);
  }
  // A header is never longer than a line.
  const bool header = complete && line.size() <= max_line && start.header;
  // The records after the first line of the run are found by its separator.
  if (scan_rule_ != record_rule()) rescan_from(header ? next : begin);
  auto made = std::make_shared<table_map>();
  table_map& map = *made;
  std::string error;
  const bool mapped =
      header ? layout_of(line, start.encoding, units, head_line_, next, made, start.title_values)
             : map_without_header(start_.inputs, map, error, start.title_values);
  if (!mapped) {
    if (!header) add_note(layout_note(map, file_, head_line_, error), made, rows_from(next));
    pass_lines_before(begin);
    state_ = file_state::ignore;  // the rest of the file is not read
    return;
  }
  // A headerless table is as wide as its first record (or its inputs need).
  if (!header && complete && line.size() <= max_line) {
    map.lay.width = std::max(count_fields(line, format_.sep), map.lay.fields_needed);
  }
  // Rows never sit under another file's names: a file without a header
  // after a header is refused, since its rows would be read by their places
  // under names that are not theirs.
  if (!header && run_header_.any) {
    add_note({note_id::headerless_after_header, file_, head_line_, 2, {}});
    if (begin > cur_.info.skip) close(begin);
    state_ = file_state::ignore;
    return;
  }
  if (start_.tell) {
    for (std::string& d : describe(map)) add_note({note_id::reading, file_, 0, 0, {std::move(d)}});
    add_note({note_id::reading, file_, 0, 0, {describe_method(map.lay)}});
  }
  map.lay.against = start_.summary;
  encoding_ = map.encoding;
  map_ = std::move(made);
  lay_ = std::shared_ptr<const layout>(map_, &map_->lay);
  if (!dialect_known_) fix_long_line_end(begin, at_end);
  if (!header) {
    checked_ = begin;  // the rows are looked at for a header from the first
    return;
  }
  hold_header(line, units);
  cur_.info.header_begin = begin;
  close(next);
  if (!rows_seen_) {
    queue_.back().waits = true;
    header_held_ = true;
  }
}

std::string_view table_reader::rows_from(size_t pos) const {
  const std::string_view after = cur_.text.view().substr(std::min(pos, cut_));
  // Up to the last line end (memrchr: a long line costs little); nothing
  // without one.
  const void* last = after.empty() ? nullptr : memrchr(after.data(), eol_, after.size());
  if (last == nullptr) return after.substr(0, 0);
  return after.substr(0, static_cast<size_t>(static_cast<const char*>(last) - after.data()) + 1);
}

bool table_reader::layout_of(std::string_view line, text_encoding enc, std::string_view units,
                             long number, size_t rows_after, std::shared_ptr<table_map>& made,
                             const std::vector<title_value>& titles) {
  const option_front front = start_.inputs.front;
  // The table is this program's output: its results are computed again only
  // when asked, and only when they end the line.
  std::vector<std::string_view> fields;
  held_results held;
  if (mentions_in_range(line)) {
    fields = all_fields(line, format_.sep);
    held = results_in_header(fields);
  }
  std::string_view names = line;
  if (held.first >= 0) {
    if (!start_.replace) {
      add_note({note_id::holds_results, file_, number, 2, {spelled(front, table_option::replace)}});
      return false;
    }
    if (held.after >= 0) {
      const auto field = [](int i) { return std::to_string(i + 1); };
      add_note({note_id::results_not_last,
                file_,
                number,
                2,
                {field(held.first), field(held.last), field(held.after),
                 gascalc::text::quote(to_utf8(fields[static_cast<size_t>(held.after)], enc))}});
      return false;
    }
    // The names before them, without the separator before in_range.
    const std::string_view first = fields[static_cast<size_t>(held.first)];
    names = line.substr(0, static_cast<size_t>(first.data() - line.data()));
    if (!names.empty()) names.remove_suffix(1);
    while (format_.sep == ' ' && !names.empty() && is_blank(names.back())) names.remove_suffix(1);
  }
  std::string error;
  if (!map_header(names, format_.sep, enc, start_.inputs, *made, error, units, titles)) {
    add_note(layout_note(*made, file_, number, error), made, rows_from(rows_after));
    return false;
  }
  made->lay.replace = held.first >= 0;
  return true;
}

void table_reader::hold_header(std::string_view line, std::string_view units) {
  cur_.info.header = true;
  cur_.info.units_row = !units.empty();
  cur_.info.write_header =
      !run_header_.any || line != run_header_.line || units != run_header_.units;
  if (!header_held_) header_before_ = run_header_;
  run_header_ = {true, std::string(line), std::string(units)};
}

long table_reader::line_of(size_t pos) const {
  const char* const d = cur_.text.data();
  return next_line_ + count_byte(d + cur_.info.skip, d + pos, eol_);
}

bool table_reader::check_rows(size_t limit, bool final) {
  rows_end_ = no_end;
  if (checked_ >= limit) return true;
  const char* const d = cur_.text.data();
  if (start_.header == header_mode::absent || !lay_ || !any_letter(d + checked_, d + limit)) {
    checked_ = limit;
    return true;
  }
  // Whether the record [pos, end) starts a new layout: then it is acted on.
  const auto starts_layout = [&](size_t pos, size_t end) {
    const std::string_view line = without_cr({d + pos, end - pos});
    return line.size() <= max_line && letters_in_inputs(line, *lay_, format_.sep) &&
           starts_new_layout(line, format_.sep, start_.encoding, start_.inputs);
  };
  if (format_.sep != ' ' && std::memchr(d + checked_, '"', limit - checked_) == nullptr) {
    // Records are lines: only those with a letter in an input field are
    // looked at. A letter in a field that is no input (a station's name on
    // every row) moves the search on to the next field.
    const char sep = format_.sep;
    const int needed = lay_->fields_needed;
    const int* const role = lay_->role.data();
    const char* const stop = d + limit;
    // The start of the last line whose first letters were in such fields,
    // up to the field after them: a line that starts the same way (the
    // same station) is searched from there.
    const char* known = nullptr;
    size_t known_size = 0;
    int known_field = 0;
    for (const char* p = d + checked_; p < stop;) {
      const char* const line = p;
      int field = 0;
      if (known_size != 0 && static_cast<size_t>(stop - p) > known_size &&
          std::memcmp(p, known, known_size) == 0) {
        p += known_size;
        field = known_field;
      }
      p = to_letter(p, stop, sep, eol_, field);
      if (p == stop) break;
      if (*p == eol_) {
        ++p;
        continue;
      }
      const void* nl = std::memchr(p, eol_, static_cast<size_t>(stop - p));
      const char* const end = nl != nullptr ? static_cast<const char*>(nl) : stop;
      while (field < needed && role[field] < 0) {
        const void* next = std::memchr(p, sep, static_cast<size_t>(end - p));
        if (next == nullptr) break;
        const char* const after = static_cast<const char*>(next) + 1;
        known = line, known_size = static_cast<size_t>(after - line), known_field = ++field;
        p = to_letter(after, end, sep, eol_, field);
        if (p == end) field = needed;  // no letter in the rest of the line
      }
      const size_t pos = static_cast<size_t>(line - d), at = static_cast<size_t>(end - d);
      if (field < needed && role[field] >= 0 && starts_layout(pos, at)) {
        checked_ = pos;
        return !new_layout_at(at, nl != nullptr ? at + 1 : at, limit, final);
      }
      p = nl != nullptr ? end + 1 : stop;
    }
    checked_ = limit;
    return true;
  }
  record_scanner records(format_.sep, eol_);
  for (size_t pos = checked_; pos < limit;) {
    const char* e = records.scan(d + pos, d + limit, true);
    const size_t next = e != nullptr ? static_cast<size_t>(e - d) : limit;
    const size_t end = e != nullptr ? next - 1 : limit;
    if (starts_layout(pos, end)) {
      checked_ = pos;
      return !new_layout_at(end, next, limit, final);
    }
    pos = next;
  }
  checked_ = limit;
  return true;
}

bool table_reader::new_layout_at(size_t end, size_t next, size_t limit, bool final) {
  const size_t begin = checked_;
  // The rows before it go with the layout they were read by.
  if (begin > cur_.info.skip) {
    close(begin);
    return true;
  }
  const char* const d = cur_.text.data();
  const std::string_view line = without_cr({d + begin, end - begin});
  const text_encoding enc = encoding_of(line, start_.encoding);
  // The record after it: its units row, perhaps, once it is whole.
  std::string_view units;
  size_t after = next;
  if (next < limit) {
    record_scanner records(format_.sep, eol_);
    const char* e = records.scan(d + next, d + limit, true);
    const size_t units_next = e != nullptr ? static_cast<size_t>(e - d) : limit;
    const std::string_view row =
        without_cr({d + next, (e != nullptr ? units_next - 1 : limit) - next});
    if (row.size() <= max_line && is_units_row(row, format_.sep, enc)) {
      units = row;
      after = units_next;
    }
  } else if (!final && cur_.text.size() - next <= max_line + 1) {
    rows_end_ = begin;  // it waits for its next line
    return false;
  }
  const long number = line_of(begin);
  auto made = std::make_shared<table_map>();
  if (!layout_of(line, enc, units, number, after, made)) {
    state_ = file_state::ignore;  // the rest of the file is not read
    return true;
  }
  if (start_.tell) {
    for (std::string& text : describe(*made)) {
      add_note({note_id::reading, file_, number, 0, {std::move(text)}});
    }
  }
  encoding_ = made->encoding;
  map_ = std::move(made);
  lay_ = std::shared_ptr<const layout>(map_, &map_->lay);
  hold_header(line, units);
  cur_.info.header_begin = begin;
  close(after);
  if (!rows_seen_) {
    queue_.back().waits = true;
    header_held_ = true;
  }
  return true;
}

bool table_reader::quote_left_open() {
  if (!scanner_.in_quotes()) return false;
  // Open on the last line only (its line end aside): that row is bad, and
  // nothing after it is lost.
  const char* const d = cur_.text.data();
  const size_t size = cur_.text.size();
  if (size <= cut_) return false;  // its record went out in pieces
  const size_t last = d[size - 1] == eol_ ? size - 1 : size;
  if (std::memchr(d + cut_, eol_, last - cut_) == nullptr) return false;
  while (state_ == file_state::body && !check_rows(cut_, true)) {
  }
  if (state_ != file_state::body) return true;
  if (cut_ > cur_.info.skip) close(cut_);
  const std::string_view open = cur_.text.view().substr(cur_.info.skip);
  const long lines = std::count(open.begin(), open.end(), eol_) + (open.back() == eol_ ? 0 : 1);
  add_note({note_id::quote_not_closed,
            file_,
            next_line_,
            2,
            {std::to_string(lines), std::to_string(open.size())}});
  state_ = file_state::ignore;
  return true;
}

void table_reader::rows_came() {
  if (!header_held_) return;
  for (queued& q : queue_) q.waits = false;
  header_held_ = false;
}

void table_reader::pass_lines_before(size_t begin) {
  // The lines passed through before the refused line go, as they would in
  // any pieces (a flush may have sent them already); the mark goes with them
  // only if one of them is written (blank lines are not, and may have gone).
  const size_t skip = cur_.info.skip;
  const std::string_view before =
      begin > skip ? cur_.text.view().substr(skip, begin - skip) : std::string_view();
  if (cur_.info.verbatim == 0 && only_blank_lines(before, eol_)) bom_next_ = false;
  if (begin > skip) close(begin);
}

bool table_reader::fix_separator(std::string_view line) {
  format_.sep = given_separator() != 0 ? given_separator() : detect_separator(line);
  separator_known_ = true;
  if (format_.sep == ',' && choice_.mark == ',') {
    add_note({note_id::decimal_comma_conflict,
              {},
              0,
              2,
              {spelled(start_.inputs.front, table_option::decimal, "comma")}});
    stopped_ = true;
    state_ = file_state::ignore;
    return false;
  }
  return true;
}

void table_reader::fix_mark(std::optional<decimal_mark> found) {
  // Without a mark that only a decimal mark makes, the first one that a
  // thousands separator makes as well ("1,234") decides, but a comma of a
  // comma table (quoted, a thousands separator most likely) says a point.
  // Without any, a number may have either, where it cannot be mistaken.
  if (!found && mark_candidate_) {
    found = format_.sep == ',' ? decimal_mark::point : *mark_candidate_;
  }
  format_.number_mark = found ? *found : decimal_mark::either;
  // The results in a comma table are written with a point, unquoted, and
  // so they are where the mark is not known.
  if (choice_.mark == 0) {
    format_.mark = format_.sep == ',' || !found ? '.' : static_cast<char>(*found);
  }
  mark_known_ = true;
}

void table_reader::fix_line_end(bool crlf) {
  format_.line_end = eol_ == '\r' ? "\r" : crlf ? "\r\n" : "\n";
  dialect_known_ = true;
}

void table_reader::fix_long_line_end(size_t begin, bool at_end) {
  // The record the rows read from `begin` by the run's separator, as its
  // pieces end it when it comes slowly (the record the first line's search
  // found may hold line ends in quotes that the separator's does not): its
  // end, once it is here, or the file's. A file refused at its first line
  // decides nothing, so the next one does, whatever the cut.
  const char* const d = cur_.text.data();
  const size_t size = cur_.text.size();
  record_scanner records(format_.sep, eol_);
  const char* e = records.scan(d + begin, d + size, true);
  if (e == nullptr && !at_end) return;  // its last piece decides
  const size_t end = e != nullptr ? static_cast<size_t>(e - d) - 1 : size;
  fix_line_end(end > begin && d[end - 1] == '\r');
}

void table_reader::close(size_t pos) {
  chunk next = spare();
  next.text.append(cur_.text.view().substr(pos));
  next_line_ += count_byte(cur_.text.data() + cur_.info.skip, cur_.text.data() + pos, eol_);
  cur_.text.truncate(pos);
  chunk_info& info = cur_.info;
  info.kind = chunk_kind::rows;
  info.lay = lay_;
  if (!rows_seen_ && head_done_) {
    const size_t rows = info.skip + info.verbatim + info.titles;
    const size_t rows_end = info.header ? info.header_begin : pos;
    const std::string_view text = cur_.text.view();
    rows_seen_ =
        rows < rows_end &&
        text.substr(rows, rows_end - rows).find_first_not_of(" \t\r\n") != std::string_view::npos;
  }
  if (rows_seen_) rows_came();
  info.map = map_;
  info.encoding = encoding_;
  // The decimal mark first: a meter's index is read with it.
  const bool needs_format = dialect_known_;
  if (needs_format && !mark_known_) {
    const size_t end = info.header ? info.header_begin : pos;
    if (end > mark_from_) search_mark(cur_.text.view().substr(mark_from_, end - mark_from_));
  }
  if (lay_ && head_done_) {
    const size_t rows = info.skip + info.verbatim + info.titles;
    const size_t rows_end = info.header ? info.header_begin : pos;
    const std::string_view text =
        rows < rows_end ? cur_.text.view().substr(rows, rows_end - rows) : std::string_view();
    if (lay_->index) {
      info.index_before = index_carry_;
      index_carry_ = carry_after(text, *lay_, format_.sep, known_mark(), index_carry_);
    } else if (lay_->volume && !v_decided_ && refuse_index(text)) {
      cur_ = std::move(next);
      scanned_ = cut_ = head_pos_ = undecided_end_ = mark_from_ = 0;
      state_ = file_state::ignore;
      return;
    }
  }
  // Lines passed through before the run's first line: its mark goes first.
  if (!separator_known_ && !bom_given_ && file_bom_ && info.verbatim > 0) {
    bom_next_ = true;
    bom_given_ = true;
  }
  queue(std::move(cur_), needs_format);
  cur_ = std::move(next);
  // The search for records goes on where it was.
  scanned_ = scanned_ > pos ? scanned_ - pos : 0;
  cut_ = cut_ > pos ? cut_ - pos : 0;
  head_pos_ = head_pos_ > pos ? head_pos_ - pos : 0;
  undecided_end_ = undecided_end_ > pos ? undecided_end_ - pos : 0;
  checked_ = checked_ > pos ? checked_ - pos : 0;
  rows_end_ = rows_end_ != no_end && rows_end_ > pos ? rows_end_ - pos : no_end;
  mark_from_ = 0;
}

bool table_reader::refuse_index(std::string_view rows) {
  // A meter's index only grows, by steps far smaller than its values: at
  // least 4 values of the file's first 24, every step not down, one up, the
  // largest a hundredth of the first value at most.
  constexpr size_t looked_at = 24;
  const size_t v_field = static_cast<size_t>(lay_->inputs[static_cast<size_t>(input::v)].field);
  // Only a v field found by its name is looked at: one chosen with -c is
  // each row's volume as its user says.
  if (lay_->inputs[static_cast<size_t>(input::v)].from != source::kind::field ||
      start_.inputs.column[static_cast<size_t>(input::v)].how !=
          input_options::choice::kind::none) {
    v_decided_ = true;
    return false;
  }
  record_scanner records(format_.sep);
  while (!rows.empty() && v_seen_.size() < looked_at) {
    const char* e = records.scan(rows.data(), rows.data() + rows.size(), true);
    const size_t taken = e != nullptr ? static_cast<size_t>(e - rows.data()) : rows.size();
    const std::string_view line = without_cr(rows.substr(0, e != nullptr ? taken - 1 : taken));
    rows.remove_prefix(taken);
    if (line.size() > max_line) continue;
    gascalc::record_result computed;
    std::string error;
    row_values values;
    const record_status status =
        read_record(line, *lay_, format_.sep, known_mark(), computed, error, nullptr, &values);
    if (status == record_status::total || std::isnan(values.v)) continue;
    v_seen_.push_back(values.v);
  }
  if (v_seen_.size() < looked_at && !rows.empty()) return false;
  const size_t n = v_seen_.size();
  if (n < 4) {
    v_decided_ = v_seen_.size() >= looked_at;
    return false;
  }
  v_decided_ = true;
  double largest = 0;
  for (size_t i = 1; i < n; ++i) {
    const double step = v_seen_[i] - v_seen_[i - 1];
    if (!(step >= 0)) return false;
    largest = std::max(largest, step);
  }
  if (!(v_seen_[0] > 0) || !(largest > 0) || largest > v_seen_[0] / 100) return false;
  std::string shown;
  for (size_t i = 0; i < std::min<size_t>(n, 4); ++i) {
    shown += (i > 0 ? ", " : "") + number_text(v_seen_[i]);
  }
  const std::string field = std::to_string(v_field + 1);
  const std::string& name = map_->field_text[static_cast<size_t>(input::v)];
  std::string named = field;  // appended, as GCC 12 at -O3 misreads `" " + quote(...)`
  if (!name.empty()) named.append(1, ' ').append(gascalc::text::quote(name));
  add_note({note_id::meter_index,
            file_,
            0,
            2,
            {named, shown, spelled(start_.inputs.front, table_option::column, "v_index=" + field),
             spelled(start_.inputs.front, table_option::column, "v=" + field)}});
  return true;
}

void table_reader::pieces(bool at_end) {
  const size_t start = cur_.info.skip;
  const char* const d = cur_.text.data();
  const size_t size = cur_.text.size();
  // The record's end, searched on from where the search was.
  const char* e = scanned_ < size ? scanner_.scan(d + scanned_, d + size, true) : nullptr;
  scanned_ = e != nullptr ? static_cast<size_t>(e - d) : size;
  if (e != nullptr || at_end) {
    const size_t end = e != nullptr ? static_cast<size_t>(e - d) - 1 : size;
    // A quote left open to the end that took line ends in: the rest of the
    // file was that one bad row.
    const bool open = e == nullptr && scanner_.in_quotes();
    const bool ends_line = size > start && d[size - 1] == eol_;
    close_piece(end, e != nullptr ? end + 1 : size, true);
    state_ = head_done_ ? file_state::body : file_state::leading;
    verbatim_piece_ = false;
    const long lines = next_line_ - piece_line_ + (ends_line ? 0 : 1);
    if (open && lines > 1) {
      add_note({note_id::quote_not_closed,
                file_,
                piece_line_,
                2,
                {std::to_string(lines), std::to_string(piece_bytes_)}});
      state_ = file_state::ignore;
    }
    return;
  }
  // A final CR may be the start of the line end: it waits for the next piece.
  const size_t end = size > start && eol_ == '\n' && d[size - 1] == '\r' ? size - 1 : size;
  if (end > start || first_piece_) close_piece(end, end, false);
}

void table_reader::close_piece(size_t end, size_t tail, bool last) {
  chunk next = spare();
  next.text.append(cur_.text.view().substr(tail));
  next_line_ += count_byte(cur_.text.data() + cur_.info.skip, cur_.text.data() + tail, eol_);
  piece_bytes_ += tail - cur_.info.skip;
  bool crlf = false;
  if (verbatim_piece_) {
    end = tail;  // a line passed through keeps its own line end
  } else if (last && eol_ == '\n' && end > cur_.info.skip && cur_.text.data()[end - 1] == '\r') {
    --end;
    crlf = true;
  }
  cur_.text.truncate(end);
  if (last && !dialect_known_ && !verbatim_piece_) fix_line_end(crlf);
  // A line too long to be searched ends the search for the decimal mark.
  if (dialect_known_ && !mark_known_ && !verbatim_piece_) fix_mark(std::nullopt);
  cur_.info.kind = chunk_kind::piece;
  if (!verbatim_piece_) index_carry_ = {index_carry::state::missing, 0};  // a bad row
  rows_seen_ = rows_seen_ || !verbatim_piece_;
  if (rows_seen_) rows_came();
  cur_.info.first_piece = first_piece_;
  cur_.info.last_piece = last;
  cur_.info.verbatim_piece = verbatim_piece_;
  if (verbatim_piece_ && !separator_known_ && !bom_given_ && file_bom_) {
    bom_next_ = true;
    bom_given_ = true;
  }
  first_piece_ = false;
  queue(std::move(cur_), last && (dialect_known_ || !verbatim_piece_));
  cur_ = std::move(next);
  scanned_ = scanned_ > tail ? scanned_ - tail : 0;
  cut_ = head_pos_ = mark_from_ = undecided_end_ = checked_ = 0;
  rows_end_ = no_end;
  start_memo_.clear();
}

void table_reader::search_mark(std::string_view text) {
  bool ended = false;
  record_scanner records(format_.sep, eol_);
  while (!text.empty() && !ended) {
    const char* e = records.scan(text.data(), text.data() + text.size(), true);
    const size_t taken = e != nullptr ? static_cast<size_t>(e - text.data()) : text.size();
    const std::string_view line = without_cr(text.substr(0, e != nullptr ? taken - 1 : taken));
    text.remove_prefix(taken);
    if (line.size() > max_line) {  // too long to be searched: the search ends
      ended = true;
      break;
    }
    // Only the input fields decide: a date or a time in a carried field does not.
    field_cursor cursor(line, format_.sep);
    int i = 0;
    for (std::string_view f; cursor.next(f) && (!lay_ || i < lay_->fields_needed); ++i) {
      if (lay_ && lay_->role[static_cast<size_t>(i)] < 0) continue;
      const mark_evidence e = mark_in(f);
      if (e.mark && !e.ambiguous) {
        fix_mark(e.mark);
        return;
      }
      if (e.mark && !mark_candidate_) mark_candidate_ = e.mark;
    }
    mark_budget_ -= static_cast<long>(taken);
    ended = mark_budget_ <= 0;
  }
  if (ended) fix_mark(std::nullopt);
}

void table_reader::queue(chunk&& chunk, bool needs_format) {
  chunk.info.file = file_;
  chunk.info.format.eol = eol_;
  chunk.info.new_file = new_file_;
  chunk.info.bom = bom_next_;
  if (bom_owed_ && chunk.info.kind != chunk_kind::note) chunk.info.bom = true, bom_owed_ = false;
  new_file_ = false;
  bom_next_ = false;
  queue_.push_back({std::move(chunk), needs_format});
}

chunk table_reader::spare() {
  if (spare_.empty()) return chunk{};
  chunk chunk = std::move(spare_.back());
  spare_.pop_back();
  chunk.clear();
  return chunk;
}

}  // namespace gascalc_table
