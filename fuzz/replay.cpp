// Replays a fuzz target's seeds outside libFuzzer: linked with the target's
// LLVMFuzzerTestOneInput in every normal build, so that the seeds run as an
// ordinary test with any compiler and under the sanitizers of the build.
//   <target>_replay DIR...   every file in each DIR, in name order
// Each input is handed over in a buffer of exactly its size, as libFuzzer
// does, so that a read past its end is one for the sanitizers. A broken
// invariant aborts, as in the fuzzer. Fails when a directory holds no input,
// so that the test cannot pass while replaying nothing.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The bytes of `path`, or false when it cannot be read.
bool read_file(const std::filesystem::path& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i], error)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error) {
      fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
      return 1;
    }
    if (files.empty()) {
      fprintf(stderr, "%s: no seeds to replay\n", argv[i]);
      return 1;
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) {
      std::vector<char> bytes;
      if (!read_file(file, bytes)) {
        fprintf(stderr, "%s: cannot be read\n", file.c_str());
        return 1;
      }
      // A copy of exactly the input's size (none for an empty input).
      const std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
      std::copy(bytes.begin(), bytes.end(), data.get());
      fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
      LLVMFuzzerTestOneInput(data.get(), bytes.size());
    }
    fprintf(stderr, "%s: %zu seeds replayed\n", argv[i], files.size());
  }
  return 0;
}
