// The pipeline's first stage: files read in turn through the table reader,
// its units handed on to the pipeline.
#pragma once

#include <string>

#include "pipeline.h"
#include "progress.h"
#include "table/reader.h"

namespace gascalc_batch {

class file_input {
 public:
  file_input(table_reader& reader, ordered_pipeline& pipeline, progress& prog)
      : reader_(reader), pipeline_(pipeline), progress_(prog) {}

  // Reads the file `name` ("-": standard input) to its end into the
  // pipeline. An unreadable file is a note with status 2; the next file can
  // still be read. Returns false when the run must stop (the writer stopped
  // it, or a usage error that ends the run).
  bool read_file(const std::string& name);

 private:
  void read_fd(int fd, const std::string& name);
  // Hands every unit the reader has ready to the pipeline.
  void hand_on();

  table_reader& reader_;
  ordered_pipeline& pipeline_;
  progress& progress_;
  bool stop_ = false;
};

}  // namespace gascalc_batch
