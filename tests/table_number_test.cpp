// Numbers of gascalc-batch: what a field may hold, the double it reads as
// (strtod's, bit for bit), and the text of a result.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "bits.h"
#include "number/number.h"

using gascalc_number::format_number;
using gascalc_number::number_status;
using gascalc_number::other_mark_reason;
using gascalc_number::parse_number;
using gascalc_number::read_field_number;

using gascalc_test::bits;

namespace {

// strtod's double for `text`, with a decimal comma read as a point.
double c_library(std::string text) {
  for (char& c : text) c = c == ',' ? '.' : c;
  return std::strtod(text.c_str(), nullptr);
}

std::string formatted(double v, int digits, char mark = '.') {
  char buf[gascalc_number::max_number_text];
  return {buf, format_number(buf, v, digits, mark)};
}

TEST(TableNumber, GrammarAcceptsAndRejects) {
  const struct {
    const char* text;
    bool comma_too;
    number_status status;
  } cases[] = {
      {"5", false, number_status::ok},
      {" 5\t", false, number_status::ok},
      {"+5", false, number_status::ok},
      {"-5", false, number_status::ok},
      {"5.", false, number_status::ok},
      {".5", false, number_status::ok},
      {"1e3", false, number_status::ok},
      {"1E+3", false, number_status::ok},
      {"1e-03", false, number_status::ok},
      {"\"0.7\"", false, number_status::ok},
      {" \" 0.7 \" ", false, number_status::ok},
      {"0,7", true, number_status::ok},
      {",5", true, number_status::ok},
      {"1,5e3", true, number_status::ok},
      {"0.7", true, number_status::ok},
      {"", false, number_status::empty},
      {"  \t ", false, number_status::empty},
      {"\"\"", false, number_status::empty},
      {"0,7", false, number_status::invalid},  // a comma only where it is not the separator
      {"\"0,7\"", false, number_status::ok},   // or in quotes, where it cannot be
      {"\xC2\xA0"
       "5\xC2\xA0",
       false, number_status::ok},  // no-break spaces, UTF-8
      {"\xA0"
       "5\xA0\t",
       false, number_status::ok},  // and Windows-1251
      {"\" \xC2\xA0"
       "5\"",
       false, number_status::ok},
      {"\xC2\xA0", false, number_status::empty},
      {"1\xC2\xA0"
       "000",
       false, number_status::invalid},  // not inside a number
      {"5\xC2", false, number_status::invalid},
      {"abc", false, number_status::invalid},
      {"0x10", false, number_status::invalid},
      {"inf", false, number_status::invalid},
      {"nan", false, number_status::invalid},
      {"infinity", false, number_status::invalid},
      {"1e", false, number_status::invalid},
      {"1e+", false, number_status::invalid},
      {"e5", false, number_status::invalid},
      {"10-1", false, number_status::invalid},  // the console's sign-only exponent
      {"1d3", false, number_status::invalid},   // nor its D exponent
      {"2*1", false, number_status::invalid},   // nor its repeat count
      {"1.2.3", false, number_status::invalid},
      {"1,2.3", true, number_status::invalid},
      {".", false, number_status::invalid},
      {"+", false, number_status::invalid},
      {"+-1", false, number_status::invalid},
      {"--1", false, number_status::invalid},
      {"1 2", false, number_status::invalid},
      {"5x", false, number_status::invalid},
      {"\"5", false, number_status::invalid},
      {"1e5.5", false, number_status::invalid},
  };
  for (const auto& c : cases) {
    double v = -123;
    const number_status s = parse_number(c.text, c.comma_too, v);
    EXPECT_EQ(s, c.status) << "text: [" << c.text << "]";
    if (s != number_status::ok) {
      EXPECT_EQ(v, -123) << "left unchanged: [" << c.text << "]";
    }
  }
  double v = 0;
  ASSERT_EQ(parse_number(" \"0,5474\" ", false, v), number_status::ok);
  EXPECT_EQ(bits(v), bits(0.5474));
  ASSERT_EQ(parse_number("\xA0-12,5\xC2\xA0", true, v), number_status::ok);
  EXPECT_EQ(bits(v), bits(-12.5));
}

// Hard cases of decimal to binary conversion: halfway points, subnormals,
// the ends of the range, long mantissas; each with a point and a comma.
TEST(TableNumber, SameDoubleAsStrtod) {
  const std::string long_digits(800, '3');
  const std::string cases[] = {
      "0.1",
      "0.7",
      "250.4932125",
      "0.30000000000000004",
      "9007199254740993",
      "9007199254740992.5",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "4.9406564584124654e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "7.4109846876186982e-323",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "1.7976931348623159e308",
      "1e999",
      "-1e999",
      "1e-999",
      "-0",
      "-0.0e-5",
      "1e23",
      "8.589973e9",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
      "123456789012345678901234567890",
      "0.000000000000000000000000000001",
      "1" + std::string(400, '0') + "e-400",
      "0." + long_digits,
      long_digits + "e-800",
      "1e+0000000000000000000000000000001",
      "1e-99999999999999999999",
  };
  for (const std::string& text : cases) {
    for (const bool comma : {false, true}) {
      std::string t = text;
      if (comma) {
        if (t.find('.') == std::string::npos) continue;
        t[t.find('.')] = ',';
      }
      double v = 0;
      ASSERT_EQ(parse_number(t, comma, v), number_status::ok) << t;
      EXPECT_EQ(bits(v), bits(c_library(t))) << t;
      // A table's field with its mark: the same double.
      double field = 0;
      const auto mark =
          comma ? gascalc_number::decimal_mark::comma : gascalc_number::decimal_mark::point;
      ASSERT_EQ(read_field_number(t, mark, field), number_status::ok) << t;
      EXPECT_EQ(bits(field), bits(v)) << t;
    }
  }
}

// A table's field as spreadsheets write numbers, with the table's mark:
// read as strtod reads the digits without their group separators, or
// refused as written with the other mark, with the reason.
TEST(TableNumber, FieldShapes) {
  using gascalc_number::decimal_mark;
  const auto point = decimal_mark::point, comma = decimal_mark::comma,
             either = decimal_mark::either;
  const struct {
    const char* field;
    decimal_mark mark;
    number_status status;
    const char* read;  // ok: the text strtod reads; other_mark: the reason
  } cases[] = {
      {"1 234,56", comma, number_status::ok, "1234.56"},
      {"1\xC2\xA0"
       "234\xC2\xA0"
       "567,5",
       comma, number_status::ok, "1234567.5"},
      {"1\xA0"
       "234",
       comma, number_status::ok, "1234"},  // Windows-1251's no-break space
      {"-12 345.5", point, number_status::ok, "-12345.5"},
      {"\"1 234,5\"", comma, number_status::ok, "1234.5"},
      {"\xE2\x88\x92"
       "5,25",
       comma, number_status::ok, "-5.25"},  // U+2212
      {"\xE2\x80\x89"
       "5.1\xE2\x80\xAF",
       point, number_status::ok, "5.1"},  // thin, narrow
      {"1 234,", comma, number_status::ok, "1234"},
      {"1 234", either, number_status::ok, "1234"},
      {"0,5", either, number_status::ok, "0.5"},
      {"2.5", either, number_status::ok, "2.5"},
      {"1 23", comma, number_status::invalid, ""},
      {"1234 567", comma, number_status::invalid, ""},
      {"1  234", comma, number_status::invalid, ""},
      {"1 234e3", comma, number_status::invalid, ""},
      {"1\xE2\x80\x89"
       "234",
       comma, number_status::invalid, ""},  // a thin space groups nothing
      {"1,234.5", comma, number_status::invalid, ""},
      {"1,234", point, number_status::other_mark,
       "1,234 in a file whose decimal mark is a point: a thousands separator? write 1234"},
      {"\"1,234\"", point, number_status::other_mark,
       "1,234 in a file whose decimal mark is a point: a thousands separator? write 1234"},
      {"1.234", comma, number_status::other_mark,
       "1.234 in a file whose decimal mark is a comma: a thousands separator? write 1234"},
      {"-12,345,678.25", point, number_status::other_mark,
       "-12,345,678.25 in a file whose decimal mark is a point: a thousands separator? write "
       "-12345678.25"},
      {"1.234,5", comma, number_status::other_mark,
       "1.234,5 in a file whose decimal mark is a comma: a thousands separator? write 1234,5"},
      {"0,5", point, number_status::other_mark,
       "0,5 in a file whose decimal mark is a point: write 0.5"},
      {"0,123", point, number_status::other_mark,
       "0,123 in a file whose decimal mark is a point: write 0.123"},
      {"2.5e3", comma, number_status::other_mark,
       "2.5e3 in a file whose decimal mark is a comma: write 2,5e3"},
      {"1,234", either, number_status::other_mark,
       "1,234: a thousands separator or a decimal mark? no number in the file's first rows says "
       "which mark it has; write 1234 or 1.234"},
  };
  for (const auto& c : cases) {
    double v = -123;
    const number_status s = read_field_number(c.field, c.mark, v);
    EXPECT_EQ(s, c.status) << c.field;
    if (s == number_status::ok) {
      EXPECT_EQ(bits(v), bits(std::strtod(c.read, nullptr))) << c.field;
    } else {
      EXPECT_EQ(v, -123) << c.field;
    }
    if (s == number_status::other_mark) {
      EXPECT_EQ(other_mark_reason(c.field, c.mark), c.read);
    }
  }
}

// What a field says of its table's decimal mark, for the search of it.
TEST(TableNumber, MarkEvidence) {
  using gascalc_number::decimal_mark;
  const struct {
    const char* field;
    int mark;  // 0 none, else '.' or ','
    bool ambiguous;
  } cases[] = {
      {"0,682", ',', false},   {"15.5", '.', false},     {"15.125", '.', true},
      {"1,234", ',', true},    {"1234.567", '.', false}, {"-1.234", '.', true},
      {"1.234e5", '.', false}, {"1 234,5", ',', false},  {"\"0,7\"", ',', false},
      {"5", 0, false},         {"1 234", 0, false},      {"01.03.2026", 0, false},
      {"1,234.5", 0, false},
  };
  for (const auto& c : cases) {
    const gascalc_number::mark_evidence e = gascalc_number::mark_in(c.field);
    EXPECT_EQ(e.mark ? static_cast<int>(static_cast<char>(*e.mark)) : 0, c.mark) << c.field;
    EXPECT_EQ(e.ambiguous, c.ambiguous) << c.field;
  }
}

// Random doubles written with 1 to 17 digits in both notations, read back.
TEST(TableNumber, SameDoubleAsStrtodOverRandomTexts) {
  std::mt19937_64 random(20261230);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::ldexp(static_cast<double>(random() >> 11), -53) *
                         std::pow(10.0, static_cast<int>(random() % 40) - 20);
    char text[64];
    const int digits = 1 + static_cast<int>(random() % 17);
    std::snprintf(text, sizeof text, i % 2 != 0 ? "%.*e" : "%.*f", digits, value);
    double v = 0;
    ASSERT_EQ(parse_number(text, false, v), number_status::ok) << text;
    ASSERT_EQ(bits(v), bits(std::strtod(text, nullptr))) << text;
  }
}

