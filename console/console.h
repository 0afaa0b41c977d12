// The console layer as the run uses it: list statements on numbered units,
// the end-of-run stop and the start-up and exit handlers.
//
// Every statement is a start (s_rsle or s_wsle) given a control list, one
// do_lio call per item and an end (e_rsle or e_wsle). All control lists of
// this program leave `err` and `end` zero, so every console error is fatal:
// it writes the diagnostic to standard error and ends the process through
// abort. The operations return 0 otherwise.
#pragma once

#include <cstdint>

// Control list that starts a console statement.
struct cilist {
  int32_t err;         // nonzero: the caller handles errors (never here)
  int32_t unit;        // unit number, 0 to 99
  int32_t end;         // nonzero: the caller handles end of input (never here)
  const char* format;  // format text; null for list statements
  int32_t rec;         // record number; unused by list statements
};

// Byte length of an item passed to do_lio.
using ftnlen = long;

// Item type codes of do_lio.
constexpr int TYDREAL = 5;  // double, 8 bytes
constexpr int TYCHAR = 9;   // text, given by address and byte length

// Starts a list read on the unit of `ci` (unit 5, standard input).
int s_rsle(cilist* ci);
// Ends a list read: discards the rest of the line that holds the last item.
// Returns 0, or -1 when the input ended before a line end.
int e_rsle();

// Starts a report line on the unit of `ci` (unit 6, standard output).
int s_wsle(cilist* ci);
// Ends a report line: hands the record and a newline to the stream.
int e_wsle();

// Transfers *count items of type *type, each `len` bytes, starting at `addr`,
// through the current statement (read or write).
int do_lio(const int* type, const int* count, void* addr, ftnlen len);

// End-of-run stop: writes a non-empty stop text to standard error and ends the
// process with status 0 through exit.
[[noreturn]] void s_stop(const char* text, ftnlen len);

// Start-up: the signal handlers, then the units (0 standard error, 5 standard
// input, 6 standard output). Register f_exit with atexit right after f_init.
void f_setsig();
void f_init();
// Exit handler: closes the units once, writing out pending output, giving
// unread input of a seekable standard input back, and reporting a failed
// write to standard output (which then ends the process with status 1).
void f_exit();
