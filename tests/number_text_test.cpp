// The number text of a report line, and the record writer that collects text
// and number items into lines.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>

#include "console/layer.h"
#include "console/state.h"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_ = std::numeric_limits<double>::quiet_NaN();

TEST(NumberText, BlankSignPositionAndNineDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      // Zero of either sign, infinities and NaNs.
      {0.0, "  0."},
      {-0.0, "  0."},
      {nan_, "  NAN"},
      {-nan_, "  -NAN"},  // never a minus in the sign position; the C text keeps its own
      {inf, "  INF"},
      {-inf, " -INF"},
      // Fixed notation: a point is appended to an integral text.
      {5, "  5."},
      {250, "  250."},
      {-7, " -7."},
      {0.71892, "  0.71892"},
      {293.15, "  293.15"},
      {-0.25, " -0.25"},
      {0.1, "  0.1"},
      {12345.6789, "  12345.6789"},
      {100000000, "  100000000."},
      {999999999.4, "  999999999."},
      {123456789.4, "  123456789."},
      {0.000123456789, "  0.000123456789"},
      {1e-4, "  0.0001"},
      {-1e-4, " -0.0001"},
      // Rounding at the ninth significant digit.
      {1.23456789012, "  1.23456789"},
      {1.0000000051, "  1.00000001"},
      {1.0000000049, "  1."},
      {9.9999999996, "  10."},
      {0.99999999995, "  1."},
      {2.675, "  2.675"},
      {1.0 / 3, "  0.333333333"},
      {-2.0 / 3, " -0.666666667"},
      {9.999999995e-5, "  0.0001"},  // rounds up into fixed notation
      // Exponent notation: E, sign, three digits, and a point before the E of a
      // one-digit mantissa.
      {3.24e-06, "  3.24E-006"},
      {1.20092582e-5, "  1.20092582E-005"},
      {9.99999999e-5, "  9.99999999E-005"},
      {1e9, "  1.E+009"},
      {-1e9, " -1.E+009"},
      {999999999.5, "  1.E+009"},
      {1234567891, "  1.23456789E+009"},
      {2.5e10, "  2.5E+010"},
      {-1e-10, " -1.E-010"},
      {1e100, "  1.E+100"},
      {1e-300, "  1.E-300"},
      {4.9e-324, "  4.94065646E-324"},
      {-4.9e-324, " -4.94065646E-324"},
      {DBL_MIN, "  2.22507386E-308"},
      {DBL_MAX, "  1.79769313E+308"},
      {-DBL_MAX, " -1.79769313E+308"},
  };
  for (const auto& c : cases) {
    char buf[32];
    const int n = l_g(buf, c.value);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), c.text) << "value " << c.value;
    EXPECT_EQ(buf[n], '\0') << "value " << c.value;
  }
}

// ---- The record writer -------------------------------------------------------

const int type_text = TYCHAR, type_double = TYDREAL, one = 1;

struct item {
  bool is_text;
  std::string text;
  double value;
};
item text(std::string s) { return {true, std::move(s), 0}; }
item number(double v) { return {false, "", v}; }

// Writes one list write statement of `items` on unit 6 into a memory stream
// and returns the bytes that reached it.
std::string write_statement(const std::vector<item>& items) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* mem = open_memstream(&bytes, &size);
  f_init();
  f__units[6].stream = mem;
  cilist ci = {0, 6, 0, nullptr, 0};
  s_wsle(&ci);
  for (const item& it : items) {
    if (it.is_text) {
      do_lio(&type_text, &one, const_cast<char*>(it.text.data()),
             static_cast<ftnlen>(it.text.size()));
    } else {
      double v = it.value;
      do_lio(&type_double, &one, &v, sizeof v);
    }
  }
  e_wsle();
  fclose(mem);
  std::string out(bytes, size);
  free(bytes);
  f_init();  // unit 6 back on standard output
  return out;
}

