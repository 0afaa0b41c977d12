// The pipeline's first stage: files read in turn and cut into batches of
// whole lines; the dialect found on the first line; each file's header.
#pragma once

#include <deque>
#include <string>

#include "pipeline.h"
#include "progress.h"
#include "table/dialect.h"
#include "table/row.h"

namespace gascalc_batch {

// What the options fix in advance; 0 where the input decides.
struct dialect_choice {
  separator sep = 0;  // ',', ';', '\t', ' '
  char mark = 0;      // output decimal mark: '.' or ','
  int digits = 0;     // 0: shortest
};

class table_reader {
 public:
  table_reader(const dialect_choice& choice, ordered_pipeline& pipeline, progress& prog)
      : choice_(choice), pipeline_(pipeline), progress_(prog) {}

  // Reads the file `name` ("-": standard input) to its end into the
  // pipeline. An unreadable file is a note with status 2 in the pipeline;
  // the next file can still be read. Returns false when the run must stop
  // (the writer stopped it, or a usage error that ends the run).
  bool read_file(const std::string& name);

  // The output format, for the workers: fixed before the first batch of
  // rows is submitted, never changed after.
  const output_format& format() const { return format_; }

 private:
  // The steps of read_file, over the open descriptor.
  void read_lines(int fd);
  bool gather(batch& b, int fd);
  void long_line(int fd);
  bool first_line(batch& b);
  bool fix_dialect(batch& b, std::string_view line, bool crlf);
  void decide_mark(std::string_view text);
  void note(batch& b, const std::string& text, int status);
  void submit_note(const std::string& text, int status);

  const dialect_choice choice_;
  ordered_pipeline& pipeline_;
  progress& progress_;
  output_format format_;
  bool dialect_known_ = false;  // separator, line end: from the first line of the run
  bool mark_known_ = false;     // output decimal mark
  bool stop_ = false;
  std::deque<columns> columns_;  // each file's header mapping; pointers stay valid
  std::deque<std::string> names_;

  // The file being read.
  const char* name_ = "";
  const columns* cols_ = &first_five;
  std::string carry_;     // bytes after the last whole line handed on
  long line_ = 1;         // number of the next line
  bool at_start_ = true;  // no non-blank line of the file seen yet
  bool eof_ = false;
  size_t mark_scanned_ = 0;  // bytes of the batch being gathered searched for a mark
};

}  // namespace gascalc_batch
