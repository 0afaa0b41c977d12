// The unit table, the common start of a statement, the item dispatch and the
// exit handler.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "layer.h"
#include "state.h"

void f_init() {
  f__init = 1;
  // Standard output gets a static buffer, so that no allocation is needed for
  // it; a terminal stays line-buffered, anything else fully buffered.
  setvbuf(stdout, f__outbuf, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof f__outbuf);
  f__in = in_open_fd(STDIN_FILENO, f__inbuf, sizeof f__inbuf);
  f__units[0] = unit{stderr, nullptr, nullptr, 0, true, false, true};
  f__units[5] = unit{stdin, &f__in, nullptr, 0, true, false, false};
  f__units[6] = unit{stdout, nullptr, nullptr, 0, true, false, true};
}

int c_le(cilist* ci) {
  if (f__init != 1) f_init();
  f__init = 3;
  f__fmtbuf = "list io";
  f__fmtlen = 7;
  f__curunit = &f__units[ci->unit];
  f__recpos = 0;
  f__elist = ci;
  f__cf = f__curunit->stream;
  return 0;
}

int do_lio(const int* type, const int* count, void* addr, ftnlen len) {
  return (*f__lioproc)(count, static_cast<char*>(addr), len, *type);
}

void f_exit() {
  if (!(f__init & 1)) return;
  f__init &= ~2;  // closing works even when the run ends inside a statement
  if (f__units_closed) return;
  f__units_closed = true;

  // Everything the report wrote has been handed to standard output; a write
  // that fails now must not pass for success.
  int out_errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) out_errno = errno != 0 ? errno : EIO;

  for (unit& u : f__units) {
    if (u.stream == nullptr) continue;               // never connected: nothing to close
    if (u.wrote_last) fseek(u.stream, 0, SEEK_END);  // writes out pending output
    if (u.input != nullptr) in_give_back(u.input);   // later lines stay unread
    u = unit{};                                      // unconnected from now on
  }

  if (out_errno != 0) {
    fprintf(stderr, "gascalc: error writing standard output: %s\n", strerror(out_errno));
    if (!f__aborting) _exit(1);
  }
}
