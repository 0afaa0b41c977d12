// An .xls workbook (Excel 97-2003, BIFF in an OLE compound file) by freexl,
// which reads a file by its path: the bytes are put into a file in memory
// (memfd), read through /proc/self/fd. freexl gives each cell's value and
// whether it is a date or time (as yyyy-mm-dd hh:mm:ss), not its format.
#include <freexl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "table/workbook.h"

namespace gascalc_table {

namespace {

// A file in memory holding the bytes; closed with it.
class memory_file {
 public:
  explicit memory_file(std::string_view bytes) : fd_(memfd_create("gascalc-xls", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        ::close(fd_);
        if (error == ENOMEM || error == ENOSPC) throw std::bad_alloc();
        throw std::system_error(error, std::generic_category(), "writing a workbook to memory");
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  ~memory_file() { ::close(fd_); }
  memory_file(const memory_file&) = delete;
  memory_file& operator=(const memory_file&) = delete;
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

struct handle_closer {
  void operator()(const void* h) const { freexl_close(h); }
};
using xls_handle = std::unique_ptr<const void, handle_closer>;

std::optional<file_refusal> failed(int code) {
  switch (code) {
    case FREEXL_OK:
      return std::nullopt;
    case FREEXL_INSUFFICIENT_MEMORY:
      throw std::bad_alloc();
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return file_refusal{file_problem::ole_not_workbook, {}};
    default:
      return file_refusal{file_problem::damaged, {"freexl error " + std::to_string(code)}};
  }
}

// Opens the workbook at `path`; the whole of it unless `info` (names and
// sizes only).
std::optional<file_refusal> open(const std::string& path, bool info, xls_handle& out) {
  const void* h = nullptr;
  const int code = info ? freexl_open_info(path.c_str(), &h) : freexl_open(path.c_str(), &h);
  out.reset(h);
  return failed(code);
}

}  // namespace

std::optional<file_refusal> read_xls(std::string_view bytes, std::string_view which,
                                     std::optional<sheet>& out, workbook_read& read) {
  const memory_file file(bytes);
  xls_handle book;
  // The names and sizes first: freexl holds every sheet's every cell.
  if (auto refused = open(file.path(), true, book)) return refused;
  unsigned int value = 0;
  if (freexl_get_info(book.get(), FREEXL_BIFF_PASSWORD, &value) == FREEXL_OK &&
      value == FREEXL_BIFF_OBFUSCATED) {
    return file_refusal{file_problem::password, {}};
  }
  unsigned int count = 0;
  if (auto refused = failed(freexl_get_info(book.get(), FREEXL_BIFF_SHEET_COUNT, &count))) {
    return refused;
  }
  std::vector<sheet_entry> sheets;
  size_t cells = 0;
  for (unsigned int i = 0; i < count && i < 65536; ++i) {
    const char* name = nullptr;
    if (auto refused = failed(freexl_get_worksheet_name(book.get(),
                                                        static_cast<unsigned short>(i), &name))) {
      return refused;
    }
    sheets.push_back({name != nullptr ? name : "", false, true});
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(book.get(), static_cast<unsigned short>(i)) == FREEXL_OK &&
        freexl_worksheet_dimensions(book.get(), &rows, &columns) == FREEXL_OK) {
      cells += size_t{rows} * columns;
    }
  }
  size_t index = 0;
  if (auto refused = choose_sheet(sheets, which, index, read.label)) return refused;
  read.list = sheet_list(sheets);
  read.sheets = sheets.size();
  read.dates_iso = true;
  if (cells > most_sheet_cells) {
    return file_refusal{file_problem::too_many_cells,
                        {read.label + " or another", std::to_string(most_sheet_cells)}};
  }
  if (auto refused = open(file.path(), false, book)) return refused;
  const auto chosen = static_cast<unsigned short>(index);
  if (auto refused = failed(freexl_select_active_worksheet(book.get(), chosen))) return refused;
  unsigned int rows = 0;
  unsigned short columns = 0;
  if (auto refused = failed(freexl_worksheet_dimensions(book.get(), &rows, &columns))) {
    return refused;
  }
  out.emplace(read.label);
  for (unsigned int r = 0; r < rows; ++r) {
    if (auto refused = out->start_row(r)) return refused;
    for (unsigned short c = 0; c < columns; ++c) {
      FreeXL_CellValue cell;
      if (auto refused = failed(freexl_get_cell_value(book.get(), r, c, &cell))) return refused;
      std::optional<file_refusal> refused;
      switch (cell.type) {
        case FREEXL_CELL_INT:
          refused = out->add_number(c, cell.value.int_value, false);
          break;
        case FREEXL_CELL_DOUBLE:
          refused = out->add_number(c, cell.value.double_value, false);
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          if (cell.value.text_value != nullptr) {
            refused = out->add_text(c, cell.value.text_value);
          }
          break;
        default:
          break;
      }
      if (refused) return refused;
    }
  }
  return std::nullopt;
}

}  // namespace gascalc_table
