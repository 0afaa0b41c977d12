// Fuzzes the table reader: a run of random tables fed in pieces of random
// sizes, flushed now and then as a slow feed is, gives the same output bytes
// and diagnostics as the same files fed whole. Pieces of up to 3 bytes cut
// quoted fields, their doubled quotes and the line ends inside them (the
// seeds have records over several lines, and a quote left open).
//
// The input: a header byte (the options: separator, decimal mark, digits),
// a byte seeding the pieces (and choosing --skip, the header rule, the
// notes), then the files' bytes, 0xFE between files. A
// byte 0xFF, a count c and a byte b stand for (c % 80 + 1) * 16 KiB copies
// of b (1.25 MiB in all at most), so that lines over 1 MiB and the look-ahead
// for the decimal mark are reached within a short input; with c = 0xFF, for
// the byte b once (so that a file may hold 0xFE and 0xFF: UTF-16's marks).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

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
  if (size < 2) return 0;
  const uint8_t mode = data[0];
  const separator seps[] = {0, ',', ';', '\t', ' ', 0, 0, 0};
  dialect_choice choice;
  choice.sep = seps[mode & 7];
  choice.mark = (mode & 0x18) == 0x08 ? ',' : (mode & 0x18) == 0x10 ? '.' : 0;
  choice.digits = (mode >> 5) * 2;  // 0 (shortest) to 14
  const uint32_t seed = data[1];
  // The seed's bits pick a file's start too: lines to skip, the header rule,
  // and the notes of what was read.
  table_choice start;
  start.skip = seed >> 6;
  start.header = (seed & 0x30) == 0x10   ? header_mode::present
                 : (seed & 0x30) == 0x20 ? header_mode::absent
                                         : header_mode::automatic;
  start.tell = (seed & 1) != 0;

  std::vector<std::string> files(1);
  size_t total = 0;
  for (size_t i = 2; i < size; ++i) {
    if (data[i] == 0xFE) {
      files.emplace_back();
    } else if (data[i] == 0xFF && i + 2 < size) {
      if (data[i + 1] == 0xFF) {
        files.back().push_back(static_cast<char>(data[i + 2]));
      } else if (total < (size_t{5} << 18)) {
        const size_t n = (size_t{data[i + 1]} % 80 + 1) << 14;
        files.back().append(n, static_cast<char>(data[i + 2]));
        total += n;
      }
      i += 2;
    } else {
      files.back().push_back(static_cast<char>(data[i]));
    }
  }

  const run_output whole = run(files, choice, start, seed, 0);
  // Small pieces over big inputs are slow, and cut nothing new.
  const size_t bytes = total + size;
  for (const size_t most : {size_t{1} << 15, size_t{4096}, size_t{64}, size_t{3}}) {
    if (most * (size_t{1} << 14) < bytes) continue;
    const run_output cut = run(files, choice, start, seed, most);
    if (cut.text != whole.text || cut.diagnostics != whole.diagnostics) {
      fprintf(stderr, "pieces of up to %zu bytes: %zu output bytes, not %zu\n%s---\n%s", most,
              cut.text.size(), whole.text.size(), cut.diagnostics.c_str(),
              whole.diagnostics.c_str());
      abort();
    }
  }
  return 0;
}
