// The fatal diagnostic and the fatal stop.
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include "layer.h"
#include "state.h"

#ifdef GASCALC_FUZZ_HOOK
// The fuzz build's own fatal stop: returns to the fuzzer instead of ending the
// process. The program itself is never built with it.
[[noreturn]] void fuzz_fatal_stop(const char* text, int kill);
#endif

namespace {

// Texts of the console layer's own error numbers, from 100; only those this
// program can raise have one.
constexpr int F_ERR_FIRST = 100;
const char* const F_err[] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,  // 100-107
    nullptr,
    nullptr,
    nullptr,
    nullptr,                        // 108-111
    "incomprehensible list input",  // 112
    "out of free space",            // 113
};
constexpr int F_ERR_LAST = 132;

const char* f_err_text(int code) {
  const int i = code - F_ERR_FIRST;
  if (i < 0 || i >= static_cast<int>(sizeof F_err / sizeof F_err[0])) return nullptr;
  return F_err[i];
}

// The three state lines and the stop; the last line is completed by " IO".
[[noreturn]] void fatal_state() {
  if (f__init & 1) {
    if (f__curunit != nullptr) {
      fprintf(stderr, "apparent state: unit %d ", static_cast<int>(f__curunit - f__units));
      if (f__curunit->file_name != nullptr)
        fprintf(stderr, "named %s\n", f__curunit->file_name);
      else
        fprintf(stderr, "(unnamed)\n");
    }
    if (f__fmtbuf != nullptr) fprintf(stderr, "last format: %.*s\n", f__fmtlen, f__fmtbuf);
    fprintf(stderr, "lately %s %s %s %s", f__reading ? "reading" : "writing",
            f__sequential ? "sequential" : "direct", f__formatted ? "formatted" : "unformatted",
            f__external ? "external" : "internal");
  }
  f__init &= ~2;
  sig_die(" IO", 1);
}

}  // namespace

int err__fl(int err, int code, const char* context) {
  if (err == 0) f__fatal(code, context);
  return code;
}

void f__fatal(int code, const char* context) {
  if (code >= 0 && code < F_ERR_FIRST) {
    // As perror reports it: the text of the current error number.
    fprintf(stderr, "%s: %s\n", context, strerror(errno));
  } else if (code == -1) {
    fprintf(stderr, "%s: end of file\n", context);
  } else if (code <= F_ERR_LAST && f_err_text(code) != nullptr) {
    fprintf(stderr, "%s: %s\n", context, f_err_text(code));
  } else {
    fprintf(stderr, "%s: illegal error number %d\n", context, code);
  }
  fatal_state();
}

void f__fatal_errno(int errnum, const char* context) {
  fprintf(stderr, "%s: %s\n", context, strerror(errnum));
  fatal_state();
}

void sig_die(const char* text, int kill) {
  fprintf(stderr, "%s\n", text);
#ifdef GASCALC_FUZZ_HOOK
  fuzz_fatal_stop(text, kill);
#endif
  if (kill) {
    fflush(stderr);
    f__aborting = true;
    f_exit();
    fflush(stderr);
    signal(SIGABRT, SIG_DFL);
    abort();
  }
  exit(1);
}
