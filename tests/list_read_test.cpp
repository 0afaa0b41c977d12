// The free-format list read, driven in-process over a memory block: one read
// statement of five doubles, as the run does it.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "console/layer.h"
#include "console/state.h"
#include "process.h"

namespace {

// Every item starts as this NaN, so an item the read leaves alone shows it.
constexpr uint64_t untouched_bits = 0x7ff80000deadbeefULL;
const double U = std::bit_cast<double>(untouched_bits);
const double inf = std::numeric_limits<double>::infinity();

struct read_result {
  uint64_t bits[5];
  int status;        // e_rsle's result
  std::string rest;  // the bytes left unread
};

// One read statement of five doubles from `input`; the block ends in end of
// file, or in a read error with `fail_errno`.
read_result read_five(const std::string& input, int fail_errno = 0) {
  static const int type = TYDREAL, one = 1;
  cilist ci = {0, 5, 0, nullptr, 0};
  f_init();
  in_file in = in_open_memory(reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                              fail_errno);
  f__units[5].input = &in;
  double item[5] = {U, U, U, U, U};

  s_rsle(&ci);
  for (double& v : item) do_lio(&type, &one, &v, sizeof v);
  read_result r;
  r.status = e_rsle();
  for (int i = 0; i < 5; ++i) r.bits[i] = std::bit_cast<uint64_t>(item[i]);
  r.rest.assign(reinterpret_cast<const char*>(in.pos), static_cast<size_t>(in.end - in.pos));
  f_init();  // unit 5 back on standard input: `in` goes out of scope
  return r;
}

struct child_result {
  std::string out, err;
  int term_signal = 0;  // 0: the child exited
};

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}

