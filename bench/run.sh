#!/usr/bin/env bash
# Runs every performance comparison of gascalc and prints a table of ratios.
#
#   bench/run.sh            (or: cmake --build build --target bench)
#
# Builds the program, its floor and the micro-benchmarks in a build directory
# of their own (BENCH_BUILD, default build-bench), writes the big inputs to a
# temporary directory (removed at the end) and measures, each pair side by
# side in this one run:
#   - whole-run cost of `5 300 0.7 1 1`: instructions from exec to exit
#     (callgrind) and median wall time, against a minimal static C program;
#   - streaming 1 GiB: a discarded tail after the fifth value, and blanks and
#     newlines before the first value, against `wc -l` on the same file; peak
#     memory of both;
#   - hostile inputs: a 10-million-digit mantissa and an exponent with 10
#     million leading zeros, against the same with 1 million (linear time)
#     and their peak memory;
#   - the report computation against its pow and exp calls alone;
#   - the Python module's evaluate over 4*10^6 elements on one thread against
#     a plain C++ loop of gascalc::evaluate in the same process, its default
#     threads against one, its scalar call against np.divmod's
#     (bench/python_bench.py).
#   - gascalc-batch against the arithmetic and the text work it cannot avoid
#     (in time and in instructions), its threads against as many copies of
#     one thread at once, the shell loop of gascalc, its peak memory on 1 GiB
#     and on each hard shape (bench/batch_bench.cpp); with units in the header
#     against the same rows in MPa and K, and -c v with --compare k against
#     the same rows without them (bench/archive_bench.cpp; in time, and in
#     instructions); and the same figures by --method gross, with a table of
#     one analysis against NX19 mod's rows.
#   - gascalc-serve under wrk, evaluate against /healthz, and a large table
#     through it against gascalc-batch (bench/serve_bench.sh).
# Exits with status 1 if any figure misses its target.
#
# BEFORE_BATCH, when set, is the gascalc-batch of the version before, built the
# same way: the one-thread instructions on a plain table and on an archive are
# then measured against it, side by side.
#
# RUNS (default 300) sets the number of whole runs timed per program,
# BIG_RUNS (default 11) that of the streaming and hostile runs.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$repo/build-bench}
runs=${RUNS:-300}
big_runs=${BIG_RUNS:-11}

for tool in cmake ninja valgrind callgrind_annotate; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is needed" >&2; exit 2; }
done

echo "building in $build ..." >&2
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGASCALC_TESTS=OFF -DGASCALC_BENCH=ON >/dev/null
cmake --build "$build" >/dev/null
ours=$build/program/gascalc
floor=$build/bench/gascalc_floor
spawn=$build/bench/gascalc_spawn
calc_bench=$build/bench/gascalc_calc_bench
wc=$(command -v wc)

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

rows=()
failed=0
# row FIGURE OURS FLOOR RATIO TARGET: TARGET is "<= X" or ">= X" (ratio),
# "< X" (ours) or "-" (shown for information, not checked).
row() {
  local verdict=info
  case $5 in
    "<= "*) verdict=$(awk -v r="$4" -v t="${5#<= }" 'BEGIN { print (r <= t) ? "pass" : "FAIL" }') ;;
    ">= "*) verdict=$(awk -v r="$4" -v t="${5#>= }" 'BEGIN { print (r >= t) ? "pass" : "FAIL" }') ;;
    "< "*) verdict=$(awk -v r="$2" -v t="${5#< }" 'BEGIN { print (r + 0 < t + 0) ? "pass" : "FAIL" }') ;;
  esac
  [[ $verdict != FAIL ]] || failed=1
  rows+=("$1|$2|$3|$4|$5|$verdict")
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.3f ms", s * 1000 }'; }
# compare OUT_VAR ARGS...: runs the spawn timer, which reports its own failure.
compare() {
  local line
  line=$("$spawn" "${@:2}") || exit 1
  read -r -a "$1" <<<"$line"
}

# ---- Whole run ------------------------------------------------------------------

