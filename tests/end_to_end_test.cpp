// The built program as users and scripts meet it: bytes in, bytes out, status.
#include <gtest/gtest.h>
#include <signal.h>

#include "process.h"

using namespace gascalc_test;

namespace {

const std::string typical_report = accepted_line +
                                   " Z=  0.914734865\n"
                                   " ZC=  0.998005038\n"
                                   " K=  0.916563375\n"
                                   " R=  36.8262567\n"
                                   " U=  1.20092582E-005\n"
                                   " W=  1.33728387\n";

TEST(EndToEnd, TypicalRunWritesTheWholeReport) {
  const run_result r = run_program("5 300 0.7 1 1\n");
  EXPECT_EQ(r.out, typical_report);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(EndToEnd, RejectedInputWritesOneLine) {
  const run_result r = run_program("5 300 0.65 1 1\n");
  EXPECT_EQ(r.out, rejected_line);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

TEST(EndToEnd, MalformedInputEndsThroughAbort) {
  const run_result r = run_program("5 300 abc 1 1\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, read_diagnostic("invalid number: incomprehensible list input"));
  EXPECT_EQ(r.term_signal, SIGABRT);
}

}  // namespace
