// Reading: unit_bytes at a time into the reader's own buffer, so that the
// bytes are copied only where a unit is cut.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace gascalc_batch {

// Moves each input's bytes from read(2) into the reader's buffer, commits them, and submits the
// units cut from them to the pipeline at once. Stopping is sticky: once stop_ is set, a later file
// is refused before it is opened. A failed open leaves stop_ alone and still goes through
// hand_on(), which submits what the reader has ready.
bool file_input::read_file(const std::string& name) {
  if (stop_) return false;
  const int fd = name == "-" ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reader_.add_note(name + ": " + std::strerror(errno), 2);
  } else {
    struct stat st;
    progress_.start_input(fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1);
    read_fd(fd, name);
    if (fd != 0) ::close(fd);
  }
  hand_on();
  return !stop_;
}

void file_input::read_fd(int fd, const std::string& name) {
  reader_.begin_file(name);
  while (!stop_ && !reader_.stopped()) {
    char* room = reader_.room(unit_bytes);
    const ssize_t k = ::read(fd, room, unit_bytes);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      // Kept before end_file(), which may change errno before the note is worded.
      const int error = errno;
      reader_.end_file();
      if (k < 0) reader_.add_note(name + ": " + std::strerror(error), 2);
      return;
    }
    progress_.add_read(k);
    reader_.commit(static_cast<size_t>(k));
    hand_on();
  }
  reader_.end_file();
}

void file_input::hand_on() {
  while (!stop_ && reader_.ready()) {
    batch* b = pipeline_.acquire();
    if (b == nullptr) {
      stop_ = true;
      return;
    }
    reader_.next(b->unit);
    pipeline_.submit(b);
  }
  // A stopped reader ends the run only once its last ready units are submitted.
  if (reader_.stopped() && !reader_.ready()) stop_ = true;
}

}  // namespace gascalc_batch