printf '5 300 0.7 1 1\n' >"$tmp/typical.txt"
# Instructions from exec to exit, in this shell's environment. The C
# library's start-up scans the environment (about 500 instructions a
# variable), which adds the same count to both programs: a small environment
# raises the ratio, and an empty one shows it at its largest.
instructions() {  # PROGRAM [env -i]
  local out=$tmp/callgrind.out
  "${@:2}" valgrind --tool=callgrind --callgrind-out-file="$out" "$1" <"$tmp/typical.txt" \
    >/dev/null 2>"$tmp/valgrind.log"
  awk '/^summary:/ { print $2 }' "$out"
}
echo "counting instructions ..." >&2
i_ours=$(instructions "$ours")
i_floor=$(instructions "$floor")
row "instructions per run (callgrind)" "$i_ours" "$i_floor" "$(ratio "$i_ours" "$i_floor")" "<= 1.15"
i_ours=$(instructions "$ours" env -i)
i_floor=$(instructions "$floor" env -i)
row "  the same, empty environment" "$i_ours" "$i_floor" "$(ratio "$i_ours" "$i_floor")" "-"

echo "timing $runs runs of each ..." >&2
compare t "$runs" "$tmp/typical.txt" "$ours" -- "$tmp/typical.txt" "$floor"
row "wall time per run (median)" "$(ms "${t[0]}")" "$(ms "${t[1]}")" "${t[2]}" "<= 1.15"

# ---- Streaming ------------------------------------------------------------------

echo "writing 2 GiB of input ..." >&2
gib=$((1 << 30))
{
  printf '5 300 0.7 1 1 '
  head -c "$gib" /dev/zero | tr '\0' 'x'
  printf '\n'
} >"$tmp/tail.txt"
{
  # yes ends on the broken pipe once head has enough.
  (set +o pipefail; yes '                                                               ' | head -c "$gib")
  printf '5 300 0.7 1 1\n'
} >"$tmp/blanks.txt"

stream() {  # FIGURE FILE TARGET
  local t
  compare t "$big_runs" "$2" "$ours" -- "$2" "$wc" -l
  row "$1, vs wc -l" "$(ms "${t[0]}")" "$(ms "${t[1]}")" "${t[2]}" "$3"
  row "  peak memory (KiB)" "${t[3]}" "${t[4]}" "$(ratio "${t[3]}" "${t[4]}")" "< 4096"
}
echo "streaming ..." >&2
stream "1 GiB tail after the 5th value" "$tmp/tail.txt" "<= 2"
rm -f "$tmp/tail.txt"
stream "1 GiB of blanks before the 1st" "$tmp/blanks.txt" "<= 8"
rm -f "$tmp/blanks.txt"

# ---- Hostile inputs: 10 million characters against 1 million ----------------

digits() { head -c "$1" /dev/zero | tr '\0' "$2"; }
for n in 1000000 10000000; do
  { printf '0.'; digits "$n" 5; printf ' 300 0.7 1 1\n'; } >"$tmp/mantissa.$n"
  { printf '0.5e+'; digits "$n" 0; printf '1 300 0.7 1 1\n'; } >"$tmp/exponent.$n"
done
hostile() {  # FIGURE NAME
  local t
  compare t "$big_runs" "$tmp/$2.10000000" "$ours" -- "$tmp/$2.1000000" "$ours"
  row "$1, 10M vs 1M" "$(ms "${t[0]}")" "$(ms "${t[1]}")" "${t[2]}" "<= 12"
  row "  peak memory (KiB), 10M vs 1M" "${t[3]}" "${t[4]}" "$(ratio "${t[3]}" "${t[4]}")" "< 4096"
}
echo "hostile inputs ..." >&2
hostile "mantissa digits" mantissa
hostile "exponent leading zeros" exponent

# ---- The calculation ------------------------------------------------------------

