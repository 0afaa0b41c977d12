// gascalc-batch's row reader: the shortcut over the first five fields reads
// exactly what the field by field reading reads, errors included.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "table/row.h"

using namespace gascalc_table;

namespace {

TEST(BatchRow, ShortcutAgreesWithFields) {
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
      {"5;300;0.7;1;1,5", ';', ""},
      {"5\t300\t0,7\t 1\t1", '\t', ""},
      {"5 300\t0,7  1 1 x", ' ', ""},
      {"5,300,0.7,1,1e", ',', "field 5 (n2): not a number"},
      {"5,300,0.7,1", ',', "field 5 (n2): missing"},
      {"5,300,,1,1", ',', "field 3 (den): empty"},
      {"5,300,0.7x,1,1", ',', "field 3 (den): not a number"},
      {"5,300,0.7 1,1,1", ',', "field 3 (den): not a number"},
      {"5;300;1.5,3;1;1", ';', "field 3 (den): not a number"},
      {"5 300 0.7 1 1x", ' ', "field 5 (n2): not a number"},
      {"-,300,0.7,1,1", ',', "field 1 (p): not a number"},
  };
  for (const auto& c : cases) {
    output_format f;
    f.sep = c.sep;
    f.comma_in_numbers = c.sep != ',';
    double fast[input_count], slow[input_count];
    std::string fast_error, slow_error;
    const bool fast_ok = read_inputs(c.line, first_five, f, fast, fast_error);
    const bool slow_ok = read_inputs_by_fields(c.line, first_five, f, slow, slow_error);
    EXPECT_EQ(fast_ok, *c.error == '\0') << c.line;
    EXPECT_EQ(fast_error, c.error) << c.line;
    EXPECT_EQ(slow_ok, fast_ok) << c.line;
    EXPECT_EQ(slow_error, fast_error) << c.line;
    if (fast_ok && slow_ok) {
      EXPECT_EQ(std::memcmp(fast, slow, sizeof fast), 0) << c.line;
    }
  }
}

}  // namespace
