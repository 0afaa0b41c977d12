// gascalc-batch on archives with units in the header, against the same rows
// in the formulas' units, side by side in one run.
//
//   gascalc_archive_bench TOOL [ROWS]
//
// Writes the same ROWS records (default 1,000,000; generated, the same every
// run) three times to temporary files and times TOOL -j 1 over each,
// interleaved, the median of 15 runs, in processor time (user and system:
// one thread's cost, whatever else the machine runs):
//   - "p,t,den,co2,n2" in MPa and K: the base;
//   - "p, kPa,t, °C,den,co2,n2": units in the header, converted per row;
//   - a Russian spreadsheet's archive: ';', decimal commas, date and time
//     first, "Давление, кгс/см2" gauge with --const patm, "Температура, °С",
//     the analysis as --const.
// And a corrector's columns after the five: the working volume and the
// corrector's K, timed with -c v and --compare k against the same file read
// without them (one thread, processor time; the median of the ratios of
// the runs made one after the other).
// Prints one line per figure: "figure|ours|base|ratio|target", the target
// as "<= X" on the ratio, or "-" when only shown.
//
//   gascalc_archive_bench --corrector ROWS FILE
//
// Writes only the corrector's table of ROWS records to FILE (the same as the
// timed one), for bench/run.sh to count the instructions of both runs.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "child.h"

using gascalc_bench::row;

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The processor seconds of `argv` over `input`.
double run(const std::vector<std::string>& argv, const std::string& input) {
  return gascalc_bench::run_child(argv, input).cpu_seconds;
}

std::string ns(double s, long rows) {
  char t[32];
  std::snprintf(t, sizeof t, "%.0f ns", s / static_cast<double>(rows) * 1e9);
  return t;
}

std::string with_comma(std::string s) {
  for (char& c : s) c = c == '.' ? ',' : c;
  return s;
}

// Writes the same `rows` records to the four tables (each may be
// /dev/null): the base, units in the header, a Russian archive and the
// corrector's. False when one cannot be written.
bool write_tables(long rows, const std::string& plain, const std::string& units,
                  const std::string& archive, const std::string& corrector) {
  // Records spread over the limits, as a meter's hours: each written in the
  // three forms, from the same numbers.
  std::mt19937_64 random(42);
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * std::ldexp(static_cast<double>(random() >> 11), -53);
  };
  FILE* a = std::fopen(plain.c_str(), "w");
  FILE* b = std::fopen(units.c_str(), "w");
  FILE* c = std::fopen(archive.c_str(), "w");
  FILE* d = std::fopen(corrector.c_str(), "w");
  if (a == nullptr || b == nullptr || c == nullptr || d == nullptr) return false;
  std::fputs("p,t,den,co2,n2\n", a);
  std::fputs("\"p, kPa\",\"t, °C\",den,co2,n2\n", b);
  std::fputs("Дата;Время;Давление, кгс/см2;Температура, °С;Расход, м3/ч\r\n", c);
  std::fputs("p,t,den,co2,n2,x1,x2\n", d);  // names no input: read only by the options
  char text[160];
  for (long i = 0; i < rows; ++i) {
    const double p = uniform(0.1, 12.5), t = uniform(248, 342), den = uniform(0.65, 1.06),
                 co2 = uniform(0, 15.5), n2 = uniform(0, 15.5);
    std::fprintf(a, "%.4f,%.3f,%.4f,%.3f,%.3f\n", p, t, den, co2, n2);
    std::fprintf(d, "%.4f,%.3f,%.4f,%.3f,%.3f,%.2f,%.4f\n", p, t, den, co2, n2, uniform(0, 5000),
                 uniform(0.8, 1.0));
    std::fprintf(b, "%.1f,%.3f,%.4f,%.3f,%.3f\n", p * 1000, t - 273.15, den, co2, n2);
    std::snprintf(text, sizeof text, "%.3f;%.2f;%.1f", p / 0.0980665 - 1.033, t - 273.15,
                  uniform(100, 5000));
    std::fprintf(c, "%02ld.01.2024;%02ld:00;%s\r\n", i / 24 % 28 + 1, i % 24,
                 with_comma(text).c_str());
  }
  std::fclose(a);
  std::fclose(b);
  std::fclose(c);
  std::fclose(d);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: gascalc_archive_bench TOOL [ROWS]\n"
                 "       gascalc_archive_bench --corrector ROWS FILE\n");
    return 2;
  }
  if (std::string(argv[1]) == "--corrector") {
    if (argc < 4) return 2;
    return write_tables(std::atol(argv[2]), "/dev/null", "/dev/null", "/dev/null", argv[3]) ? 0 : 2;
  }
  const std::string tool = argv[1];
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  char dir_template[] = "/tmp/gascalc-archive-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string plain = dir + "/plain.csv", units = dir + "/units.csv",
                    archive = dir + "/archive.csv", corrector = dir + "/corrector.csv";

  if (!write_tables(rows, plain, units, archive, corrector)) {
    std::fprintf(stderr, "archive_bench: cannot write to %s\n", dir.c_str());
    return 2;
  }

  const std::vector<std::string> one = {tool, "-j", "1", "-q"};
  std::vector<std::string> russian = one;
  russian.insert(russian.end(),
                 {"--const", "den=0,7123,co2=1,1,n2=0,9", "--const", "patm=1,033", archive});
  std::vector<std::string> compared = one;
  compared.insert(compared.end(), {"-c", "v=6", "--compare", "k=7", "--tolerance", "1e9"});
  std::vector<double> ta, tb, tc, td, te;
  for (int rep = 0; rep < 15; ++rep) {
    ta.push_back(run(one, plain));
    tb.push_back(run(one, units));
    tc.push_back(run(russian, "/dev/null"));
    td.push_back(run(one, corrector));
    te.push_back(run(compared, corrector));
  }
  const double ma = median(ta), mb = median(tb), mc = median(tc);
  row("-j 1, units in the header (kPa, °C) vs MPa, K", ns(mb, rows), ns(ma, rows), mb / ma,
      "<= 1.1");
  row("  a Russian spreadsheet archive vs MPa, K", ns(mc, rows), ns(ma, rows), mc / ma, "-");
  // The ratio of each pair of runs made one after the other, their median:
  // the machine's other work, which changes from second to second, moves
  // both runs of a pair alike.
  std::vector<double> pairs;
  for (size_t i = 0; i < td.size(); ++i) pairs.push_back(te[i] / td[i]);
  const double md = median(td), me = median(te);
  row("-j 1, -c v with --compare k vs the same rows without them", ns(me, rows), ns(md, rows),
      median(pairs), "<= 1.05");
  std::remove(plain.c_str());
  std::remove(units.c_str());
  std::remove(archive.c_str());
  std::remove(corrector.c_str());
  rmdir(dir.c_str());
  return 0;
}