// A number at the start of a field, as the row reader takes it: strtod's
// double and the end where strtod stops, over decimals of every length (up to
// and past 2^53 and 19 digits, up to 25 after the mark), with and without
// an exponent, and what may follow them.
TEST(TableNumber, LeadingNumberIsStrtods) {
  using gascalc_number::read_leading_number;
  std::mt19937_64 random(20261231);
  const auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
  };
  const std::string edges[] = {"9007199254740992",
                               "9007199254740993",
                               "9007199254740993.0",
                               "900719925474099.25",
                               "1234567890123456789",
                               "12345678901234567890",
                               "0.1234567890123456789",
                               "0.0000000000000000000001",
                               "0.00000000000000000000001",
                               "5.",
                               ".5",
                               "0"};
  // The tails after the first five as long as a row's rest, which is read
  // eight bytes at a time.
  const char* const tails[] = {"",
                               ";7",
                               " ",
                               "\t",
                               "e3",
                               "E-2",
                               "e",
                               "e+",
                               "x",
                               ".5",
                               ";250.351;0.7628;3.460",
                               " 1234567890",
                               "e-12;5;6;7;8;9",
                               "12345678;9",
                               ".25;12345678901234567890"};
  for (int i = 0; i < 40000; ++i) {
    std::string number;
    if (i < 12 * 15) {
      number = edges[i / 15];
    } else {
      const int before = static_cast<int>(random() % 11), after = static_cast<int>(random() % 26);
      number = digits(before);
      if (random() % 4 != 0) number.append(1, '.').append(digits(after));
      if (number.empty() || number == ".") number.assign(1, '7');
    }
    if (random() % 4 == 0) number.insert(0, 1, random() % 2 != 0 ? '-' : '+');
    const std::string tail = tails[i % 15];
    std::string text = number + tail;
    const bool comma = i % 3 == 0 && text.find('.') == number.find('.');
    if (comma && number.find('.') != std::string::npos) text[number.find('.')] = ',';
    char* c_end = nullptr;
    std::string c_text = text;
    for (char& ch : c_text) ch = ch == ',' ? '.' : ch;
    const double expected = std::strtod(c_text.c_str(), &c_end);
    double v = 0;
    const char* end = read_leading_number(
        text.data(), text.data() + text.size(),
        comma ? gascalc_number::decimal_mark::comma : gascalc_number::decimal_mark::point, v);
    ASSERT_NE(end, nullptr) << text;
    EXPECT_EQ(end - text.data(), c_end - c_text.c_str()) << text;
    ASSERT_EQ(bits(v), bits(expected)) << text;
  }
}

