/*
 * Collects a sheet's cells under checks of order and size, then turns them into delimited text. A
 * reader calls start_row, then adds that row's cells from left to right; every cell kept goes
 * through sheet::add. The cells lie in one flat list that row_end_ cuts into rows, and text cells
 * refer to texts_ by offset, so that string may grow without spoiling them. Once the sheet is
 * filled, choose_sheet_dialect scans it for the decimal mark, separator and byte-order mark, and
 * write_sheet_text applies that choice.
 */
#include "table/workbook_sheet.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "number/number.h"
#include "number/shortest.h"

namespace gascalc_table {

using namespace gascalc_number;

namespace {

std::string mib(size_t bytes) { return std::to_string(bytes >> 20); }

file_refusal out_of_order(const std::string& sheet) {
  return {file_problem::damaged, {"sheet " + sheet + ": its cells are out of order"}};
}

// Writes `value` * 100 (a percent shown) in decimal, shifting the point of
// its shortest digits, so no rounding comes in: 0.012 is 1.2.
char* write_percent(char* out, double value) {
  char sci[40];
  // With no precision given, to_chars writes the fewest digits that read back as the same double;
  // multiplying by 100 first could round to others.
  const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  const std::string_view text(sci, static_cast<size_t>(r.ptr - sci));
  const size_t e = text.find('e');
  std::string digits;
  bool negative = false;
  // Stops before the e, so the exponent's minus is not taken for the number's.
  for (const char c : text.substr(0, e)) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') digits += c;
  }
  // value = 0.digits * 10^(exponent + 1); the percent has two more.
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str()) + 2;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  char* p = out;
  if (negative) *p++ = '-';
  if (digits == "0") {
    *p++ = '0';
    return p;
  }
  // For 0.012 the digits are 12 and the exponent is -2 + 2 = 0, so point is 1: 1.2. For 5 point is
  // 3, and zeros fill the missing places: 500.
  const int point = exponent + 1;  // digits before the point
  if (point > 21 || point < -5) {  // far from 1: the exponent form
    *p++ = digits[0];
    if (digits.size() > 1) {
      *p++ = '.';
      for (size_t i = 1; i < digits.size(); ++i) *p++ = digits[i];
    }
    // Written two places ahead, leaving room for the e and the sign; p then stands on the first
    // exponent digit. 1e-9 has exponent -7 here, and its lone 7 becomes 07: 1e-07.
    const auto x = std::to_chars(p + 2, p + 8, exponent < 0 ? -exponent : exponent);
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (x.ptr - p == 1) {  // two digits at least, as to_chars writes them
      p[1] = p[0];
      p[0] = '0';
      return p + 2;
    }
    return x.ptr;
  }
  if (point <= 0) {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -point; ++i) *p++ = '0';
    for (const char c : digits) *p++ = c;
    return p;
  }
  for (int i = 0; i < point; ++i) {
    *p++ = static_cast<size_t>(i) < digits.size() ? digits[static_cast<size_t>(i)] : '0';
  }
  if (static_cast<size_t>(point) < digits.size()) {
    *p++ = '.';
    for (size_t i = static_cast<size_t>(point); i < digits.size(); ++i) *p++ = digits[i];
  }
  return p;
}

// True when `text` is a decimal number with a decimal mark; `mark` set to it.
bool decimal_number(std::string_view text, char& mark) {
  double value = 0;
  if (parse_number(text, true, value) != number_status::ok) return false;
  const mark_evidence e = mark_in(text);
  // A number without a mark tells nothing about the sheet's, so it casts no vote.
  if (!e.mark) return false;
  mark = static_cast<char>(*e.mark);
  return true;
}

}  // namespace

std::optional<file_refusal> sheet::start_row(uint32_t row) {
  if (row < row_end_.size()) return out_of_order(name_);
  // Skipped rows and the new one get the present cell count as their end, which makes them empty;
  // add moves only the last entry. Starting row 3 after a row 0 of 2 cells gives ends 2, 2, 2, 2.
  row_end_.resize(size_t{row} + 1, static_cast<uint32_t>(cells_.size()));
  return std::nullopt;
}

std::optional<file_refusal> sheet::add(const sheet_cell& cell) {
  if (row_end_.empty()) return out_of_order(name_);
  const uint32_t row_begin = row_end_.size() > 1 ? row_end_[row_end_.size() - 2] : 0;
  // An equal column is refused too: write_sheet_text subtracts neighbouring columns, unsigned, and
  // needs them rising.
  if (cells_.size() > row_begin && cells_.back().column >= cell.column) return out_of_order(name_);
  if (cells_.size() >= most_sheet_cells) {
    return file_refusal{file_problem::too_many_cells, {name_, std::to_string(most_sheet_cells)}};
  }
  cells_.push_back(cell);
  row_end_.back() = static_cast<uint32_t>(cells_.size());
  return std::nullopt;
}

std::optional<file_refusal> sheet::add_number(uint32_t column, double value, bool percent) {
  sheet_cell c;
  c.column = column;
  c.kind = percent ? cell_kind::percent : cell_kind::number;
  c.number = value;
  return add(c);
}