if [[ -x $calc_bench ]]; then
  echo "micro-benchmarks ..." >&2
  "$calc_bench" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_format=csv >"$tmp/calc.csv" \
    2>"$tmp/calc.err" || { cat "$tmp/calc.err" >&2; exit 2; }
  median_ns() {  # BENCHMARK/ARG: the median CPU time in ns
    awk -F, -v n="\"$1_median\"" '$1 == n { print $4 }' "$tmp/calc.csv"
  }
  calc_row() {  # FIGURE ARG: the report against its calls with their dependencies
    local a b
    a=$(median_ns "BM_report/$2")
    b=$(median_ns "BM_math_calls_dependent/$2")
    row "$1" "$(printf '%.0f ns' "$a")" "$(printf '%.0f ns' "$b")" "$(ratio "$a" "$b")" "<= 1.2"
  }
  calc_row "report vs its pow/exp calls, 5 inputs" 5
  # The same calls all independent of each other: the processor overlaps them
  # as it cannot in the report, where most arguments come from earlier
  # results. A bound, not the cost of the calls as the report makes them.
  a=$(median_ns "BM_report/5")
  b=$(median_ns "BM_math_calls/5")
  row "  the same, calls independent" "$(printf '%.0f ns' "$a")" "$(printf '%.0f ns' "$b")" \
    "$(ratio "$a" "$b")" "-"
  # The report against its calls in instructions: what its own arithmetic adds.
  valgrind --tool=callgrind --toggle-collect='*BM_report*' \
    --callgrind-out-file="$tmp/calc.callgrind" "$calc_bench" \
    --benchmark_filter='BM_report/5$' --benchmark_min_time=0.02 >/dev/null 2>&1
  read -r i_report i_math < <(callgrind_annotate --inclusive=yes --threshold=100 \
    "$tmp/calc.callgrind" 2>/dev/null | grep -vE '=>' |
    grep -E '::BM_report\(benchmark::State&\) \[|:(pow|exp)(@@[A-Z_.0-9]+)? \[' |
    awk '{ gsub(",", "", $1); if ($0 ~ /BM_report/) r = $1; else m += $1 } END { print r, m }')
  row "  the same in instructions (callgrind)" "$i_report" "$i_math" "$(ratio "$i_report" "$i_math")" "-"
  for i in 0 1 2 3 4; do
    calc_row "  input $(awk -F, -v n="\"BM_report/${i}_median\"" '$1 == n { print $8 }' \
      "$tmp/calc.csv" | tr -d '"')" "$i"
  done
  # The gross method's library loop against NX19 mod's over the same 1024
  # rows: one analysis for all of them (kept by a gas_evaluator), and a new
  # one every row (evaluate_input; the evaluator's shown beside it).
  loop_row() {  # FIGURE GROSS_BENCHMARK ARG TARGET
    local a b
    a=$(median_ns "$2/$3")
    b=$(median_ns "BM_nx19_loop/$3")
    row "$1" "$(printf '%.0f ns' "$(awk -v a="$a" 'BEGIN { print a / 1024 }')")" \
      "$(printf '%.0f ns' "$(awk -v b="$b" 'BEGIN { print b / 1024 }')")" "$(ratio "$a" "$b")" "$4"
  }
  loop_row "gross row vs NX19 row, one analysis" BM_gross_loop 0 "<= 1"
  loop_row "  the same, a new analysis every row" BM_gross_fresh_loop 1 "<= 2"
  loop_row "  the same, through the evaluator" BM_gross_loop 1 "-"
else
  echo "run.sh: Google Benchmark (libbenchmark-dev) not found: no micro-benchmarks" >&2
  failed=1
fi

# ---- The Python module ----------------------------------------------------------

