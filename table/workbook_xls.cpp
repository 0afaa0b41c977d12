// An .xls workbook (Excel 97-2003, BIFF in an OLE compound file) by freexl,
// which reads a file by its path: the bytes are put into a file in memory
// (memfd), read through /proc/self/fd. freexl gives each cell's value and
// whether it is a date or time (as yyyy-mm-dd hh:mm:ss), not its format.
// freexl runs in a program of its own, gascalc-xls, that reads the
// workbook's bytes on its standard input and sends the cells back on its
// standard output: a crafted file makes freexl read past its own buffers
// (found by fuzzing), so it runs in a fresh image that holds nothing but
// that file (no copy of a server's other requests), with no other file
// open and with limits on its time and memory; whatever it does stays
// there, and is told as a damaged workbook.
#include <fcntl.h>
#include <freexl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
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
  int fd() const { return fd_; }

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

namespace {

// Reads the workbook at `path` in this process.
std::optional<file_refusal> read_here(const std::string& path, std::string_view which,
                                      std::optional<sheet>& out, workbook_read& read) {
  xls_handle book;
  // The names and sizes first: freexl holds every sheet's every cell.
  if (auto refused = open(path, true, book)) return refused;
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
    if (auto refused =
            failed(freexl_get_worksheet_name(book.get(), static_cast<unsigned short>(i), &name))) {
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
  if (auto refused = open(path, false, book)) return refused;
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

// What the child sends: the refusal, or the sheet chosen and its cells.
class message_out {
 public:
  explicit message_out(int fd) : fd_(fd) {}
  void byte(char c) { put(&c, 1); }
  void u32(uint32_t v) { put(&v, sizeof v); }
  void f64(double v) { put(&v, sizeof v); }
  void text(std::string_view t) {
    u32(static_cast<uint32_t>(t.size()));
    put(t.data(), t.size());
  }
  bool flush() {
    for (std::string_view rest = buffer_; !rest.empty();) {
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    buffer_.clear();
    return true;
  }

 private:
  void put(const void* p, size_t n) {
    buffer_.append(static_cast<const char*>(p), n);
    if (buffer_.size() >= (size_t{64} << 10)) flush();
  }
  int fd_;
  std::string buffer_;
};

class message_in {
 public:
  explicit message_in(std::string_view bytes) : rest_(bytes) {}
  bool byte(char& c) { return get(&c, 1); }
  bool u32(uint32_t& v) { return get(&v, sizeof v); }
  bool f64(double& v) { return get(&v, sizeof v); }
  bool text(std::string_view& t) {
    uint32_t n = 0;
    if (!u32(n) || n > rest_.size()) return false;
    t = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return true;
  }

 private:
  bool get(void* p, size_t n) {
    if (rest_.size() < n) return false;
    std::memcpy(p, rest_.data(), n);
    rest_.remove_prefix(n);
    return true;
  }
  std::string_view rest_;
};

// What gascalc-xls sends on `fd` for the workbook at `path`: the refusal,
// or the sheet chosen and its cells. False when it could not be sent.
bool send_sheet(const std::string& path, std::string_view which, int fd) {
  std::optional<sheet> s;
  workbook_read read;
  message_out out(fd);
  if (auto refused = read_here(path, which, s, read)) {
    out.byte('X');
    out.u32(static_cast<uint32_t>(refused->problem));
    out.u32(static_cast<uint32_t>(refused->details.size()));
    for (const std::string& d : refused->details) out.text(d);
  } else {
    out.byte('L');
    out.text(read.label);
    out.text(read.list);
    out.u32(static_cast<uint32_t>(read.sheets));
    const std::vector<sheet_cell>& cells = s->cells();
    uint32_t begin = 0;
    for (const uint32_t end : s->row_ends()) {
      out.byte('R');
      for (uint32_t i = begin; i < end; ++i) {
        const sheet_cell& c = cells[i];
        out.byte(c.kind == cell_kind::text ? 'T' : 'N');
        out.u32(c.column);
        if (c.kind == cell_kind::text) {
          out.text(s->text(c));
        } else {
          out.f64(c.number);
        }
      }
      begin = end;
    }
    out.byte('E');
  }
  return out.flush();
}

// The child's message into `out` and `read`, within the sheet's bounds.
std::optional<file_refusal> replay(std::string_view bytes, std::optional<sheet>& out,
                                   workbook_read& read) {
  const file_refusal broken = {file_problem::damaged, {"freexl could not read it"}};
  message_in in(bytes);
  char tag = 0;
  if (!in.byte(tag)) return broken;
  if (tag == 'X') {
    uint32_t problem = 0, count = 0;
    if (!in.u32(problem) || !in.u32(count) ||
        problem > static_cast<uint32_t>(file_problem::no_xls_reader) || count > 3) {
      return broken;
    }
    file_refusal r{static_cast<file_problem>(problem), {}};
    for (uint32_t i = 0; i < count; ++i) {
      std::string_view d;
      if (!in.text(d)) return broken;
      r.details.emplace_back(d);
    }
    return r;
  }
  std::string_view label, list;
  uint32_t sheets = 0;
  if (tag != 'L' || !in.text(label) || !in.text(list) || !in.u32(sheets)) return broken;
  read.label = label;
  read.list = list;
  read.sheets = sheets;
  read.dates_iso = true;
  out.emplace(read.label);
  uint32_t row = 0;
  bool started = false;
  for (;;) {
    if (!in.byte(tag)) return broken;
    if (tag == 'E') return std::nullopt;
    std::optional<file_refusal> refused;
    uint32_t column = 0;
    if (tag == 'R') {
      refused = out->start_row(started ? ++row : row);
      started = true;
    } else if (tag == 'N') {
      double v = 0;
      if (!in.u32(column) || !in.f64(v)) return broken;
      refused = out->add_number(column, v, false);
    } else if (tag == 'T') {
      std::string_view t;
      if (!in.u32(column) || !in.text(t)) return broken;
      refused = out->add_text(column, t);
    } else {
      return broken;
    }
    if (refused) return refused;
  }
}

// The directory of the running program, from /proc/self/exe ("" when unknown).
std::string program_directory() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string path(buf, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The limits gascalc-xls runs under: a minute of processor time, 2 GiB of
// address space, no file larger than the workbook (its copy in memory for
// freexl), no core.
constexpr rlim_t helper_seconds = 60;
constexpr rlim_t helper_bytes = rlim_t{2} << 30;
// A build with a sanitizer reserves terabytes of address space for its
// shadow memory at start: there the helper's memory is not bounded.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool bound_helper_memory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool bound_helper_memory = false;
#else
constexpr bool bound_helper_memory = true;
#endif
#else
constexpr bool bound_helper_memory = true;
#endif

}  // namespace

std::string xls_reader_path() {
  const std::string dir = program_directory();
  if (dir.empty()) return {};
  for (const std::string& p :
       {dir + "/" GASCALC_XLS_FROM_BIN "/gascalc-xls", dir + "/gascalc-xls"}) {
    if (executable(p)) return p;
  }
  return {};
}

int xls_reader_main(int argc, char** argv) {
  if (argc != 2) {
    static const char usage[] =
        "gascalc-xls: an internal part of gascalc-batch and gascalc-serve, not run by hand: it "
        "reads an .xls workbook on standard input and writes the cells of its sheet ARGUMENT "
        "(a name or a number; \"\" for the first) on standard output\n";
    [[maybe_unused]] const ssize_t n = ::write(2, usage, sizeof usage - 1);
    return 2;
  }
  try {
    // The workbook whole, up to its bound.
    std::string bytes;
    char buffer[size_t{64} << 10];
    for (;;) {
      const ssize_t n = ::read(0, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return 1;
      if (n == 0) break;
      bytes.append(buffer, static_cast<size_t>(n));
      if (bytes.size() > most_workbook_bytes) return 1;
    }
    const memory_file file(bytes);
    std::string().swap(bytes);
    return send_sheet(file.path(), argv[1], 1) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

std::optional<file_refusal> read_xls(std::string_view bytes, std::string_view which,
                                     std::optional<sheet>& out, workbook_read& read) {
  const std::string helper = xls_reader_path();
  if (helper.empty()) {
    return file_refusal{file_problem::no_xls_reader,
                        {program_directory() + "/" GASCALC_XLS_FROM_BIN "/gascalc-xls"}};
  }
  // Everything the child needs, made before it starts: after fork a
  // threaded process may only make calls that take no lock.
  const memory_file file(bytes);
  if (lseek(file.fd(), 0, SEEK_SET) != 0) {
    throw std::system_error(errno, std::generic_category(), "lseek");
  }
  const std::string sheet_name(which);
  char* const argv[] = {const_cast<char*>("gascalc-xls"), const_cast<char*>(sheet_name.c_str()),
                        nullptr};
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) throw std::system_error(errno, std::generic_category(), "/dev/null");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    ::close(null);
    throw std::system_error(error, std::generic_category(), "pipe");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    ::close(null);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (pid == 0) {
    // The workbook on 0, the pipe on 1, nothing on 2, no other file open.
    if (dup2(file.fd(), 0) < 0 || dup2(fds[1], 1) < 0 || dup2(null, 2) < 0) _exit(126);
    close_range(3, ~0U, 0);
    const rlimit cpu = {helper_seconds, helper_seconds};
    const rlimit memory = {helper_bytes, helper_bytes};
    const rlimit files = {most_workbook_bytes, most_workbook_bytes};
    const rlimit none = {0, 0};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0 ||
        (bound_helper_memory && setrlimit(RLIMIT_AS, &memory) != 0) ||
        setrlimit(RLIMIT_FSIZE, &files) != 0 || setrlimit(RLIMIT_CORE, &none) != 0) {
      _exit(126);
    }
    execv(helper.c_str(), argv);
    _exit(127);
  }
  ::close(null);
  ::close(fds[1]);
  // The cells as the child sends them, no more than a sheet may hold.
  constexpr size_t most = most_sheet_text + 16 * most_sheet_cells;
  std::string message;
  bool over = false, late = false;
  char buffer[size_t{64} << 10];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    // A child that hangs is ended: the workbook is not read.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p = {fds[0], POLLIN, 0};
    const int ready = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      late = true;
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (message.size() + static_cast<size_t>(n) > most) {
      over = true;
      kill(pid, SIGKILL);
      break;
    }
    message.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (over) {
    return file_refusal{file_problem::too_many_cells,
                        {"the sheet", std::to_string(most_sheet_cells)}};
  }
  if (late || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return file_refusal{file_problem::damaged,
                        {late ? "freexl did not finish reading it" : "freexl could not read it"}};
  }
  return replay(message, out, read);
}

}  // namespace gascalc_table
