// The free-format list read: items separated by blanks, tabs, line ends or
// commas, with repeat counts (r*value, r*), null items and the slash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "layer.h"
#include "state.h"

namespace {

// Character classes, indexed by character code plus one (entry 0 is end of
// input). Bytes 128 to 255 belong to no class. The number scanner uses only
// the sign and exponent-letter bits.
constexpr unsigned char SX = 0x01;  // separator
constexpr unsigned char B = 0x02;   // blank or tab
constexpr unsigned char AP = 0x04;  // quote-like
constexpr unsigned char EX = 0x08;  // exponent letter
constexpr unsigned char SG = 0x10;  // sign
constexpr unsigned char WH = 0x20;  // white space

// clang-format off
constexpr unsigned char f__ltab[129] = {
    0,                                                            // end of input
    0,  0,  AP, 0,  0,  0,  0,  0,  0,  WH|B, WH|SX, 0,  0,  0,  0,  0,   // 0-15
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,    0,     0,  0,  0,  0,  0,   // 16-31
    WH|B|SX, 0, AP, 0,  0,  0,  0,  AP, 0,  0,    0,     SG, SX, SG, 0,  SX,  // 32-47
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,    0,     0,  0,  0,  0,   // 48-63
    0,  0,  0,  0,  EX, EX, 0,  0,  0,  0,  0,    0,     0,  0,  0,  0,   // 64-79
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,    0,     0,  0,  0,  0,   // 80-95
    AP, 0,  0,  0,  EX, EX, 0,  0,  0,  0,  0,    0,     0,  0,  0,  0,   // 96-111
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,    0,     0,  0,  0,  0,   // 112-127
};
// clang-format on

unsigned char char_class(int c) { return c < 128 ? f__ltab[c + 1] : 0; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

constexpr int MAX_DIGITS = 40;  // significant digits kept of a mantissa
constexpr long MAX_EXPONENT = 99999999;

// End of input seen: the unit stays at its end for the rest of the run.
void note_end(int c) {
  if (c < 0 && in_feof(f__curunit->input)) {
    l_eof = 1;
    f__curunit->at_end = true;
  }
}

// t_getc's bookkeeping around a bulk skip of the input buffer.
int t_skip_blanks() {
  if (f__curunit->at_end) return -1;
  const int c = in_skip_blanks(f__curunit->input);
  note_end(c);
  return c;
}

int t_skip_line() {
  if (f__curunit->at_end) return -1;
  const int c = in_skip_line(f__curunit->input);
  note_end(c);
  return c;
}

void l_ungetc(int c) { in_ungetc(c, f__curunit->input); }

// Writes `v` in decimal at `s`; returns the end of the text.
char* put_long(char* s, int64_t v) {
  char digits[24];
  int n = 0;
  uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  do digits[n++] = static_cast<char>('0' + u % 10);
  while ((u /= 10) != 0);
  if (v < 0) *s++ = '-';
  while (n > 0) *s++ = digits[--n];
  return s;
}

}  // namespace

int t_getc() {
  if (f__curunit->at_end) return -1;
  const int c = in_getc(f__curunit->input);
  note_end(c);
  return c;
}

int s_rsle(cilist* ci) {
  c_le(ci);
  f__reading = f__sequential = f__formatted = f__external = 1;
  f__lioproc = l_read;
  f__lquit = 0;
  f__lcount = 0;
  l_eof = 0;
  return 0;
}

int l_R(int poststar, int reqint) {
  (void)reqint;                 // reals only: no integer is ever asked for
  if (f__lcount > 0) return 0;  // the item repeats the previous one
  f__lcount = 1;
  f__ltype = 0;

  // The mantissa text: an optional minus, at most 40 digits, "e" and the
  // exponent adjustment in decimal.
  char text[1 + MAX_DIGITS + 1 + 24];
  // Exponent adjustment x and digit evidence h count input bytes; 64 bits do
  // not overflow for any input that can be read.
  int64_t x = 0;
  bool have_count = poststar != 0;
  bool minus;
  int nd;  // digits stored
  int64_t h;
  int c;
  char* const digits = text + 1;

  for (;;) {
    nd = 0;
    h = 0;
    minus = false;
    c = t_getc();
    if (c == '+') {
      c = t_getc();
    } else if (c == '-') {
      minus = true;
      c = t_getc();
    }
    while (c == '0') {
      ++h;
      c = t_getc();
    }
    while (is_digit(c)) {
      if (nd < MAX_DIGITS)
        digits[nd++] = static_cast<char>(c);
      else
        ++x;
      c = t_getc();
    }
    if (c != '*' || have_count) break;

    // The digits were a repeat count.
    if (nd == 0 || x != 0 || minus) return err__fl(f__elist->err, 112, "bad repetition count");
    int64_t count = 0;
    for (int i = 0; i < nd && count <= INT32_MAX; ++i) count = 10 * count + (digits[i] - '0');
    // A count at least as large as the items still to read acts as any larger one.
    f__lcount = count > INT32_MAX ? INT32_MAX : static_cast<int>(count);
    have_count = true;
  }

  if (c == '.') {
    c = t_getc();
    if (nd == 0) {
      while (c == '0') {
        ++h;
        --x;
        c = t_getc();
      }
    }
    while (is_digit(c)) {
      if (nd < MAX_DIGITS) {
        digits[nd++] = static_cast<char>(c);
        --x;
      }
      c = t_getc();
    }
  }
  h += nd;

  // Exponent: a letter (only after some digit) with an optional sign, or a
  // bare sign.
  bool has_exponent = false;
  bool exponent_minus = false;
  if (char_class(c) & SG) {
    has_exponent = true;
    exponent_minus = c == '-';
    c = t_getc();
  } else if (h > 0 && (char_class(c) & EX)) {
    has_exponent = true;
    c = t_getc();
    if (char_class(c) & SG) {
      exponent_minus = c == '-';
      c = t_getc();
    }
  }
  if (has_exponent) {
    if (!is_digit(c)) return err__fl(f__elist->err, 112, "exponent field");
    long e = c - '0';
    while (is_digit(c = t_getc())) {
      e = 10 * e + (c - '0');
      if (e > MAX_EXPONENT) return err__fl(f__elist->err, 112, "exponent field");
    }
    x = exponent_minus ? x - e : x + e;
  }
  l_ungetc(c);  // the character that ended the item is left for what follows

  if (nd > 0) {
    while (digits[nd - 1] == '0') {
      --nd;
      ++x;
    }
    char* s = text;
    if (minus) *s++ = '-';
    memmove(s, digits, static_cast<size_t>(nd));
    s += nd;
    if (x != 0) {
      *s++ = 'e';
      s = put_long(s, x);
    }
    *s = '\0';
    f__lx = strtod(text, nullptr);
  } else {
    f__lx = 0.0;  // no digit: +0.0, even after a minus sign
  }

  if (h > 0) {
    f__ltype = 1;
  } else if (!(c == ',' || c == '/' || (have_count && (c == ' ' || c == '\t' || c == '\n')))) {
    return err__fl(f__elist->err, 112, "invalid number");
  }
  return 0;
}

int l_read(const int* count, char* addr, ftnlen len, int type) {
  for (int i = 0; i < *count; ++i, addr += len) {
    if (f__lquit) return 0;  // a slash ended the list: later items keep their contents
    if (l_eof) return err__fl(f__elist->end, -1, "list in");
    if (f__lcount == 0) {
      f__ltype = 0;
      const int c = t_skip_blanks();
      if (c < 0) return err__fl(f__elist->end, -1, "list in");
      if (c == '/') f__lquit = 1;
      if (c == ',' || c == '/') goto item_done;  // null item; the comma is consumed
      l_ungetc(c);
    }
    {
      const int status = l_R(0, 0);
      if (status != 0) return status;
      int c;
      while ((c = t_getc()) == ' ' || c == '\t') {
      }
      // A comma after the item is its separator, unless repetitions are pending.
      if (c != ',' || f__lcount > 1) l_ungetc(c);
    }
  item_done:
    if (f__lquit) return 0;
    if (in_ferror(f__curunit->input)) {
      const int e = f__curunit->input->errnum;
      in_clearerr(f__curunit->input);
      f__fatal_errno(e, "list in");
    }
    if (f__ltype && type == TYDREAL) memcpy(addr, &f__lx, sizeof f__lx);
    if (f__lcount > 0) --f__lcount;
  }
  return 0;
}

int e_rsle() {
  f__init = 1;
  if (f__curunit->at_end) return 0;
  // Whatever followed the last item on its line is discarded.
  return t_skip_line() == '\n' ? 0 : -1;
}
