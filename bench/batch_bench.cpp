// gascalc-batch against its essential work, side by side in one run.
//
//   gascalc_batch_bench TOOL GASCALC [ROWS]
//   gascalc_batch_bench --loops ROWS FILE [METHOD]
//
// Writes a table of ROWS records (default 1,000,000; generated, the same
// every run) to a temporary file and measures, interleaved and repeated,
// the median of each:
//   - arithmetic: gascalc::evaluate over the records already in memory;
//   - text work: the five fields of each line read with fast_float and six
//     results written with std::to_chars in shortest form, no arithmetic;
//   - TOOL -j 1 over the file (standard output to /dev/null);
//   - TOOL -j N for N from 2 to the processors, on a table four times as
//     big, against N copies of TOOL -j 1 running at once (what N of the
//     machine's processors give together), interleaved; and against N times
//     one -j 1 run alone;
//   - TOOL -j N (all processors) while N/2 busy loops run, against the same
//     run alone, interleaved: how it shares the machine;
//   - the same three by the gross method (TOOL --method gross) over a table
//     of gases spread over its limits and a little beyond, the library loop
//     through a gas_evaluator, as TOOL's workers have it; on the first table
//     with one analysis (den, co2 and n2 the same on every row) TOOL -j 1
//     --method gross against TOOL -j 1, interleaved; and -j N --method gross
//     against N copies of -j 1 --method gross, as for NX19 mod;
//   - the shell loop that starts GASCALC once per row, over the first rows;
//   - peak memory of TOOL (all processors) on a 1 GiB table, and on 256 MiB
//     tables of each shape that once held more: bare records, bad rows, bad
//     rows of a `;` table without a decimal mark, `;` rows of integers,
//     lines of 1 MiB, lines over 1 MiB; and on headers of 1 MiB of each
//     shape (empty fields, one-letter ones, the inputs at the end, a units
//     row, look-alikes, title lines), with the time a header field.
// Prints one line per figure: "figure|ours|base|ratio|target", the target
// as "<= X" or ">= X" on the ratio, or "-" when only shown.
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <gascalc/gas.h>
#include <gascalc/inputs.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "child.h"

using gascalc_bench::row;

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// `rows` records, each drawn by `draw(uniform)` with uniform(lo, hi) a
// uniform double from a generator seeded with `seed`, as the text of a
// table; `records` gets them as that text reads back.
template <typename Draw>
std::string table_of(long rows, uint64_t seed, std::vector<gascalc::gas_record>& records,
                     Draw draw) {
  std::mt19937_64 random(seed);
  auto uniform = [&](double lo, double hi) {
    return lo + (hi - lo) * std::ldexp(static_cast<double>(random() >> 11), -53);
  };
  std::string text;
  records.clear();
  char line[160];
  for (long i = 0; i < rows; ++i) {
    const gascalc::gas_record r = draw(uniform);
    const int n = std::snprintf(line, sizeof line, "%.4f,%.3f,%.4f,%.3f,%.3f\n", r.p, r.t, r.den,
                                r.co2, r.n2);
    text.append(line, static_cast<size_t>(n));
    gascalc::gas_record back{};
    std::sscanf(line, "%lf,%lf,%lf,%lf,%lf", &back.p, &back.t, &back.den, &back.co2, &back.n2);
    records.push_back(back);
  }
  return text;
}

// Records spread over the limits and a little beyond, as a meter's archive.
std::string make_table(long rows, std::vector<gascalc::gas_record>& records) {
  return table_of(rows, 42, records, [](auto& uniform) {
    return gascalc::gas_record{uniform(0.1, 12.5), uniform(248, 342), uniform(0.65, 1.06),
                               uniform(0, 15.5), uniform(0, 15.5)};
  });
}

