// The pipeline's first stage: files read in turn through the table reader,
// its chunks handed on to the pipeline.
#pragma once

#include <sys/stat.h>

#include <string>

#include "pipeline.h"
#include "progress.h"
#include "table/reader.h"

namespace gascalc_batch {

using gascalc_table::table_reader;

class file_input {
 public:
  file_input(table_reader& reader, ordered_pipeline& pipeline, progress& prog);

  // Reads the file `name` ("-": standard input) to its end into the
  // pipeline. An unreadable file, or one that is standard output itself, is
  // a note with status 2; the next file can still be read. Its first bytes
  // tell what it is: a table of text is read as it comes; a workbook (.xlsx,
  // .xls) whole, up to its bound, then its sheet's text; any other file
  // (a PDF, an image) is a note with status 2 that says what it is. On a
  // slow input the whole lines read are handed on whenever the input would
  // block. On a stop signal reading ends; the whole lines read are handed
  // on. Returns false when the run must stop (the writer stopped it, a usage
  // error that ends the run, a stop signal). Throws std::bad_alloc.
  bool read_file(const std::string& name);

 private:
  void read_fd(int fd, const std::string& name, bool regular, off_t size);
  // Reads up to `most` bytes more onto `bytes`: false on a stop; `end` set
  // at the end of the input or on an error (kept in error_).
  bool read_more(int fd, bool regular, std::string& bytes, size_t most, bool& end);
  void read_text(int fd, const std::string& name, bool regular, std::string_view head, bool end);
  void read_workbook(int fd, const std::string& name, bool regular, off_t size, std::string& bytes,
                     bool end);
  bool wait_for_input(int fd);
  void interrupted();
  // Hands every chunk the reader has ready to the pipeline.
  void hand_on();

  table_reader& reader_;
  ordered_pipeline& pipeline_;
  progress& progress_;
  struct stat output_ = {};  // standard output, when a regular file
  bool output_regular_ = false;
  bool stop_ = false;
  int error_ = 0;  // of reading the file, told after what was read
};

}  // namespace gascalc_batch
