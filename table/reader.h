// The reading of a run of table files, as decisions over bytes: the dialect
// (separator, line end, byte-order mark, decimal mark), each file's line end
// (LF, CR LF or a lone CR), each file's start (lines to pass through, title
// lines, the header or the first record) and layout, a line mid-file that
// starts a new layout, the lines over max_line, a quote left open. Bytes are pushed in as they
// come, in pieces of any size; chunks (whole lines of one file) come out in order, each carrying
// all it needs to be computed by compute_chunk. No I/O, no threads: the caller reads, and computes
// the chunks where it likes.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/chunk.h"
#include "table/dialect.h"
#include "table/encoding.h"
#include "table/layout.h"
#include "table/options.h"
#include "table/row.h"
#include "table/start.h"

namespace gascalc_table {

// A file's start is decided on at most this many bytes of lines after its
// skipped lines (or title_lines_looked_at lines).
constexpr size_t start_lookahead = size_t{1} << 20;

// A chunk of rows is cut at its last line end once it holds this many bytes.
constexpr size_t chunk_bytes = size_t{32} << 10;
// How far past the line that fixes the dialect the rows' input fields are
// searched for a decimal mark: the first that only a decimal mark makes
// ("0,7", "2.5") decides, else the first that a thousands separator makes
// as well ("1,234"; a point in a comma table), else either (number.h).
constexpr size_t mark_lookahead = size_t{1} << 20;

class table_reader {
 public:
  explicit table_reader(const dialect_choice& choice, table_choice start = {});

  // Starts the next file of the run; `name` is for diagnostics ("-" for
  // standard input). The previous file must have been ended. `sep`, when not
  // 0, is the separator the file's maker used (a workbook's sheet made into
  // text): it holds unless the options or the run's first file fixed one.
  void begin_file(const std::string& name, separator sep = 0);

  // The file's bytes in order: room(n) gives space for up to n bytes, of
  // which commit(k) takes the first k. feed() copies. Chunks are cut as the
  // bytes come, so the reader holds one chunk and the look-ahead for the
  // decimal mark (mark_lookahead) at most, plus what next() has not taken.
  // Allocate (can throw std::bad_alloc).
  char* room(size_t n);
  void commit(size_t k);
  void feed(std::string_view bytes);

  // The file's end: its last line may lack its line end. A file with no
  // row after its start (empty, blank, a header alone) is refused, with a
  // note of status 2, unless it was refused before.
  void end_file();

  // The options the reader was made with.
  const dialect_choice& dialect() const { return choice_; }
  const table_choice& start() const { return start_; }

  // The run's separator and the decimal mark of its results, once decided; 0
  // before.
  separator run_separator() const { return separator_known_ ? format_.sep : separator{0}; }
  char run_mark() const { return mark_known_ ? format_.mark : '\0'; }

  // Cuts the whole lines held so far into a chunk, short as it may be: for an
  // input that comes slowly. The output is the same bytes however the lines
  // are cut.
  void flush();

  // A note after all the chunks so far; `map`, for a note that the header
  // gives no layout, what it lacks, and `rows` the lines after it.
  void add_note(table_note note, std::shared_ptr<const table_map> map = {},
                std::string_view rows = {});

  // Moves the next chunk in order into `out`, whose storage the reader keeps
  // for a later chunk. False when none is ready: the reader waits for more
  // bytes (the decimal mark may still be undecided) or has nothing.
  bool next(chunk& out);
  // True when next() would give a chunk.
  bool ready() const {
    return !queue_.empty() && !queue_.front().waits &&
           (!queue_.front().needs_format || mark_known_);
  }

  // True once a usage error has ended the run (its note is queued): feed
  // nothing more, take the chunks left, and stop.
  bool stopped() const { return stopped_; }

 private:
  enum class file_state { mark, leading, body, long_line, ignore };
  struct queued {
    chunk held;
    bool needs_format;   // its format is set when it leaves, once the mark is known
    bool waits = false;  // a header, held until a row comes under it
  };

  void process(bool at_end);
  bool decide_line_end(bool at_end);
  void scan_leading(bool at_end, bool long_line_follows);
  void head(size_t begin, size_t end, size_t next, bool complete, bool at_end,
            const table_start& start, std::string_view units = {});
  // The layout of the header `line` (with its `units` row and the values of
  // the title lines above it) on line `number`, or false with the note that
  // refuses it, which holds the whole lines from `rows_after` on (rows_from).
  bool layout_of(std::string_view line, text_encoding enc, std::string_view units, long number,
                 size_t rows_after, std::shared_ptr<table_map>& made,
                 const std::vector<title_value>& titles = {});
  std::string_view rows_from(size_t pos) const;
  void hold_header(std::string_view line, std::string_view units);
  bool check_rows(size_t limit, bool final);
  bool new_layout_at(size_t end, size_t next, size_t limit, bool final);
  bool quote_left_open();
  long line_of(size_t pos) const;
  void pass_lines_before(size_t begin);
  bool fix_separator(std::string_view line);
  void fix_line_end(bool crlf);
  void fix_long_line_end(size_t begin, bool at_end);
  void close(size_t pos);
  void pieces(bool at_end);
  void close_piece(size_t end, size_t tail, bool last);
  void search_mark(std::string_view text);
  void fix_mark(std::optional<decimal_mark> found);
  // The numbers' decimal mark as far as it is known: `either` until it is,
  // for the rows the reader reads itself (a meter's index, its refusal).
  decimal_mark known_mark() const {
    return mark_known_ ? format_.number_mark : decimal_mark::either;
  }
  void queue(chunk&& chunk, bool needs_format);
  chunk spare();
  void reset_current();
  bool check_wide(bool at_end);
  void decode_wide(bool at_end);
  separator record_rule() const;
  // The separator the options or the file's maker give; 0 for none.
  separator given_separator() const { return choice_.sep != 0 ? choice_.sep : file_sep_; }
  void rescan_from(size_t pos);
  void rows_came();

