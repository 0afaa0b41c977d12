// The workbook written by libxlsxwriter into a file in memory (memfd, named
// through /proc/self/fd), in its constant memory mode: rows go to the sheet
// in order and leave nothing behind but their formats. Each output line is
// split as the CSV reader splits it; a field is a number when the table
// reader would read it as one (a result: in the output's decimal mark) and
// no zero leads it, so the numbers read back are the bits the CSV output's
// text stands for.
#include "table/workbook_out.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <string_view>
#include <system_error>

#include "number/number.h"
#include "table/dialect.h"
#include "table/encoding.h"
#include "table/layout.h"

namespace gascalc_table {

using namespace gascalc_number;

workbook_bytes::workbook_bytes(int fd) : fd_(fd) {
  struct stat st {};
  if (fstat(fd_, &st) == 0) size_ = static_cast<size_t>(st.st_size);
}

workbook_bytes::~workbook_bytes() { ::close(fd_); }

size_t workbook_bytes::read(size_t offset, char* out, size_t n) const {
  if (offset >= size_) return 0;
  n = std::min(n, size_ - offset);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

std::string workbook_bytes::write_to(int fd) const {
  char buffer[size_t{64} << 10];
  for (size_t offset = 0; offset < size_;) {
    const size_t n = read(offset, buffer, sizeof buffer);
    if (n == 0) return "the workbook could not be read back";
    for (size_t done = 0; done < n;) {
      const ssize_t w = ::write(fd, buffer + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return std::strerror(w < 0 ? errno : EIO);
      done += static_cast<size_t>(w);
    }
    offset += n;
  }
  return {};
}

namespace {

// What a column of results holds, for its number format.
enum class result_kind : uint8_t { in_range, limit, z, zc, k, r, u, w, vc, dev, error };

// The number formats, by index: 0 the general one (input fields as they
// came), then one per result kind that is a number.
constexpr const char* number_formats[] = {
    nullptr,      // general
    "0",          // in_range
    "0.000000",   // z, zc, k
    "0.0000",     // r, kg/m3
    "0.000E+00",  // u, Pa s
    "0.0000",     // w
    "0.00",       // vc, m3
    "0.0000",     // a deviation, percent
};

int number_format_of(result_kind k) {
  switch (k) {
    case result_kind::in_range:
      return 1;
    case result_kind::z:
    case result_kind::zc:
    case result_kind::k:
      return 2;
    case result_kind::r:
      return 3;
    case result_kind::u:
      return 4;
    case result_kind::w:
      return 5;
    case result_kind::vc:
      return 6;
    case result_kind::dev:
      return 7;
    case result_kind::limit:
    case result_kind::error:
      return 0;
  }
  return 0;
}

// A row's shading, as the page marks its rows on the chart: outside the
// limits amber, without data grey, bad red; beyond the tolerance pink, the
// deviations beyond it in red.
enum class shade : uint8_t { none, outside, gap, bad, beyond };
constexpr lxw_color_t shade_fill[] = {0, 0xFADD8C, 0xD2D6DA, 0xE59E9E, 0xFBE1E1};
constexpr lxw_color_t beyond_font = 0xC62828;
constexpr lxw_color_t header_fill = 0xE3EAF2;

shade shade_of(const row_mark& m) {
  switch (m.verdict) {
    case row_verdict::computed:
      return m.beyond != 0 ? shade::beyond : shade::none;
    case row_verdict::outside:
      return shade::outside;
    case row_verdict::gap:
      return shade::gap;
    case row_verdict::bad:
      return shade::bad;
    case row_verdict::total:  // a total row, as it came
      break;
  }
  return shade::none;
}

// A cell's look: its number format, its row's shade, and what it is.
enum class look : uint8_t { plain, header, units, strong };

// A field as a spreadsheet shows it: blanks before an opening quote dropped,
// the quoted text with "" as a quote, what follows the closing quote kept.
void unquote(std::string_view field, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size() || field[i] != '"') {
    out.assign(field);
    return;
  }
  for (++i; i < field.size(); ++i) {
    if (field[i] == '"') {
      if (i + 1 < field.size() && field[i + 1] == '"') {
        out += '"';
        ++i;
        continue;
      }
      out.append(field.substr(i + 1));
      return;
    }
    out += field[i];
  }
}

// `text` as a cell may hold it: valid UTF-8 of characters XML allows; any
// other byte, and a control character but tab and line ends, becomes U+FFFD.
void clean_utf8(std::string_view text, std::string& out) {
  out.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  while (p < end) {
    const unsigned c = *p;
    size_t n = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      n = 1, cp = c;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 2, cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 3, cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 4, cp = c & 0x07u;
    }
    bool ok = n > 0 && static_cast<size_t>(end - p) >= n;
    for (size_t i = 1; ok && i < n; ++i) {
      ok = (p[i] & 0xC0u) == 0x80u;
      cp = (cp << 6) | (p[i] & 0x3Fu);
    }
    // No overlong form, surrogate or code point past U+10FFFF; no control
    // character XML 1.0 refuses, nor U+FFFE and U+FFFF.
    ok = ok && !(n == 3 && cp < 0x800) && !(n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
         !(cp >= 0xD800 && cp <= 0xDFFF) &&
         !(cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') && cp != 0xFFFE && cp != 0xFFFF;
    if (ok) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out.append(replacement);
      ++p;
    }
  }
}

// The characters of UTF-8 text, as a cell counts them (UTF-16 units).
size_t cell_length(std::string_view utf8) {
  size_t n = 0;
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c & 0xC0u) != 0x80u) n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

// False when a zero leads the whole part of `field` before another digit:
// "007" and "01.12" are a code and a date as often as numbers, kept as text.
bool plain_number_text(std::string_view field) {
  size_t i = 0;
  while (i < field.size() &&
         (field[i] == ' ' || field[i] == '"' || field[i] == '+' || field[i] == '-')) {
    ++i;
  }
  return !(i + 1 < field.size() && field[i] == '0' && field[i + 1] >= '0' && field[i + 1] <= '9');
}

// The result columns of a row read by `lay`, in the order write_header
// names them.
std::vector<result_kind> result_kinds(const layout& lay, std::vector<int>& dev_quantity) {
  std::vector<result_kind> kinds = {result_kind::in_range, result_kind::limit, result_kind::z,
                                    result_kind::zc,       result_kind::k,     result_kind::r,
                                    result_kind::u,        result_kind::w};
  dev_quantity.assign(kinds.size(), -1);
  if (lay.index) kinds.push_back(result_kind::vc), dev_quantity.push_back(-1);  // v, in m3 too
  if (lay.volume) kinds.push_back(result_kind::vc), dev_quantity.push_back(-1);
  for (size_t q = 0; q < all_compared; ++q) {
    if (lay.archived[q].from != source::kind::field) continue;
    kinds.push_back(result_kind::dev);
    dev_quantity.push_back(static_cast<int>(q));
  }
  kinds.push_back(result_kind::error);
  dev_quantity.push_back(-1);
  return kinds;
}

// The rows of a sheet as libxlsxwriter streams them in its constant memory
// mode, through this stream on their way to its file: it writes a number
// with 16 significant digits ("%.16G"), which does not always read back to
// the same double, so each number cell's text is put back as the shortest
// text that does, from the values written, kept here until their row is
// written (in the order they were written, which is the cells' order).
class exact_numbers {
 public:
  // Puts the stream in place of the sheet's own. False when the sheet is
  // not streamed so.
  bool attach(lxw_worksheet* sheet) {
    real_ = std::tmpfile();
    if (real_ == nullptr || !sheet->optimize || sheet->optimize_tmpfile == nullptr) return false;
    cookie_io_functions_t io = {};
    io.read = [](void* c, char* buf, size_t n) -> ssize_t {
      return static_cast<ssize_t>(std::fread(buf, 1, n, static_cast<exact_numbers*>(c)->real_));
    };
    io.write = [](void* c, const char* buf, size_t n) -> ssize_t {
      return static_cast<exact_numbers*>(c)->write(std::string_view(buf, n));
    };
    io.seek = [](void* c, off64_t* offset, int whence) -> int {
      auto* self = static_cast<exact_numbers*>(c);
      if (!self->flush_carry() || std::fseek(self->real_, *offset, whence) != 0) return -1;
      *offset = std::ftell(self->real_);
      return 0;
    };
    io.close = [](void* c) -> int {
      auto* self = static_cast<exact_numbers*>(c);
      self->stream_ = nullptr;
      const bool flushed = self->flush_carry();
      const int closed = std::fclose(self->real_);
      self->real_ = nullptr;
      return flushed && closed == 0 ? 0 : EOF;
    };
    stream_ = fopencookie(this, "w+", io);
    if (stream_ == nullptr) return false;
    std::fclose(sheet->optimize_tmpfile);
    sheet->optimize_tmpfile = stream_;
    sheet->file = stream_;
    return true;
  }
  // The library closes the stream when it makes the file of a sheet with
  // rows; else (no rows, or no file made) it is closed here.
  ~exact_numbers() {
    if (stream_ != nullptr) std::fclose(stream_);
    if (real_ != nullptr) std::fclose(real_);
  }

  // A number cell is being written with `value`.
  void add(double value) { pending_.push_back(value); }

  // Every number put back exactly, none left.
  bool whole() const { return !broken_ && pending_.empty(); }

 private:
  ssize_t write(std::string_view bytes) {
    carry_.append(bytes);
    const std::string_view c = carry_;
    size_t done = 0;
    for (;;) {
      const size_t open = c.find("<v>", done);
      if (open == std::string_view::npos) {
        // All but a tail that may be the start of a "<v>".
        size_t keep = c.size();
        for (const size_t i : {size_t{2}, size_t{1}}) {
          if (c.size() - done >= i && c.substr(c.size() - i) == std::string_view("<v>", i)) {
            keep = c.size() - i;
            break;
          }
        }
        out(c.substr(done, keep - done));
        done = keep;
        break;
      }
      const size_t close = c.find("</v>", open + 3);
      if (close == std::string_view::npos) {
        out(c.substr(done, open - done));
        done = open;
        break;
      }
      out(c.substr(done, open + 3 - done));
      put_value(c.substr(open + 3, close - open - 3));
      done = close;
    }
    carry_.erase(0, done);
    return ok_ ? static_cast<ssize_t>(bytes.size()) : -1;
  }

  void put_value(std::string_view text) {
    double written = 0;
    const std::string t(text);
    char* end = nullptr;
    written = std::strtod(t.c_str(), &end);
    if (pending_.empty() || end != t.c_str() + t.size()) {
      broken_ = true;
      out(text);
      return;
    }
    const double value = pending_.front();
    pending_.pop_front();
    // The 16 digits written stand for the value's double or a neighbour.
    if (!(std::fabs(written - value) <= std::fabs(value) * 1e-15)) broken_ = true;
    char buf[max_number_text];
    out(std::string_view(buf, static_cast<size_t>(format_number(buf, value, 0, '.') - buf)));
  }

  void out(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), real_) != bytes.size()) {
      ok_ = false;
    }
  }

  bool flush_carry() {
    out(carry_);
    carry_.clear();
    return ok_ && std::fflush(real_) == 0;
  }

  FILE* real_ = nullptr;
  FILE* stream_ = nullptr;  // open, over real_
  std::deque<double> pending_;
  std::string carry_;
  bool broken_ = false;
  bool ok_ = true;
};

}  // namespace

