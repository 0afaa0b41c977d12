// One line of a table to one record: each input read from its field or
// taken from its constant, then checked and evaluated by the library
// (<gascalc/record.h>).
#pragma once

#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/messages.h>
#include <gascalc/record.h>
#include <gascalc/units.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/text.h"
#include "number/number.h"
#include "table/dialect.h"
#include "table/encoding.h"
#include "table/option_table.h"

namespace gascalc_table {

// What a table may give: the library's inputs (<gascalc/inputs.h>): p to n2,
// the atmospheric pressure patm that makes p a gauge pressure, and the row's
// volume at working conditions v, which gives the result vc, or a meter's
// index v_index, whose difference from the row before is that volume.
using gascalc::input;
using gascalc_number::decimal_mark;
constexpr int all_inputs = gascalc::input_count;
inline const char* name_of(input in) { return gascalc::input_name(in); }

// Where one input comes from, and its unit.
struct source {
  enum class kind { none, field, constant };
  kind from = kind::none;
  int field = -1;    // zero-based, for kind::field
  double value = 0;  // for kind::constant
  gascalc::unit unit = gascalc::unit::mpa;
};

// The results a table may hold its own values of, to compare with the
// computed ones: the corrector's K, z and Vc.
enum class compared { k, z, vc };
constexpr int all_compared = 3;

// Their names in that order: "k", "z", "vc".
extern const std::array<const char*, all_compared> all_compared_names;

// The |deviation| in percent above which a compared row is beyond the
// tolerance, when none is given: above what a corrector's rounding of K to
// four or five digits and its computing error make.
constexpr double default_tolerance = 0.1;

// The bound of |deviation| above which a compared row is beyond: percent,
// or for vc a volume in m3 (`absolute`). The archive's resolution is added
// to it row by row (resolution_share).
struct tolerance {
  double value = default_tolerance;
  bool absolute = false;
};
using tolerances = std::array<tolerance, all_compared>;

// Where a table's inputs are. Set `inputs` (p to n2 each a field or a
// constant, patm and v also none; no field for two inputs), `archived`
// (each none or a field) and `method`, then call prepare().
struct layout {
  std::array<source, all_inputs> inputs;
  std::array<source, all_compared> archived;  // fields whose values are compared

