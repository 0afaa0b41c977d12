// The input buffer's bulk skips: they must stop at exactly the byte a
// one-at-a-time scan would stop at, wherever it lies in a block or buffer.
#include "console/input.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Blanks, tabs and newlines in a pattern that does not repeat every 16 bytes.
std::string blanks(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += " \t \n  \n\t\t "[i % 10];
  return s;
}

// The bytes of `s` in a block of exactly their size, so that a sanitizer
// build catches any read past its end.
std::vector<unsigned char> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// A temporary file holding `text`, open for reading at offset 0.
int temp_file(const std::string& text) {
  FILE* f = tmpfile();
  fwrite(text.data(), 1, text.size(), f);
  fflush(f);
  const int fd = dup(fileno(f));
  fclose(f);
  lseek(fd, 0, SEEK_SET);
  return fd;
}

TEST(InputSkip, BlanksStopAtTheFirstOtherByteAtEveryOffset) {
  // Every position in and around two 16-byte blocks, and bytes that sit next
  // to the blank codes (8, 11, 31, 33) or have the high bit set.
  for (const unsigned char other : {'5', '\x08', '\x0B', '\x1F', '!', '\xA0', '\0'}) {
    for (size_t n = 0; n < 50; ++n) {
      const std::string s = blanks(n) + static_cast<char>(other) + "  7";
      const std::vector<unsigned char> b = bytes(s);
      in_file f = in_open_memory(b.data(), b.size());
      EXPECT_EQ(in_skip_blanks(&f), other) << "offset " << n;
      EXPECT_EQ(f.pos - b.data(), static_cast<ptrdiff_t>(n + 1)) << "offset " << n;
      EXPECT_EQ(in_getc(&f), ' ');
    }
  }
}

TEST(InputSkip, BlanksToTheEndReportEndOfFile) {
  for (size_t n : {0, 1, 15, 16, 17, 33}) {
    const std::vector<unsigned char> b = bytes(blanks(n));
    in_file f = in_open_memory(b.data(), b.size());
    EXPECT_EQ(in_skip_blanks(&f), -1) << n;
    EXPECT_TRUE(in_feof(&f));
  }
}

TEST(InputSkip, AcrossRefillsOfASmallBuffer) {
  // A 7-byte buffer over a file: the skips cross many refills, and what
  // remains unread goes back to the file offset.
  for (size_t n : {0, 6, 7, 8, 40, 100}) {
    const std::string s = blanks(n) + "5 300 x\nnext\n";
    const int fd = temp_file(s);
    unsigned char buf[7];
    in_file f = in_open_fd(fd, buf, sizeof buf);
    EXPECT_EQ(in_skip_blanks(&f), '5') << n;
    EXPECT_EQ(in_skip_line(&f), '\n') << n;
    in_give_back(&f);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(s.size() - 5)) << n;
    close(fd);
  }
}

TEST(InputSkip, LineWithoutNewlineEndsWithEndOfFile) {
  const std::string s = "tail " + std::string(100, 'x');
  const int fd = temp_file(s);
  unsigned char buf[16];
  in_file f = in_open_fd(fd, buf, sizeof buf);
  EXPECT_EQ(in_skip_line(&f), -1);
  EXPECT_TRUE(in_feof(&f));
  EXPECT_EQ(in_getc(&f), -1);
  close(fd);
}

}  // namespace
