// Separator detection, field splitting and header mapping.
#include "table/dialect.h"

#include <algorithm>
#include <cctype>

#include "table/number.h"

namespace gascalc_table {

const std::array<const char*, input_count> input_names = {"p", "t", "den", "co2", "n2"};

namespace {

// The end of the quoted field that starts at line[i] == '"'.
size_t skip_quoted(std::string_view line, size_t i) {
  for (++i; i < line.size(); ++i) {
    if (line[i] == '"') {
      if (i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
      } else {
        return i + 1;
      }
    }
  }
  return i;
}

bool all_numbers(std::string_view line, separator sep) {
  bool any = false;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) {
    double v;
    if (parse_number(f, sep != ',', v) != number_status::ok) return false;
    any = true;
  }
  return any;
}

std::string lower_bare(std::string_view f) {
  while (!f.empty() && is_blank(f.front())) f.remove_prefix(1);
  while (!f.empty() && is_blank(f.back())) f.remove_suffix(1);
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  while (!f.empty() && is_blank(f.front())) f.remove_prefix(1);
  while (!f.empty() && is_blank(f.back())) f.remove_suffix(1);
  std::string s(f);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The input a column name stands for, or -1.
int input_of(const std::string& name) {
  static const struct {
    const char* name;
    int input;
  } names[] = {{"p", 0},       {"pressure", 0}, {"t", 1},  {"temperature", 1}, {"den", 2},
               {"density", 2}, {"co2", 3},      {"xy", 3}, {"n2", 4},          {"xa", 4}};
  for (const auto& n : names) {
    if (name == n.name) return n.input;
  }
  return -1;
}

}  // namespace

bool is_blank_line(std::string_view line) {
  return std::all_of(line.begin(), line.end(), is_blank);
}

separator detect_separator(std::string_view line) {
  bool tab = false, semicolon = false, comma = false;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == '"') {
      i = skip_quoted(line, i);
      continue;
    }
    tab |= c == '\t', semicolon |= c == ';', comma |= c == ',';
    ++i;
  }
  if (tab) return '\t';
  if (semicolon) return ';';
  if (comma) return all_numbers(line, ' ') && !all_numbers(line, ',') ? ' ' : ',';
  return ' ';
}

bool field_cursor::next(std::string_view& field) {
  const size_t size = line_.size();
  size_t i = pos_;
  if (sep_ == ' ') {
    while (i < size && is_blank(line_[i])) ++i;
    if (i == size) return false;
    const size_t start = i;
    while (i < size && !is_blank(line_[i])) i = line_[i] == '"' ? skip_quoted(line_, i) : i + 1;
    field = line_.substr(start, i - start);
    pos_ = i;
    return true;
  }
  if (i > size) return false;  // past the last field
  const char* const data = line_.data();
  const char* const end = data + size;
  // A quote opens a quoted field only as its first character after spaces.
  const char* q = data + i;
  while (q < end && *q == ' ') ++q;
  const char* p =
      q < end && *q == '"' ? data + skip_quoted(line_, static_cast<size_t>(q - data)) : data + i;
  while (p < end && *p != sep_) ++p;
  field = line_.substr(i, static_cast<size_t>(p - data) - i);
  pos_ = static_cast<size_t>(p - data) + 1;  // past the separator; past the end after the last
  return true;
}

int split_fields(std::string_view line, separator sep, std::string_view* fields, int max) {
  field_cursor cursor(line, sep);
  int n = 0;
  while (n < max && cursor.next(fields[n])) ++n;
  return n;
}

std::vector<std::string_view> all_fields(std::string_view line, separator sep) {
  std::vector<std::string_view> fields;
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) fields.push_back(f);
  return fields;
}

bool is_header(std::string_view line, separator sep) {
  field_cursor cursor(line, sep);
  for (std::string_view f; cursor.next(f);) {
    double v;
    if (parse_number(f, sep != ',', v) == number_status::invalid) return true;
  }
  return false;
}

bool map_header(std::string_view line, separator sep, columns& cols, std::string& error) {
  cols.fill(-1);
  const std::vector<std::string_view> fields = all_fields(line, sep);
  for (size_t i = 0; i < fields.size(); ++i) {
    const int input = input_of(lower_bare(fields[i]));
    if (input < 0) continue;
    if (cols[static_cast<size_t>(input)] >= 0) {
      error = std::string("header names column '") + input_names[static_cast<size_t>(input)] +
              "' twice (fields " + std::to_string(cols[static_cast<size_t>(input)] + 1) + " and " +
              std::to_string(i + 1) + ")";
      return false;
    }
    cols[static_cast<size_t>(input)] = static_cast<int>(i);
  }
  for (size_t k = 0; k < cols.size(); ++k) {
    if (cols[k] < 0) {
      error = std::string("header has no column '") + input_names[k] + "'";
      return false;
    }
  }
  return true;
}

}  // namespace gascalc_table
