// Dialects of gascalc-batch's tables: the separator found on the first
// line, fields split as spreadsheets quote them, and headers mapped.
#include <gtest/gtest.h>

#include <string>

#include "table/dialect.h"
#include "table/layout.h"
#include "table/start.h"

using namespace gascalc_table;

namespace {

std::string joined(const std::string& line, separator sep) {
  std::string out;
  for (const std::string_view f : all_fields(line, sep)) {
    out += '[';
    out += f;
    out += ']';
  }
  return out;
}

TEST(TableDialect, SeparatorFromTheFirstLine) {
  const struct {
    const char* line;
    separator sep;
  } cases[] = {
      {"5,300,0.7,1,1", ','},
      {"5;300;0,7;1;1", ';'},
      {"5\t300\t0,7\t1\t1", '\t'},
      {"5 300 0.7 1 1", ' '},
      {"  5   300  0.7 1 1", ' '},
      {"5 300 0,7 1 1", ' '},       // blanks with a decimal comma
      {"p, t, den, co2, n2", ','},  // a header between commas
      {"p t den co2 n2", ' '},
      {"\"a;b\",5,300,0.7,1,1", ','},  // a quoted semicolon is no separator
      {"time\tp;x", '\t'},
      {"2024-01-01 10:00,5,300,0.7,1,1", ','},
      {"\"a;b\"\"c;\td\",\"e\tf\"", ','},             // doubled quotes inside, a tab in quotes
      {"0123456789abcdef;0123456789abcdef\t", '\t'},  // a tab after long stretches
      {"x,\"open;\tquote", ','},                      // an unclosed quote runs to the end
  };
  for (const auto& c : cases) EXPECT_EQ(detect_separator(c.line), c.sep) << c.line;
}

TEST(TableDialect, FieldsAsTheyCame) {
  const struct {
    const char* line;
    separator sep;
    const char* fields;
  } cases[] = {
      {"5,300,0.7", ',', "[5][300][0.7]"},
      {"a,,b,", ',', "[a][][b][]"},
      {"", ',', "[]"},
      {" 5 ; 300 ", ';', "[ 5 ][ 300 ]"},
      {"\"a,b\",c", ',', "[\"a,b\"][c]"},
      {"\"a\"\",b\",c", ',', "[\"a\"\",b\"][c]"},
      {"  \"a,b\" ,c", ',', "[  \"a,b\" ][c]"},
      {"x\"a,b\",c", ',', "[x\"a][b\"][c]"},  // a quote inside a field is a character
      {"\"open,c", ',', "[\"open,c]"},        // an unclosed quote runs to the end
      {"5\t\t7", '\t', "[5][][7]"},
      {"  5  300\t0,7 ", ' ', "[5][300][0,7]"},
      {"\"a b\" c", ' ', "[\"a b\"][c]"},
      {"   ", ' ', ""},
      // Fields and runs of blanks longer than eight bytes, bytes beyond
      // ASCII beside blanks and quotes.
      {"0123456789abcdef,x", ',', "[0123456789abcdef][x]"},
      {"  0123456789abcdef\t\t  \t x\"y z\"w   ", ' ', "[0123456789abcdef][x\"y z\"w]"},
      {"\xA0\x89\xA2\xA0\x89\xA2\xA0\x89\xA2 \x89", ' ',
       "[\xA0\x89\xA2\xA0\x89\xA2\xA0\x89\xA2][\x89]"},
      {"abcdefghijk\"lmnop qr\"", ' ', "[abcdefghijk\"lmnop qr\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.line, c.sep), c.fields) << c.line;
}

// The ends of the records in `text`, as offsets after their line ends,
// scanned in pieces of `piece` bytes; "|open" when a quote is left open.
std::string record_ends(std::string_view text, separator sep, size_t piece) {
  record_scanner records(sep);
  std::string out;
  const char* const d = text.data();
  for (size_t at = 0; at < text.size();) {
    const size_t end = std::min(text.size(), at + piece);
    const char* e = records.scan(d + at, d + end, true);
    if (e == nullptr) {
      at = end;
      continue;
    }
    at = static_cast<size_t>(e - d);
    out += std::to_string(at) + " ";
  }
  return out + (records.in_quotes() ? "|open" : "|");
}

TEST(TableDialect, RecordsEndOutsideQuotes) {
  const struct {
    const char* text;
    separator sep;
    const char* ends;
  } cases[] = {
      {"a,b\nc\n", ',', "4 6 |"},
      {"a,\"b\nc\",d\ne\n", ',', "10 12 |"},        // a line end in quotes
      {"a,\"b\"\"\nc\"\"\"\nd\n", ',', "12 14 |"},  // doubled quotes inside
      {"a,  \"b\nc\"\n", ',', "10 |"},              // spaces before the quote
      {"a,x\"b\nc\"\n", ',', "6 9 |"},              // a quote inside a field is a character
      {"\"a\nb\";\"c\r\nd\"\r\n", ';', "14 |"},
      {"a;\"b\nc", ';', "|open"},    // open at the end
      {"a,\"b\nc\n", ';', "5 7 |"},  // a comma is no separator here
      {"a,\"b\nc\n", record_scanner::any_separator, "|open"},
      {"a\t\"b\nc\"\n", record_scanner::any_separator, "8 |"},
      {"\"a b\nc\"\n", ' ', "5 8 |"},  // with blanks a record is a line
      {"\"a\nb\"\n", record_scanner::lines, "3 6 |"},
      {"\"\"\n\"\"\"\"\n", ',', "3 8 |"},
  };
  for (const auto& c : cases) {
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{1000}}) {
      EXPECT_EQ(record_ends(c.text, c.sep, piece), c.ends) << c.text << ", pieces of " << piece;
    }
  }
}

TEST(TableDialect, LineEndsCounted) {
  const struct {
    std::string text;
    char c;
    long count;
  } cases[] = {
      {"", '\n', 0},
      {"abcdefgh\n", '\n', 1},
      {std::string(17, '\n'), '\n', 17},
      {"\x8A\n\x8A\n\x0B\n\x09\n\x8A\x0A", '\n', 5},  // bytes that differ by a bit
      {"a\rb\r\n\r\r\r\r\r\r\r", '\r', 9},
      {std::string(19, '\xFF'), '\xFF', 19},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_byte(c.text.data(), c.text.data() + c.text.size(), c.c), c.count) << c.text;
  }
  // Every stretch of a text, whatever its start and length: as many as
  // one by one.
  const std::string text = "1\n22\n\n333\n\x8A\n\x0A\xCA\n4444\n\n\n55555\n\n";
  for (size_t from = 0; from <= text.size(); ++from) {
    for (size_t to = from; to <= text.size(); ++to) {
      long expected = 0;
      for (size_t i = from; i < to; ++i) expected += text[i] == '\n' ? 1 : 0;
      EXPECT_EQ(count_byte(text.data() + from, text.data() + to, '\n'), expected)
          << from << ".." << to;
    }
  }
}

