/*
 * Parses a spreadsheet's number format code and uses it to tell dates and percentages from plain
 * numbers and to write a date serial as text. The constructor splits the code's first section into
 * literal and date parts and derives the kind from them. write_date then rounds the serial to
 * whole units, splits these into calendar and clock fields, and walks the parts in order to print
 * them. The free functions format_kind and write_date parse the code anew on each call, so a
 * number_format object is cheaper for many cells of one format.
 */
#include "table/workbook_format.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gascalc_table {

namespace {

// ASCII alone, whatever the locale, so the bytes of UTF-8 literals pass unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_date_part(part_kind k) { return k != part_kind::text; }

// The parts of the first section of `code`.
std::vector<format_part> parts_of(std::string_view code) {
  using part = format_part;
  std::vector<part> parts;
  const auto add = [&](part_kind kind, size_t width) { parts.push_back({kind, width, {}}); };
  // Joins neighbouring literal characters into one text part. An empty literal still adds a part
  // when the last one is not text.
  const auto literal = [&](std::string_view t) {
    if (parts.empty() || parts.back().kind != part_kind::text) add(part_kind::text, 0);
    parts.back().text.append(t);
  };
  // Counts the repeats of `c` in either case and moves `i` past them; the count becomes the part's
  // width.
  const auto run = [&](size_t& i, char c) {
    size_t n = 0;
    while (i + n < code.size() && lower(code[i + n]) == c) ++n;
    i += n;
    return n;
  };
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    const char l = lower(c);
    // Only the first section counts. A ';' inside quotes, brackets or after a backslash does not
    // get here, as those branches step over it.
    if (c == ';') break;
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      // An unclosed quote runs to the end of the code; i then passes size() and the loop ends.
      const size_t end = close == std::string_view::npos ? code.size() : close;
      literal(code.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 < code.size()) literal(code.substr(i + 1, 1));
      i += 2;
    } else if (c == '_') {
      // The character after '_' only gives a width to leave blank, so one space stands for both.
      literal(" ");
      i += 2;
    } else if (c == '*') {
      i += 2;
    } else if (c == '[') {
      const size_t close = code.find(']', i);
      const size_t end = close == std::string_view::npos ? code.size() : close;
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      i = end + 1;
      if (inside.empty()) continue;
      const char first = lower(inside[0]);
      // "[hh]" is elapsed hours of width 2, while "[Red]" or a condition such as "[>=100]" matches
      // neither branch and shows nothing.
      const bool same = inside.find_first_not_of(inside[0]) == std::string_view::npos;
      if (same && (first == 'h' || first == 'm' || first == 's')) {
        add(first == 'h'   ? part_kind::elapsed_hours
            : first == 'm' ? part_kind::elapsed_minutes
                           : part_kind::elapsed_seconds,
            inside.size());
      } else if (inside[0] == '$') {  // a currency or locale: its symbol shows
        // "[$USD-409]" shows "USD"; "[$-409]" has its dash right after the '$' and shows an empty
        // text.
        const size_t dash = inside.find('-');
        literal(inside.substr(1, dash == std::string_view::npos ? inside.size() - 1 : dash - 1));
      }
    } else if (l == 'g' && code.size() - i >= 7 && lower(code[i + 1]) == 'e' &&
               lower(code[i + 2]) == 'n' && lower(code[i + 3]) == 'e' &&
               lower(code[i + 4]) == 'r' && lower(code[i + 5]) == 'a' &&
               lower(code[i + 6]) == 'l') {
      // Must come before the lone 'g' below, which would drop the letter and leave "eneral" as
      // literal text.
      i += 7;  // the general number: no date in it
    } else if (l == 'y') {
      const size_t n = run(i, 'y');
      add(part_kind::year, n);
    } else if (l == 'm') {
      const size_t n = run(i, 'm');
      add(part_kind::month, n);
    } else if (l == 'd') {
      const size_t n = run(i, 'd');
      add(part_kind::day, n);
    } else if (l == 'h') {
      const size_t n = run(i, 'h');
      add(part_kind::hour, n);
    } else if (l == 's') {
      const size_t n = run(i, 's');
      add(part_kind::second, n);
    } else if (l == 'a' && code.size() - i >= 5 && lower(code[i + 1]) == 'm' &&
               code[i + 2] == '/' && lower(code[i + 3]) == 'p' && lower(code[i + 4]) == 'm') {
      // Keeps the marker as the code spells it, since write_date takes upper or lower case from
      // its first letter.
      parts.push_back({part_kind::am_pm, 2, std::string(code.substr(i, 5))});
      i += 5;
    } else if (l == 'a' && code.size() - i >= 3 && code[i + 1] == '/' &&
               lower(code[i + 2]) == 'p') {
      parts.push_back({part_kind::am_pm, 1, std::string(code.substr(i, 3))});
      i += 3;
    } else if (c == '.' && i + 1 < code.size() && code[i + 1] == '0' && !parts.empty() &&
               (parts.back().kind == part_kind::second ||
                parts.back().kind == part_kind::elapsed_seconds)) {
      // Steps over the point, which write_date puts back. The test for seconds right before it
      // keeps "0.00" a plain number: there the point stays literal.
      ++i;
      const size_t n = run(i, '0');
      add(part_kind::fraction, n);
    } else if (l == 'g' || c == '@') {
      ++i;  // an era, the text placeholder: nothing shown
    } else {
      literal(code.substr(i, 1));
      ++i;
    }
  }
  // An m or mm after hours or before seconds is minutes.
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].kind != part_kind::month || parts[i].width > 2) continue;
    // Looks past literals to the nearest date parts. In "dd.mm.yyyy hh:mm" the first mm lies
    // between day and year and stays a month; the second follows the hour and becomes minutes.
    // This needs a second pass, as in "mm:ss" the seconds come later.
    size_t before = i, after = i + 1;
    while (before > 0 && !is_date_part(parts[before - 1].kind)) --before;
    while (after < parts.size() && !is_date_part(parts[after].kind)) ++after;
    const bool after_hours = before > 0 && (parts[before - 1].kind == part_kind::hour ||
                                            parts[before - 1].kind == part_kind::elapsed_hours);
    const bool before_seconds =
        after < parts.size() &&
        (parts[after].kind == part_kind::second || parts[after].kind == part_kind::elapsed_seconds);
    if (after_hours || before_seconds) parts[i].kind = part_kind::minute;
  }
  return parts;
}

