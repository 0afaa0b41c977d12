// Dialects of gascalc-batch's tables: the separator found on the first
// line, fields split as spreadsheets quote them, and headers mapped.
#include <gtest/gtest.h>

#include <string>

#include "table/dialect.h"
#include "table/header.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(joined(c.line, c.sep), c.fields) << c.line;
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
