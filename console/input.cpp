/*
 * Delivers bytes from the window between pos and end, and refills it when the two meet. The skips
 * scan that window in bulk and call in_fill only once it is used up, because a refill overwrites
 * the buffer from its start. A memory block has no refill: its whole content is the first window,
 * and the next in_fill sets eof or the chosen error.
 */
#include "input.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

in_file in_open_fd(int fd, unsigned char* buf, size_t size) {
  return in_file{fd, buf, size, buf, buf, false, false, 0, 0};
}

in_file in_open_memory(const unsigned char* data, size_t size, int fail_errno) {
  return in_file{-1, nullptr, 0, data, data + size, false, false, 0, fail_errno};
}

bool in_fill(in_file* f) {
  if (f->eof) return false;  // end of file stays seen, as in C streams
  if (f->fd < 0) {
    if (f->fail_errno != 0) {
      errno = f->errnum = f->fail_errno;
      f->error = true;
    } else {
      f->eof = true;
    }
    return false;
  }
  ssize_t n;
  do n = read(f->fd, f->buf, f->size);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    if (n == 0)
      f->eof = true;
    else {
      f->error = true;
      f->errnum = errno;
    }
    f->pos = f->end = f->buf;
    return false;
  }
  f->pos = f->buf;
  f->end = f->buf + n;
  return true;
}

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The first byte in [p, e) that is not a blank, tab or newline, or e.
const unsigned char* find_non_blank(const unsigned char* p, const unsigned char* e) {
#ifdef __SSE2__
  // Sixteen bytes at a time: a block of blanks costs a few instructions.
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i newline = _mm_set1_epi8('\n');
  while (e - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i is = _mm_or_si128(
        _mm_cmpeq_epi8(v, blank), _mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, newline)));
    // Flipped, the set bits mark the non-blanks: two blanks then '7' leave bit 2 lowest, so p + 2
    // is returned.
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(is)) ^ 0xFFFFu;
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < e && is_blank(*p)) ++p;
  return p;
}

}  // namespace

int in_skip_blanks(in_file* f) {
  for (;;) {
    const unsigned char* p = find_non_blank(f->pos, f->end);
    f->pos = p;
    if (p < f->end) return *f->pos++;
    if (!in_fill(f)) return -1;
  }
}

int in_skip_line(in_file* f) {
  for (;;) {
    const void* nl =
        f->pos < f->end ? memchr(f->pos, '\n', static_cast<size_t>(f->end - f->pos)) : nullptr;
    if (nl != nullptr) {
      f->pos = static_cast<const unsigned char*>(nl) + 1;
      return '\n';
    }
    // in_fill leaves pos alone for a memory block, so the scanned tail is marked used here.
    f->pos = f->end;
    if (!in_fill(f)) return -1;
  }
}

void in_give_back(in_file* f) {
  if (f->fd < 0 || f->pos == f->end) return;
  const off_t unread = f->end - f->pos;
  // With 100 bytes read and 40 delivered, the offset moves back 60. The window is emptied only if
  // that worked, so a pipe keeps its bytes.
  if (lseek(f->fd, -unread, SEEK_CUR) != static_cast<off_t>(-1)) f->end = f->pos;
}
