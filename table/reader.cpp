// The reader's decisions, each made once, on whole lines:
// - a file's byte-order mark, as soon as its first three bytes are there;
// - the run's separator and line end, on its first line that is not blank
//   (the line end of an over-long first line at its end);
// - each file's start: its --skip lines, then title lines, then the header or
//   the first record (find_table_start, on at most title_lines_looked_at
//   lines), and the file's layout from it;
// - the decimal mark, on the input fields of the rows after that line
//   (mark_lookahead bytes);
// - a line that grows past max_line without its line end is passed on in
//   pieces as one bad row, so that no line is held whole beyond that size.
// Every decision depends on the lines alone, never on how the bytes were cut
// into pieces, so the output is the same bytes for any feed.
#include "table/reader.h"

#include <algorithm>
#include <cstring>

#include "number/number.h"
#include "table/file_kind.h"

namespace gascalc_table {

using namespace gascalc_number;

namespace {

using gascalc::text::without_cr;

bool only_blank_lines(std::string_view text) {
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = without_cr(text.substr(0, nl));
    if (line.size() > max_line || !is_blank_line(line)) return false;
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  }
  return true;
}

// The spare chunks kept for reuse; more are freed.
constexpr size_t kept_spares = 4;

}  // namespace

table_reader::table_reader(const dialect_choice& choice, table_choice start)
    : choice_(choice), start_(std::move(start)) {
  format_.digits = choice.digits;
  if (choice.mark != 0) format_.mark = choice.mark;
}

void table_reader::begin_file(const std::string& name, separator sep) {
  file_ = std::make_shared<const std::string>(name);
  file_sep_ = sep;
  rows_seen_ = false;
  state_ = stopped_ ? file_state::ignore : file_state::mark;
  map_.reset();
  lay_.reset();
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
  scanned_ = cut_ = head_pos_ = mark_from_ = undecided_end_ = 0;
  start_memo_.clear();
  first_piece_ = false;
  scan_rule_ = record_scanner::lines;
  scanner_ = record_scanner(scan_rule_);
}

separator table_reader::record_rule() const {
  if (skip_left_ > 0) return record_scanner::lines;
  if (separator_known_) return format_.sep;
  return given_separator() != 0 ? given_separator() : record_scanner::any_separator;
}

void table_reader::rescan_from(size_t pos) {
  scan_rule_ = record_rule();
  scanner_ = record_scanner(scan_rule_);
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
      for (auto q = queue_.begin(); q != queue_.end(); ++q) {
        if (!q->waits) continue;
        bom_owed_ = bom_owed_ || q->held.info.bom;
        queue_.erase(q);
        break;
      }
      run_header_ = header_before_;
      run_width_ = width_before_;
      header_held_ = false;
    }
    add_note({note_id::not_a_table,
              file_,
              0,
              2,
              {refusal_text({lines ? file_problem::no_rows : file_problem::empty, {}})}});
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
  if (state_ == file_state::body && cut_ > cur_.info.skip) close(cut_);
}

void table_reader::add_note(table_note note, std::shared_ptr<const table_map> map,
                            std::string_view rows) {
  chunk c = spare();
  c.info.kind = chunk_kind::note;
  c.info.note = std::move(note);
  c.info.file = c.info.note.file;
  c.info.map = std::move(map);
  c.text.append(rows);
  queue_.push_back({std::move(c), false});
}

bool table_reader::next(chunk& out) {
  if (queue_.empty()) return false;
  queued& q = queue_.front();
  if (q.waits) return false;  // a header with no row under it yet
  if (q.needs_format) {
    if (!mark_known_) return false;  // still looking for the decimal mark
    q.held.info.format = format_;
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
    if (at_end) {
      if (size > start) close(size);
      return;
    }
    // While the start is undecided only the lines before head_pos_ may go.
    const size_t done = state_ == file_state::leading ? head_pos_ : cut_;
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
      continue;
    }
    return;
  }
}

void table_reader::scan_leading(bool at_end, bool long_line_follows) {
  const char* const d = cur_.text.data();
  const size_t limit = at_end ? cur_.text.size() : cut_;
  auto line_at = [&](size_t pos, size_t& end, size_t& next) {
    const void* nl = std::memchr(d + pos, '\n', limit - pos);
    end = nl != nullptr ? static_cast<size_t>(static_cast<const char*>(nl) - d) : limit;
    next = nl != nullptr ? end + 1 : limit;
    return without_cr({d + pos, end - pos});
  };
  // A record, which may hold line ends in quotes.
  auto record_at = [&](size_t pos, size_t& end, size_t& next) {
    record_scanner records(scan_rule_);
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
        head(pos, end, next, true, table_start{});
        return;
      }
      break;
    }
    lines.push_back(line);
    begins.push_back(pos), ends.push_back(end), nexts.push_back(next);
  }
  if (lines.empty()) {
    if (long_line_follows) head(head_pos_, cur_.text.size(), cur_.text.size(), false, {});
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
  head_line_ += std::count(d + begins[0], d + begins[i], '\n');  // titles may hold line ends
  if (start.units_row) {  // the units row goes with the header
    head(begins[i], ends[i], nexts[i + 1], true, start, lines[i + 1]);
  } else {
    head(begins[i], ends[i], nexts[i], true, start);
  }
}

