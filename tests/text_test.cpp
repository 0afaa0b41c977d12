// The text rules every part shares: the one quoting of messages, trimming,
// case and the CR of a line end.
#include "calc/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gascalc::text;

TEST(Text, QuoteForMessages) {
  std::string ya;
  for (int i = 0; i < 81; ++i) ya += "я";
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"  abc\t", "'abc'"},  // blanks around dropped
      {"", "''"},
      {std::string(80, 'a'), "'" + std::string(80, 'a') + "'"},
      {std::string(81, 'a'), "'" + std::string(80, 'a') + "...'"},
      {ya, std::string(1, '\'').append(ya, 0, 160).append("...'")},  // whole letters, 80 of them
      {"a\tb\rc\nd", "'a\\tb\\rc\\nd'"},
      {std::string("a\x01") + '\0' + "\x7F" + "b", "'a\\x01\\x00\\x7Fb'"},
      {"\xCF\xE0\xF1", "'\xCF\xE0\xF1'"},  // Windows-1251 bytes, for the message to convert
  };
  for (const auto& c : cases) EXPECT_EQ(quote(c.text), c.quoted) << c.text;
}

TEST(Text, BlanksCaseAndLineEnds) {
  EXPECT_EQ(trim(" \t a b \t"), "a b");
  EXPECT_EQ(trim(" \xC2\xA0"), "\xC2\xA0");  // a no-break space is no blank here
  EXPECT_TRUE(is_blank_line(" \t "));
  EXPECT_TRUE(is_blank_line(""));
  EXPECT_FALSE(is_blank_line(" \r"));
  EXPECT_EQ(without_cr("a\r"), "a");
  EXPECT_EQ(without_cr("a\r\r"), "a\r");
  EXPECT_EQ(without_cr("a"), "a");
  EXPECT_EQ(ascii_lower("Content-TYPE Дата"), "content-type Дата");
  EXPECT_TRUE(same_ignoring_case("Transfer-Encoding", "transfer-encoding"));
  EXPECT_FALSE(same_ignoring_case("Дата", "дата"));  // ASCII letters only
  EXPECT_FALSE(same_ignoring_case("host", "hosts"));
}

}  // namespace