TEST(TableNumber, ResultTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    int digits;
    char mark;
    const char* text;
  } cases[] = {
      {0.7, 0, '.', "0.7"},
      {0.7, 0, ',', "0,7"},
      {36.826256749229046, 0, '.', "36.826256749229046"},
      {1.2009258235872567e-05, 0, ',', "1,2009258235872567e-05"},
      {1.2009258235872567e-05, 9, '.', "1.20092582e-05"},
      {0.99536239, 9, '.', "0.99536239"},  // trailing zeros dropped, as %G does
      {12, 9, ',', "12"},
      {12, 0, '.', "12"},
      {inf, 0, '.', "inf"},
      {-inf, 9, '.', "-inf"},
      {nan, 0, '.', "nan"},
      {-nan, 9, ',', "nan"},  // the sign of a NaN means nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatted(c.value, c.digits, c.mark), c.text) << c.value << " digits " << c.digits;
  }
}

// The shortest form is std::to_chars's byte for byte, which format_number
// wrote before it had its own writer: over random bits, the doubles of every
// binary exponent the writer handles with their neighbours (the powers of
// two have an interval closer below), short decimals as tables hold them and
// their neighbours, and the lengths where the fixed and the exponent forms
// trade places.
TEST(TableNumber, ShortestIsToCharsByteForByte) {
  const auto check = [](double v) {
    for (const double x : {v, -v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
      char expected[64];
      char* end = std::to_chars(expected, expected + sizeof expected, x).ptr;
      ASSERT_EQ(formatted(x, 0), std::string(expected, static_cast<size_t>(end - expected)))
          << bits(x);
    }
  };
  for (int q = -1080; q <= 1024; ++q) check(std::ldexp(1.0, q));
  for (int q = -80; q <= 60; ++q) {
    for (const double m : {1.0, 1.5, 1.9999999999999998, 1.2345678901234567})
      check(std::ldexp(m, q));
  }
  for (int e = -25; e <= 25; ++e) {
    for (const double m : {1.0, 9.999999999999998, 1.5, 2.0, 5.0, 1.2345, 1.23456789012345}) {
      check(m * std::pow(10.0, e));
    }
  }
  for (const double v : {0.0, 0.001, 0.0001, 0.00012, 0.00001, 1e5, 1e6, 123456.0, 1234567.0,
                         12345678.0, 9007199254740991.0, 9007199254740992.0, 4503599627370496.5,
                         0.30000000000000004, 1.2009258235872567e-05, 2.2250738585072014e-308,
                         4.9406564584124654e-324, 1.7976931348623157e308}) {
    check(v);
  }
  std::mt19937_64 random(20261231);
  for (int i = 0; i < 100000; ++i) {
    uint64_t b = random();
    if (i % 2 == 0) b = (b & ~(uint64_t{0x7FF} << 52)) | (uint64_t{940 + random() % 140} << 52);
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    if (!std::isfinite(v)) continue;
    check(v);
    char text[40];
    std::snprintf(text, sizeof text, "%llue%d",
                  static_cast<unsigned long long>(random() % 100000000000000000),
                  static_cast<int>(random() % 60) - 40);
    check(std::strtod(text, nullptr));
    std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 8),
                  std::ldexp(static_cast<double>(random() >> 11), -53) * 5000);
    check(std::strtod(text, nullptr));
  }
}

// The shortest form reads back to the same double; N digits are %.*G's.
TEST(TableNumber, ShortestReadsBackAndDigitsAgreeWithPrintf) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    double value;
    const uint64_t b = random();
    std::memcpy(&value, &b, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string shortest = formatted(value, 0);
    double back = 0;
    ASSERT_EQ(parse_number(shortest, false, back), number_status::ok) << shortest;
    ASSERT_EQ(bits(back), bits(value)) << shortest;
    const int digits = 1 + i % 17;
    char text[64];
    std::snprintf(text, sizeof text, "%.*G", digits, value);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ASSERT_EQ(formatted(value, digits), lower) << "digits " << digits;
  }
}

}  // namespace
