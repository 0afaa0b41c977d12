// gascalc-batch's row reader over the first five fields: numbers straight
// off the line, and the errors of the lines that are no record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table/record.h"

using namespace gascalc_table;

namespace {

TEST(TableRow, FirstFiveFields) {
  const struct {
    const char* line;
    separator sep;
    const char* error;  // "" for a record
  } cases[] = {
      {"5,300,0.7,1,1", ',', ""},
      {" 5 , 300 ,0.7,1,1 ", ',', ""},
      {"5,300,0.7,1,1,extra,fields", ',', ""},
      {"+5,300,.7,1.,1E0", ',', ""},
      {"\"5\",300,0.7,1,1", ',', ""},
      {"5,\t300,0.7,1,1", ',', ""},
      {"5;300;0,7;1;1", ';', ""},
      {"5;300;0.7;1;1,5", ';',
       "field 3 (den): 0.7 in a file whose decimal mark is a comma: write 0,7"},
      {"5\t300\t0,7\t 1\t1", '\t', ""},
      {"5 300\t0,7  1 1 x", ' ', ""},
      {"5,300,0.7,1,1e", ',', "field 5 (n2): not a number: '1e'"},
      {"5,300,0.7,1", ',', "field 5 (n2): missing"},
      {"5,300,,1,1", ',', "field 3 (den): empty"},
      {"5,300,0.7x,1,1", ',', "field 3 (den): not a number: '0.7x'"},
      {"5,300,0.7 1,1,1", ',', "field 3 (den): not a number: '0.7 1'"},
      {"5;300;1.5,3;1;1", ';', "field 3 (den): not a number: '1.5,3'"},
      {"5;300;0,7;1 234;1", ';', ""},
      {"5;300;0,7;1.234,5;1", ';',
       "field 4 (co2): 1.234,5 in a file whose decimal mark is a comma: a thousands separator? "
       "write 1234,5"},
      {"5;300;0,7;1,234.5;1", ';', "field 4 (co2): not a number: '1,234.5'"},
      {"5 300 0.7 1 1x", ' ', "field 5 (n2): not a number: '1x'"},
      {"-,300,0.7,1,1", ',', "field 1 (p): no value ('-')"},
  };
  const layout lay = first_five_layout();
  for (const auto& c : cases) {
    gascalc::record_result in;
    std::string error;
    // The table's mark: a comma where one is no separator and the line has
    // one, else a point.
    const std::string_view line = c.line;
    const decimal_mark mark = c.sep != ',' && line.find(',') != std::string_view::npos
                                  ? decimal_mark::comma
                                  : decimal_mark::point;
    const record_status status = read_record(c.line, lay, c.sep, mark, in, error);
    EXPECT_EQ(status, *c.error == '\0' ? record_status::ok : record_status::bad) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
}

}  // namespace
