// The wordings of the notes, one entry an id, with {0}, {1} for the
// arguments and {file} for the file's name.
#include "table/note.h"

#include <array>
#include <string_view>

namespace gascalc_table {

namespace {

struct wording {
  note_id id;
  std::string_view english;
};

constexpr std::array<wording, 13> wordings = {{
    {note_id::reading, "{0}"},
    {note_id::file_unreadable, "{0}"},
    {note_id::input_is_output, "input file is output file"},
    {note_id::utf16_without_mark,
     "a NUL byte at byte {0}: UTF-16 without a byte-order mark is not read; convert the file to "
     "UTF-8, e.g. iconv -f {1} -t UTF-8 {file} > utf8.csv"},
    {note_id::malformed_utf16,
     "malformed UTF-16 at byte {0} ({1}); the rest of the file is not read; check its encoding, "
     "e.g. iconv -f UTF-16 -t UTF-8 {file} > utf8.csv"},
    {note_id::no_layout, "{0}"},
    {note_id::headerless_after_header,
     "no header, after a table with one: its rows would be read by their places, not by the "
     "names above them; give it its own header line, or run it on its own"},
    {note_id::holds_results, "the table already holds results; {0} to compute them again"},
    {note_id::results_not_last,
     "the results in fields {0} to {1} are followed by field {2} {3}; only results that end the "
     "line are computed again: move that field before them, or remove it"},
    {note_id::quote_not_closed,
     "a quote opened in this row is not closed before the end of the file: it would make the "
     "last {0} lines ({1} bytes) one field; the rest of the file is not read; close the quote, "
     "or double a quote inside a quoted field (\"\")"},
    {note_id::decimal_comma_conflict, "{0} needs a separator other than a comma"},
    {note_id::not_a_table, "{0}"},
    {note_id::meter_index,
     "v (field {0}) only grows, by steps far smaller than its values ({1}, ...): a meter's "
     "index, not each row's volume; the file is not read; read it with {2}, which takes each "
     "row's volume as the difference from the row before, or, if it is each row's volume, "
     "say so with {3}"},
}};

constexpr bool in_id_order() {
  for (size_t i = 0; i < wordings.size(); ++i) {
    if (static_cast<size_t>(wordings[i].id) != i) return false;
  }
  return true;
}
static_assert(in_id_order(), "the wordings are in the order of note_id");

}  // namespace

std::string note_words(const table_note& n) {
  const std::string_view pattern = wordings[static_cast<size_t>(n.id)].english;
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += pattern[i];
      continue;
    }
    const std::string_view name = pattern.substr(i + 1, close - i - 1);
    if (name == "file") {
      if (n.file) out += *n.file;
    } else {
      const size_t k = static_cast<size_t>(name[0] - '0');
      if (k < n.args.size()) out += n.args[k];
    }
    i = close;
  }
  return out;
}

std::string note_text(const table_note& n) {
  std::string out;
  if (n.file) {
    out = *n.file;
    if (n.line > 0) out.append(":").append(std::to_string(n.line));
    out += ": ";
  }
  return out + note_words(n);
}

}  // namespace gascalc_table
