// A note of a table run: what the reader, or a front reading files, has to
// say besides the rows, as a typed value: what it is (an id), where (a file
// and a line), the exit status it calls for, and the arguments its words are
// made of. The words are made in one place, note_text, from one table of
// wordings in English and Russian, so that no front parses them back.
#pragma once

#include <gascalc/messages.h>

#include <memory>
#include <string>
#include <vector>

namespace gascalc_table {

enum class note_id {
  reading,                  // how an input is read: {0} one line of describe()
  file_unreadable,          // {0} the system's reason
  input_is_output,          // the file is the run's own output
  utf16_without_mark,       // {0} the byte of the first NUL, {1} UTF-16LE or UTF-16BE
  malformed_utf16,          // {0} the byte, {1} what is wrong there
  no_layout,                // {0} why the header gives no layout (layout.h's message)
  headerless_after_header,  // a file without a header after a header was written
  holds_results,            // {0} --replace as the front spells it
  results_not_last,         // {0} their first field, {1} their last, {2} the next one, {3} its name
  quote_not_closed,         // {0} lines it takes, {1} bytes
  decimal_comma_conflict,   // {0} the decimal comma option as the front spells it
  not_a_table,              // {0} what the file is and what to do (table/file_kind.h), {1} the
                            // same in Russian
  sheet_refused,            // {0} why the workbook's sheet is not read (table/file_kind.h), {1}
                            // the same in Russian
  meter_index,              // {0} v's field, {1} its first values, {2} the option to read it as an
                            // index, {3} the option to read it as each row's volume
  // Why a header or the options give no layout (table/layout.h), when it is
  // one of these; the others are no_layout's, in English.
  inputs_missing,       // {0} the report of the inputs no field gives, in English, {1} in Russian
  kind_unsaid,          // {0} the barometer field's number, {1} its name quoted, {2} the option
                        // for gauge, {3} for absolute
  gauge_without_patm,   // {0} what says gauge, {1} the constant's option, {2} the unit's, {3} the
                        // field's; {4} what says gauge in Russian
  kind_disagrees,       // {0} what says one kind, {1} the kind, {2} what says the other, {3} it;
                        // {4}, {5} the kinds in Russian, {6}, {7} what says them
  kind_twice,           // {0} p's field's label, {1} the option that says the kind
  absolute_with_patm,   // {0} what says absolute, {1} what gives patm, {2} the option for gauge;
                        // {3}, {4} the first two in Russian
  patm_refused,         // {0} the constant's option, {1} why in English, {2} in Russian
  field_named_twice,    // {0} a field's label, {1} another's, {2} the input both name, {3} the
                        // option that chooses one
  name_names_two,       // {0} the option as given, {1} a field's number, {2} another's
  name_names_none,      // {0} the option as given, {1} the header's fields, each after a blank
  field_beyond_header,  // {0} the option as given, {1} the header's fields, {2} "field(s)"
  unit_not_read,        // {0} the unit's option, {1} the input, {2} the option of its field, {3}
                        // of its constant
  // An option's refusal.
  option_refused,      // {0} its words, in English alone
  const_not_a_number,  // {0} the option as given, {1} the value quoted, {2} the input
  tolerance_refused,   // {0} the option as given, {1} what is wrong in English, {2} in Russian
  // A server's refusal of a request.
  body_over_limit,  // {0} the limit ("64 MiB"), {1} the option that sets it
  // How a workbook's sheet was read (tells_sheet).
  sheet_read,     // {0} ".xlsx" or ".xls", {1} the sheet (choose_sheet's label), {2} the sheets
                  // in the workbook, {3} the separator, {4} the decimal mark and why; {5}, {6}
                  // the same two in Russian
  percent_shown,  // {0} the number cells shown as percents, {1} "s" for more than one
  dates_iso,      // the dates and times written as yyyy-mm-dd hh:mm:ss (an .xls)
};

// The id's stable name, for machines (JSON): "utf16_without_mark", ... A
// static string.
const char* note_name(note_id id);

// Whether `id` has words of its own in `lang`. The notes whose words are an
// argument made elsewhere in English (a line of describe(), a layout's
// message, the system's reason) have none in Russian.
bool has_words_in(note_id id, gascalc::language lang);

// Whether a note of `id` says how a workbook's sheet was read (which sheet,
// its separator and mark, how its cells were taken): gascalc-batch says it
// on standard error unless -q, and a written workbook's summary sheet always.
bool tells_sheet(note_id id);

struct table_note {
  note_id id = note_id::reading;
  std::shared_ptr<const std::string> file;  // none: the note is about the run
  long line = 0;                            // in the file, from 1; 0 for none
  // The exit status it calls for: 0 to tell only; 2 for a fault that stops
  // the file (a usage error, an unreadable file, bytes that are no text).
  int status = 0;
  std::vector<std::string> args;
};

// The words of `n` alone in `lang`, from the table of wordings: "malformed
// UTF-16 at byte 116 (a low surrogate without its high one); the rest of the
// file is not read; ...". In English where it has none in `lang`
// (has_words_in). Allocates.
std::string note_words(const table_note& n, gascalc::language lang = gascalc::language::english);

// The note as the fronts write it: "FILE:LINE: " (or "FILE: ", or nothing
// without a file) and its words in `lang`. Allocates.
std::string note_text(const table_note& n, gascalc::language lang = gascalc::language::english);

}  // namespace gascalc_table
