// Signal handlers: each writes one line to standard error and ends the run.
#include <signal.h>

#include "layer.h"

namespace {
void sigfdie(int) { sig_die("Floating Exception", 1); }
void sigidie(int) { sig_die("IOT Trap", 1); }
void sigindie(int) { sig_die("Interrupt", 0); }
void sigtdie(int) { sig_die("Killed", 0); }
}  // namespace

void f_setsig() {
  signal(SIGFPE, sigfdie);
  signal(SIGABRT, sigidie);
  // A run started with interrupts ignored goes on ignoring them.
  if (signal(SIGINT, sigindie) == SIG_IGN) signal(SIGINT, SIG_IGN);
  signal(SIGTERM, sigtdie);
}
