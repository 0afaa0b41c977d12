// The console layer's own operations, shared between its files and open to
// the tests. The run uses console.h only.
#pragma once

#include "console.h"

// ---- Statements (io_units.cpp) ---------------------------------------------------

// Common start of a list statement on the unit of `ci` (0, 5 or 6).
int c_le(cilist* ci);

// ---- Diagnostics and stops (fatal.cpp, signals.cpp) ---------------------------

// With `err` zero, writes the fatal diagnostic for `code` and ends the process
// (does not return); otherwise returns `code` to the caller.
int err__fl(int err, int code, const char* context);
// Writes the fatal diagnostic and ends the process abnormally. The first line
// by code: 0 to 99 the C library's text for the current errno (as perror), -1 end of file,
// 100 to 132 the console layer's own texts, anything else "illegal error number".
[[noreturn]] void f__fatal(int code, const char* context);
// The same for a failed C library call: the first line always carries the C
// library's text for `errnum`, whatever its value.
[[noreturn]] void f__fatal_errno(int errnum, const char* context);
// Writes `text` and a newline to standard error, then ends the process: with
// `kill` set abnormally through abort, otherwise with status 1 through exit.
[[noreturn]] void sig_die(const char* text, int kill);

// ---- List read (list_read.cpp) ----------------------------------------------

// Item procedure of a read: reads *count items of `type` into `addr`.
int l_read(const int* count, char* addr, ftnlen len, int type);
// Scans one number (flags both 0 for reals) into f__ltype, f__lx, f__lcount.
int l_R(int poststar, int reqint);
// The next input character as 0 to 255, or -1 at end of input.
int t_getc();

// ---- List write (list_write.cpp, number_text.cpp) ---------------------------

// Item procedure of a write: text items (type 9) and doubles (type 5).
int l_write(const int* count, char* addr, ftnlen len, int type);
void lwrt_A(const char* text, ftnlen len);
void lwrt_F(double value);
// Writes the number text of `value` (blank, sign position, "%.9G" digits with
// a three-digit exponent and a decimal point) into `buf`, which must hold 18
// bytes, and returns its length. Never fails.
int l_g(char* buf, double value);
// Appends `len` bytes to the record; x_putc appends one. Both enlarge the
// buffer as needed (a failed allocation is fatal).
void l_put(const char* text, ftnlen len);
void x_putc(int c);
int x_wSL();
void donewrec();
int f__putbuf(int line_end);
void f__bufadj(int needed, int keep);