void table_reader::head(size_t begin, size_t end, size_t next, bool complete,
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
    if (complete) fix_line_end(crlf);
  }
  // A header is never longer than a line.
  const bool header = complete && line.size() <= max_line && start.header;
  // The records after the first line of the run are found by its separator.
  if (scan_rule_ != record_rule()) rescan_from(header ? next : begin);
  auto made = std::make_shared<table_map>();
  table_map& map = *made;
  std::string error;
  const bool mapped = header ? map_header(line, format_.sep, start.encoding, start_.inputs, map,
                                          error, units, start.title_values)
                             : map_without_header(start_.inputs, map, error, start.title_values);
  if (!mapped) {
    // The whole lines after it, as decoded, go with the note.
    const std::string_view held = cur_.text.view().substr(std::min(next, cut_));
    const size_t whole = held.rfind('\n');
    add_note({note_id::no_layout, file_, head_line_, 2, {error}}, std::move(made),
             held.substr(0, whole == std::string_view::npos ? 0 : whole + 1));
    pass_lines_before(begin);
    state_ = file_state::ignore;  // the rest of the file is not read
    return;
  }
  // A headerless table is as wide as its first record (or its inputs need).
  if (!header && complete && line.size() <= max_line) {
    map.lay.width = std::max(count_fields(line, format_.sep), map.lay.fields_needed);
  }
  // Rows never sit under another file's names: a file whose header differs
  // from the one before writes its own; a headerless one after a header must
  // be as wide.
  if (!header && run_width_ >= 0 && map.lay.width != run_width_) {
    add_note({note_id::width_after_header,
              file_,
              head_line_,
              2,
              {std::to_string(map.lay.width), std::to_string(run_width_)}});
    if (begin > cur_.info.skip) close(begin);
    state_ = file_state::ignore;
    return;
  }
  if (start_.tell) {
    for (std::string& d : describe(map)) add_note({note_id::reading, file_, 0, 0, {std::move(d)}});
  }
  const int width = map.lay.width;
  encoding_ = map.encoding;
  map_ = std::move(made);
  lay_ = std::shared_ptr<const layout>(map_, &map_->lay);
  if (!header) return;
  cur_.info.header = true;
  cur_.info.units_row = !units.empty();
  cur_.info.write_header = first_of_run || line != run_header_;
  cur_.info.header_begin = begin;
  header_before_ = run_header_;
  width_before_ = run_width_;
  run_header_ = std::string(line);
  run_width_ = width;
  close(next);
  if (!rows_seen_) {
    queue_.back().waits = true;
    header_held_ = true;
  }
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
  if (cur_.info.verbatim == 0 && only_blank_lines(before)) bom_next_ = false;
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
  format_.line_end = crlf ? "\r\n" : "\n";
  dialect_known_ = true;
}

void table_reader::close(size_t pos) {
  chunk next = spare();
  next.text.append(cur_.text.view().substr(pos));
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
  // Lines passed through before the run's first line: its mark goes first.
  if (!separator_known_ && !bom_given_ && file_bom_ && info.verbatim > 0) {
    bom_next_ = true;
    bom_given_ = true;
  }
  const bool needs_format = dialect_known_;
  if (needs_format && !mark_known_) {
    const size_t end = info.header ? info.header_begin : pos;
    if (end > mark_from_) search_mark(cur_.text.view().substr(mark_from_, end - mark_from_));
  }
  queue(std::move(cur_), needs_format);
  cur_ = std::move(next);
  // The search for records goes on where it was.
  scanned_ = scanned_ > pos ? scanned_ - pos : 0;
  cut_ = cut_ > pos ? cut_ - pos : 0;
  head_pos_ = head_pos_ > pos ? head_pos_ - pos : 0;
  undecided_end_ = undecided_end_ > pos ? undecided_end_ - pos : 0;
  mark_from_ = 0;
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
    close_piece(end, e != nullptr ? end + 1 : size, true);
    state_ = head_done_ ? file_state::body : file_state::leading;
    verbatim_piece_ = false;
    return;
  }
  // A final CR may be the start of the line end: it waits for the next piece.
  const size_t end = size > start && d[size - 1] == '\r' ? size - 1 : size;
  if (end > start || first_piece_) close_piece(end, end, false);
}

void table_reader::close_piece(size_t end, size_t tail, bool last) {
  chunk next = spare();
  next.text.append(cur_.text.view().substr(tail));
  bool crlf = false;
  if (verbatim_piece_) {
    end = tail;  // a line passed through keeps its own line end
  } else if (last && end > cur_.info.skip && cur_.text.data()[end - 1] == '\r') {
    --end;
    crlf = true;
  }
  cur_.text.truncate(end);
  if (last && !dialect_known_ && !verbatim_piece_) fix_line_end(crlf);
  // A line too long to be searched ends the search for the decimal mark.
  if (dialect_known_ && !mark_known_ && !verbatim_piece_) fix_mark(std::nullopt);
  cur_.info.kind = chunk_kind::piece;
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
  cut_ = head_pos_ = mark_from_ = undecided_end_ = 0;
  start_memo_.clear();
}

void table_reader::search_mark(std::string_view text) {
  bool ended = false;
  record_scanner records(format_.sep);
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
