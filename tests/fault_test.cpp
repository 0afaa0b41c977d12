// The built program under faults and hostile inputs: a failing standard
// output, signals while it waits for input, odd standard inputs, inputs much
// larger than its buffers, and standard input shared by runs in turn.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "process.h"

using namespace gascalc_test;
using input_kind = run_options::input;

namespace {

const std::string typical_input = "5 300 0.7 1 1\n";
const std::string rejected_input = "5 300 0.65 1 1\n";
const std::string end_of_file = read_diagnostic("list in: end of file");

run_options with_stdin(input_kind kind, const std::string& path = "") {
  run_options o;
  o.stdin_kind = kind;
  o.stdin_path = path;
  return o;
}

TEST(Fault, LostWriteIsNoSuccess) {
  run_options o;
  o.stdout_path = "/dev/full";
  const std::string message =
      std::string("gascalc: error writing standard output: ") + strerror(ENOSPC) + "\n";
  for (const std::string& input : {typical_input, rejected_input}) {
    const run_result r = run_program(input, o);
    EXPECT_EQ(r.err, message) << input;
    EXPECT_EQ(r.exit_status, 1) << input;
  }
  // A failed read writes nothing, so there is no write error to report.
  const run_result r = run_program("5 300 abc 1 1\n", o);
  EXPECT_EQ(r.err, read_diagnostic("invalid number: incomprehensible list input"));
  EXPECT_EQ(r.term_signal, SIGABRT);
}

TEST(Fault, ClosedPipeOnOutputEndsThroughSigpipe) {
  run_options o;
  o.stdout_broken_pipe = true;
  const run_result r = run_program(typical_input, o);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.term_signal, SIGPIPE);
}

TEST(Fault, SignalWhileWaitingForInput) {
  struct row {
    int signal;
    const char* message;
    int exit_status;  // -1: ended by the signal below
    int term_signal;
  };
  const row rows[] = {
      {SIGTERM, "Killed\n", 1, 0},
      {SIGINT, "Interrupt\n", 1, 0},
      {SIGFPE, "Floating Exception\n", -1, SIGABRT},
      {SIGABRT, "IOT Trap\n", -1, SIGABRT},
  };
  for (const row& c : rows) {
    run_options o;
    o.signal = c.signal;
    const run_result r = run_program("5 300\n0.7", o);
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.exit_status, c.exit_status) << c.message;
    EXPECT_EQ(r.term_signal, c.term_signal) << c.message;
  }
}

TEST(Fault, IgnoredInterruptStaysIgnored) {
  run_options o;
  o.signal = SIGINT;
  o.ignore_sigint = true;
  o.after_signal = " 0.7 1 1\n";
  const run_result r = run_program("5 300", o);
  EXPECT_EQ(r.out, typical_report);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(Fault, UnreadableStandardInputIsEndOfFile) {
  char dir[] = "/tmp/gascalc-dir-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const run_options& o : {with_stdin(input_kind::closed), with_stdin(input_kind::path, dir)}) {
    const run_result r = run_program("", o);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, end_of_file);
    EXPECT_EQ(r.term_signal, SIGABRT);
  }
  rmdir(dir);
}

// Runs in turn on one standard input, as `{ gascalc; gascalc; } < input` does;
// the second replaces the shell, so the result tells how it ended.
run_result run_twice(const std::string& input, input_kind kind) {
  char name[] = "/tmp/gascalc-twice-XXXXXX";
  const int fd = mkstemp(name);
  const std::string script =
      std::string("#!/bin/sh\n") + GASCALC_EXE + "; exec " + GASCALC_EXE + "\n";
  const bool written =
      write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(fd);
  chmod(name, 0700);
  run_result r;
  if (written) r = run_program(input, with_stdin(kind), name);
  unlink(name);
  return r;
}

TEST(Fault, LaterLinesOfAFileStayUnread) {
  const std::string first = "5 300 0.7 1 1 and the rest of the line\n";
  const std::string input = first + rejected_input;

  const run_result one = run_program(input, with_stdin(input_kind::file));
  EXPECT_EQ(one.out, typical_report);
  EXPECT_EQ(one.stdin_offset, static_cast<long>(first.size()));

  const run_result two = run_twice(input, input_kind::file);
  EXPECT_EQ(two.out, typical_report + rejected_line);
  EXPECT_EQ(two.err, "");
  EXPECT_EQ(two.exit_status, 0);
}

TEST(Fault, PipeKeepsWhatWasReadAhead) {
  const std::string input = typical_input + rejected_input;
  const run_result one = run_program(input);
  EXPECT_EQ(one.out, typical_report);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.exit_status, 0);

  // Nothing can be given back to a pipe: the second run finds its end.
  const run_result two = run_twice(input, input_kind::pipe);
  EXPECT_EQ(two.out, typical_report);
  EXPECT_EQ(two.err, end_of_file);
  EXPECT_EQ(two.term_signal, SIGABRT);
}

// Inputs far beyond the 40 digits kept of a mantissa and the 64 KiB input
// buffer, each followed by a second record that must stay unread.
TEST(Fault, LargeInputs) {
  const std::string z5000(5000, '0');
  std::string blanks;
  for (int i = 0; blanks.size() < 100000; ++i) blanks += i % 7 == 0 ? "\n" : i % 3 ? " " : "\t";
  const std::string tail(200000, 'x');
  struct row {
    const char* name;
    std::string first;  // the record read
  };
  const row rows[] = {
      {"blanks before the first value", blanks + typical_input},
      {"long tail after the fifth value", "5 300 0.7 1 1" + tail + "\n"},
      {"values split by long runs", "5" + blanks + "300," + blanks + "0.7 1\n\n" + blanks + "1\n"},
      {"long mantissas", z5000 + "5 300." + z5000 + "1 0.7" + z5000 + "9 1" + z5000.substr(1) +
                             "e-4999 ." + z5000 + "1e5001\n"},
      {"exponent with leading zeros",
       "5 3e" + z5000 + "2 7" + z5000 + "d-5001 1+" + z5000 + " 1\n"},
  };
  for (const row& c : rows) {
    const run_result r = run_program(c.first + rejected_input, with_stdin(input_kind::file));
    EXPECT_EQ(r.out, typical_report) << c.name;
    EXPECT_EQ(r.err, "") << c.name;
    EXPECT_EQ(r.exit_status, 0) << c.name;
    EXPECT_EQ(r.stdin_offset, static_cast<long>(c.first.size())) << c.name;
  }
  // The same through a pipe, and blanks up to the end of input.
  EXPECT_EQ(run_program(blanks + typical_input + tail).out, typical_report);
  const run_result r = run_program("5 300 0.7 1" + blanks);
  EXPECT_EQ(r.err, end_of_file);
  EXPECT_EQ(r.term_signal, SIGABRT);
}

}  // namespace
