// What the table options set, with the types of their values: the dialect
// fixed in advance, each file's start, and where each input is read and in
// what unit; the one function that sets an option by name and value, and
// the checks of the options together. The options themselves, their names
// and their spelling: option_table.h.
#pragma once

#include <gascalc/messages.h>
#include <gascalc/units.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/dialect.h"
#include "table/encoding.h"
#include "table/names.h"
#include "table/note.h"
#include "table/option_table.h"
#include "table/record.h"

namespace gascalc_table {

// What the options fix in advance; 0 where the input decides.
struct dialect_choice {
  separator sep = 0;      // ',', ';', '\t', ' '
  char mark = 0;          // output decimal mark: '.' or ','
  int digits = 0;         // 0: shortest
  bool workbook = false;  // --format xlsx: the output is an .xlsx workbook, not text
};

// What the options say about each input.
struct input_options {
  struct choice {
    enum class kind { none, field_number, field_name, constant };
    kind how = kind::none;
    int field = -1;    // zero-based, for field_number
    std::string name;  // as typed, for field_name
    double value = 0;  // for constant
  };
  std::array<choice, all_inputs> column;            // -c and --const
  std::array<choice, all_compared> compare;         // --compare: fields only
  tolerances tolerance{};                           // --tolerance
  std::array<bool, all_compared> tolerance_said{};  // by QUANTITY=, which a plain one leaves
  bool plain_tolerance = false;                     // a --tolerance PCT for all was given
  std::array<std::optional<gascalc::unit>, all_inputs> unit;  // -u
  pressure_kind unit_kind = pressure_kind::unsaid;            // what -u p=UNIT says ("barg")
  pressure_kind pressure = pressure_kind::unsaid;             // --pressure
  gascalc::gas_method method = gascalc::gas_method::nx19;     // --method
  bool const_from_title = false;             // --const-from-title: title lines' name;value pairs
  option_front front = option_front::batch;  // how messages name the options
  // The language of the library's refusals in a row's or a constant's message.
  gascalc::language language = gascalc::language::english;
};

// Adds the value of one -c option, "INPUT=FIELD" or several joined by
// commas ("p=3,t=4"; a comma followed by anything but "INPUT=" belongs to
// the name, as in "p=Давление, МПа"). FIELD is a number from 1 or a header
// name. False, with `error` set, for a malformed value or an input given
// twice. Allocates.
bool add_column_option(std::string_view value, input_options& opts, std::string& error);

// Adds the value of one --const option, "INPUT=NUMBER[,INPUT=NUMBER]..."
// (a decimal comma allowed: "co2=1,1"). False with `error` as above.
bool add_const_option(std::string_view value, input_options& opts, std::string& error);

// Adds the value of one -u option, "INPUT=UNIT[,INPUT=UNIT]..." with the
// spellings of gascalc::parse_unit. False with `error` for an unknown unit
// (listing the input's units), a unit of another quantity, or twice.
bool add_unit_option(std::string_view value, input_options& opts, std::string& error);

// Adds the value of one --compare option, "QUANTITY=FIELD" with QUANTITY k,
// z or vc and FIELD a field number from 1 or a header name (all of the rest,
// commas included). False with `error` for a malformed value or a quantity
// given twice. Allocates.
bool add_compare_option(std::string_view value, input_options& opts, std::string& error);

// Takes the value of one --tolerance: "PCT" for every compared quantity, or
// "QUANTITY=PCT" (a '%' after it allowed), or for vc a volume "vc=0.02m3"
// (the unit a volume unit), several joined by commas ("k=0.05,vc=0.02m3");
// a number 0 or more, a decimal comma allowed. A quantity's own tolerance
// holds whatever order the options come in. False with `error` for a
// malformed value, a quantity given twice, or a volume for k or z.
bool add_tolerance_option(std::string_view value, input_options& opts, std::string& error);

// Takes the value of --pressure: "absolute" or "gauge" (any case). False with
// `error` for any other value or when given twice.
bool add_pressure_option(std::string_view value, input_options& opts, std::string& error);

// Takes the value of --method: a method's name (any case), "nx19" or
// "gross". False with `error` for any other value.
bool add_method_option(std::string_view value, input_options& opts, std::string& error);

// Forced by --header or --no-header, or decided by the lines.
enum class header_mode { automatic, present, absent };

// What the options say about each file's start and inputs.
struct table_choice {
  input_options inputs;  // -c, --const, -u
  header_mode header = header_mode::automatic;
  std::optional<text_encoding> encoding;  // of the headers; detected when not given
  long skip = 0;                          // lines of each file passed through first
  bool replace = false;  // a header's result columns (our own output) are computed again
  bool tell = false;  // a note per input of each file (where it is read), and an end-of-file mark
  // The run's summary is reported: where k or z is compared, the other
  // method computes those rows too, for the summary's line against each.
  bool summary = true;
  std::string sheet;  // a workbook's sheet to read (--sheet): a name or a number from 1; "" first
};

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

// An option's refusal: the note that words it and the input it is about.
struct option_refusal {
  table_note note;
  std::optional<input> about;
};

// set_table_option with its refusal as a note (note.h), for its words in
// another language: const_not_a_number with its arguments and input, any
// other as option_refused with its English words.
// False on a refusal. Allocates.
bool take_table_option(const table_option_info& option, std::string_view value,
                       dialect_choice& choice, table_choice& start, options_given& given,
                       option_refusal& refusal);

// After every option is set: "" or what they get wrong together (a field
// given for two inputs, a unit for patm when patm is not given, a decimal
// comma with a comma for the separator).
std::string finish_table_options(const dialect_choice& choice, const table_choice& start);

// The message when the output's decimal comma meets a comma separator (said
// or found in a file): "--decimal-comma needs a separator other than a
// comma", in `lang`.
std::string comma_conflict(option_front front, gascalc::language lang = gascalc::language::english);

// ---- What the options' checks share with the layouts -------------------------

// Claims field `field` (zero-based) in `owner` (grown as needed; -1: free)
// for `role`: an input, or all_inputs + q for the field compared of q. False
// with `error` set when another role holds it ("-c: field 3 is given for both
// p and t").
bool claim_field(option_front front, std::vector<int>& owner, int field, int role,
                 std::string& error);

// A role's name: the input's, or "QUANTITY compared" for all_inputs + q.
std::string role_name(int role);

// "-u IN=UNIT: IN is not read; give it with -c IN=FIELD or --const IN=NUMBER",
// the words of note_id::unit_not_read with unit_not_read_args. Allocates.
std::string unit_not_read(option_front front, input in, gascalc::unit u);
std::vector<std::string> unit_not_read_args(option_front front, input in, gascalc::unit u);

// What to add where a pressure unit that is not known looks gauge: how to
// say a gauge pressure and give patm.
std::string gauge_hint(option_front front);

// Checks what the options alone can get wrong: a field given for two inputs,
// a unit for patm when patm is not given. False with `error` set as
// map_header would.
bool check_options(const input_options& opts, std::string& error);

}  // namespace gascalc_table
