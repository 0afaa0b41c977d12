// Fuzzes the list read: one read statement of five doubles from arbitrary
// bytes, as the run does it, over a memory block instead of standard input.
//
// The first byte picks the variant: odd, the block ends in a read error whose
// number is 1 + byte / 2 (some of them above 99); even, it ends in end of file.
// The rest is the input. A fatal diagnostic comes back here through
// fuzz_fatal_stop instead of ending the process. Run with -close_fd_mask=2 to
// keep the diagnostics off the terminal.
#include <math.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "console/layer.h"
#include "console/state.h"
#include "fuzz/check.h"

namespace {

jmp_buf fatal_return;

}  // namespace

void fuzz_fatal_stop(const char*, int kill) {
  check(kill != 0, "the reader stops only through the abnormal end");
  longjmp(fatal_return, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int mode = data[0];
  const unsigned char* const begin = data + 1;
  const unsigned char* const end = data + size;
  const int fail_errno = (mode & 1) != 0 ? 1 + mode / 2 : 0;

  f_init();
  f__in = in_open_memory(begin, static_cast<size_t>(end - begin), fail_errno);

  static cilist ci = {0, 5, 0, nullptr, 0};
  static constexpr int type = TYDREAL, one = 1;
  // Null items and a slash leave these untouched, so they start as numbers.
  static double item[5];
  for (double& v : item) v = 0.0;
  static volatile int status;  // kept across the longjmp
  status = -2;

  const bool fatal = setjmp(fatal_return) != 0;
  if (!fatal) {
    s_rsle(&ci);
    for (double& v : item) do_lio(&type, &one, &v, sizeof v);
    status = e_rsle();
  }

  check(f__lcount >= 0, "pending repetitions are never negative");
  check(f__in.pos >= begin && f__in.pos <= end, "the position stays inside the input");
  check(f__in.end == end, "the end of a memory block never moves");
  for (const double v : item) check(!isnan(v), "a read value is never NaN");
  if (f__units[5].at_end || l_eof) check(f__in.pos == end, "end of input only at the end");
  if (fatal) {
    check((f__init & 2) == 0, "the diagnostic clears the statement bit");
  } else {
    check(f__init == 1, "the statement has ended");
    check(status == 0 || status == -1, "e_rsle returns 0 or -1");
    if (status == -1) check(f__in.pos == end, "-1 only when the input ended first");
    if (status == 0 && !f__units[5].at_end)
      check(f__in.pos > begin && f__in.pos[-1] == '\n', "the read stops after a line end");
  }
  return 0;
}