// Gases over the gross method's limits and a little beyond, as its tables
// hold them: the equivalent hydrocarbon's molar mass from methane's to a
// rich gas's, co2 and n2 over their ranges, and den that of that mixture (an
// ideal gas's, near enough to land inside the limits but at their edges).
// Uniform den, co2 and n2 would be mostly gases no analysis gives, which the
// method refuses before any arithmetic.
std::string make_gross_table(long rows, std::vector<gascalc::gas_record>& records) {
  return table_of(rows, 43, records, [](auto& uniform) {
    const double co2 = uniform(0, 31), n2 = uniform(0, 21), m_ch = uniform(16, 21);
    const double m = (100 - co2 - n2) / 100 * m_ch + co2 / 100 * 44.01 + n2 / 100 * 28.0135;
    return gascalc::gas_record{uniform(0.05, 12.5), uniform(248, 342), m / 28.9625 * 1.2044, co2,
                               n2};
  });
}

// The same records with one analysis: den, co2 and n2 those of a month's.
std::string one_analysis(const std::vector<gascalc::gas_record>& records,
                         std::vector<gascalc::gas_record>& same) {
  std::string text;
  same.clear();
  char line[160];
  for (const gascalc::gas_record& r : records) {
    const int n = std::snprintf(line, sizeof line, "%.4f,%.3f,0.6865,0.35,1.2\n", r.p, r.t);
    text.append(line, static_cast<size_t>(n));
    gascalc::gas_record back{0, 0, 0.6865, 0.35, 1.2};
    std::sscanf(line, "%lf,%lf", &back.p, &back.t);
    same.push_back(back);
  }
  return text;
}

// Not inlined: the instruction count of --loops collects these two alone.
// NX19 mod's by evaluate; the gross method's through one gas_evaluator, as a
// worker of gascalc-batch computes them.
[[gnu::noinline]] double arithmetic(const std::vector<gascalc::gas_record>& records,
                                    gascalc::gas_method method, double& sink) {
  const auto start = clock_type::now();
  double sum = 0;
  if (method == gascalc::gas_method::nx19) {
    for (const gascalc::gas_record& r : records) {
      const gascalc::gas_evaluation e = gascalc::evaluate(r);
      sum += e.results.z + e.results.u;
    }
  } else {
    gascalc::gas_evaluator evaluator(method);
    for (const gascalc::gas_record& r : records) {
      const gascalc::gas_evaluation e = evaluator.evaluate(gascalc::to_fractions(r));
      sum += e.results.z + e.results.u;
    }
  }
  sink += sum;
  return seconds_since(start);
}

// The results of `records` by `method`.
std::vector<gascalc::gas_results> results_of(const std::vector<gascalc::gas_record>& records,
                                             gascalc::gas_method method) {
  std::vector<gascalc::gas_results> results;
  results.reserve(records.size());
  for (const gascalc::gas_record& r : records) {
    results.push_back(gascalc::evaluate(r, method).results);
  }
  return results;
}

// The five fields read and six doubles written per row: the results written
// are those of the records, computed before (no arithmetic in the loop).
[[gnu::noinline]] double text_work(const std::string& table,
                                   const std::vector<gascalc::gas_results>& results, double& sink) {
  std::vector<char> out(1 << 16);
  const auto start = clock_type::now();
  const char* p = table.data();
  const char* const end = p + table.size();
  double sum = 0;
  size_t row = 0;
  size_t written = 0;
  while (p < end) {
    double v[5];
    for (double& x : v) {
      const auto r = fast_float::from_chars(p, end, x);
      p = r.ptr + 1;  // past the comma or the line end
    }
    sum += v[0] + v[4];
    char* o = out.data();
    const gascalc::gas_results& res = results[row++];
    for (const double x : {res.z, res.zc, res.k, res.r, res.u, res.w}) {
      o = std::to_chars(o, o + 32, x).ptr;
      *o++ = ',';
    }
    written += static_cast<size_t>(o - out.data());
  }
  sink += sum + static_cast<double>(written) + out[0];
  return seconds_since(start);
}

