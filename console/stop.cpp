// The end-of-run stop.
#include <stdio.h>
#include <stdlib.h>

#include "console.h"

void s_stop(const char* text, ftnlen len) {
  if (len > 0) {
    fprintf(stderr, "STOP ");
    for (ftnlen i = 0; i < len; ++i) putc(text[i], stderr);
    fprintf(stderr, " statement executed\n");
  }
  exit(0);  // runs f_exit, which writes out standard output
}
