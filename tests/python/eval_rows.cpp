// The library's evaluation, row by row, in exact text: reads rows of five
// numbers (p, t, den, co2, n2 as strtod reads them, hexadecimal floats
// included) from standard input and writes, for each, the failed limit ("-"
// for none) and the six results in hexadecimal (%a). For tests that compare
// other paths to the library bit for bit.
#include <gascalc/gas.h>
#include <stdio.h>
#include <stdlib.h>

int main() {
  char line[512];
  while (fgets(line, sizeof line, stdin) != nullptr) {
    double v[5];
    char* at = line;
    for (double& x : v) {
      char* end = nullptr;
      x = strtod(at, &end);
      if (end == at) {
        fprintf(stderr, "eval_rows: not five numbers: %s", line);
        return 2;
      }
      at = end;
    }
    const gascalc::gas_evaluation e = gascalc::evaluate({v[0], v[1], v[2], v[3], v[4]});
    const char* limit = gascalc::limit_name(e.limit);
    const gascalc::gas_results& r = e.results;
    printf("%s %a %a %a %a %a %a\n", *limit != '\0' ? limit : "-", r.z, r.zc, r.k, r.r, r.u, r.w);
  }
  return ferror(stdout) != 0 || fflush(stdout) != 0 ? 1 : 0;
}