// The wall seconds of `argv` over `input` (a status of 1, bad rows, is no
// failure); its peak resident KiB in `rss_kib`.
double run(const std::vector<std::string>& argv, const std::string& input,
           long* rss_kib = nullptr) {
  const gascalc_bench::child_run r = gascalc_bench::run_child(argv, input, 1);
  if (rss_kib != nullptr) *rss_kib = r.peak_kib;
  return r.wall_seconds;
}

std::string ns(double s, long rows) {
  char t[32];
  std::snprintf(t, sizeof t, "%.0f ns", s / static_cast<double>(rows) * 1e9);
  return t;
}

std::string per_s(double s, long rows) {
  char t[32];
  std::snprintf(t, sizeof t, "%.2fM rows/s", static_cast<double>(rows) / s / 1e6);
  return t;
}

// The processors this process may run on.
unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

// While alive, this process and the children it starts run on the first `n`
// processors of its affinity mask: the processors of a shared machine differ
// in speed from one to another and from second to second, so what is
// compared runs on the same ones.
class on_processors {
 public:
  explicit on_processors(unsigned n) {
    CPU_ZERO(&old_);
    sched_getaffinity(0, sizeof old_, &old_);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < CPU_SETSIZE && static_cast<unsigned>(CPU_COUNT(&set)) < n; ++cpu) {
      if (CPU_ISSET(cpu, &old_)) CPU_SET(cpu, &set);
    }
    sched_setaffinity(0, sizeof set, &set);
  }
  ~on_processors() { sched_setaffinity(0, sizeof old_, &old_); }
  on_processors(const on_processors&) = delete;
  on_processors& operator=(const on_processors&) = delete;

 private:
  cpu_set_t old_;
};

// `n` processes that spin until killed.
std::vector<pid_t> busy_loops(unsigned n) {
  std::vector<pid_t> pids;
  for (unsigned i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      std::atomic<unsigned long> spin{0};
      for (;;) spin.fetch_add(1, std::memory_order_relaxed);
    }
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

void end_all(const std::vector<pid_t>& pids) {
  for (const pid_t pid : pids) kill(pid, SIGKILL);
  for (const pid_t pid : pids) waitpid(pid, nullptr, 0);
}

// Writes `size` bytes of `line` repeated after `first`, to `path`.
void write_shape(const std::string& path, const std::string& first, const std::string& line,
                 size_t size) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return;
  std::fputs(first.c_str(), f);
  std::string block;
  while (block.size() < (size_t{1} << 20)) block += line;
  for (size_t written = first.size(); written < size; written += block.size()) {
    std::fwrite(block.data(), 1, block.size(), f);
  }
  std::fclose(f);
}

