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
  // a note with status 2; the next file can still be read. On a slow input
  // the whole lines read are handed on whenever the input would block. On a
  // stop signal reading ends; the whole lines read are handed on. Returns
  // false when the run must stop (the writer stopped it, a usage error that
  // ends the run, a stop signal). Throws std::bad_alloc.
  bool read_file(const std::string& name);

 private:
  void read_fd(int fd, const std::string& name, bool regular);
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
};

}  // namespace gascalc_batch
