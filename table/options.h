// The table options, once: each with its names on every front (gascalc-batch's
// flags, the table endpoint's URL parameters), its value and its help, and
// the one function that sets an option by name and value. Messages name an
// option as the front that reads it spells it: "-c p=FIELD" for
// gascalc-batch, "column=p=FIELD" over HTTP.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace gascalc_table {

struct dialect_choice;
struct table_choice;

// Who reads the options, for the way messages name them.
enum class option_front { batch, http };

// The table options, in the order they are set (and listed in help).
enum class table_option {
  delimiter,
  decimal,
  digits,
  column,
  constant,
  unit,
  pressure,
  compare,
  tolerance,
  encoding,
  skip,
  header,
  sheet
};
constexpr size_t table_option_count = 13;

// A value of an option that gascalc-batch gives as a flag of its own
// (--decimal-comma is decimal=comma).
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

// "" when `text` is a whole number from `low` to `high` (set in `value`),
// else why not: "a number is expected, not 'x'", "18 is not in 0 to 17".
std::string whole_number_problem(std::string_view text, long low, long high, long& value);

// Which options have been given: a second value of one that is not
// repeatable is refused.
using options_given = std::array<bool, table_option_count>;

// Sets `option` to `value`: into `choice` (the dialect) or `start` (each
// file's start and inputs), naming options in messages as
// start.inputs.front spells them. Returns "" or the message, which starts
// with the option as given ("-c p=9: ...", "column=p=9: ..."). What depends
// on several options is checked by finish_table_options, so their order does
// not matter. Allocates.
std::string set_table_option(const table_option_info& option, std::string_view value,
                             dialect_choice& choice, table_choice& start, options_given& given);

// After every option is set: "" or what they get wrong together (a field
// given for two inputs, a unit for patm when patm is not given, a decimal
// comma with a comma for the separator).
std::string finish_table_options(const dialect_choice& choice, const table_choice& start);

// The message when the output's decimal comma meets a comma separator (said
// or found in a file): "--decimal-comma needs a separator other than a comma".
std::string comma_conflict(option_front front);

}  // namespace gascalc_table
