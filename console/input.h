// A byte source for the list read: a buffer over a file descriptor, or over
// a fixed block of memory.
//
// It behaves as a C input stream does for the reader (getc, ungetc, end-of-file
// and error indicators), with two bulk skips that scan the buffer directly so
// that long runs of blanks and long discarded lines cost little. Nothing here
// allocates: the buffer is the caller's.
#pragma once

#include <cstddef>

struct in_file {
  int fd;              // descriptor to refill from; -1 for a memory block
  unsigned char* buf;  // the buffer and its size
  size_t size;
  const unsigned char* pos;  // next byte to deliver
  const unsigned char* end;  // end of the bytes held
  bool eof;                  // end-of-file indicator (sticky, as in C streams)
  bool error;                // error indicator, cleared by in_clearerr
  int errnum;                // error number of the last failed read
  int fail_errno;            // memory block only: nonzero reports this error at its end
};

// Reads from descriptor `fd` through the buffer `buf` of `size` bytes.
in_file in_open_fd(int fd, unsigned char* buf, size_t size);
// Reads the `size` bytes at `data`, then reports end of file (or, with
// `fail_errno` nonzero, a read error with that number; errno is set to it).
in_file in_open_memory(const unsigned char* data, size_t size, int fail_errno = 0);

// Refills an empty buffer; false at end of file or on a read error (which
// sets the matching indicator; errno tells the error).
bool in_fill(in_file* f);

// The next byte as 0 to 255, or -1 at end of file or on a read error.
inline int in_getc(in_file* f) {
  if (f->pos < f->end) return *f->pos++;
  if (!in_fill(f)) return -1;
  return *f->pos++;
}

// Pushes back the byte just read by in_getc; -1 is ignored.
inline void in_ungetc(int c, in_file* f) {
  if (c >= 0) --f->pos;
}

// Skips blanks, tabs and newlines; returns the next other byte, or -1.
int in_skip_blanks(in_file* f);
// Skips up to and including the next newline; returns '\n', or -1 when the
// input ends (or fails) first.
int in_skip_line(in_file* f);

inline bool in_feof(const in_file* f) { return f->eof; }
inline bool in_ferror(const in_file* f) { return f->error; }
inline void in_clearerr(in_file* f) { f->eof = f->error = false; }

// Gives bytes read ahead but not delivered back to a seekable descriptor, so
// that its offset stands just after the last byte delivered. A pipe or
// terminal keeps them: nothing can be given back there.
void in_give_back(in_file* f);
