// A workbook's number formats, as far as a table's text needs them: whether
// a number cell is shown as a date or time (then written as the spreadsheet
// shows it), as a percent, or as a plain number (written as the shortest
// decimal of its double).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gascalc_table {

enum class shown_as { number, percent, date };

// What a format code shows a positive number as: a date or time when its
// first section has a date or time part (y, m, d, h, s, [h], AM/PM) outside
// quotes, escapes and brackets; a percent when it has a %; else a number.
shown_as format_kind(std::string_view code);

// The code of a built-in format (ids 0 to 163 that a workbook does not
// define), as a Russian-language spreadsheet shows them: 14 is dd.mm.yyyy,
// 22 dd.mm.yyyy h:mm; "General" for an id that is no date, time or percent.
std::string_view builtin_format(int id);

// Writes the serial day number `serial` (days since 1899-12-30 in the 1900
// date system, whose 29 February 1900 is kept; since 1904-01-01 with
// `date1904`) as `code` shows it: its first section's years, months, days,
// weekdays and month names (English), hours, minutes, seconds and their
// fraction, elapsed [h] [m] [s], AM/PM, literal text. A time is rounded to
// the smallest unit shown (the second, or its fraction), then each part is
// shown whole; a date alone is the day the serial falls in. False (out untouched) for a serial
// before the first day or after 9999-12-31, which a spreadsheet shows as ####. Allocates.
bool write_date(double serial, bool date1904, std::string_view code, std::string& out);

// A part of a format code's first section.
enum class part_kind {
  text,
  year,
  month,  // or minutes: decided by what stands around it
  day,
  hour,
  minute,
  second,
  fraction,  // of the second, `width` digits
  am_pm,
  elapsed_hours,
  elapsed_minutes,
  elapsed_seconds,
};
struct format_part {
  part_kind kind;
  size_t width = 0;  // letters; for am_pm 2 (AM/PM) or 1 (A/P)
  std::string text;  // text; am_pm: the code's own spelling
};

// A format code read once, for all the cells of a style: format_kind and
// write_date by it. Allocates.
class number_format {
 public:
  explicit number_format(std::string_view code);
  shown_as kind() const { return kind_; }
  bool write_date(double serial, bool date1904, std::string& out) const;

 private:
  static shown_as kind_of(std::string_view code, const std::vector<format_part>& parts);
  std::vector<format_part> parts_;
  shown_as kind_ = shown_as::number;
};

}  // namespace gascalc_table