std::optional<file_refusal> sheet::keep_text(std::string_view text, uint32_t& offset) {
  // This bound also keeps offsets and sizes within their 32-bit fields.
  if (texts_.size() + text.size() > most_sheet_text) {
    return file_refusal{file_problem::too_many_strings, {mib(most_sheet_text)}};
  }
  offset = static_cast<uint32_t>(texts_.size());
  texts_.append(text);
  return std::nullopt;
}

// Cells may share one kept range, so the table can outgrow texts_; write_sheet_text has a bound of
// its own for that.
std::optional<file_refusal> sheet::add_kept_text(uint32_t column, uint32_t offset, uint32_t size) {
  if (size == 0) return std::nullopt;  // an empty string is an empty cell
  sheet_cell c;
  c.column = column;
  c.kind = cell_kind::text;
  c.offset = offset;
  c.size = size;
  return add(c);
}

std::optional<file_refusal> sheet::add_text(uint32_t column, std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint32_t offset = 0;
  if (auto refused = keep_text(text, offset)) return refused;
  return add_kept_text(column, offset, static_cast<uint32_t>(text.size()));
}

sheet_dialect choose_sheet_dialect(const sheet& s, separator sep, separator run_sep, char run_mark,
                                   char out_mark) {
  sheet_dialect d;
  long commas = 0, points = 0;
  char first = 0;
  bool ascii = true;
  for (const sheet_cell& c : s.cells()) {
    if (c.kind == cell_kind::percent) ++d.percent_text;
    if (c.kind != cell_kind::text) continue;
    const std::string_view text = s.text(c);
    ascii = ascii && std::all_of(text.begin(), text.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    char mark = 0;
    if (!decimal_number(text, mark)) continue;
    (mark == ',' ? commas : points) += 1;
    if (first == 0) first = mark;
  }
  d.bom = !ascii;
  // Texts 1,5 and 2,5 against one 3.5 choose the comma, and with no separator fixed the semicolon
  // follows.
  if (commas != points) {
    d.mark = commas > points ? ',' : '.';
  } else if (first != 0) {
    d.mark = first;
  } else if (run_mark != 0) {
    d.mark = run_mark;
  } else {
    d.mark = out_mark == ',' ? ',' : '.';
  }
  d.mark_votes = d.mark == ',' ? commas : points;
  d.sep = sep != 0 ? sep : run_sep != 0 ? run_sep : d.mark == ',' ? ';' : ',';
  // Number cells are written without quotes, so a decimal comma would split 1,5 into two fields.
  if (d.sep == ',') d.mark = '.';
  return d;
}

std::optional<file_refusal> write_sheet_text(const sheet& s, const sheet_dialect& d,
                                             std::string& out) {
  const std::vector<sheet_cell>& cells = s.cells();
  const std::vector<uint32_t>& ends = s.row_ends();
  uint32_t width = 0;
  for (const sheet_cell& c : cells) width = std::max(width, c.column + 1);
  // A row is empty when its end equals the previous one's. Ends 2, 2, 5, 5 leave three rows: the
  // empty one in the middle stays, so later rows keep their place.
  size_t rows = ends.size();
  while (rows > 0 && ends[rows - 1] == (rows > 1 ? ends[rows - 2] : 0)) --rows;
  out.clear();
  if (d.bom) out += "\xEF\xBB\xBF";
  const auto needs_quotes = [&](std::string_view text) {
    return text.find_first_of(d.sep == '\t' ? std::string_view("\t\"\r\n")
                              : d.sep == ';'
                                  ? std::string_view(";\"\r\n")
                                  : std::string_view(",\"\r\n")) != std::string_view::npos;
  };
  char number[max_number_text + 8];
  uint32_t begin = 0;
  for (size_t r = 0; r < rows; ++r) {
    const uint32_t end = ends[r];
    uint32_t column = 0;
    for (uint32_t i = begin; i < end; ++i) {
      const sheet_cell& c = cells[i];
      out.append(c.column - column, d.sep);
      column = c.column;
      if (c.kind == cell_kind::text) {
        const std::string_view text = s.text(c);
        if (needs_quotes(text)) {
          out += '"';
          for (const char ch : text) {
            if (ch == '"') out += '"';
            out += ch;
          }
          out += '"';
        } else {
          out.append(text);
        }
      } else {
        char* e = c.kind == cell_kind::percent ? write_percent(number, c.number)
                                               : write_shortest(number, c.number);
        if (d.mark == ',') std::replace(number, e, '.', ',');
        out.append(number, static_cast<size_t>(e - number));
      }
    }
    // Without cells width is 0, but then no rows are left either, so this subtraction cannot wrap.
    out.append(width - 1 - column, d.sep);
    out += '\n';
    begin = end;
    // Checked after each row, so the text passes the bound by one row at most, and a refusal
    // leaves no partial table.
    if (out.size() > most_table_text) {
      out.clear();
      return file_refusal{file_problem::text_too_big, {s.name(), mib(most_table_text)}};
    }
  }
  return std::nullopt;
}

}  // namespace gascalc_table
