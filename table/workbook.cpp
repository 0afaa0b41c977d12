/*
 * Turns the bytes of a table file into text for the reader, or into a refusal. Plain text is only
 * recognised and handed back by kind; a workbook has one sheet read, a separator and decimal mark
 * chosen for it, and its cells written out in them, with notes of those choices. A failed step
 * sets the refusal and returns at once, so later steps can rely on the earlier ones. Sheet numbers
 * count from 1 over the sheets not hidden, in the lists, the labels and the choice alike.
 */
#include "table/workbook.h"

#include <charconv>

#include "table/reader.h"

namespace gascalc_table {

namespace {

std::string label_of(const std::vector<sheet_entry>& sheets, size_t index) {
  if (sheets[index].hidden) return "'" + sheets[index].name + "' (hidden)";
  size_t shown = 0;
  for (size_t i = 0; i <= index; ++i) shown += sheets[i].hidden ? 0 : 1;
  return std::to_string(shown) + " '" + sheets[index].name + "'";
}

}  // namespace

std::string sheet_list(const std::vector<sheet_entry>& sheets) {
  std::string list;
  size_t shown = 0;
  for (const sheet_entry& s : sheets) {
    if (!list.empty()) list += ", ";
    if (s.hidden) {
      list += "'" + s.name + "' (hidden)";
    } else {
      list += std::to_string(++shown) + " '" + s.name + "'";
    }
  }
  return list;
}

// A name is tried before a number, so "2" picks a sheet named 2 even when it is not the second.
// Hidden sheets can be reached by name but not by number. `index` and `label` are set even when
// the chosen sheet is then refused as no worksheet.
std::optional<file_refusal> choose_sheet(const std::vector<sheet_entry>& sheets,
                                         std::string_view which, size_t& index,
                                         std::string& label) {
  if (sheets.empty()) return file_refusal{file_problem::no_sheets, {}};
  size_t shown = 0;
  for (const sheet_entry& s : sheets) shown += s.hidden ? 0 : 1;
  bool found = false;
  for (size_t i = 0; i < sheets.size() && !found && !which.empty(); ++i) {
    if (sheets[i].name == which) index = i, found = true;
  }
  if (!found) {
    // An empty `which` leaves n at 1, the first sheet shown. "2x" stops short of the end and an
    // overflowing number sets ec, so both are refused as unknown names.
    size_t n = 1;
    const char* end = which.data() + which.size();
    const auto [p, ec] = std::from_chars(which.data(), end, n);
    const bool number = which.empty() || (ec == std::errc() && p == end);
    if (!number)
      return file_refusal{file_problem::no_sheet_named, {std::string(which), sheet_list(sheets)}};
    // This also catches a workbook with every sheet hidden, so the loop below is sure to set
    // index.
    if (n < 1 || n > shown) {
      return file_refusal{
          file_problem::no_sheet_number,
          {std::string(which.empty() ? "1" : which), std::to_string(shown), sheet_list(sheets)}};
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
      // With A, hidden B and C, n = 2 drops to 1 at A, passes over B and reaches 0 at C, index 2.
      if (!sheets[i].hidden && --n == 0) {
        index = i;
        break;
      }
    }
  }
  label = label_of(sheets, index);
  if (!sheets[index].worksheet) return file_refusal{file_problem::not_worksheet, {label}};
  return std::nullopt;
}

table_file read_table_file(std::string_view bytes, const dialect_choice& choice,
                           const table_choice& start, separator run_sep, char run_mark) {
  table_file f;
  f.kind = *sniff_file_kind(bytes, true);
  if (f.kind == file_kind::text) return f;
  if ((f.refusal = kind_refusal(f.kind))) return f;
  const option_front front = start.inputs.front;
  if (bytes.size() > most_workbook_bytes) {
    f.refusal = file_refusal{file_problem::too_big, {std::to_string(most_workbook_bytes >> 20)}};
    return f;
  }
  // The caller's explicit separator wins over the run's; 0 means none given. A blank is refused
  // here, before the work of reading the sheet.
  const separator given = choice.sep != 0 ? choice.sep : run_sep;
  if (given == ' ') {
    f.refusal = file_refusal{file_problem::blank_separator,
                             {spelled(front, table_option::delimiter, "space")}};
    return f;
  }
  std::optional<sheet> s;
  workbook_read read;
  f.refusal = f.kind == file_kind::zip ? read_xlsx(bytes, start.sheet, s, read)
                                       : read_xls(bytes, start.sheet, s, read);
  if (f.refusal) return f;
  if (s->cells().empty()) {
    f.refusal = file_refusal{file_problem::empty_sheet,
                             {read.label, spelled(front, table_option::sheet), read.list}};
    return f;
  }
  const sheet_dialect d = choose_sheet_dialect(*s, choice.sep, run_sep, run_mark, choice.mark);
  if ((f.refusal = write_sheet_text(*s, d, f.text))) return f;
  f.sep = d.sep;
  const bool comma = d.mark == ',';
  std::string mark = comma ? "comma" : "point";
  std::string mark_ru = comma ? "запятая" : "точка";
  // With three votes for a comma the note says "comma as 3 text cells of numbers have it"; without
  // votes it names the mark alone.
  if (d.mark_votes > 0) {
    const std::string votes = std::to_string(d.mark_votes);
    mark += " as " + votes + " text cell" + (d.mark_votes > 1 ? "s" : "") + " of numbers have it";
    mark_ru += " (она в текстовых ячейках с числами: " + votes + ")";
  }
  const std::string sep_name = d.sep == '\t' ? "tabs" : d.sep == ';' ? "';'" : "','";
  f.notes.push_back(
      {note_id::sheet_read,
       {},
       0,
       0,
       {f.kind == file_kind::zip ? ".xlsx" : ".xls", read.label, std::to_string(read.sheets),
        sep_name, mark, d.sep == '\t' ? "табуляция" : sep_name, mark_ru}});
  if (d.percent_text > 0) {
    f.notes.push_back({note_id::percent_shown,
                       {},
                       0,
                       0,
                       {std::to_string(d.percent_text), d.percent_text > 1 ? "s" : ""}});
  }
  if (read.dates_iso) f.notes.push_back({note_id::dates_iso, {}, 0, 0, {}});
  return f;
}

}  // namespace gascalc_table
