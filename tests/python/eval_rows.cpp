// The library's evaluation, row by row, in exact text: reads rows of five
// numbers (p, t, den, co2, n2 as strtod reads them, hexadecimal floats
// included) from standard input and writes, for each, the failed limit ("-"
// for none) and the six results in hexadecimal (%a). For tests that compare
// other paths to the library bit for bit.
//
//   eval_rows [method=METHOD] [INPUT=UNIT ...]
//
// By METHOD (nx19 by default, or gross), each row by evaluate_input on its
// own. With units (as parse_unit reads them), the rows are converted by
// gascalc::convert; with a unit for patm, each row has a sixth number, patm,
// and p is gauge (gascalc::convert_gauge).
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <gascalc/units.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

int main(int argc, char** argv) {
  gascalc::record_units units;
  gascalc::unit patm_unit = gascalc::unit::mpa;
  bool gauge = false;
  gascalc::gas_method method = gascalc::gas_method::nx19;
  bool units_given = false;
  for (int a = 1; a < argc; ++a) {
    const char* eq = strchr(argv[a], '=');
    if (eq != nullptr && std::string_view(argv[a], eq - argv[a]) == "method") {
      const auto m = gascalc::method_named(eq + 1);
      if (!m) {
        fprintf(stderr, "eval_rows: unknown method: %s\n", eq + 1);
        return 2;
      }
      method = *m;
      continue;
    }
    const auto u = eq != nullptr ? gascalc::parse_unit(eq + 1) : std::nullopt;
    const std::string_view name(argv[a], eq != nullptr ? eq - argv[a] : 0);
    if (!u) {
      fprintf(stderr, "eval_rows: not INPUT=UNIT: %s\n", argv[a]);
      return 2;
    }
    units_given = true;
    if (name == "p") units.p = *u;
    if (name == "t") units.t = *u;
    if (name == "co2") units.co2 = *u;
    if (name == "n2") units.n2 = *u;
    if (name == "patm") gauge = true, patm_unit = *u;
  }
  char line[512];
  while (fgets(line, sizeof line, stdin) != nullptr) {
    double v[6];
    char* at = line;
    for (int k = 0; k < (gauge ? 6 : 5); ++k) {
      char* end = nullptr;
      v[k] = strtod(at, &end);
      if (end == at) {
        fprintf(stderr, "eval_rows: too few numbers: %s", line);
        return 2;
      }
      at = end;
    }
    const gascalc::gas_record rec{v[0], v[1], v[2], v[3], v[4]};
    const gascalc::gas_input in = gauge ? gascalc::convert_gauge(rec, units, v[5], patm_unit)
                                  : units_given ? gascalc::convert(rec, units)
                                                : gascalc::to_fractions(rec);
    const gascalc::gas_evaluation e = gascalc::evaluate_input(in, method);
    const char* limit = gascalc::limit_name(e.limit);
    const gascalc::gas_results& r = e.results;
    printf("%s %a %a %a %a %a %a\n", *limit != '\0' ? limit : "-", r.z, r.zc, r.k, r.r, r.u, r.w);
  }
  return ferror(stdout) != 0 || fflush(stdout) != 0 ? 1 : 0;
}
