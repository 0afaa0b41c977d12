// Fuzzes the table reader: a run of random tables fed in pieces of random
// sizes, flushed now and then as a slow feed is, gives the same output bytes
// and diagnostics as the same files fed whole. The input chooses the cut: the
// largest piece (1 byte to 32 KiB) and the draws of the sizes and the
// flushes, so that each input costs two runs and the fuzzer reaches the cuts
// that matter by its own search. Pieces of a few bytes cut quoted fields,
// their doubled quotes, CR LF and lone CR line ends, and a header line
// mid-file (the seeds have records over several lines, quotes left open,
// lone CRs, headers mid-file and tables that hold results).
//
// The input: a header byte (the options: separator, decimal mark, digits),
// a byte of the file's start (--skip, the header rule, --replace, the notes),
// a byte of the cut (its largest piece, the seed of its draws), then the
// files' bytes, 0xFE between files. A byte 0xFF, a count c and a byte b stand
// for copies of b: 16 << (c % 8) of them (16 bytes to 2 KiB) for c below
// 0xF6, and 16 << (c - 0xEE) for c from 0xF6 to 0xFE (4 KiB to 1 MiB; 1.25
// MiB in all at most), so that lines over 1 MiB and the look-ahead for the
// decimal mark are reached within a short input, while a random count is
// rarely large and most inputs stay small and fast (a run of a large
// input costs its bytes under the sanitizers); with c = 0xFF, for the byte
// b once (so that a file may hold 0xFE and 0xFF: UTF-16's marks). Over a
// large input the pieces are at least 1/2048 of it, so that no input takes
// long.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "table/chunk.h"
#include "table/reader.h"
#include "tests/reader_drain.h"

using namespace gascalc_table;

namespace {

// Feeds each file in pieces of up to `most` bytes (all at once when 0),
// flushing after a piece when the random draw says so.
run_output run(const std::vector<std::string>& files, const dialect_choice& choice,
               const table_choice& start, uint32_t seed, size_t most) {
  table_reader reader(choice, start);
  run_output r;
  reader_drain drain;
  uint32_t state = seed * 2654435761u + 1;
  auto draw = [&](uint32_t mod) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % mod;
  };
  for (size_t i = 0; i < files.size() && !reader.stopped(); ++i) {
    reader.begin_file("f");
    std::string_view rest = files[i];
    while (!rest.empty()) {
      const size_t n = most == 0
                           ? rest.size()
                           : std::min<size_t>(rest.size(), 1 + draw(static_cast<uint32_t>(most)));
      reader.feed(rest.substr(0, n));
      rest.remove_prefix(n);
      if (most != 0 && draw(4) == 0) reader.flush();
      drain(reader, r);
    }
    reader.end_file();
    drain(reader, r);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const separator seps[] = {0, ',', ';', '\t', ' ', 0, 0, 0};
  dialect_choice choice;
  choice.sep = seps[mode & 7];
  choice.mark = (mode & 0x18) == 0x08 ? ',' : (mode & 0x18) == 0x10 ? '.' : 0;
  choice.digits = (mode >> 5) * 2;  // 0 (shortest) to 14
  // The start's bits: lines to skip, the header rule, --replace, and the
  // notes of what was read.
  const uint8_t starts = data[1];
  table_choice start;
  start.skip = starts >> 6;
  start.header = (starts & 0x30) == 0x10   ? header_mode::present
                 : (starts & 0x30) == 0x20 ? header_mode::absent
                                           : header_mode::automatic;
  start.replace = (starts & 2) != 0;
  start.tell = (starts & 1) != 0;
  // The cut's: the largest piece, and the seed of the draws.
  const size_t largest[] = {1, 2, 3, 7, 64, 4096, size_t{1} << 15, size_t{1} << 20};
  size_t most = largest[data[2] & 7];
  const uint32_t seed = data[2] >> 3;

  std::vector<std::string> files(1);
  size_t total = 0;
  for (size_t i = 3; i < size; ++i) {
    if (data[i] == 0xFE) {
      files.emplace_back();
    } else if (data[i] == 0xFF && i + 2 < size) {
      if (data[i + 1] == 0xFF) {
        files.back().push_back(static_cast<char>(data[i + 2]));
      } else if (total < (size_t{5} << 18)) {
        const uint8_t c = data[i + 1];
        const size_t n = size_t{16} << (c < 0xF6 ? c % 8 : c - 0xEE);
        files.back().append(n, static_cast<char>(data[i + 2]));
        total += n;
      }
      i += 2;
    } else {
      files.back().push_back(static_cast<char>(data[i]));
    }
  }

  const run_output whole = run(files, choice, start, seed, 0);
  most = std::max(most, (total + size) / 2048);
  const run_output cut = run(files, choice, start, seed, most);
  if (cut.text != whole.text || cut.diagnostics != whole.diagnostics) {
    fprintf(stderr, "pieces of up to %zu bytes: %zu output bytes, not %zu\n%s---\n%s", most,
            cut.text.size(), whole.text.size(), cut.diagnostics.c_str(), whole.diagnostics.c_str());
    abort();
  }
  return 0;
}