python_loop=$build/bench/libgascalc_python_loop.so
if [[ -f $python_loop ]]; then
  echo "python module ..." >&2
  python=$(sed -n 's/^Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt")
  while IFS='|' read -r f a b q t; do
    row "$f" "$a" "$b" "$q" "$t"
  done < <(PYTHONPATH=$build/python "$python" "$repo/bench/python_bench.py" "$python_loop" ||
    echo "python bench failed|-|-|-|>= 1")
else
  echo "run.sh: the Python module (GASCALC_PYTHON) is not built: no Python figures" >&2
  failed=1
fi

# ---- gascalc-batch ---------------------------------------------------------------

batch_bench=$build/bench/gascalc_batch_bench
if [[ -x $batch_bench ]]; then
  echo "gascalc-batch ..." >&2
  while IFS='|' read -r f a b q t; do
    row "$f" "$a" "$b" "$q" "$t"
  done < <("$batch_bench" "$build/batch/gascalc-batch" "$ours" 2>/dev/null || echo "gascalc-batch bench failed|-|-|-|>= 1")
  # The one-thread figure again in instructions, which the machine's other
  # work does not move: -j 1 over 10^5 rows against the two loops alone
  # (the bench writes the rows, then runs the loops once).
  valgrind --tool=callgrind --callgrind-out-file="$tmp/loops.cg" --toggle-collect='*arithmetic*' \
    --toggle-collect='*text_work*' "$batch_bench" --loops 100000 "$tmp/rows.csv" \
    >/dev/null 2>"$tmp/valgrind.log"
  valgrind --tool=callgrind --callgrind-out-file="$tmp/batch.cg" "$build/batch/gascalc-batch" \
    -j 1 -q <"$tmp/rows.csv" >/dev/null 2>"$tmp/valgrind.log"
  i_loops=$(awk '/^summary:/ { print $2 }' "$tmp/loops.cg")
  i_batch=$(awk '/^summary:/ { print $2 }' "$tmp/batch.cg")
  row "gascalc-batch -j 1 vs both, instructions" "$i_batch" "$i_loops" \
    "$(ratio "$i_batch" "$i_loops")" "<= 1.15"
  # The same by the gross method: its library loop through a gas_evaluator.
  valgrind --tool=callgrind --callgrind-out-file="$tmp/loops-gross.cg" \
    --toggle-collect='*arithmetic*' --toggle-collect='*text_work*' "$batch_bench" --loops 100000 \
    "$tmp/rows.csv" gross >/dev/null 2>"$tmp/valgrind.log"
  valgrind --tool=callgrind --callgrind-out-file="$tmp/batch-gross.cg" \
    "$build/batch/gascalc-batch" -j 1 -q --method gross <"$tmp/rows.csv" >/dev/null \
    2>"$tmp/valgrind.log"
  i_loops=$(awk '/^summary:/ { print $2 }' "$tmp/loops-gross.cg")
  i_batch=$(awk '/^summary:/ { print $2 }' "$tmp/batch-gross.cg")
  row "gross: gascalc-batch -j 1 vs both, instructions" "$i_batch" "$i_loops" \
    "$(ratio "$i_batch" "$i_loops")" "<= 1.15"
  # Against the version before (BEFORE_BATCH, its gascalc-batch built the same
  # way), in instructions on the same rows: a plain table, and an archive with
  # a date, a time and carried fields after the inputs, gauge p and constants.
  if [[ -n ${BEFORE_BATCH:-} ]]; then
    awk 'BEGIN { srand(1); print "Дата;Время;Давление изб., кгс/см2;Температура, °С;Расход, м3;Счётчик";
      for (i = 0; i < 100000; i++) { p = sprintf("%.3f", 2 + 48 * rand()); t = sprintf("%.2f", -10 + 40 * rand());
        gsub(/\./, ",", p); gsub(/\./, ",", t);
        printf "%02d.01.2026;%02d:00;%s;%s;%d;A%d\n", i % 28 + 1, i % 24, p, t, 1000 + i % 500, i % 7 } }' \
      >"$tmp/archive.csv"
    archive_args=(--const den=0,7123,co2=1.1,n2=0.9 --const patm=1.033)
    for which in now before; do
      tool=$build/batch/gascalc-batch
      [[ $which == before ]] && tool=$BEFORE_BATCH
      valgrind --tool=callgrind --callgrind-out-file="$tmp/$which.cg" "$tool" -j 1 -q \
        <"$tmp/rows.csv" >"$tmp/$which.out" 2>"$tmp/valgrind.log"
      valgrind --tool=callgrind --callgrind-out-file="$tmp/$which-archive.cg" "$tool" -j 1 -q \
        "${archive_args[@]}" <"$tmp/archive.csv" >"$tmp/$which-archive.out" 2>"$tmp/valgrind.log"
    done
    cmp -s "$tmp/now.out" "$tmp/before.out" || echo "run.sh: the plain table's output differs from the version before" >&2
    i_now=$(awk '/^summary:/ { print $2 }' "$tmp/now.cg")
    i_before=$(awk '/^summary:/ { print $2 }' "$tmp/before.cg")
    row "plain table -j 1 vs the version before, instructions" "$i_now" "$i_before" \
      "$(ratio "$i_now" "$i_before")" "<= 1.02"
    i_now=$(awk '/^summary:/ { print $2 }' "$tmp/now-archive.cg")
    i_before=$(awk '/^summary:/ { print $2 }' "$tmp/before-archive.cg")
    row "archive with carried fields vs the version before" "$i_now" "$i_before" \
      "$(ratio "$i_now" "$i_before")" "-"
  fi
  while IFS='|' read -r f a b q t; do row "$f" "$a" "$b" "$q" "$t"; done < <("$build/bench/gascalc_archive_bench" "$build/batch/gascalc-batch" 2>/dev/null || echo "archive bench failed|-|-|-|>= 1")
  # The corrector's figure again in instructions, which the machine's other
  # work does not move: 10^5 of the same rows, -j 1 with -c v and --compare k
  # against the same file read without them.
  "$build/bench/gascalc_archive_bench" --corrector 100000 "$tmp/corrector.csv"
  corrector_args=(-c v=6 --compare k=7 --tolerance 1e9)
  valgrind --tool=callgrind --callgrind-out-file="$tmp/corrector-plain.cg" \
    "$build/batch/gascalc-batch" -j 1 -q "$tmp/corrector.csv" >/dev/null 2>"$tmp/valgrind.log"
  valgrind --tool=callgrind --callgrind-out-file="$tmp/corrector-compared.cg" \
    "$build/batch/gascalc-batch" -j 1 -q "${corrector_args[@]}" "$tmp/corrector.csv" \
    >/dev/null 2>"$tmp/valgrind.log"
  i_plain=$(awk '/^summary:/ { print $2 }' "$tmp/corrector-plain.cg")
  i_compared=$(awk '/^summary:/ { print $2 }' "$tmp/corrector-compared.cg")
  row "  the same in instructions (callgrind)" "$i_compared" "$i_plain" \
    "$(ratio "$i_compared" "$i_plain")" "<= 1.05"
