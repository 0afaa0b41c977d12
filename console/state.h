// The whole process-wide state of the console layer, in one place.
//
// The layer is driven statement by statement on one thread: a statement start
// sets the current unit and statement kind, the item procedures work on the
// list-read state or the output record, and the fatal diagnostic reports from
// here what was going on. Everything is constant-initialized: nothing runs
// before main.
#pragma once

#include <cstdio>

#include "console.h"
#include "input.h"

// ---- Units ------------------------------------------------------------------

// A console unit record. Only units 0, 5 and 6 are ever connected.
struct unit {
  FILE* stream;           // the C stream, or null when unconnected
  in_file* input;         // the read buffer over that stream (read units only)
  const char* file_name;  // null: unnamed (all standard units)
  int record_length;      // 0: sequential access
  bool formatted;
  bool at_end;      // end of input has been seen on this unit
  bool wrote_last;  // the last transfer on this unit was a write
};

constexpr int MXUNIT = 100;
inline unit f__units[MXUNIT];

// ---- Statement state --------------------------------------------------------

// Bit 1: the layer is set up; bit 2: a statement is in progress.
inline int f__init;

inline unit* f__curunit;       // the current statement's unit,
inline FILE* f__cf;            // its stream
inline cilist* f__elist;       // and its control list
inline const char* f__fmtbuf;  // format text shown by the diagnostic
inline int f__fmtlen;
inline int f__reading, f__sequential, f__formatted, f__external;  // statement kind

// Item procedure of the current statement (l_read or l_write), called by do_lio.
inline int (*f__lioproc)(const int* count, char* addr, ftnlen len, int type);

// Set while sig_die ends the process abnormally, so that the exit handler it
// runs leaves the ending to abort.
inline bool f__aborting;
// Set once the exit handler has closed the units.
inline bool f__units_closed;

// Standard input, read through a buffer of its own (unit 5).
constexpr size_t INPUT_BUFFER = size_t{64} * 1024;
inline unsigned char f__inbuf[INPUT_BUFFER];
inline in_file f__in;

// Standard output's stream buffer (unit 6); the report is far shorter.
constexpr size_t OUTPUT_BUFFER = 4096;
inline char f__outbuf[OUTPUT_BUFFER];

// ---- List-read state --------------------------------------------------------

inline int f__lcount;  // repetitions still pending of the last scanned item
inline int f__lquit;   // a slash has ended the list
inline int l_eof;      // end of input seen during this read
inline int f__ltype;   // 0 while the current item is null
inline double f__lx;   // value of the last scanned number

// ---- Output record ----------------------------------------------------------

constexpr int RECORD_START = 400;
inline char f__buf0[RECORD_START];
inline char* f__buf = f__buf0;        // the record buffer in use
inline int f__buflen = RECORD_START;  // and its length
inline int f__recpos;                 // bytes in the current record
inline int L_len;                     // record width of list output