struct workbook_writer::state {
  int fd = -1;
  std::string path;
  lxw_workbook* book = nullptr;
  lxw_worksheet* table = nullptr;
  lxw_worksheet* summary = nullptr;
  exact_numbers table_numbers, summary_numbers;
  size_t row = 0;  // the next row of the table sheet
  bool frozen = false;
  size_t frozen_at = 0;  // the first row below the header
  tolerances tolerance{};
  std::map<uint32_t, lxw_format*> formats;
  std::vector<double> widths;  // of the columns, in characters, from the first rows
  std::string field, cell;     // scratch

  // How the tables were read, for the summary sheet: a workbook's notes of
  // the sheet read, and describe()'s lines of each layout as it first comes,
  // after its file's name (and the line of its header when the file had a
  // layout before), as gascalc-batch tells them; the methods that computed
  // them, in order.
  std::vector<std::string> read;
  std::vector<gascalc::gas_method> methods;
  std::shared_ptr<const table_map> described;  // the layout of the last lines
  bool file_described = false;                 // the file being added has a layout told
  line_numbers lines;

  // The charted rows: the first run of rows whose results are in the same
  // columns, from its first data row to its last.
  struct run {
    size_t first = 0, last = 0;
    long rows = 0;
    uint32_t results = 0;  // the column of in_range
    std::vector<result_kind> kinds;
    std::vector<int> dev_quantity;
    bool open = false;
  };
  run charted;
  bool more_tables = false;  // rows with results after the charted run

