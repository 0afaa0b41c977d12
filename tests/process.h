// Runs the built gascalc executable as a user or a script would: given bytes
// on standard input, it collects standard output, standard error and how the
// process ended.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace gascalc_test {

struct run_options {
  // Standard input: the bytes through a pipe (default), or through a
  // seekable temporary file, or none at all (descriptor 0 closed), or this path.
  enum class input { pipe, file, closed, path } stdin_kind = input::pipe;
  std::string stdin_path;
  // Standard output to this path instead of a pipe (e.g. /dev/full),
  // truncated first, or appended to.
  std::string stdout_path;
  bool stdout_append = false;
  // Standard output to a pipe whose reader has gone.
  bool stdout_broken_pipe = false;
  // Sent once the program is blocked reading standard input; the pipe is kept
  // open until then. 0: none.
  int signal = 0;
  // Written to the pipe after the signal, which then closes it: the rest of
  // the input for a program that survives the signal.
  std::string after_signal;
  // Start the program with SIGINT ignored.
  bool ignore_sigint = false;
  // Resource limits set in the child before it runs the program:
  // {RLIMIT_..., value} (soft and hard).
  std::vector<std::pair<int, unsigned long long>> limits;
  // Command-line arguments after the program's name.
  std::vector<std::string> args;
  // Variables of the program's environment, set over the test's own
  // ({NAME, value}), or taken out of it ({NAME, ""}).
  std::vector<std::pair<std::string, std::string>> environment;
};

struct run_result {
  std::string out;
  std::string err;
  int exit_status = -1;    // exit status, or -1 when ended by a signal
  int term_signal = 0;     // the signal that ended it, or 0
  long stdin_offset = -1;  // file input: the descriptor's offset after the run
};

// Runs the program at `exe` (the built gascalc by default). Fails the current
// test (and returns what it has) on a hang of more than ten seconds.
run_result run_program(const std::string& input, const run_options& options = {},
                       const std::string& exe = GASCALC_EXE);

// The two verdict lines as written, code page 866 bytes after one blank.
inline const std::string accepted_line = " \x8C\xA5\xE2\xAE\xA4 \xE0\xA0\xA1\xAE\xE2\xA0\xA5\xE2\n";
inline const std::string rejected_line =
    " \x8C\xA5\xE2\xAE\xA4 \xAD\xA5 \xE0\xA0\xA1\xAE\xE2\xA0\xA5\xE2\n";

// The whole report of the typical input 5 300 0.7 1 1.
inline const std::string typical_report = accepted_line +
                                          " Z=  0.914734865\n"
                                          " ZC=  0.998005038\n"
                                          " K=  0.916563375\n"
                                          " R=  36.8262567\n"
                                          " U=  1.20092582E-005\n"
                                          " W=  1.33728387\n";

// The whole diagnostic of a failed read (four lines), given its first line.
inline std::string read_diagnostic(const std::string& first_line) {
  return first_line +
         "\napparent state: unit 5 (unnamed)\nlast format: list io\n"
         "lately reading sequential formatted external IO\n";
}

}  // namespace gascalc_test
