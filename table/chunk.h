// A chunk of a table run: whole lines of one file as the reader cut
// them, with everything needed to compute their output lines, and the pure
// function that computes them. A chunk owes nothing to the reader once handed
// out: it carries its output format, and shares its file's layout.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "table/dialect.h"
#include "table/encoding.h"
#include "table/layout.h"
#include "table/note.h"
#include "table/record.h"
#include "table/row.h"
#include "table/text_buffer.h"

namespace gascalc_table {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

enum class chunk_kind {
  note,   // a diagnostic only, no lines
  rows,   // whole lines: records, blank lines, perhaps a header at the end
  piece,  // a piece of a line longer than max_line, passed through as it came
};

// What a chunk is, besides its bytes. Plain values: a default-constructed
// one is the cleared state, so nothing can be left over from a reuse.
struct chunk_info {
  chunk_kind kind = chunk_kind::note;
  std::shared_ptr<const std::string> file;  // the file's name for diagnostics
  bool new_file = false;                    // the first chunk of its file: line numbers start at 1
  output_format format;                     // how its output is written
  std::shared_ptr<const layout> lay;        // where the inputs are; none: the first five fields
  // The file's layout and what it was made of (the header's fields, each
  // input's field, unit and where it came from), `lay` being its layout;
  // none before the file's start is decided. On a note that the header
  // gives no layout: what it lacks.
  std::shared_ptr<const table_map> map;
  text_encoding encoding = text_encoding::utf8;  // its file's header's, for messages
  bool bom = false;                              // the output starts with the byte-order mark
  size_t skip = 0;  // bytes at the start that are no line (a file's mark)
  // After those: `verbatim` bytes of lines passed through as they came
  // (--skip), then `titles` bytes of title and blank lines before the table,
  // the title lines passed through; rows follow.
  size_t verbatim = 0;
  size_t titles = 0;
  // A header: the last line of a rows unit (with its units row, the last
  // two), starting at header_begin. Its output line is written when
  // `write_header`, else it is only counted; a units row is passed through
  // with it.
  bool header = false;
  bool write_header = false;
  bool units_row = false;  // the header's units row follows it, passed through
  size_t header_begin = 0;
  // A piece: the first one counts as the bad row (unless `verbatim_piece`:
  // the line is passed through as it came); the last one ends the line.
  bool first_piece = false;
  bool last_piece = false;
  bool verbatim_piece = false;
  // A note (what it says, where, the exit status it calls for); or, with
  // `end_of_file`, the mark that `file` has ended. A note that the header
  // gives no layout holds in `text` the whole lines after the header that the
  // reader had, as it decoded them: rows to choose the inputs from.
  table_note note;
  bool end_of_file = false;
};

struct chunk {
  chunk_info info;
  text_buffer text;  // the lines (rows), the bytes of the piece (piece)

  // Resets everything but the storage of `text`.
  void clear() {
    info = chunk_info{};
    text.clear();
  }
};

// Computes the output of `chunk` into `out` (cleared first): its output
// lines, bad rows, rows and lines taken. No I/O; the same bytes whatever
// thread runs it. Allocates only to grow `out` (can throw std::bad_alloc).
void compute_chunk(const chunk& chunk, row_output& out);

// Turns the line counts of chunks, taken in order, into line numbers in
// their files.
class line_numbers {
 public:
  // The number of the first line of `chunk`, which comes next in order.
  long first_line(const chunk_info& chunk) {
    if (chunk.new_file) next_ = 1;
    return next_;
  }
  // After the chunk whose output is `out`.
  void advance(const row_output& out) { next_ += out.lines; }

 private:
  long next_ = 1;
};

}  // namespace gascalc_table