  lxw_format* format(int number, shade s, look l, bool red) {
    const uint32_t key = static_cast<uint32_t>(number) << 8 | static_cast<uint32_t>(s) << 4 |
                         static_cast<uint32_t>(l) << 1 | (red ? 1U : 0U);
    if (number == 0 && s == shade::none && l == look::plain && !red) return nullptr;
    auto it = formats.find(key);
    if (it != formats.end()) return it->second;
    lxw_format* f = workbook_add_format(book);
    if (f == nullptr) throw std::bad_alloc();
    if (number != 0) format_set_num_format(f, number_formats[number]);
    if (s != shade::none) {
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, shade_fill[static_cast<size_t>(s)]);
    }
    if (l == look::header) {
      format_set_bold(f);
      format_set_bottom(f, LXW_BORDER_THIN);
      format_set_pattern(f, LXW_PATTERN_SOLID);
      format_set_bg_color(f, header_fill);
    } else if (l == look::units) {
      format_set_italic(f);
    } else if (l == look::strong) {
      format_set_bold(f);
    }
    if (red) {
      format_set_bold(f);
      format_set_font_color(f, beyond_font);
    }
    formats.emplace(key, f);
    return f;
  }

  void note_width(uint32_t column, std::string_view utf8, bool number) {
    if (row > 200) return;  // the first rows decide
    if (widths.size() <= column) widths.resize(column + 1, 0);
    const double w = number ? 12 : static_cast<double>(cell_length(utf8)) + 1;
    widths[column] = std::max(widths[column], w);
  }

  // Keeps the lines of how `info`'s layout reads its file. A later layout
  // of a file comes in a chunk that starts with its header, on `first_line`.
  void tell_layout(const chunk_info& info, long first_line) {
    described = info.map;
    std::string where = info.file ? *info.file : std::string("-");
    if (file_described) where += ":" + std::to_string(first_line);
    file_described = true;
    where += ": ";
    for (const std::string& line : describe(*info.map)) {
      read.push_back(where);
      read.back() += line;
    }
    const gascalc::gas_method m = info.map->lay.rules.form().method;
    if (std::find(methods.begin(), methods.end(), m) == methods.end()) methods.push_back(m);
  }

  std::string write_summary(const table_summary& f, lxw_row_t& below);
};