// The expected bytes of a record, joined from pieces. (GCC 12 warns falsely
// of overlapping copies in "text" + std::string at -O3.)
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s.append(part);
  return s;
}

TEST(RecordWriter, LinesOfTextAndNumberItems) {
  const std::string a79(79, 'a'), b39(39, 'b'), b38(38, 'b');
  const struct {
    const char* what;
    std::vector<item> items;
    std::string bytes;
  } cases[] = {
      {"verdict", {text("\x8C\xA5\xE2\xAE\xA4")}, " \x8C\xA5\xE2\xAE\xA4\n"},
      {"label and value", {text("Z="), number(0.6714)}, " Z=  0.6714\n"},
      {"negative value", {text("K="), number(-0.25)}, " K= -0.25\n"},
      {"zero", {text("K="), number(-0.0)}, " K=  0.\n"},
      {"exponent", {text("U="), number(3.24e-06)}, " U=  3.24E-006\n"},
      {"no items", {}, "\n"},
      {"number first", {number(5), text("x")}, "  5.x\n"},
      {"mixed", {text("A"), number(1), text("B"), number(-2)}, " A  1.B -2.\n"},
      {"trailing blanks kept", {text("a  "), text(" b ")}, " a   b \n"},
      {"embedded 0 byte",
       {text(std::string("A\0B", 3)), text(std::string(1, '\0'))},
       std::string(" A\0B\0\n", 6)},
      // A record is ended before an item that would bring it to column 80.
      {"text to column 79",
       {text(std::string(77, 'a')), text("b")},
       cat({" ", std::string(77, 'a'), "b\n"})},
      {"text reaching column 80",
       {text(std::string(78, 'a')), text("b")},
       cat({" ", std::string(78, 'a'), "\n b\n"})},
      {"first text of 79 bytes", {text(a79), text("b")}, cat({" ", a79, "\n b\n"})},
      {"text 40 + 39",
       {text(std::string(40, 'a')), text(b39)},
       cat({" ", std::string(40, 'a'), "\n ", b39, "\n"})},
      {"text 40 + 38",
       {text(std::string(40, 'a')), text(b38)},
       cat({" ", std::string(40, 'a'), b38, "\n"})},
      {"number after 75 bytes",
       {text(std::string(74, 'a')), number(5)},
       cat({" ", std::string(74, 'a'), "  5.\n"})},
      {"number after 76 bytes",
       {text(std::string(75, 'a')), number(5)},
       cat({" ", std::string(75, 'a'), "\n  5.\n"})},
      {"number after 79 bytes",
       {text(std::string(78, 'a')), number(-1e-10)},
       cat({" ", std::string(78, 'a'), "\n -1.E-010\n"})},
      {"long first text is not split",
       {text(std::string(80, 'a'))},
       cat({" ", std::string(80, 'a'), "\n"})},
      {"long text after text",
       {text("x"), text(std::string(90, 'a')), number(1)},
       cat({" x\n ", std::string(90, 'a'), "\n  1.\n"})},
      {"many numbers",
       {number(1),  number(2),  number(3),  number(4),  number(5),  number(6),  number(7),
        number(8),  number(9),  number(10), number(11), number(12), number(13), number(14),
        number(15), number(16), number(17), number(18), number(19), number(20)},
       "  1.  2.  3.  4.  5.  6.  7.  8.  9.  10.  11.  12.  13.  14.  15.  16.  17.\n"
       "  18.  19.  20.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(write_statement(c.items), c.bytes) << c.what;
  }
}

// A record longer than the initial buffer moves to a larger one and is
// written whole, embedded 0 bytes included; the next record still works.
TEST(RecordWriter, RecordLongerThanTheInitialBuffer) {
  std::string big(1500, 'x');
  big[700] = '\0';
  EXPECT_EQ(write_statement({text(big)}), cat({" ", big, "\n"}));
  EXPECT_GT(f__buflen, 1501);
  EXPECT_EQ(write_statement({text("Z="), number(0.5)}), " Z=  0.5\n");
}

}  // namespace