else
  echo "run.sh: gascalc-batch was not built (GASCALC_BATCH=OFF): no batch figures" >&2
  failed=1
fi

# ---- gascalc-serve ----------------------------------------------------------------

if [[ -x $build/serve/gascalc-serve ]]; then
  echo "gascalc-serve ..." >&2
  while IFS='|' read -r f a b q t; do
    row "$f" "$a" "$b" "$q" "$t"
  done < <("$repo/bench/serve_bench.sh" "$build/serve/gascalc-serve" "$build/batch/gascalc-batch" ||
    echo "gascalc-serve bench failed|-|-|-|>= 1")
else
  echo "run.sh: gascalc-serve was not built (GASCALC_SERVE=OFF): no server figures" >&2
  failed=1
fi

# ---- The table ------------------------------------------------------------------

echo
printf '%-44s %16s %16s %8s %8s %s\n' figure ours floor ratio target result
for r in "${rows[@]}"; do
  IFS='|' read -r f a b q t v <<<"$r"
  printf '%-44s %16s %16s %8s %8s %s\n' "$f" "$a" "$b" "$q" "$t" "$v"
done
read -r load _ </proc/loadavg 2>/dev/null || load=?
printf '\nload average (1 min) at the end: %s on %s CPUs; %s environment variables; %s\n' \
  "$load" "$(nproc)" "$(env -0 | tr -cd '\0' | wc -c)" "$(date -u '+%F %H:%M UTC')"
exit "$failed"