// The civil date of `z` days from 1970-01-01 (proleptic Gregorian).
void civil(int64_t z, int& y, int& m, int& d) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of its year.
  z += 719468;
  // An era is 400 years, 146097 days. Division truncates toward zero, so a negative z is shifted
  // first to round down.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and (153 * mp + 2) / 5 is the number of days before month mp: 31
  // for April, mp = 1.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the year begun in March, so they belong to the next calendar year.
  // For z = 0 this gives 369 + 1600 + 1 = 1970.
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

const std::array<const char*, 12> months = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
// Starts at Sunday to match the index write_date computes.
const std::array<const char*, 7> weekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

// Pads with zeros to `width` but does not cut: 7 in width 2 gives "07", 2024 stays whole.
void number(std::string& out, int64_t v, size_t width) {
  std::string digits = std::to_string(v);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

}  // namespace

number_format::number_format(std::string_view code) : parts_(parts_of(code)) {
  kind_ = kind_of(code, parts_);
}

shown_as format_kind(std::string_view code) { return number_format(code).kind(); }

bool write_date(double serial, bool date1904, std::string_view code, std::string& out) {
  return number_format(code).write_date(serial, date1904, out);
}

// A single date or time part makes the format a date, even beside a percent sign.
shown_as number_format::kind_of(std::string_view code, const std::vector<format_part>& parts) {
  bool percent = false;
  for (const format_part& p : parts) {
    if (p.kind != part_kind::text) return shown_as::date;
  }
  // A % outside quotes and escapes.
  for (size_t i = 0; i < code.size() && code[i] != ';'; ++i) {
    if (code[i] == '"') {
      const size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      // Skips the same quotes, escapes and brackets as parts_of, so "0%" is a percentage while a
      // quoted or escaped % leaves a plain number.
      i = close;
    } else if (code[i] == '\\' || code[i] == '_' || code[i] == '*') {
      ++i;
    } else if (code[i] == '[') {
      const size_t close = code.find(']', i);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (code[i] == '%') {
      percent = true;
    }
  }
  return percent ? shown_as::percent : shown_as::number;
}

std::string_view builtin_format(int id) {
  switch (id) {
    case 9:
      return "0%";
    case 10:
      return "0.00%";
    case 14:
      return "dd.mm.yyyy";
    case 15:
      return "d-mmm-yy";
    case 16:
      return "d-mmm";
    case 17:
      return "mmm-yy";
    case 18:
      return "h:mm AM/PM";
    case 19:
      return "h:mm:ss AM/PM";
    case 20:
      return "h:mm";
    case 21:
      return "h:mm:ss";
    case 22:
      return "dd.mm.yyyy h:mm";
    case 45:
      return "mm:ss";
    case 46:
      return "[h]:mm:ss";
    case 47:
      return "mm:ss.0";
    // East Asian dates and times, in the form above.
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 34:
    case 35:
    case 36:
    case 50:
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
    case 58:
      return "dd.mm.yyyy";
    case 32:
    case 33:
    case 55:
    case 56:
      return "h:mm:ss";
    default:
      return "General";
  }
}

// Appends the serial as text to `out`. Returns false, with `out` untouched, for a negative, NaN or
// too large serial.
bool number_format::write_date(double serial, bool date1904, std::string& out) const {
  using part = format_part;
  const std::vector<part>& parts = parts_;
  size_t digits = 0;  // of the second's fraction shown
  bool twelve = false;
  bool elapsed_hours = false, elapsed_minutes = false;
  bool time = false;
  for (const part& p : parts) {
    time = time || (p.kind != part_kind::text && p.kind != part_kind::year &&
                    p.kind != part_kind::month && p.kind != part_kind::day);
    if (p.kind == part_kind::fraction) digits = std::max(digits, std::min<size_t>(p.width, 3));
    twelve = twelve || p.kind == part_kind::am_pm;
    elapsed_hours = elapsed_hours || p.kind == part_kind::elapsed_hours;
    elapsed_minutes = elapsed_minutes || p.kind == part_kind::elapsed_minutes;
  }
  const int64_t last_day = date1904 ? 2957003 : 2958465;  // 9999-12-31
  // Written as !(serial >= 0) so that NaN fails too. The upper bound also keeps the product with
  // per_day well inside int64_t.
  if (!(serial >= 0) || serial >= static_cast<double>(last_day + 1)) return false;
  // A date alone is the day the serial falls in, its noise below the
  // millisecond aside.
  if (!time) digits = 3;
  // The unit is a second or finer, even under "h:mm": 12:34:56 shows 12:34, as the minutes are cut
  // and not rounded.
  int64_t scale = 1;
  for (size_t i = 0; i < digits; ++i) scale *= 10;
  const int64_t per_day = 86400 * scale;
  // The time in units of the smallest part shown, rounded to the nearest.
  const auto total = static_cast<int64_t>(std::floor(serial * static_cast<double>(per_day) + 0.5));
  // Splitting after the rounding lets it carry into the date: 1.999999 under "h:mm:ss" is
  // 172799.91 seconds, rounds to 172800 and gives day 2 at 0:00:00, not 23:59:60.
  const int64_t days = total / per_day;
  const int64_t units = total % per_day;
  // Rounding can carry a serial that passed the first check over the end of the last day.
  if (days > last_day) return false;
  int y = 0, m = 0, d = 0;
  int64_t weekday_of = 0;  // days from 1970-01-01
  if (date1904) {
    weekday_of = days - 24107;
    civil(weekday_of, y, m, d);
  } else if (days == 60) {  // the 1900 system's 29 February 1900
    y = 1900, m = 2, d = 29;
    weekday_of = -25509;  // a Wednesday, as the 1st of March is a Thursday
  } else if (days == 0) {
    // Serial 0 is a time without a date and shows as day 0 of January; m must still be 1 to 12, as
    // it indexes the month names.
    y = 1900, m = 1, d = 0;
    weekday_of = -25568;
  } else {
    // The offset grows by one after the invented day 60: serial 1 gives -25567, 1 January 1900,
    // and serial 61 gives -25508, 1 March.
    weekday_of = days - (days < 60 ? 25568 : 25569);
    civil(weekday_of, y, m, d);
  }
  const int64_t seconds = units / scale;
  const int64_t fraction = units % scale;
  const int64_t hour = seconds / 3600, minute = seconds / 60 % 60, second = seconds % 60;
  // Elapsed parts count whole days too: 1.5 under "[h]:mm" shows 36:00.
  const int64_t all_seconds = days * 86400 + seconds;
  std::string text;
  for (const part& p : parts) {
    switch (p.kind) {
      case part_kind::text:
        text += p.text;
        break;
      case part_kind::year:
        if (p.width <= 2) {
          number(text, y % 100, 2);
        } else {
          number(text, y, 4);
        }
        break;
      case part_kind::month:
        if (p.width <= 2) {
          number(text, m, p.width);
        } else if (p.width == 3) {
          text.append(months[static_cast<size_t>(m - 1)], 3);
        } else if (p.width == 4) {
          text += months[static_cast<size_t>(m - 1)];
        } else {
          // Five or more letters show the month's initial alone.
          text += months[static_cast<size_t>(m - 1)][0];
        }
        break;
      case part_kind::day:
        if (p.width <= 2) {
          number(text, d, p.width);
        } else {
          // 1970-01-01 was a Thursday, index 4. The second % 7 brings the negative remainders of
          // earlier dates into 0 to 6.
          const int64_t w = ((weekday_of + 4) % 7 + 7) % 7;
          const char* name = weekdays[static_cast<size_t>(w)];
          if (p.width == 3) {
            text.append(name, 3);
          } else {
            text += name;
          }
        }
        break;
      case part_kind::hour: {
        int64_t h = hour;
        // Hour 0 shows as 12 and hour 13 as 1.
        if (twelve) h = h % 12 == 0 ? 12 : h % 12;
        number(text, h, std::min<size_t>(p.width, 2));
        break;
      }
      case part_kind::minute:
        number(text, minute, std::min<size_t>(p.width, 2));
        break;
      case part_kind::second:
        number(text, second, std::min<size_t>(p.width, 2));
        break;
      case part_kind::fraction: {
        std::string f;
        // Padding to `digits` first keeps leading zeros: 5 hundredths under "ss.00" give "05".
        // Beyond three digits zeros are added, as nothing finer than a millisecond is kept.
        number(f, fraction, digits);
        text += '.';
        text += f.substr(0, p.width);
        if (p.width > digits) text.append(p.width - digits, '0');
        break;
      }
      case part_kind::am_pm: {
        const bool pm = hour >= 12;
        const bool upper = p.text[0] == 'A' || p.text[0] == 'P';
        if (p.width == 2) {
          text += upper ? (pm ? "PM" : "AM") : (pm ? "pm" : "am");
        } else {
          text += upper ? (pm ? 'P' : 'A') : (pm ? 'p' : 'a');
        }
        break;
      }
      case part_kind::elapsed_hours:
        number(text, all_seconds / 3600, p.width);
        break;
      case part_kind::elapsed_minutes:
        // After elapsed hours only the minutes left over are shown; alone, 1.5 days give 2160.
        // Elapsed seconds follow the same rule.
        number(text, elapsed_hours ? minute : all_seconds / 60, p.width);
        break;
      case part_kind::elapsed_seconds:
        number(text, elapsed_hours || elapsed_minutes ? second : all_seconds, p.width);
        break;
    }
  }
  out += text;
  return true;
}

}  // namespace gascalc_table
