// Reading: the first bytes tell what a file is. A table of text is read
// chunk_bytes at a time into the reader's own buffer, so that the bytes are
// copied only where a chunk is cut; a workbook is read whole, then its
// sheet's text is fed. A regular file is read straight on; any other input
// is polled first, so that the lines it has sent go out before the reader
// sleeps.
#include "file_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "signals.h"
#include "table/file_kind.h"
#include "table/workbook.h"

namespace gascalc_batch {

using namespace gascalc_table;

namespace {

// The arguments of a not_a_table note: the refusal in English, then in Russian.
std::vector<std::string> both_languages(const file_refusal& why) {
  return {refusal_text(why), refusal_text(why, message_language::russian)};
}

}  // namespace

file_input::file_input(table_reader& reader, ordered_pipeline& pipeline, progress& prog)
    : reader_(reader), pipeline_(pipeline), progress_(prog) {
  output_regular_ = fstat(1, &output_) == 0 && S_ISREG(output_.st_mode);
}

bool file_input::read_file(const std::string& name) {
  if (stop_) return false;
  const int fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reader_.add_note({note_id::file_unreadable,
                      std::make_shared<const std::string>(name),
                      0,
                      2,
                      {std::strerror(errno)}});
  } else {
    struct stat st = {};
    const bool known = fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    if (regular && output_regular_ && st.st_dev == output_.st_dev && st.st_ino == output_.st_ino) {
      // Its own output would be read back, without end.
      reader_.add_note(
          {note_id::input_is_output, std::make_shared<const std::string>(name), 0, 2, {}});
    } else {
      progress_.start_input(regular ? st.st_size : -1);
      read_fd(fd, name, regular, regular ? st.st_size : -1);
    }
    if (fd != 0) ::close(fd);
  }
  hand_on();
  return !stop_;
}

void file_input::read_fd(int fd, const std::string& name, bool regular, off_t size) {
  error_ = 0;
  std::string head;
  bool end = false;
  std::optional<file_kind> kind;
  while (!(kind = sniff_file_kind(head, end))) {
    if (!read_more(fd, regular, head, chunk_bytes, end)) return;
  }
  if (error_ != 0 && head.empty()) {
    // Nothing could be read: the error says why.
  } else if (*kind == file_kind::text) {
    read_text(fd, name, regular, head, end);
  } else if (*kind == file_kind::zip || *kind == file_kind::ole) {
    read_workbook(fd, name, regular, size, head, end);
  } else {
    reader_.add_note({note_id::not_a_table, std::make_shared<const std::string>(name), 0, 2,
                      both_languages(*kind_refusal(*kind))});
  }
  if (error_ != 0) {
    reader_.add_note({note_id::file_unreadable,
                      std::make_shared<const std::string>(name),
                      0,
                      2,
                      {std::strerror(error_)}});
  }
}

bool file_input::read_more(int fd, bool regular, std::string& bytes, size_t most, bool& end) {
  for (;;) {
    if (stop_signal() != 0 || (!regular && !wait_for_input(fd))) {
      interrupted();
      return false;
    }
    const size_t old = bytes.size();
    bytes.resize(old + most);
    const ssize_t k = ::read(fd, bytes.data() + old, most);
    const int error = errno;
    bytes.resize(old + (k > 0 ? static_cast<size_t>(k) : 0));
    if (k < 0 && error == EINTR) continue;
    if (k <= 0) {
      if (stop_signal() != 0) {  // the end of a feed stopped with the program
        interrupted();
        return false;
      }
      end = true;
      if (k < 0) error_ = error;
      return true;
    }
    progress_.add_read(k);
    return true;
  }
}

void file_input::read_text(int fd, const std::string& name, bool regular, std::string_view head,
                           bool end) {
  reader_.begin_file(name);
  reader_.feed(head);
  hand_on();
  while (!end && !stop_ && !reader_.stopped()) {
    if (stop_signal() != 0 || (!regular && !wait_for_input(fd))) {
      interrupted();
      return;
    }
    char* room = reader_.room(chunk_bytes);
    const ssize_t k = ::read(fd, room, chunk_bytes);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      const int error = errno;
      if (stop_signal() != 0) {  // the end of a feed stopped with the program
        interrupted();
        return;
      }
      if (k < 0) error_ = error;
      break;
    }
    progress_.add_read(k);
    reader_.commit(static_cast<size_t>(k));
    hand_on();
  }
  reader_.end_file();
}

void file_input::read_workbook(int fd, const std::string& name, bool regular, off_t size,
                               std::string& bytes, bool end) {
  const auto too_big = [&] {
    reader_.add_note(
        {note_id::not_a_table, std::make_shared<const std::string>(name), 0, 2,
         both_languages({file_problem::too_big, {std::to_string(most_workbook_bytes >> 20)}})});
  };
  if (size > static_cast<off_t>(most_workbook_bytes)) return too_big();
  // Its whole bytes, up to one more than the bound.
  while (!end && bytes.size() <= most_workbook_bytes) {
    if (!read_more(fd, regular, bytes, chunk_bytes, end)) return;
  }
  if (error_ != 0) return;
  if (bytes.size() > most_workbook_bytes) return too_big();
  const table_file file = read_table_file(bytes, reader_.dialect(), reader_.start(),
                                          reader_.run_separator(), reader_.run_mark());
  std::string().swap(bytes);
  if (file.refusal) {
    reader_.add_note({note_id::not_a_table, std::make_shared<const std::string>(name), 0, 2,
                      both_languages(*file.refusal)});
    return;
  }
  reader_.begin_file(name, file.sep);
  // Said whether or not the run tells how it reads: the summary sheet of a
  // workbook written says it even under -q.
  const auto file_name = std::make_shared<const std::string>(name);
  for (table_note n : file.notes) {
    n.file = file_name;
    reader_.add_note(std::move(n));
  }
  std::string_view text = file.text;
  while (!text.empty() && !stop_ && !reader_.stopped()) {
    if (stop_signal() != 0) {
      interrupted();
      return;
    }
    const size_t n = std::min(text.size(), chunk_bytes);
    reader_.feed(text.substr(0, n));
    text.remove_prefix(n);
    hand_on();
  }
  reader_.end_file();
}

bool file_input::wait_for_input(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_signal_fd(), POLLIN, 0}};
  if (poll(fds, 1, 0) != 0) return true;  // input there (or an error that read will tell)
  reader_.flush();
  hand_on();
  for (;;) {
    const int n = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) {
      if (stop_signal() != 0) return false;
      continue;
    }
    return n < 0 || fds[1].revents == 0;
  }
}

void file_input::interrupted() {
  reader_.flush();  // the whole lines read; not the line begun
  hand_on();
  stop_ = true;
}

void file_input::hand_on() {
  while (!stop_ && reader_.ready()) {
    batch* b = pipeline_.acquire();
    if (b == nullptr) {
      stop_ = true;
      return;
    }
    reader_.next(b->in);
    pipeline_.submit(b);
  }
  if (reader_.stopped() && !reader_.ready()) stop_ = true;
}

}  // namespace gascalc_batch
