// The built program as users and scripts meet it: bytes in, bytes out, status.
#include <gtest/gtest.h>
#include <signal.h>

#include "process.h"

using namespace gascalc_test;

namespace {

// The whole report: the typical input, the other regions of the correction
// term, none of them, and a temperature equal to the pseudo-critical one,
// where the viscosity is infinite.
TEST(EndToEnd, WholeReportAcrossRegions) {
  const struct {
    const char* input;
    const char* report;
  } cases[] = {
      {"5 300 0.7 1 1\n",
       " Z=  0.914734865\n ZC=  0.998005038\n K=  0.916563375\n R=  36.8262567\n"
       " U=  1.20092582E-005\n W=  1.33728387\n"},
      {"0.1 293.15 0.7 0 0\n",
       " Z=  0.997983688\n ZC=  0.997895943\n K=  1.00008793\n R=  0.690785546\n"
       " U=  1.08841964E-005\n W=  1.29607862\n"},
      {"12 340 1.0 0 0\n",
       " Z=  0.739317436\n ZC=  0.99536239\n K=  0.742762077\n R=  137.475685\n"
       " U=  1.77150872E-005\n W=  1.43707025\n"},
      {"3 260 1.0 0 0\n",
       " Z=  0.794098375\n ZC=  0.99536239\n K=  0.797798252\n R=  41.8435104\n"
       " U=  1.06185105E-005\n W=  1.26491981\n"},
      {"5 250.4932125 1.05 0 0\n",
       " Z=  0.308582594\n ZC=  0.994844042\n K=  0.310181878\n R=  195.488046\n"
       " U=  INF\n W=  1.30209747\n"},
      // Just below tk the corrected viscosity would be negative.
      {"5 250 1.05 0 0\n",
       " Z=  0.30232872\n ZC=  0.994844042\n K=  0.303895593\n R=  199.925495\n"
       " U=  NAN\n W=  1.30256376\n"},
  };
  for (const auto& c : cases) {
    const run_result r = run_program(c.input);
    EXPECT_EQ(r.out, accepted_line + c.report) << "input: " << c.input;
    EXPECT_EQ(r.err, "") << "input: " << c.input;
    EXPECT_EQ(r.exit_status, 0) << "input: " << c.input;
  }
}

// Every way of typing the five numbers gives the same verdict; members left
// unassigned by a null item or a slash hold zero.
TEST(EndToEnd, InputFormsGiveTheirVerdict) {
  const struct {
    const char* input;
    const std::string& out;
  } cases[] = {
      {"5\n300\n0.7\n1\n1\n", typical_report},
      {"5,300,0.7,1,1\n", typical_report},
      {"5\t300 \t 0.7\t\t1\t1\n", typical_report},
      {"\n\n  5 300\n\n0.7 1\n  1   \n", typical_report},
      {"5 300 0.7 1 1 99\n", typical_report},
      {"5 300 0.7 1 1 abc\nnot read\n", typical_report},
      {"5 300 0.7 1 1", typical_report},
      {"5 300 0.7 1 1\r\n", typical_report},
      {"5 300 0.7 1 1x", typical_report},
      {"+5. 3+2 .7 1.0 10-1\n", typical_report},
      {"5 300 .7 2*1\n", typical_report},
      {"5 300 0.65 1 1\n", rejected_line},  // den below its limit
      {"5 300 / 9 9\n", rejected_line},     // den, co2, n2 zero
      {"5,,0.7,1,1\n", rejected_line},      // t zero
      {"5\n,300,0.7,1\n", rejected_line},   // t zero, den 300
      {"5*1\n", rejected_line},
      {"5 300 0.7 15.000001 1\n", rejected_line},
      {"5 300 0.7 -1e-300 1\n", rejected_line},
  };
  for (const auto& c : cases) {
    const run_result r = run_program(c.input);
    EXPECT_EQ(r.out, c.out) << "input: " << c.input;
    EXPECT_EQ(r.err, "") << "input: " << c.input;
    EXPECT_EQ(r.exit_status, 0) << "input: " << c.input;
  }
}

// A read that fails writes the diagnostic, nothing on standard output, and
// ends through abort.
TEST(EndToEnd, ReadFailuresEndThroughAbort) {
  const struct {
    const char* input;
    const char* first_line;
  } cases[] = {
      {"", "list in: end of file"},
      {"5 300 0.7 1", "list in: end of file"},
      {"5 300 0.7 1\n", "list in: end of file"},
      {"5*1", "list in: end of file"},
      {"5 300 0.7 1 3*", "invalid number: incomprehensible list input"},
      {"5 300 abc 1 1\n", "invalid number: incomprehensible list input"},
      {"5 300 0.7 1.5x 1\n", "invalid number: incomprehensible list input"},
      {"5;300 0.7 1 1\n", "invalid number: incomprehensible list input"},
      {"5\r\n300 0.7 1 1\n", "invalid number: incomprehensible list input"},
      {"5 300 \xA0 1 1\n", "invalid number: incomprehensible list input"},
      {"5 300 0.7 1 1e\n", "exponent field: incomprehensible list input"},
      {"5 300 0.7 1 1e100000000\n", "exponent field: incomprehensible list input"},
      {"0*5\n", "bad repetition count: incomprehensible list input"},
      {"2*3*4\n", "bad repetition count: incomprehensible list input"},
  };
  for (const auto& c : cases) {
    const run_result r = run_program(c.input);
    EXPECT_EQ(r.out, "") << "input: " << c.input;
    EXPECT_EQ(r.err, read_diagnostic(c.first_line)) << "input: " << c.input;
    EXPECT_EQ(r.term_signal, SIGABRT) << "input: " << c.input;
  }
}

}  // namespace
