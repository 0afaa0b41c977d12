// Which field holds which input: the header's fields read by the name rules
// (names.h), in Windows-1251 or UTF-8, the user's choices (-c, --const, -u,
// --pressure), the kind of pressure, whether a line is a header at all, and
// where a table starts after title lines.
#pragma once

#include <gascalc/units.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/dialect.h"
#include "table/names.h"
#include "table/record.h"

namespace gascalc_table {

// ---- Text -------------------------------------------------------------------

enum class text_encoding { utf8, cp1251 };

// True when `text` is well-formed UTF-8 (ASCII included). Allocates nothing.
bool is_utf8(std::string_view text);

// `text` read as Windows-1251, in UTF-8 (a byte 98, which it leaves
// undefined, becomes U+FFFD). Allocates.
std::string cp1251_to_utf8(std::string_view text);

// The encoding of a header line: `forced` when given, else UTF-8 when the
// line is valid UTF-8, else Windows-1251.
text_encoding encoding_of(std::string_view line, std::optional<text_encoding> forced);

// The encoding an option value names: "utf-8" (or "utf8"), "cp1251" (or
// "windows-1251", "1251"), any case; nullopt for anything else.
std::optional<text_encoding> encoding_named(std::string_view name);

// ---- The user's choices -----------------------------------------------------

// What the options say about each input.
struct input_options {
  struct choice {
    enum class kind { none, field_number, field_name, constant };
    kind how = kind::none;
    int field = -1;    // zero-based, for field_number
    std::string name;  // as typed, for field_name
    double value = 0;  // for constant
  };
  std::array<choice, all_inputs> column;                      // -c and --const
  std::array<choice, all_compared> compare;                   // --compare: fields only
  double tolerance = default_tolerance;                       // --tolerance, percent
  std::array<std::optional<gascalc::unit>, all_inputs> unit;  // -u
  pressure_kind unit_kind = pressure_kind::unsaid;            // what -u p=UNIT says ("barg")
  pressure_kind pressure = pressure_kind::unsaid;             // --pressure
  option_front front = option_front::batch;                   // how messages name the options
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

// Takes the value of --tolerance: a number of percent, 0 or more (a decimal
// comma allowed). False with `error` otherwise.
bool add_tolerance_option(std::string_view value, input_options& opts, std::string& error);

// Takes the value of --pressure: "absolute" or "gauge" (any case). False with
// `error` for any other value or when given twice.
bool add_pressure_option(std::string_view value, input_options& opts, std::string& error);

// ---- Layouts ----------------------------------------------------------------

// Where a unit came from, for telling the user.
enum class unit_origin { default_unit, header, units_row, option, as_p };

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
  std::string barometer;  // a barometer field carried, not used (p absolute), as written
  int barometer_field = -1;
  bool header = false;
  text_encoding encoding = text_encoding::utf8;
  // When map_header fails for want of inputs: those inputs, and the fields
  // (zero-based) that look like each, as its message lists them.
  std::vector<input> missing;
  std::vector<std::pair<input, int>> look_alike;
  // When it fails as nothing says whether p beside the barometer field
  // (barometer_field) is absolute or gauge: --pressure is needed.
  bool kind_needed = false;
};

// The layout that the header `line` (split by `sep`, in `enc`) and the
// options give. Inputs the options leave open are found by name; a header
// unit applies unless -u names one. False, with `error` set to the message,
// when: a field number is beyond the header's fields; a name matches no
// field or several; a field is given for two inputs; two fields name one
// input; an input is not found (the message shows the fields, those that
// look like the input, the accepted names and the use of -c); a field is
// nothing but a unit; a name has two units; a header unit is unknown or of
// another quantity; the pressure kind is contradicted or cannot be told (see
// pressure_rule); a constant patm is no atmospheric pressure; -u names an
// input that is not read. Allocates.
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
bool map_header(std::string_view line, separator sep, text_encoding enc, const input_options& opts,
                table_map& map, std::string& error, std::string_view units = {});

// True when `line` (in `enc`) is a units row: every non-empty field a known
// unit or qualifiers ("кгс/см2", "°С", "%", "изб."), one unit at least.
bool is_units_row(std::string_view line, separator sep, text_encoding enc);

// The layout of a table without a header: the inputs the options leave open
// in the lowest fields no option takes, in the order p, t, den, co2, n2 (by
// default the first five). False with `error` when an option names a field
// by name, or as map_header for -u.
bool map_without_header(const input_options& opts, table_map& map, std::string& error);

// How each input is read, one line each ("p: field 3 'Давление, МПа', MPa",
// "den: 0.7123 kg/m3"), in UTF-8. Allocates.
std::vector<std::string> describe(const table_map& map);

// ---- Where the table starts -------------------------------------------------

// True when `line`, the first line of a table, is its header: a field names
// an input (or matches a -c name), or a field that would hold an input
// without a header is not a number. So a headerless table with text after
// its inputs is data. Allocates.
bool is_header_line(std::string_view line, separator sep, std::optional<text_encoding> enc,
                    const input_options& opts);

// Forced by --header or --no-header, or decided by the lines.
enum class header_mode { automatic, present, absent };

// Where a table starts, from its first lines.
struct table_start {
  size_t titles = 0;       // lines passed through before the header or the first record
  bool header = false;     // the line after the titles is a header
  bool units_row = false;  // and the line after the header is its units row
  separator sep = ',';     // of that line, unless forced
  text_encoding encoding = text_encoding::utf8;
};

// How many lines find_table_start looks through for a header.
constexpr size_t title_lines_looked_at = 32;

// Decides, from `lines` (the first lines of a table after any --skip, without
// line ends; blank ones included), where the table starts. The first line is
// the header or the first record by is_header_line. When it is text that does
// not give a whole layout, a later line that does (before any line that is
// data) is the header and the lines before it are titles (a group row above
// the names among them); when none does, the first line stays the header and
// map_header reports why. A units row right under the header belongs to it.
// Allocates.
table_start find_table_start(const std::vector<std::string_view>& lines,
                             std::optional<separator> sep, header_mode mode,
                             std::optional<text_encoding> enc, const input_options& opts);

// The same decision made as the lines come: false when it needs a line after
// `lines`, which are not `complete` (the file goes on, and fewer than
// title_lines_looked_at lines are there). The decision is the same as on all
// lines at once. Allocates.
bool decide_table_start(const std::vector<std::string_view>& lines, bool complete,
                        std::optional<separator> sep, header_mode mode,
                        std::optional<text_encoding> enc, const input_options& opts,
                        table_start& start);

// Checks what the options alone can get wrong: a field given for two inputs,
// a unit for patm when patm is not given. False with `error` set as
// map_header would.
bool check_options(const input_options& opts, std::string& error);

// What to suggest when every record of a table fails `limit` (not none):
// e.g. "is t in °C? use -u t=C" for t in K (the option as lay.front spells
// it). Allocates.
std::string limit_hint(gascalc::gas_limit limit, const layout& lay);

}  // namespace gascalc_table
