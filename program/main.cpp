// Process entry: signal handlers, console units, exit handler, then the run.
// Command-line arguments are ignored.
#include <stdlib.h>

#include "console/console.h"
#include "run.h"

int main() {
  f_setsig();
  f_init();
  atexit(f_exit);
  MAIN__();
}