  // Derived by prepare(), for the row reader.
  int fields_needed = 0;  // 1 + the last field that holds an input
  std::vector<int> role;  // each field below that: its input, all_inputs + its compared, or -1
  bool gauge = false;     // patm is given: p is a gauge pressure
  int width = 0;          // the fields of a row: the header's, or the first record's; 0: any
  bool width_from_header = false;
  // The fields from `width` on hold old results (the table is this program's
  // output, read with --replace): they are dropped from each row.
  bool replace = false;
  std::array<double, all_inputs> constants{};
  // The library's checks of a row's inputs: their units, the pressure kind,
  // v or v_index, the constants shared by every row, the method.
  gascalc::record_rules rules{gascalc::record_form{}};
  bool volume = false;     // v (or v_index) is given: the results end with vc
  bool index = false;      // v is v_index's difference from the row before
  int compares = 0;        // how many of `archived` are fields
  tolerances tolerance{};  // for the summary, by compared quantity
  gascalc::gas_method method = gascalc::gas_method::nx19;  // what computes the rows
  bool against = false;  // compared k and z are set against each method, for the summary
  // The lowest field that holds an input or a compared value: a text field
  // before it may be a total row's label.
  int first_field = 0;
  option_front front = option_front::batch;                 // how its messages name the options
  gascalc::language language = gascalc::language::english;  // of the library's refusals
  text_encoding encoding = text_encoding::utf8;  // of the table, and of its rows' messages
  // The result columns after w: v when `index` (the volume taken), vc when
  // `volume`, then "k_dev", "z_dev", "vc_dev" for those compared, in that
  // order.
  int extra_results() const { return (index ? 1 : 0) + (volume ? 1 : 0) + compares; }
};

// The library's refusal `r` in the table fronts' words in `lang`, its fix
// spelled as `front` spells the option: "745 kPa is not an atmospheric
// pressure (0.05 to 0.115 MPa); in mmHg? -u patm=mmHg". Allocates.
std::string refusal_text(const gascalc::refusal& r, option_front front,
                         gascalc::language lang = gascalc::language::english);

// Fills the derived members of `lay` from its inputs. Allocates.
void prepare(layout& lay);

// The layout of a headerless table as it always was: p, t, den, co2 and n2
// in the first five fields, in MPa, K, kg/m3, %, %; no patm. Prepared.
layout first_five_layout();

// What a total row's label says it sums: the hours of a day ("Сутки",
// "Итого за сутки", "Daily"), of a month ("За месяц", "Monthly"), any run of
// hours ("Итого", "Всего", "Сумма", "Total", "Sum"), or nothing: an average
// ("Среднее", "Average", "Mean"), never checked as a sum.
enum class total_kind { day, month, total, average };
constexpr int summed_kinds = 3;  // day, month, total

enum class record_status {
  ok,     // a record
  gap,    // every input field empty, an outage mark or missing: an outage
  bad,    // some input present, and one malformed, empty or missing
  total,  // a total or summary row, by its label (is_total_label): never an hour
};

// Reads the record of `line` (without its line end) as `lay` places it,
// fields split by `sep` as split_fields splits them, numbers read as
// read_field_number reads them with the table's decimal mark `mark`: a field
// with the other mark is bad, quoted or not ("field 4 (v): 1,234 in a file
// whose decimal mark is a point: a thousands separator? write 1234"); its
// inputs then checked and evaluated by the layout's `rules`
// (gascalc::record_rules; by `worker`, when given, a thread's evaluator of
// the layout's method). On ok sets `result` to the library's
// computed record: the input in the formulas' units, the verdict and
// results, vc. On bad sets `error` to the error field's text, e.g. "field 3
// (den): not a number: '0.7x'", quoting the field shortened. Allocates only
// for the error.
//
// The row's shape, when the layout has a width: a row with fewer fields than
// its inputs need is bad, naming both counts; one with text in a field
// beyond the width is bad likewise (a gap is not: it has no results to
// misplace); empty fields beyond it are tolerated. On ok or gap `fit` (when
// given) says how to write the row so that the results start after the
// width: its first `keep` bytes, then `pad` empty fields. An input field
// that is an outage mark (is_outage_mark) counts as empty. What the library
// refuses (a patm that is no atmospheric pressure, a negative v) makes the
// row bad, in refusal_text's words after the field.
//
// The gap is the library's no-data rule: a row whose input fields (p to
// patm) are all empty is a gap whatever v, v_index and the compared fields
// hold (the constants do not count; with no such field, an empty v makes it
// one). v, when given, must be a number, not negative, on a row that is not
// a gap. A compared field may be empty or an outage mark (no value); text
// that is not a number there makes the row bad.
//
// A total row: a text field before the first field that holds an input or a
// compared value (lay.first_field) is a total's label (is_total_label), or
// an input field holds one in place of its number. Its label decides,
// whatever its inputs hold: it is `total`, laid out as a gap, with its v and
// archived values in `values`.
//
// v_index is read as v is, but may be empty or an outage mark on any row.
// With `carry` (what the rows before left: see index_carry) the row's v is
// its index less the one before, given to the library for vc; it is unknown
// (NaN, the reason in values->note) on the first row, after a row without
// an index, and on a row without one; an index below the one before (the
// counter rolled over or was reset) makes the row bad. The carry then
// becomes this row's, but for a total row, which leaves it.
//
// `values` (when given) gets v (with v_index, the difference), v_index and
// the archived values, NaN where there is none, and the decimals v (or
// v_index) and the archived values are written with, on every status: on a
// gap or a bad row, v where it is known.
// What the rows before a row leave for it, with v_index: no row before (the
// file's first), a row whose index is missing (or refused), or the last
// index read. Rows of a file are cut into chunks computed apart: each chunk
// carries the carry of the rows before it (table_reader sets it).
struct index_carry {
  enum class state { first, missing, value };
  state s = state::first;
  double value = 0;
};

struct row_fit {
  size_t keep = 0;
  int pad = 0;
};
struct row_values {
  double v = 0;
  std::array<double, all_compared> archived{};
  double index = std::numeric_limits<double>::quiet_NaN();  // v_index
  int v_decimals = 0;
  std::array<int, all_compared> decimals{};
  std::string_view note;  // with v_index: why the row's v is unknown, or ""
  bool refused = false;   // bad by what the library refuses (result.why): refused_row_text's words
  total_kind total = total_kind::total;  // a total row's kind, by its label
};
// The error of a row whose value the library refuses (`why`), in `lang`, in
// UTF-8: "field 6 (v): -2 is no volume: a working volume is not negative".
// Allocates.
std::string refused_row_text(const gascalc::refusal& why, const layout& lay,
                             gascalc::language lang);

record_status read_record(std::string_view line, const layout& lay, separator sep,
                          decimal_mark mark, gascalc::record_result& result, std::string& error,
                          row_fit* fit = nullptr, row_values* values = nullptr,
                          gascalc::gas_evaluator* worker = nullptr, index_carry* carry = nullptr);

// True when `field` is a mark that a value is missing: "-", "—", "–", "н/д",
// "#Н/Д", "нет данных", "N/A", "#N/A" (blanks and quotes around it aside; in
// UTF-8 or Windows-1251).
bool is_outage_mark(std::string_view field);

// The kind of total row `field` labels, or nothing when it labels none: it
// starts with one of "Итого", "Итог", "Всего", "Сутки", "За сутки", "За
// месяц", "Сумма", "Среднее", "Средн.", "Total", "Subtotal", "Sum",
// "Average", "Avg", "Mean", "Daily", "Monthly", in any case, as a word of
// its own ("Итого за сутки:", "Sum:"; not "Summer"), blanks and quotes
// around it aside, in UTF-8 or Windows-1251; the words anywhere in it
// decide the kind, an average's first ("Среднее за сутки" is an average).
// Allocates only for a field that starts with a letter.
std::optional<total_kind> total_label(std::string_view field);
inline bool is_total_label(std::string_view field) { return total_label(field).has_value(); }

// The half unit of the last place of a value written with `decimals`
// decimals: 0.5·10^-decimals, its resolution.
double half_unit(int decimals);

// The resolution of an archived value as a share of it, percent:
// |half_unit(decimals) / archived| * 100.
double resolution_share(double archived, int decimals);

}  // namespace gascalc_table
