// The table options, once: each with its names on every front (gascalc-batch's
// flags, the table endpoint's URL parameters), its value and its help.
// Messages name an option as the front that reads it spells it: "-c p=FIELD"
// for gascalc-batch, "column=p=FIELD" over HTTP. (What each option sets:
// options.h.)
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace gascalc_table {

// Who reads the options, for the way messages name them.
enum class option_front { batch, http };

// The table options, in the order they are set (and listed in help).
enum class table_option {
  delimiter,
  decimal,
  digits,
  column,
  constant,
  const_from_title,
  unit,
  pressure,
  compare,
  tolerance,
  encoding,
  skip,
  header,
  replace,
  sheet,
  format
};
constexpr size_t table_option_count = 16;

// A value of an option that gascalc-batch gives as a flag of its own
// (--decimal-comma is decimal=comma); a value with no name is the default,
// given over HTTP only (replace=no).
struct option_flag {
  const char* name = nullptr;   // "--decimal-comma"
  const char* value = nullptr;  // "comma"
  const char* help = nullptr;
};

// One table option.
struct table_option_info {
  table_option id;
  const char* parameter;             // its URL parameter: "column"
  const char* names;                 // gascalc-batch's, for CLI11: "-c,--column"; "" for flags only
  const char* said;                  // how gascalc-batch's messages name it: "-c"
  const char* type;                  // its value: "INPUT=FIELD", "N", "comma|point"
  bool repeatable;                   // given more than once, each adds
  const char* help;                  // gascalc-batch's help line (for an option with a value)
  std::array<option_flag, 2> flags;  // gascalc-batch's flags, for an option of named values
};

// Every table option, in table_option's order.
extern const std::array<table_option_info, table_option_count> table_options;

// The option named `parameter` (its URL parameter), or nullptr.
const table_option_info* table_option_named(std::string_view parameter);

// The option with `value` as `front` spells it: "-c p=3", "--pressure gauge",
// "--decimal-comma", "--header" for gascalc-batch; "column=p=3",
// "pressure=gauge", "decimal=comma", "header=yes" over HTTP. Without a value,
// the option's name alone ("-c", "column"). Allocates.
std::string spelled(option_front front, table_option option, std::string_view value = {});

}  // namespace gascalc_table