  // The run.
  const dialect_choice choice_;
  const table_choice start_;
  output_format format_;
  bool separator_known_ = false;
  bool dialect_known_ = false;  // separator and line end
  bool mark_known_ = false;     // the decimal mark of the numbers, and so of the results
  std::optional<decimal_mark> mark_candidate_;  // the first mark seen that is ambiguous
  bool stopped_ = false;
  bool bom_given_ = false;  // the run's output has its byte-order mark (before its first line)
  long mark_budget_ = static_cast<long>(mark_lookahead);
  std::deque<queued> queue_;
  // The header last written (its line and units row, as they came): rows
  // never sit under another layout's names.
  struct written_header {
    bool any = false;
    std::string line, units;
  };
  written_header run_header_;
  std::vector<chunk> spare_;

  // The file.
  std::shared_ptr<const std::string> file_;
  file_state state_ = file_state::ignore;
  // The byte that ends its lines ('\n', or '\r' for lone CRs), decided on
  // the first line end outside quotes in its first max_line bytes; until then
  // nothing is cut. The probes look for each kind from probe_pos_.
  char eol_ = '\n';
  bool eol_known_ = false;
  record_scanner lf_probe_, cr_probe_;
  size_t probe_pos_ = 0, lf_at_ = 0, cr_at_ = 0;
  long next_line_ = 1;  // the number of the line at cur_'s first byte after its skip
  std::shared_ptr<const table_map> map_;  // the file's layout, once its start is decided
  std::shared_ptr<const layout> lay_;     // map_'s layout
  text_encoding encoding_ = text_encoding::utf8;
  long skip_left_ = 0;           // lines still to pass through as they came
  bool verbatim_piece_ = false;  // the over-long line is one of those
  bool file_bom_ = false;        // the file starts with a byte-order mark
  bool new_file_ = false;        // the next chunk is the file's first
  bool bom_next_ = false;        // the next chunk starts the run's output: the mark first
  long head_line_ = 1;           // leading: the number of the line at head_pos_
  bool head_done_ = false;       // the file's start is decided
  bool first_piece_ = false;
  bool rows_seen_ = false;  // a record has gone out after the file's start
  // The file's header is held (waits) until its first row: a file with none
  // is refused, and its header never goes out; the run's header before it
  // is kept to come back.
  bool header_held_ = false;
  written_header header_before_;
  bool bom_owed_ = false;   // the held header carried the run's byte-order mark
  separator file_sep_ = 0;  // the separator its maker used, if said
  // With v_index: what the rows queued so far leave for the next chunk's.
  index_carry index_carry_;
  // Without it: the first values of v, looked at for a meter's index.
  std::vector<double> v_seen_;
  bool v_decided_ = false;
  bool refuse_index(std::string_view rows);  // the note when v is an index
  // UTF-16 (told by its byte-order mark): the bytes come into raw_ and go
  // into the chunk as UTF-8.
  bool wide_checked_ = false;
  std::optional<utf16_decoder> wide_;
  text_buffer raw_;

  // The chunk being filled: cur_.text[cur_.info.skip, cut_) are whole records
  // (lines, save line ends in quotes), [0, scanned_) has been searched for
  // their ends by scanner_, which follows scan_rule_: physical lines while
  // lines are skipped, then the run's separator (any of them on the run's
  // first line).
  chunk cur_;
  record_scanner scanner_;
  separator scan_rule_ = record_scanner::lines;
  size_t scanned_ = 0;
  size_t cut_ = 0;
  size_t head_pos_ = 0;       // leading: the first line not yet looked at
  size_t undecided_end_ = 0;  // leading: the lines up to here did not decide the start
  start_memo start_memo_;     // leading: what is found of those lines
  size_t mark_from_ = 0;      // lines from here on are searched for the decimal mark
  // Body: the records before checked_ have been looked at for a line that
  // starts a new layout; one met at rows_end_ waits for the record after it
  // (its units row, perhaps), and the rows go only up to it.
  size_t checked_ = 0;
  size_t rows_end_ = no_end;
  // A line over max_line: its line number and bytes so far, for a quote
  // left open in it.
  long piece_line_ = 0;
  size_t piece_bytes_ = 0;
  static constexpr size_t no_end = ~size_t{0};
};

}  // namespace gascalc_table
