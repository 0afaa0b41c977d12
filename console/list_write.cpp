// Report lines: one record of text and number items, written out whole.
#include <stdlib.h>
#include <string.h>

#include "layer.h"
#include "state.h"

int s_wsle(cilist* ci) {
  c_le(ci);
  f__reading = 0;
  f__sequential = f__formatted = f__external = 1;
  f__lioproc = l_write;
  L_len = 80;
  return 0;
}

int l_write(const int* count, char* addr, ftnlen len, int type) {
  for (int i = 0; i < *count; ++i, addr += len) {
    if (type == TYCHAR) {
      lwrt_A(addr, len);
    } else if (type == TYDREAL) {
      double value;
      memcpy(&value, addr, sizeof value);
      lwrt_F(value);
    }
  }
  return 0;
}

void lwrt_A(const char* text, ftnlen len) {
  if (f__recpos + len >= L_len) donewrec();
  if (f__recpos == 0) x_putc(' ');  // a record that begins with text begins with a blank
  l_put(text, len);                 // unchanged: no quotes, no trimming
}

void lwrt_F(double value) {
  char buf[32];
  const int len = l_g(buf, value);
  if (f__recpos + len >= L_len) donewrec();
  l_put(buf, len);  // the number text begins with its own blank
}

void l_put(const char* text, ftnlen len) {
  if (f__recpos + len > f__buflen) f__bufadj(static_cast<int>(f__recpos + len), f__recpos);
  memcpy(f__buf + f__recpos, text, static_cast<size_t>(len));
  f__recpos += static_cast<int>(len);
}

void x_putc(int c) {
  if (f__recpos >= f__buflen) f__bufadj(f__recpos, f__buflen);
  f__buf[f__recpos++] = static_cast<char>(c);
}

int x_wSL() {
  const int status = f__putbuf('\n');
  f__recpos = 0;
  return status;
}

void donewrec() {
  if (f__recpos != 0) x_wSL();
}

int e_wsle() {
  f__init = 1;
  const int status = f__putbuf('\n');
  f__recpos = 0;
  return status;
}

int f__putbuf(int line_end) {
  if (f__recpos + 1 >= f__buflen) f__bufadj(f__recpos + 1, f__recpos);
  int n = f__recpos;
  if (line_end != 0) f__buf[n++] = static_cast<char>(line_end);
  fwrite(f__buf, 1, static_cast<size_t>(n), f__cf);  // every byte, 0 bytes included
  return 0;  // write errors surface at exit, when standard output is flushed
}

void f__bufadj(int needed, int keep) {
  long len = f__buf == f__buf0 ? 1024 : f__buflen;
  while (len <= needed) len <<= 1;
  char* nbuf = static_cast<char*>(malloc(static_cast<size_t>(len)));
  if (nbuf == nullptr) f__fatal(113, "malloc failure");
  memcpy(nbuf, f__buf, static_cast<size_t>(keep));
  if (f__buf != f__buf0) free(f__buf);
  f__buf = nbuf;
  f__buflen = static_cast<int>(len);
}