// Runs `body` in a child process with standard output and standard error
// collected; a fatal read ends the child, so it cannot end the tests.
template <typename F>
child_result in_child(F body) {
  child_result r;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe";
    return r;
  }
  fflush(nullptr);  // nothing buffered here is written twice
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(out[1]);
    close(err[1]);
    body();
    fflush(nullptr);
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  r.err = drain(err[0]);  // short texts: the pipes never fill up
  r.out = drain(out[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
  return r;
}

std::string visible(const std::string& s) {
  std::string v;
  for (const unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      v += static_cast<char>(c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      v += hex;
    }
  }
  return v;
}

// ---- Reads that succeed -----------------------------------------------------

struct read_case {
  std::string input;
  double want[5];  // U: the item keeps its previous contents
  int status;      // e_rsle's result
  std::string rest;
  int fail_errno = 0;
};

const std::string zeros24(24, '0');
const std::string digits40 = "1234567890123456789012345678901234567890";

const read_case read_cases[] = {
    // Separators: blanks, tabs, line ends, commas.
    {"5 300 0.7 1 1\n", {5, 300, 0.7, 1, 1}, 0, ""},
    {"5 300 0.7 1 1", {5, 300, 0.7, 1, 1}, 0, ""},
    {"5\n300\n0.7\n1\n1\n6\nnext\n", {5, 300, 0.7, 1, 1}, 0, "6\nnext\n"},
    {"5,300,0.7,1,1\n", {5, 300, 0.7, 1, 1}, 0, ""},
    {"\n\n   5\t\t300 \t 0.7\n\n \t1   1   \n", {5, 300, 0.7, 1, 1}, 0, ""},
    {"5 300 0.7 1 1 6 7 junk\nnext line\n", {5, 300, 0.7, 1, 1}, 0, "next line\n"},
    {"5 300 0.7 1 1,\nx", {5, 300, 0.7, 1, 1}, 0, "x"},
    {"5 300 0.7 1 1 rest", {5, 300, 0.7, 1, 1}, -1, ""},
    {"5 300 0.7 1 1 rest", {5, 300, 0.7, 1, 1}, -1, "", EIO},
    {"5 300 0.7 1 1\n", {5, 300, 0.7, 1, 1}, 0, "", EIO},
    {"5 300 0.7 1 1\r\n", {5, 300, 0.7, 1, 1}, 0, ""},
    // Null items: a comma with no value, also at the start of the next line.
    {"5,,0.7,1,1\n", {5, U, 0.7, 1, 1}, 0, ""},
    {"5 , , 0.7 1 1\n", {5, U, 0.7, 1, 1}, 0, ""},
    {"5\n,300,0.7,1\n", {5, U, 300, 0.7, 1}, 0, ""},
    {",,,,,\nx", {U, U, U, U, U}, 0, "x"},
    {"1,2,3,4,,\nx", {1, 2, 3, 4, U}, 0, "x"},
    {"+, -, 3 4 5\n", {U, U, 3, 4, 5}, 0, ""},
    {"., 2 3 4 5\n", {U, 2, 3, 4, 5}, 0, ""},
    {"+-5, 2 3 4 5\n", {U, 2, 3, 4, 5}, 0, ""},
    // The slash ends the list; the rest of its line is discarded.
    {"5 300 / 9 9\nnext", {5, 300, U, U, U}, 0, "next"},
    {"/\n1 2 3 4 5\n", {U, U, U, U, U}, 0, "1 2 3 4 5\n"},
    {"5/300\n", {5, U, U, U, U}, 0, ""},
    {"1,/\n", {1, U, U, U, U}, 0, ""},
    {"1 2 3 4 5/\n", {1, 2, 3, 4, 5}, 0, ""},
    {"1 2 3 4 /", {1, 2, 3, 4, U}, -1, ""},
    // Repeat counts.
    {"5*1\n", {1, 1, 1, 1, 1}, 0, ""},
    {"2*5 3 4 5\n", {5, 5, 3, 4, 5}, 0, ""},
    {"2*5,3,4,5\n", {5, 5, 3, 4, 5}, 0, ""},
    {"+2*5 1 2 3\n", {5, 5, 1, 2, 3}, 0, ""},
    {"2*-5 1 2 3\n", {-5, -5, 1, 2, 3}, 0, ""},
    {"002*7 1 2 3\n", {7, 7, 1, 2, 3}, 0, ""},
    {"3* 4 5\n", {U, U, U, 4, 5}, 0, ""},
    {"3*\t4 5\n", {U, U, U, 4, 5}, 0, ""},
    {"4*\n5\n", {U, U, U, U, 5}, 0, ""},
    {"2*,3 4 5\n", {U, U, 3, 4, 5}, 0, ""},
    {"2*, 3, 4, 5\n", {U, U, 3, 4, 5}, 0, ""},
    {"1 2*/ 7\n", {1, U, U, U, U}, 0, ""},
    {"9*5 x\nnext", {5, 5, 5, 5, 5}, 0, "next"},
    {"2147483647*7\n", {7, 7, 7, 7, 7}, 0, ""},
    {"2147483648*7\n", {7, 7, 7, 7, 7}, 0, ""},
    {"99999999999999999999*7\n", {7, 7, 7, 7, 7}, 0, ""},
    {digits40 + "*7\n", {7, 7, 7, 7, 7}, 0, ""},
    {"1*2 1*3 1*4 5 6\n", {2, 3, 4, 5, 6}, 0, ""},
    // Signs and points; every zero is +0.0.
    {"-0 -0.000 0 .0 0.\n", {0.0, 0.0, 0.0, 0.0, 0.0}, 0, ""},
    {"-00 +0 -.0 -0e5 -0.e-3\n", {0.0, 0.0, 0.0, 0.0, 0.0}, 0, ""},
    {"-5 +5 -.5 +.5 5.\n", {-5, 5, -0.5, 0.5, 5}, 0, ""},
    {"000012.50 0.000125 -1000 .001 1.\n", {12.5, 0.000125, -1000, 0.001, 1}, 0, ""},
    {"0.1 0.2 0.3 1.1 2.675\n", {0.1, 0.2, 0.3, 1.1, 2.675}, 0, ""},
    // Exponents: a letter of D, E, d, e with an optional sign, or a bare sign.
    {"1.5-3 1.5+3 1.5D3 1.5e3 1.5E-3\n", {1.5e-3, 1.5e3, 1.5e3, 1.5e3, 1.5e-3}, 0, ""},
    {"1.5d+3 1.5D-3 2e0 3E+0 -4e-0\n", {1.5e3, 1.5e-3, 2, 3, -4}, 0, ""},
    {"1e0000000000000000005 0e99 5e00000099999999 1e-99999999 .5-1\n",
     {1e5, 0.0, inf, 0.0, 0.05},
     0,
     ""},
    {"1e99999999 -1e99999999 1e-400 -1e-400 4.9e-324\n", {inf, -inf, 0.0, -0.0, 4.9e-324}, 0, ""},
    {"1e309 -2e308 2.2250738585072014e-308 1.7976931348623157e308 0.5e-323\n",
     {inf, -inf, 2.2250738585072014e-308, 1.7976931348623157e308, 4.9e-324},
     0,
     ""},
    {"123.456e2 .000001e6 100e-2 10-1 1+0\n", {12345.6, 1, 1, 1, 1}, 0, ""},
    // At most 40 significant digits: the rest are dropped, not rounded, and in
    // the integer part each dropped digit still multiplies by ten. The first
    // case lies exactly halfway between two doubles once the 41st digit is gone.
    {"9007199254740993." + zeros24 + "9 1 2 3 4\n", {9007199254740992.0, 1, 2, 3, 4}, 0, ""},
    {"9007199254740993." + zeros24 + "1 1 2 3 4\n", {9007199254740992.0, 1, 2, 3, 4}, 0, ""},
    {"9007199254740993." + zeros24.substr(1) + "1 1 2 3 4\n",
     {9007199254740994.0, 1, 2, 3, 4},
     0,
     ""},
    {digits40 + "12345 0." + digits40 + "99 1 2 3\n",
     {1234567890123456789012345678901234567890e5, 0.1234567890123456789012345678901234567890, 1, 2,
      3},
     0,
     ""},
    {"000000" + digits40 + "9.99e-5 1 2 3 4\n",
     {1234567890123456789012345678901234567890e-4, 1, 2, 3, 4},
     0,
     ""},
    {"0." + std::string(50, '0') + digits40 + "5 1 2 3 4\n",
     {1.234567890123456789012345678901234567890e-51, 1, 2, 3, 4},
     0,
     ""},
    // The character that ends a number is left for what follows.
    {"1 2 3 4 1.5x\nnext", {1, 2, 3, 4, 1.5}, 0, "next"},
    {"1 2 3 4 7\xE9\nnext", {1, 2, 3, 4, 7}, 0, "next"},
    {"1 2 3 4 5;6\n", {1, 2, 3, 4, 5}, 0, ""},
};

TEST(ListRead, ReadsEveryInputForm) {
  for (const read_case& c : read_cases) {
    SCOPED_TRACE("input \"" + visible(c.input) + "\", read error " + std::to_string(c.fail_errno));
    const read_result r = read_five(c.input, c.fail_errno);
    for (int i = 0; i < 5; ++i) {
      const uint64_t want = std::bit_cast<uint64_t>(c.want[i]);
      EXPECT_EQ(r.bits[i], want) << "item " << i + 1 << ": read "
                                 << std::bit_cast<double>(r.bits[i]) << ", want " << c.want[i];
    }
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(visible(r.rest), visible(c.rest));
  }
}

// s_rsle starts every read afresh: a pending repetition or a slash of the
// previous statement does not carry over.
TEST(ListRead, EachReadStartsWithNoPendingRepetitionOrSlash) {
  static const int type = TYDREAL, one = 1;
  cilist ci = {0, 5, 0, nullptr, 0};
  const std::string input = "1 2 3 4 9*5\n1 /\n6 7 8 9 10\n";
  f_init();
  in_file in = in_open_memory(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  f__units[5].input = &in;
  double item[5];
  const double want[3][5] = {{1, 2, 3, 4, 5}, {1, 5, 5, 5, 5}, {6, 7, 8, 9, 10}};
  for (int read = 0; read < 3; ++read) {
    for (double& v : item) v = 5;
    s_rsle(&ci);
    for (double& v : item) do_lio(&type, &one, &v, sizeof v);
    EXPECT_EQ(e_rsle(), 0);
    EXPECT_EQ(f__init, 1);
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(item[i], want[read][i]) << "read " << read << " item " << i;
  }
  f_init();
}

// do_lio with a count above one fills consecutive items.
TEST(ListRead, OneTransferOfSeveralItems) {
  static const int type = TYDREAL, three = 3, two = 2;
  cilist ci = {0, 5, 0, nullptr, 0};
  const std::string input = "1 2*7 ,, 4\n";
  f_init();
  in_file in = in_open_memory(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  f__units[5].input = &in;
  double item[5] = {U, U, U, U, U};
  s_rsle(&ci);
  do_lio(&type, &three, item, sizeof item[0]);
  do_lio(&type, &two, item + 3, sizeof item[0]);
  EXPECT_EQ(e_rsle(), 0);
  f_init();
  EXPECT_EQ(item[0], 1);
  EXPECT_EQ(item[1], 7);
  EXPECT_EQ(item[2], 7);
  EXPECT_EQ(std::bit_cast<uint64_t>(item[3]), untouched_bits);
  EXPECT_EQ(item[4], 4);
}

// ---- Reads that fail --------------------------------------------------------

struct fatal_case {
  std::string input;
  std::string first_line;
  int fail_errno = 0;
};

const fatal_case fatal_cases[] = {
    // End of input where an item should begin.
    {"", "list in: end of file"},
    {" \n\t\n", "list in: end of file"},
    {"5 300 0.7 1", "list in: end of file"},
    {"5 300 0.7 1\n", "list in: end of file"},
    {"5 300 0.7 1,", "list in: end of file"},
    {"5*1", "list in: end of file"},  // end of input is seen before the repetition
    {"2*", "invalid number: incomprehensible list input"},
    {"1 2 3 4 -", "invalid number: incomprehensible list input"},
    // A failed read at an item start counts as end of input; inside an item it
    // is the C library's error, whatever its number.
    {"", "list in: end of file", EIO},
    {"5 300 0.7 1\n", "list in: end of file", EIO},
    {"5 300 0.7 1 \n\n", "list in: end of file", EIO},
    {"5 300 0.7 1 ", "list in: Input/output error", EIO},  // met by the blanks after 1
    {"5", "list in: Input/output error", EIO},
    {"5 300 0.7 1 1", "list in: Input/output error", EIO},
    {"5 300 0.7 1 1.5e+3", "list in: Input/output error", EIO},
    {"5 300 0.7 1 1", "list in: Connection reset by peer", ECONNRESET},
    {"5 300 1e", "exponent field: incomprehensible list input", EIO},
    // Repeat counts.
    {"0*5\n", "bad repetition count: incomprehensible list input"},
    {"00*5\n", "bad repetition count: incomprehensible list input"},
    {"-2*5\n", "bad repetition count: incomprehensible list input"},
    {"*5\n", "bad repetition count: incomprehensible list input"},
    {"+*5\n", "bad repetition count: incomprehensible list input"},
    {"2*3*4\n", "bad repetition count: incomprehensible list input"},
    {"1.5*2\n", "bad repetition count: incomprehensible list input"},
    {digits40 + "1*5\n", "bad repetition count: incomprehensible list input"},
    // Exponent field.
    {"1e \n", "exponent field: incomprehensible list input"},
    {"1e+ \n", "exponent field: incomprehensible list input"},
    {"1+\n", "exponent field: incomprehensible list input"},
    {"1E-x\n", "exponent field: incomprehensible list input"},
    {"1e", "exponent field: incomprehensible list input"},
    {"+-\n", "exponent field: incomprehensible list input"},
    {"--\n", "exponent field: incomprehensible list input"},
    {"1e100000000\n", "exponent field: incomprehensible list input"},
    {"1e-100000000\n", "exponent field: incomprehensible list input"},
    {"1+999999990\n", "exponent field: incomprehensible list input"},
    // Invalid numbers: an item with no digit not ended by a comma or slash.
    {"5 300 abc 1 1\n", "invalid number: incomprehensible list input"},
    {". 1 2 3 4\n", "invalid number: incomprehensible list input"},
    {"+ 1 2 3 4\n", "invalid number: incomprehensible list input"},
    {"e5 1 2 3 4\n", "invalid number: incomprehensible list input"},
    {".e5 1 2 3 4\n", "invalid number: incomprehensible list input"},
    {"e5,1 2 3 4\n", "invalid number: incomprehensible list input"},  // no digit: no exponent
    {"-.e-5,1 2 3 4\n", "invalid number: incomprehensible list input"},
    {"1.5x 2 3 4 5\n", "invalid number: incomprehensible list input"},
    {"5;300 1 1 1\n", "invalid number: incomprehensible list input"},
    {"5\r\n300 0.7 1 1\n", "invalid number: incomprehensible list input"},
    {"\r5 300 0.7 1 1\n", "invalid number: incomprehensible list input"},
    {"\xA0", "invalid number: incomprehensible list input"},
    {"1 \xFF 3 4 5\n", "invalid number: incomprehensible list input"},
    {"7\x80 1 2 3 4\n", "invalid number: incomprehensible list input"},
    {"1 2 3 4 .", "invalid number: incomprehensible list input"},
    {"'1' 2 3 4 5\n", "invalid number: incomprehensible list input"},
};

TEST(ListRead, MalformedOrMissingInputEndsWithTheDiagnostic) {
  for (const fatal_case& c : fatal_cases) {
    SCOPED_TRACE("input \"" + visible(c.input) + "\", read error " + std::to_string(c.fail_errno));
    const child_result r = in_child([&] { read_five(c.input, c.fail_errno); });
    EXPECT_EQ(r.err, gascalc_test::read_diagnostic(c.first_line));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.term_signal, SIGABRT);
  }
}

// The first line of the diagnostic by error code; the state lines name the
// statement that was running.
TEST(FatalDiagnostic, FirstLineByCode) {
  const struct {
    int code;
    const char* context;
    const char* line;
  } cases[] = {
      {-1, "list in", "list in: end of file"},
      {112, "invalid number", "invalid number: incomprehensible list input"},
      {-2, "list in", "list in: illegal error number -2"},
      {133, "list in", "list in: illegal error number 133"},
      {1000, "x", "x: illegal error number 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const child_result r = in_child([&] {
      static const int type = TYDREAL, one = 1;
      static cilist ci = {0, 5, 0, nullptr, 0};
      static const unsigned char data[] = "1\n";
      f_init();
      in_file in = in_open_memory(data, 2);
      f__units[5].input = &in;
      s_rsle(&ci);
      double v;
      do_lio(&type, &one, &v, sizeof v);
      f__fatal(c.code, c.context);
    });
    EXPECT_EQ(r.err, gascalc_test::read_diagnostic(c.line));
    EXPECT_EQ(r.term_signal, SIGABRT);
  }
}

// A C library error number is reported as perror reports it: with the text of
// the current error number.
TEST(FatalDiagnostic, LibraryErrorNumberUsesTheCurrentErrorText) {
  const child_result r = in_child([] {
    cilist ci = {0, 6, 0, nullptr, 0};
    f_init();
    s_wsle(&ci);
    errno = ENOSPC;
    f__fatal(EIO, "x");
  });
  EXPECT_EQ(r.err,
            "x: No space left on device\napparent state: unit 6 (unnamed)\n"
            "last format: list io\nlately writing sequential formatted external IO\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.term_signal, SIGABRT);
}

}  // namespace