std::string kib(long k) {
  char t[32];
  std::snprintf(t, sizeof t, "%ld KiB", k);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: gascalc_batch_bench TOOL GASCALC [ROWS]\n"
                 "       gascalc_batch_bench --loops ROWS FILE [METHOD]\n");
    return 2;
  }
  if (std::strcmp(argv[1], "--loops") == 0) {
    // The table to FILE and the two loops over it once, for an instruction
    // count of the loops alone (callgrind --toggle-collect) against one of
    // TOOL -j 1 over FILE.
    if (argc < 4) return 2;
    const long n = std::atol(argv[2]);
    const auto method = argc > 4 ? gascalc::method_named(argv[4]) : gascalc::gas_method::nx19;
    if (!method) return 2;
    std::vector<gascalc::gas_record> records;
    const std::string table = *method == gascalc::gas_method::gross ? make_gross_table(n, records)
                                                                    : make_table(n, records);
    const std::vector<gascalc::gas_results> results = results_of(records, *method);
    FILE* f = std::fopen(argv[3], "w");
    if (f == nullptr || std::fwrite(table.data(), 1, table.size(), f) != table.size()) return 2;
    std::fclose(f);
    double sink = 0;
    arithmetic(records, *method, sink);
    text_work(table, results, sink);
    return sink == 0.5 ? 1 : 0;
  }
  const std::string tool = argv[1], gascalc = argv[2];
  const long rows = argc > 3 ? std::atol(argv[3]) : 1000000;
  const unsigned cpus = processors();

  char dir_template[] = "/tmp/gascalc-batch-bench-XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string file = dir + "/table.csv", big = dir + "/big.csv", gib = dir + "/gib.csv",
                    few = dir + "/few.csv";

  std::vector<gascalc::gas_record> records;
  std::string table = make_table(rows, records);
  std::vector<gascalc::gas_results> results = results_of(records, gascalc::gas_method::nx19);
  if (FILE* f = std::fopen(file.c_str(), "w")) {
    std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
  }

  // One thread, interleaved, on one processor.
  double sink = 0;
  std::vector<double> a, t, j1;
  {
    const on_processors one(1);
    for (int rep = 0; rep < 7; ++rep) {
      a.push_back(arithmetic(records, gascalc::gas_method::nx19, sink));
      t.push_back(text_work(table, results, sink));
      j1.push_back(run({tool, "-j", "1", "-q"}, file));
    }
  }
  const double ma = median(a), mt = median(t), mj1 = median(j1);
  row("arithmetic per row (library loop)", ns(ma, rows), "-", 0, "-");
  row("text work per row (parse 5, write 6)", ns(mt, rows), "-", 0, "-");
  row("gascalc-batch -j 1 vs the sum of both", ns(mj1, rows), ns(ma + mt, rows), mj1 / (ma + mt),
      "<= 1.15");

  // The gross method over its own table, a new analysis every row.
  const gascalc::gas_method gross = gascalc::gas_method::gross;
  const std::vector<std::string> gross_one = {tool, "-j", "1", "-q", "--method", "gross"};
  const std::string gross_file = dir + "/gross.csv", gross_big = dir + "/gross-big.csv";
  {
    std::vector<gascalc::gas_record> gross_records;
    const std::string gross_table = make_gross_table(rows, gross_records);
    if (FILE* f = std::fopen(gross_file.c_str(), "w")) {
      std::fwrite(gross_table.data(), 1, gross_table.size(), f);
      std::fclose(f);
    }
    if (FILE* f = std::fopen(gross_big.c_str(), "w")) {
      for (int i = 0; i < 4; ++i) std::fwrite(gross_table.data(), 1, gross_table.size(), f);
      std::fclose(f);
    }
    const std::vector<gascalc::gas_results> gross_results = results_of(gross_records, gross);
    std::vector<double> ga, gt, gj;
    const on_processors one(1);
    for (int rep = 0; rep < 7; ++rep) {
      ga.push_back(arithmetic(gross_records, gross, sink));
      gt.push_back(text_work(gross_table, gross_results, sink));
      gj.push_back(run(gross_one, gross_file));
    }
    const double mga = median(ga), mgt = median(gt), mgj = median(gj);
    row("gross: arithmetic per row (library loop)", ns(mga, rows), "-", 0, "-");
    row("gross: text work per row", ns(mgt, rows), "-", 0, "-");
    row("gross: gascalc-batch -j 1 vs the sum of both", ns(mgj, rows), ns(mga + mgt, rows),
        mgj / (mga + mgt), "<= 1.15");
  }
  // One analysis on every row, as an archive's month: a gross row against
  // NX19 mod's, in gascalc-batch and in the library loop.
  {
    std::vector<gascalc::gas_record> same;
    const std::string month = one_analysis(records, same);
    const std::string path = dir + "/month.csv";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fwrite(month.data(), 1, month.size(), f);
      std::fclose(f);
    }
    std::vector<double> bn, bg, ln, lg, pairs;
    const on_processors one(1);
    for (int rep = 0; rep < 7; ++rep) {
      bn.push_back(run({tool, "-j", "1", "-q"}, path));
      bg.push_back(run(gross_one, path));
      pairs.push_back(bg.back() / bn.back());
      ln.push_back(arithmetic(same, gascalc::gas_method::nx19, sink));
      lg.push_back(arithmetic(same, gross, sink));
    }
    row("gross, one analysis: gascalc-batch -j 1 vs NX19 mod's", ns(median(bg), rows),
        ns(median(bn), rows), median(pairs), "<= 1");
    row("  the same, library loops", ns(median(lg), rows), ns(median(ln), rows),
        median(lg) / median(ln), "-");
    std::remove(path.c_str());
  }

  // Threads, on a table four times as big.
  if (FILE* f = std::fopen(big.c_str(), "w")) {
    for (int i = 0; i < 4; ++i) std::fwrite(table.data(), 1, table.size(), f);
    std::fclose(f);
  }
  std::vector<unsigned> counts;
  for (unsigned n = 2; n < cpus; n *= 2) counts.push_back(n);
  if (cpus > 1) counts.push_back(cpus);
  std::vector<double> one;
  {
    const on_processors first(1);
    for (int rep = 0; rep < 3; ++rep) one.push_back(run({tool, "-j", "1", "-q"}, big));
  }
  const double rate1 = 4.0 * static_cast<double>(rows) / median(one);
  double rate_all = 0;
  for (const unsigned n : counts) {
    // Linear: n copies of -j 1 at once, each over the table, the sum of
    // their rates; what the n processors give together at that moment. On a
    // quiet machine that is n times one alone; on a shared one processors
    // run slower together than alone, by an amount that changes from second
    // to second, so the copies and -j n are interleaved, on the same n
    // processors.
    const on_processors used(n);
    std::vector<double> ratios, rates, linears;
    for (int rep = 0; rep < 5; ++rep) {
      double linear = 0;
      for (const gascalc_bench::child_run& c :
           gascalc_bench::run_copies({tool, "-j", "1", "-q"}, file, n, 1)) {
        linear += static_cast<double>(rows) / c.wall_seconds;
      }
      const double rate =
          4.0 * static_cast<double>(rows) / run({tool, "-j", std::to_string(n), "-q"}, big);
      ratios.push_back(rate / linear);
      rates.push_back(rate);
      linears.push_back(linear);
    }
    rate_all = median(rates);
    char figure[96];
    std::snprintf(figure, sizeof figure, "-j %u rate vs %u copies of -j 1 at once", n, n);
    row(figure, per_s(1, static_cast<long>(median(rates))),
        per_s(1, static_cast<long>(median(linears))), median(ratios), ">= 0.85");
    std::snprintf(figure, sizeof figure, "  the same vs %u x one -j 1 alone", n);
    row(figure, "-", per_s(1, static_cast<long>(rate1 * n)), median(rates) / (rate1 * n), "-");
  }
  // The same by the gross method.
  for (const unsigned n : counts) {
    const on_processors used(n);
    std::vector<double> ratios, rates, linears;
    for (int rep = 0; rep < 5; ++rep) {
      double linear = 0;
      for (const gascalc_bench::child_run& c :
           gascalc_bench::run_copies(gross_one, gross_file, n, 1)) {
        linear += static_cast<double>(rows) / c.wall_seconds;
      }
      const double rate =
          4.0 * static_cast<double>(rows) /
          run({tool, "-j", std::to_string(n), "-q", "--method", "gross"}, gross_big);
      ratios.push_back(rate / linear);
      rates.push_back(rate);
      linears.push_back(linear);
    }
    char figure[96];
    std::snprintf(figure, sizeof figure, "gross: -j %u rate vs %u copies of -j 1 at once", n, n);
    row(figure, per_s(1, static_cast<long>(median(rates))),
        per_s(1, static_cast<long>(median(linears))), median(ratios), ">= 0.85");
  }
  std::remove(gross_file.c_str());
  std::remove(gross_big.c_str());
  if (cpus > 1) {
    row("all processors vs the library loop", per_s(1, static_cast<long>(rate_all)),
        per_s(ma, rows), rate_all / (static_cast<double>(rows) / ma), "-");
    // The same with half as many busy loops as processors beside it: the
    // machine's fair share left to it is cpus / (cpus + loops).
    const unsigned loops = std::max(1u, cpus / 2);
    const std::string jobs = std::to_string(cpus);
    std::vector<double> alone, loaded;
    for (int rep = 0; rep < 3; ++rep) {
      alone.push_back(run({tool, "-j", jobs, "-q"}, big));
      const std::vector<pid_t> busy = busy_loops(loops);
      loaded.push_back(run({tool, "-j", jobs, "-q"}, big));
      end_all(busy);
    }
    const double share = static_cast<double>(cpus) / static_cast<double>(cpus + loops);
    const double kept = median(alone) / median(loaded);
    char figure[96], fair[32];
    std::snprintf(figure, sizeof figure, "-j %u beside %u busy loops vs alone", cpus, loops);
    std::snprintf(fair, sizeof fair, "fair %.3f", share);
    row(figure, per_s(median(loaded), 4 * rows), per_s(median(alone), 4 * rows), kept, "-");
    row("  the same vs the fair share of the machine", "-", fair, kept / share, ">= 0.75");
  }
  std::remove(big.c_str());

  // The inputs of the last two figures; then this process lets go of its
  // tables, since a child's peak memory counts what it had before exec.
  const long loop_rows = 500;
  if (FILE* f = std::fopen(few.c_str(), "w")) {
    for (long i = 0; i < loop_rows; ++i) {
      const gascalc::gas_record& r = records[static_cast<size_t>(i)];
      std::fprintf(f, "%.4f %.3f %.4f %.3f %.3f\n", r.p, r.t, r.den, r.co2, r.n2);
    }
    std::fclose(f);
  }
  const size_t gib_size = size_t{1} << 30;
  long gib_rows = 0;
  if (FILE* f = std::fopen(gib.c_str(), "w")) {
    const char* header = "p,t,den,co2,n2\n";
    std::fputs(header, f);
    for (size_t size = std::strlen(header); size < gib_size; size += table.size()) {
      std::fwrite(table.data(), 1, table.size(), f);
      gib_rows += rows;
    }
    std::fclose(f);
  }
  std::string().swap(table);
  std::vector<gascalc::gas_record>().swap(records);
  std::vector<gascalc::gas_results>().swap(results);
  malloc_trim(0);  // what the heap kept, back to the system

  // The shell loop: one gascalc per row, the rows turned into its input.
  const double loop = run(
      {"/bin/sh", "-c", "while IFS= read -r l; do printf '%s\\n' \"$l\" | " + gascalc + "; done"},
      few);
  row("shell loop of gascalc vs -j 1, per row", ns(loop, loop_rows), ns(mj1, rows),
      (loop / loop_rows) / (mj1 / static_cast<double>(rows)), "-");

  // Peak memory on 1 GiB, against the 32 MiB bound.
  long rss = 0;
  const double gs = run({tool, "-q"}, gib, &rss);
  row("1 GiB table, all processors: peak memory", kib(rss), per_s(gs, gib_rows),
      static_cast<double>(rss) / 32768.0, "<= 1");
  std::remove(gib.c_str());

  // Peak memory on 256 MiB of each shape, all processors.
  const std::string mib_line = "5,300,0.7,1,1," + std::string((size_t{1} << 20) - 16, 'x') + "\n";
  const std::string long_line = "5,300,0.7,1,1," + std::string(size_t{3} << 20, 'y') + "\n";
  const struct {
    const char* figure;
    std::string first, line;
  } shapes[] = {
      {"  bare records 5,300,0.7,1,1", "", "5,300,0.7,1,1\n"},
      {"  bad rows", "5,300,0.7,1,1\n", "5,300,x,1,1\n"},
      {"  ; bad rows, no decimal mark", "5;300;1;1;1\n", "5;300;x;1;1\n"},
      {"  ; rows of integers", "", "5;300;1;1;1\n"},
      {"  lines of 1 MiB", "5,300,0.7,1,1\n", mib_line},
      {"  lines of 3 MiB (bad rows)", "5,300,0.7,1,1\n", long_line},
  };
  const std::string shape = dir + "/shape.csv";
  for (const auto& s : shapes) {
    write_shape(shape, s.first, s.line, size_t{256} << 20);
    const double t = run({tool, "-q"}, shape, &rss);
    char figure[96];
    std::snprintf(figure, sizeof figure, "%s: peak memory", s.figure);
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.0f MB/s", 256.0 * 1.048576 / t);
    row(figure, kib(rss), speed, static_cast<double>(rss) / 32768.0, "<= 1");
  }
  // Headers of 1 MiB (a line's most), each with one row after it: peak
  // memory against the bound, and the time a header field (user and
  // system, the whole run). Each file is written and its text let go of
  // before the run, as a child's peak counts what this process held.
  const size_t mib = size_t{1} << 20;
  const auto repeated = [](const std::string& cell, size_t bytes) {
    std::string s;
    while (s.size() + cell.size() < bytes) s += cell;
    return s;
  };
  const auto letters = [&] { return "p,t,den,co2,n2" + repeated(",a", mib - 64); };
  const char* const header_figures[] = {
      "  header of 1 MiB of empty fields",        "  header of 1 MiB of one-letter fields",
      "  header of 1 MiB, its inputs at the end", "  header and units row of 1 MiB each",
      "  header of 1 MiB of long Cyrillic names", "  32 title lines of 32 KiB, then the header",
  };
  const auto header_text = [&](int shape_number) -> std::string {
    switch (shape_number) {
      case 0:
        return "p,t,den,co2,n2" + repeated(",", mib - 64) + "\n";
      case 1:
        return letters() + "\n";
      case 2:
        return repeated(",", mib - 64) + "p,t,den,co2,n2\n";
      case 3:
        return letters() + "\nMPa,K,kg/m3,%,%" + repeated(",%", mib - 64) + "\n";
      case 4:
        return "p,t,den,co2,n2" + repeated(",Давление (мин)", mib - 64) + "\n";
      default: {
        std::string t;
        for (int i = 0; i < 31; ++i) t += repeated("a,", 32 << 10) + "a\n";
        return t + "p,t,den,co2,n2\n";
      }
    }
  };
  for (int h = 0; h < 6; ++h) {
    long fields = 0;
    {
      const std::string text = header_text(h) + "5,300,0.7,1,1\n";
      fields = static_cast<long>(std::count(text.begin(), text.end(), ',') +
                                 std::count(text.begin(), text.end(), '\n'));
      if (FILE* f = std::fopen(shape.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
      }
    }
    malloc_trim(0);
    const gascalc_bench::child_run r = gascalc_bench::run_child({tool, "-q"}, shape, 1);
    char figure[96], per_field[32];
    std::snprintf(figure, sizeof figure, "%s: peak memory", header_figures[h]);
    std::snprintf(per_field, sizeof per_field, "%.2f us a field",
                  r.cpu_seconds / static_cast<double>(fields) * 1e6);
    row(figure, kib(r.peak_kib), per_field, static_cast<double>(r.peak_kib) / 32768.0, "<= 1");
  }
  std::remove(shape.c_str());
  std::remove(file.c_str());
  std::remove(few.c_str());
  rmdir(dir.c_str());
  std::fprintf(stderr, "(checksum %g)\n", sink);
  return 0;
}