namespace {

std::string lxw_problem(lxw_error e) { return lxw_strerror(e); }

}  // namespace

workbook_writer::workbook_writer() : s_(std::make_unique<state>()) {
  s_->fd = memfd_create("gascalc-xlsx", MFD_CLOEXEC);
  if (s_->fd < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
  s_->path = "/proc/self/fd/" + std::to_string(s_->fd);
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  s_->book = workbook_new_opt(s_->path.c_str(), &options);
  if (s_->book == nullptr) {
    ::close(s_->fd);
    throw std::bad_alloc();
  }
  s_->table = workbook_add_worksheet(s_->book, table_sheet_name);
  s_->summary = workbook_add_worksheet(s_->book, summary_sheet_name);
  if (s_->table == nullptr || s_->summary == nullptr || !s_->table_numbers.attach(s_->table) ||
      !s_->summary_numbers.attach(s_->summary)) {
    lxw_workbook_free(s_->book);
    ::close(s_->fd);
    throw std::system_error(errno != 0 ? errno : ENOSPC, std::generic_category(),
                            "a workbook's sheet");
  }
  lxw_doc_properties properties = {};
  properties.title = const_cast<char*>("gascalc");
  properties.comments = const_cast<char*>("Written by gascalc-batch's table rules");
  workbook_set_properties(s_->book, &properties);
}

workbook_writer::~workbook_writer() {
  if (s_->book != nullptr) lxw_workbook_free(s_->book);
  if (s_->fd >= 0) ::close(s_->fd);
}

size_t workbook_writer::rows() const { return s_->row; }

std::optional<std::string> workbook_writer::add(const chunk_info& info, const row_output& out,
                                                size_t end) {
  state& s = *s_;
  if (info.kind == chunk_kind::note) {
    if (!info.end_of_file && tells_sheet(info.note.id)) s.read.push_back(note_text(info.note));
    return std::nullopt;
  }
  const std::string file = info.file ? *info.file : std::string("-");
  if (info.kind == chunk_kind::piece) {
    return file +
           ": a line longer than 1 MiB, which a workbook's row is not made of: "
           "write the output as CSV";
  }
  std::string_view text = out.text.view().substr(0, std::min(end, out.text.size()));
  size_t pos = info.bom && text.substr(0, byte_order_mark.size()) == byte_order_mark
                   ? byte_order_mark.size()
                   : 0;
  const long first_line = s.lines.first_line(info);
  s.lines.advance(out);
  if (info.new_file) s.file_described = false;
  if (info.map && info.map != s.described) s.tell_layout(info, first_line);
  static const layout five = first_five_layout();
  const layout& lay = info.lay ? *info.lay : five;
  if (info.lay) s.tolerance = lay.tolerance;
  std::vector<int> dev_quantity;
  const std::vector<result_kind> kinds = result_kinds(lay, dev_quantity);
  const size_t results = kinds.size();
  const separator sep = info.format.sep;
  const bool result_comma = info.format.mark == ',';

  // The records: the lines passed through as they came, then the records
  // as the reader cut them.
  struct record {
    size_t begin, size;
  };
  std::vector<record> records;
  const auto scan = [&](size_t from, size_t to, separator rule) {
    record_scanner scanner(rule);
    while (from < to) {
      const char* e = scanner.scan(text.data() + from, text.data() + to, true);
      const size_t next = e != nullptr ? static_cast<size_t>(e - text.data()) : to;
      records.push_back({from, next - from});
      from = next;
    }
  };
  const size_t verbatim = std::min(info.verbatim, text.size() - pos);
  scan(pos, pos + verbatim, record_scanner::lines);
  scan(pos + verbatim, text.size(), sep);
  const size_t header_records =
      info.header && info.write_header ? (info.units_row ? size_t{2} : size_t{1}) : 0;
  size_t mark = 0;
  for (size_t k = 0; k < records.size(); ++k) {
    std::string_view line = text.substr(records[k].begin, records[k].size);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool data =
        mark < out.marks.size() && out.marks[mark].offset == records[k].begin && records[k].size;
    const row_mark* m = data ? &out.marks[mark++] : nullptr;
    const bool header = !data && header_records > 0 && k == records.size() - header_records;
    const bool units = !data && info.units_row && header_records == 2 && k == records.size() - 1;
    if (s.row >= most_sheet_rows) {
      return file + ": the output passes the " + std::to_string(most_sheet_rows) +
             " rows a sheet holds: write it as CSV, or split the table";
    }
    std::vector<std::string_view> fields = all_fields(line, sep);
    if (fields.size() > most_sheet_columns) {
      return file + ": a line of " + std::to_string(fields.size()) + " fields, more than the " +
             std::to_string(most_sheet_columns) + " columns a sheet holds: write it as CSV";
    }
    const shade row_shade = m != nullptr ? shade_of(*m) : shade::none;
    const size_t first_result =
        m != nullptr && fields.size() >= results ? fields.size() - results : fields.size();
    const auto row = static_cast<lxw_row_t>(s.row);
    // The charted run: the first rows with results, while their results
    // stay in the same columns and no other line puts text under them.
    state::run& run = s.charted;
    if (m != nullptr && first_result < fields.size()) {
      if (!run.open && run.rows == 0 && !s.more_tables) {
        run = {s.row, s.row, 0, static_cast<uint32_t>(first_result), kinds, dev_quantity, true};
      }
      if (run.open && run.results == first_result && run.kinds == kinds) {
        run.last = s.row;
        ++run.rows;
      } else {
        run.open = false;
        s.more_tables = s.more_tables || run.rows > 0;
      }
    } else if (run.open && (header || fields.size() > run.results)) {
      run.open = false;
    }
    for (size_t c = 0; c < fields.size(); ++c) {
      const auto column = static_cast<lxw_col_t>(c);
      unquote(fields[c], s.field);
      const bool result = c >= first_result;
      const result_kind kind = result ? kinds[c - first_result] : result_kind::limit;
      const bool red = result && kind == result_kind::dev && m != nullptr &&
                       dev_quantity[c - first_result] >= 0 &&
                       ((m->beyond >> dev_quantity[c - first_result]) & 1U) != 0;
      const look l = header ? look::header : units ? look::units : look::plain;
      double value = 0;
      const bool as_text = header || units || (result && number_format_of(kind) == 0);
      // A result as written; a field of the table with the table's mark.
      const bool number = !as_text &&
                          (result ? parse_number(fields[c], result_comma, value)
                                  : read_field_number(fields[c], info.format.number_mark, value)) ==
                              number_status::ok &&
                          (result || plain_number_text(fields[c]));
      lxw_error e = LXW_NO_ERROR;
      if (number) {
        const int nf = result ? number_format_of(kind) : 0;
        s.table_numbers.add(value);
        e = worksheet_write_number(s.table, row, column, value, s.format(nf, row_shade, l, red));
        s.note_width(static_cast<uint32_t>(c), {}, true);
      } else if (!s.field.empty()) {
        clean_utf8(info.encoding == text_encoding::cp1251 ? cp1251_to_utf8(s.field) : s.field,
                   s.cell);
        if (cell_length(s.cell) > most_cell_characters) {
          return file + ": a field of more than " + std::to_string(most_cell_characters) +
                 " characters (row " + std::to_string(s.row + 1) + " of the sheet, column " +
                 std::to_string(c + 1) + "), more than a cell holds: write the output as CSV";
        }
        e = worksheet_write_string(s.table, row, column, s.cell.c_str(),
                                   s.format(0, row_shade, l, false));
        if (m != nullptr || header || units) s.note_width(static_cast<uint32_t>(c), s.cell, false);
      } else if (row_shade != shade::none || header) {
        e = worksheet_write_blank(s.table, row, column, s.format(0, row_shade, l, false));
      }
      if (e != LXW_NO_ERROR) return file + ": the workbook's cell: " + lxw_problem(e);
    }
    ++s.row;
    if (header && !s.frozen) {
      s.frozen = true;
      s.frozen_at = s.row + header_records - 1;
      worksheet_freeze_panes(s.table, static_cast<lxw_row_t>(s.frozen_at), 0);
    }
  }
  return std::nullopt;
}

// The summary sheet's rows, in order (a streamed sheet is written so): how
// the tables were read, the summary's lines, then its figures, each a
// number cell with its unit beside it. "" or what failed; `below` is then
// the first row free under them.
std::string workbook_writer::state::write_summary(const table_summary& f, lxw_row_t& below) {
  lxw_row_t row = 0;
  lxw_error e = LXW_NO_ERROR;
  std::string too_long;
  const auto text = [&](lxw_col_t column, std::string_view t, look l) {
    if (e != LXW_NO_ERROR || !too_long.empty()) return;
    clean_utf8(t, cell);
    if (cell_length(cell) > most_cell_characters) {
      too_long = "a line of more than " + std::to_string(most_cell_characters) +
                 " characters, more than a cell holds: write the output as CSV";
      return;
    }
    e = worksheet_write_string(summary, row, column, cell.c_str(),
                               format(0, shade::none, l, false));
  };
  const auto heading = [&](std::string_view t) {
    text(0, t, look::strong);
    ++row;
  };
  const auto line = [&](std::string_view t) {
    text(0, t, look::plain);
    ++row;
  };
  // A figure: its name, its value as the summary holds it, its unit.
  const auto figure = [&](std::string_view name, double value, int number_format,
                          std::string_view unit) {
    text(0, name, look::plain);
    if (e == LXW_NO_ERROR && too_long.empty()) {
      if (std::isfinite(value)) {
        summary_numbers.add(value);
        e = worksheet_write_number(summary, row, 1, value,
                                   format(number_format, shade::none, look::plain, false));
      } else {
        text(1, number_text(value), look::plain);
      }
    }
    if (!unit.empty()) text(2, unit, look::plain);
    ++row;
  };
  const auto place = [&](std::string_view name, const run_place& at) {
    text(0, name, look::plain);
    if (at.file) text(1, *at.file + ":" + std::to_string(at.line), look::plain);
    ++row;
  };
  constexpr int count = 1, volume = 6, percent = 7;  // number_formats' indexes

  if (!read.empty()) {
    heading("What was read");
    for (const std::string& l : read) line(l);
    for (const gascalc::gas_method m : methods) {
      line(std::string("method: ") + gascalc::method_name(m));
    }
    ++row;
  }
  heading("Summary");
  for (const std::string& l : summary_lines(f)) line(l);
  ++row;

  heading("Figures");
  text(0, "figure", look::header);
  text(1, "value", look::header);
  text(2, "unit", look::header);
  ++row;
  long outside = 0;
  for (size_t i = 1; i <= 5; ++i) outside += f.rows[i];
  figure("rows computed", static_cast<double>(f.rows[0]), count, "");
  figure("rows outside the limits", static_cast<double>(outside), count, "");
  // The rows of a cause, in summary_lines' words.
  const auto rows_of = [](size_t c) {
    return c == cause_gap     ? std::string("rows without data")
           : c == cause_total ? std::string("total rows kept")
           : c == cause_bad
               ? std::string("bad rows")
               : std::string("rows outside the ") +
                     gascalc::limit_name(static_cast<gascalc::gas_limit>(c)) + " limit";
  };
  for (size_t c = 1; c < all_causes; ++c) {
    figure(rows_of(c), static_cast<double>(f.rows[c]), count, "");
  }
  if (f.volume) {
    figure("sum v, all rows", f.v, volume, "m3");
    figure("sum v, rows computed", f.v_by_cause[0], volume, "m3");
    figure("sum vc, rows computed", f.vc, volume, "m3");
    for (size_t c = 1; c < all_causes; ++c) {
      // A total row's v is never summed.
      if (f.rows[c] != 0 && c != cause_total) {
        figure("sum v, " + rows_of(c), f.v_by_cause[c], volume, "m3");
      }
    }
  }
  for (size_t q = 0; q < all_compared; ++q) {
    const table_summary::comparison& c = f.compared[q];
    if (!c.given) continue;
    const std::string name = all_compared_names[q];
    const auto& t = f.tolerance[q];
    figure(name + ": tolerance", t.value, t.absolute ? volume : percent, t.absolute ? "m3" : "%");
    figure(name + ": rows compared", static_cast<double>(c.rows), count, "");
    if (c.rows > 0) {
      figure(name + "_dev: largest deviation", c.largest, percent, "%");
      place(name + "_dev: largest at", c.largest_at);
      figure(name + "_dev: mean deviation", c.mean, percent, "%");
      figure(name + "_dev: lowest deviation", c.lowest, percent, "%");
      figure(name + "_dev: highest deviation", c.highest, percent, "%");
    }
    figure(name + ": rows beyond the tolerance", static_cast<double>(c.beyond), count, "");
    std::string of_those = name + ": of those, computed ";
    of_those += name;
    of_those += " 0";
    figure(of_those, static_cast<double>(c.against_zero), count, "");
    if (q == static_cast<size_t>(compared::vc) && c.rows > 0) {
      figure("sum vc archived, rows compared", f.vc_archived, volume, "m3");
      figure("sum vc recomputed, rows compared", f.vc_recomputed, volume, "m3");
    }
  }
  if (!too_long.empty()) return too_long;
  if (e != LXW_NO_ERROR) return lxw_problem(e);
  worksheet_set_column(summary, 0, 0, 44, nullptr);
  worksheet_set_column(summary, 1, 1, 18, nullptr);
  worksheet_set_column(summary, 2, 2, 6, nullptr);
  below = row + 1;
  return {};
}

std::unique_ptr<workbook_bytes> workbook_writer::finish(const run_summary& summary,
                                                        std::string& error) {
  state& s = *s_;
  lxw_row_t below = 0;  // the first row under the summary sheet's text and table
  if (const std::string refused = s.write_summary(summary.figures(), below); !refused.empty()) {
    error = "the workbook's summary: " + refused;
    return nullptr;
  }
  // Printed across the page, the header on each page.
  for (lxw_worksheet* sheet : {s.table, s.summary}) {
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, 9);  // A4
    worksheet_fit_to_pages(sheet, 1, 0);
  }
  if (s.frozen_at > 0) {
    worksheet_repeat_rows(s.table, 0, static_cast<lxw_row_t>(s.frozen_at - 1));
  }
  for (size_t c = 0; c < s.widths.size(); ++c) {
    const double w = std::clamp(s.widths[c], 6.0, 48.0);
    worksheet_set_column(s.table, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), w, nullptr);
  }
  // The charts, on the summary sheet: k over the rows, and the deviations.
  const state::run& run = s.charted;
  if (run.rows > 0) {
    const auto first = static_cast<lxw_row_t>(run.first);
    const auto last = static_cast<lxw_row_t>(run.last);
    const std::string rows_said = "строки " + std::to_string(run.first + 1) + "–" +
                                  std::to_string(run.last + 1) + " листа «" + table_sheet_name +
                                  "»" + (s.more_tables ? ", первая из таблиц" : "");
    const auto add_chart = [&](const char* title, const char* axis,
                               const std::vector<std::pair<uint32_t, std::string>>& columns,
                               lxw_row_t at) {
      lxw_chart* chart = workbook_add_chart(s.book, LXW_CHART_LINE);
      if (chart == nullptr) throw std::bad_alloc();
      static const lxw_color_t colors[] = {0x0B5CAD, 0x6A3D9A, 0xB35806};
      size_t i = 0;
      for (const auto& [column, name] : columns) {
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_values(series, table_sheet_name, first, static_cast<lxw_col_t>(column),
                                last, static_cast<lxw_col_t>(column));
        chart_series_set_name(series, name.c_str());
        lxw_chart_line line = {};
        line.color = colors[i++ % 3];
        line.width = 1.25;
        chart_series_set_line(series, &line);
        // Points too: a row between two gaps has no line to show it.
        chart_series_set_marker_type(series, LXW_CHART_MARKER_CIRCLE);
        chart_series_set_marker_size(series, 3);
        lxw_chart_fill fill = {};
        fill.color = line.color;
        chart_series_set_marker_fill(series, &fill);
        chart_series_set_marker_line(series, &line);
      }
      chart_title_set_name(chart, title);
      chart_axis_set_name(chart->x_axis, rows_said.c_str());
      chart_axis_set_name(chart->y_axis, axis);
      chart_show_blanks_as(chart, LXW_CHART_BLANKS_AS_GAP);
      chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
      if (columns.size() < 2) chart_legend_set_position(chart, LXW_CHART_LEGEND_NONE);
      lxw_chart_options place = {};
      place.x_scale = 1.6;
      place.y_scale = 1.3;
      worksheet_insert_chart_opt(s.summary, at, 0, chart, &place);
    };
    // Under the summary's text, one under the other: none covers a line.
    constexpr lxw_row_t chart_rows = 21;
    add_chart("K по строкам", "K", {{run.results + 4, "K"}}, below);
    std::vector<std::pair<uint32_t, std::string>> devs;
    for (size_t j = 0; j < run.kinds.size(); ++j) {
      if (run.kinds[j] != result_kind::dev) continue;
      devs.emplace_back(
          run.results + static_cast<uint32_t>(j),
          std::string(all_compared_names[static_cast<size_t>(run.dev_quantity[j])]) + "_dev");
    }
    if (!devs.empty()) {
      // The tolerance on the axis where every deviation drawn has the same
      // one in percent.
      const tolerance* first = nullptr;
      bool one = true;
      for (const int q : run.dev_quantity) {
        if (q < 0) continue;
        const tolerance& t = s.tolerance[static_cast<size_t>(q)];
        if (first == nullptr) first = &t;
        one = one && !t.absolute && t.value == first->value;
      }
      char tolerance[max_number_text];
      const std::string axis =
          one ? "отклонение, % (допуск ±" +
                    std::string(tolerance, format_number(tolerance, first->value, 0, ',')) + " %)"
              : std::string("отклонение, %");
      add_chart("Отклонения от значений архива, %", axis.c_str(), devs, below + chart_rows);
    }
  }
  const lxw_error e = workbook_close(s.book);
  s.book = nullptr;
  if (e != LXW_NO_ERROR) {
    error = std::string("the workbook could not be made: ") + lxw_problem(e);
    return nullptr;
  }
  if (!s.table_numbers.whole() || !s.summary_numbers.whole()) {
    error = "the workbook's numbers could not be written exactly";
    return nullptr;
  }
  auto bytes = std::make_unique<workbook_bytes>(s.fd);
  s.fd = -1;
  return bytes;
}

}  // namespace gascalc_table
