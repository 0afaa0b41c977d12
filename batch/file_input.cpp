// Reading: chunk_bytes at a time into the reader's own buffer, so that the
// bytes are copied only where a chunk is cut. A regular file is read straight
// on; any other input is polled first, so that the lines it has sent go out
// before the reader sleeps.
#include "file_input.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "signals.h"

namespace gascalc_batch {

using namespace gascalc_table;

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
      read_fd(fd, name, regular);
    }
    if (fd != 0) ::close(fd);
  }
  hand_on();
  return !stop_;
}

void file_input::read_fd(int fd, const std::string& name, bool regular) {
  reader_.begin_file(name);
  while (!stop_ && !reader_.stopped()) {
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
      reader_.end_file();
      if (k < 0) {
        reader_.add_note({note_id::file_unreadable,
                          std::make_shared<const std::string>(name),
                          0,
                          2,
                          {std::strerror(error)}});
      }
      return;
    }
    progress_.add_read(k);
    reader_.commit(static_cast<size_t>(k));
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
