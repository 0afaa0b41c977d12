// The fuzz targets' invariant check: a broken one is told, with the text it
// broke on, and ends the run as a finding.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string_view>

inline void check(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

inline void check(bool holds, const char* what, std::string_view text) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s: \"%.*s\"\n", what, static_cast<int>(text.size()),
            text.data());
    abort();
  }
}
