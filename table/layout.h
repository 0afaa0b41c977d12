// Which field holds which input: a header's fields read by the name rules
// (names.h), with its units row, and the options' choices (-c, --const, -u,
// --pressure, --compare) made into a layout, with the kind of pressure and
// where each unit came from; or the message that says why there is none.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/dialect.h"
#include "table/encoding.h"
#include "table/names.h"
#include "table/note.h"
#include "table/options.h"
#include "table/record.h"

namespace gascalc_table {

// Where a unit came from, for telling the user.
enum class unit_origin { default_unit, header, units_row, option, as_p, title };

// Why a title's pair gives no constant.
enum class title_problem {
  none,
  not_an_input,  // its name is no input's, understood whole
  per_row,       // p, t or v: read from each row
  unit,          // its unit is not read, or not its input's (`detail` says which)
  value          // its value may be a thousands separator's (`detail`)
};

// A value a title line gives as a name;value pair ("Плотность, кг/м3;0,6820"),
// as read: the input its name stands for and the unit written with it, or
// why it gives no constant.
struct title_value {
  std::string name;                   // as written (UTF-8)
  std::string value_text;             // as written
  std::optional<input> in;            // the input the name stands for, whole
  double value = 0;                   // read with either decimal mark
  std::optional<gascalc::unit> unit;  // the unit the name writes; none: none written
  title_problem problem = title_problem::none;
  std::string detail;
};

// Where the kind of pressure came from, for telling the user.
enum class kind_origin { none, name, unit, option, patm_given };

// A table's layout and what it was made of.
struct table_map {
  layout lay;                                      // prepared
  std::array<std::string, all_inputs> field_text;  // the input's header field as written (UTF-8)
  std::array<std::string, all_compared> compared_text;  // likewise for the compared fields
  std::array<unit_origin, all_inputs> unit_from{};
  pressure_kind kind = pressure_kind::unsaid;  // of p
  kind_origin kind_from = kind_origin::none;
  std::array<std::string, all_inputs> title_name;  // the title's name of a constant it gives
  std::array<std::string, all_inputs>
      title_agrees;       // of a --const that a title's value agrees with
  std::string barometer;  // a barometer field carried, not used (p absolute), as written
  int barometer_field = -1;
  // With v_index, the field named v, carried, as a message labels it.
  std::string v_beside_index;
  bool header = false;
  separator sep = ',';  // the header's fields are split by
  text_encoding encoding = text_encoding::utf8;
  // The header and its units row as written (UTF-8; "" for none), also when
  // map_header fails; field_texts splits them. Held as the lines, so that a
  // header of a million fields costs its length.
  std::string header_text;
  std::string units_text;
  // When map_header fails for want of inputs: those inputs, and the fields
  // (zero-based) that look like each, as its message lists them.
  std::vector<input> missing;
  std::vector<std::pair<input, int>> look_alike;
  // When it fails as nothing says whether p beside the barometer field
  // (barometer_field) is absolute or gauge: --pressure is needed.
  bool kind_needed =
      false;  // When it fails with one of the refusals the notes' table words (note.h,
  // from kind_unsaid on): its id, arguments, and the input it is about;
  // no_layout when the message is one of the others, in English alone.
  note_id refusal = note_id::no_layout;
  std::vector<std::string> refusal_args;
  std::optional<input> refusal_input;
};

// The layout that the header `line` (split by `sep`, in `enc`) and the
// options give. Inputs the options leave open are found by name; a header
// unit applies unless -u names one. False, with `error` set to the message,
// when: a field number is beyond the header's fields; a name matches no
// field or several; a field is given for two inputs; two fields name one
// input (but a den field that says standard conditions wins over one that
// says none); an input is not found (the message shows the fields, those
// that look like the input, and why, as for a p or t at standard
// conditions, the accepted names and the use of -c); a field is nothing but
// a unit; a name has two units; a header unit is unknown or of another
// quantity; a field -c picks has, without -u, words in a unit's place that
// are not read ("Давление (мин)", "Рабс атм"); the pressure kind is
// contradicted or cannot be told (see pressure_rule); a constant patm is no
// atmospheric pressure; -u names an input that is not read. A field -c
// picks keeps the unit and kind its name says. Allocates.
//
// The kind of pressure: gauge when the name, its unit, -u or --pressure say
// so, or when nothing says and patm is given by -c or --const; absolute when
// they say so, or when nothing says and no patm is there. patm is added to a
// gauge p only: a gauge p needs patm; an absolute p with -c patm or --const
// patm is a contradiction; an absolute p beside a barometer field found by
// its name carries that field unused; an unsaid p beside one is an error
// that asks for --pressure.
//
// `units`, when not empty, is the units row under the names (see
// is_units_row): its units are those of the fields above them; a unit there
// that contradicts one in the name is an error.
//
// `titles` are the values that title lines above the header give as
// name;value pairs. With opts.const_from_title each is the constant of its
// input, in the unit its name writes (else as --const is), unless -c picks a
// field for that input. False with `error` when a pair gives no constant
// (its problem), when two pairs give one input two values, when a --const of
// its input has another value, when -u says another unit than the name, or
// when a field of the header names its input too (say which with -c or
// --const). Without it, the message for a header that lacks inputs the
// titles give says to take them with --const-from-title.
bool map_header(std::string_view line, separator sep, text_encoding enc, const input_options& opts,
                table_map& map, std::string& error, std::string_view units = {},
                const std::vector<title_value>& titles = {});

// The fields of `text` (UTF-8) split by `sep`, each as written. Allocates.
std::vector<std::string> field_texts(std::string_view text, separator sep);

// True when `line` (in `enc`) is a units row: every non-empty field a known
// unit or qualifiers ("кгс/см2", "°С", "%", "изб."), one unit at least.
bool is_units_row(std::string_view line, separator sep, text_encoding enc);

// The layout of a table without a header: the inputs the options (and the
// titles, as map_header takes them) leave open in the lowest fields no option
// takes, in the order p, t, den, co2, n2 (by default the first five). False
// with `error` when an option names a field by name, or as map_header for -u
// and the titles.
bool map_without_header(const input_options& opts, table_map& map, std::string& error,
                        const std::vector<title_value>& titles = {});

// The first step of map_without_header: the fields of each input (`chosen`,
// -1 for none) and the compared fields, without units or the kind of
// pressure. False with `error` when an option names a field by name or
// gives a field twice.
bool place_without_header(const input_options& opts, table_map& map,
                          std::array<int, all_inputs>& chosen, std::string& error);

// How each input is read, one line each ("p: field 3 'Давление, МПа', MPa",
// "den: 0.7123 kg/m3"), in UTF-8. Allocates.
std::vector<std::string> describe(const table_map& map);

// The line that says what computes the rows: "method: nx19, the modified
// NX19 correlation (--method gross for the AGA 8 gross method 2 / SGERG-88
// virial equation)", the option as lay.front spells it. Allocates.
std::string describe_method(const layout& lay);

// What to suggest when every record of a table fails `limit` (not none):
// e.g. "is t in °C? use -u t=C" for t in K (the option as lay.front spells
// it). Allocates.
std::string limit_hint(gascalc::gas_limit limit, const layout& lay);

}  // namespace gascalc_table