TEST(TableDialect, SplitStopsAtMax) {
  std::string_view fields[2];
  EXPECT_EQ(split_fields("a,b,c,d", ',', fields, 2), 2);
  EXPECT_EQ(fields[1], "b");
}

TEST(TableDialect, HeaderOrData) {
  const struct {
    const char* line;
    separator sep;
    bool header;
  } cases[] = {
      {"5,300,0.7,1,1", ',', false}, {"5,300,0.7,1,1,", ',', false},  // an empty field is no header
      {"5;300;0,7;1;1", ';', false}, {"5,300,0,7,1", ',', false},     {"p,t,den,co2,n2", ',', true},
      {"5,300,abc,1,1", ',', true},  {"5,300,1e999,1,1", ',', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_header_line(c.line, c.sep, std::nullopt, {}), c.header) << c.line;
  }
}

TEST(TableDialect, HeaderNamesTheColumns) {
  const struct {
    const char* line;
    separator sep;
    std::array<int, 5> cols;  // {-1} when the header is refused
    const char* error;        // its first line
  } cases[] = {
      {"p,t,den,co2,n2", ',', {0, 1, 2, 3, 4}, ""},
      {"time;meter;N2;CO2;Den;T;P", ';', {6, 5, 4, 3, 2}, ""},
      {" \"p\" , \"T\" ,den,xy,xa", ',', {0, 1, 2, 3, 4}, ""},
      {"Pressure\tTemperature\tDensity\tco2\tn2\tnote", '\t', {0, 1, 2, 3, 4}, ""},
      {"p t den co2 n2 extra", ' ', {0, 1, 2, 3, 4}, ""},
      {"p,t,den,co2", ',', {-1}, "the header names no field for n2"},
      {"p,t,den,co2,n2,P",
       ',',
       {-1},
       "fields 1 'p' and 6 'P' both name p: choose one with -c p=FIELD"},
      {"a,b,c,d,e", ',', {-1}, "the header names no field for p, t, den, co2 and n2"},
  };
  for (const auto& c : cases) {
    table_map map;
    std::string error;
    const bool ok = map_header(c.line, c.sep, text_encoding::utf8, {}, map, error);
    EXPECT_EQ(ok, c.cols[0] >= 0) << c.line;
    if (ok) {
      for (size_t k = 0; k < 5; ++k) EXPECT_EQ(map.lay.inputs[k].field, c.cols[k]) << c.line;
    }
    EXPECT_EQ(error.substr(0, error.find('\n')), c.error) << c.line;
  }
}

}  // namespace
