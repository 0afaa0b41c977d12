#!/usr/bin/env bash
# gascalc-serve's figures, side by side in one run, as rows for bench/run.sh
# (FIGURE|OURS|FLOOR|RATIO|TARGET):
#   - wrk on 127.0.0.1, 32 connections: GET /api/v1/evaluate against
#     GET /healthz, the server's own floor, in alternating rounds (medians);
#     no socket error and no status other than 200 in either;
#   - a 60 MiB table through POST /api/v1/table (curl streaming the file up
#     and the answer to /dev/null) against gascalc-batch on the same file,
#     with all its threads and with one, in alternating runs (medians); the
#     answer must be gascalc-batch's bytes.
#
#   bench/serve_bench.sh SERVE BATCH   (the built gascalc-serve and gascalc-batch)
#
# ROUNDS (default 3) wrk rounds of SECONDS_EACH (default 3) seconds per endpoint;
# TABLE_RUNS (default 7) runs of each table mover.
set -euo pipefail

serve=$1
batch=$2
rounds=${ROUNDS:-3}
seconds=${SECONDS_EACH:-3}
table_runs=${TABLE_RUNS:-7}
for tool in wrk curl; do
  command -v "$tool" >/dev/null || { echo "serve_bench.sh: $tool is needed" >&2; exit 2; }
done

tmp=$(mktemp -d)
pid=
cleanup() {
  [[ -z $pid ]] || kill "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

"$serve" --listen 127.0.0.1:0 --quiet 2>"$tmp/serve.err" &
pid=$!
for _ in $(seq 100); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$tmp/serve.err")
  [[ -z $port ]] || break
  sleep 0.05
done
[[ -n $port ]] || { echo "serve_bench.sh: the server did not start" >&2; exit 2; }
base=http://127.0.0.1:$port

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# ---- Requests per second ---------------------------------------------------------

# One wrk round: requests per second, and the count of errors (socket errors
# and statuses other than 2xx).
wrk_round() {  # URL OUT
  wrk -t4 -c32 -d"${seconds}s" --latency "$1" >"$2.txt"
  awk '/^Requests\/sec:/ { print $2 }' "$2.txt" >>"$2.rps"
  awk '/Socket errors:/ { gsub(",", ""); e += $4 + $6 + $8 + $10 }
       /Non-2xx or 3xx responses:/ { e += $5 }
       END { print e + 0 }' "$2.txt" >>"$2.errors"
}
evaluate_url="$base/api/v1/evaluate?p=5&t=300&den=0.7&co2=1&n2=1"
curl -sf "$evaluate_url" >/dev/null
for _ in $(seq "$rounds"); do
  wrk_round "$base/healthz" "$tmp/healthz"
  wrk_round "$evaluate_url" "$tmp/evaluate"
done
rps_health=$(median <"$tmp/healthz.rps")
rps_eval=$(median <"$tmp/evaluate.rps")
errors=$(cat "$tmp/healthz.errors" "$tmp/evaluate.errors" | awk '{ e += $1 } END { print e }')
echo "serve: GET evaluate vs /healthz (req/s)|$rps_eval|$rps_health|$(awk -v a="$rps_eval" \
  -v b="$rps_health" 'BEGIN { printf "%.3f", a / b }')|>= 0.7"
echo "  wrk errors, both endpoints|$errors|-|-|< 1"

# ---- A large table -----------------------------------------------------------------

# Hourly records of every kind, with decimal commas, as a spreadsheet writes them.
awk 'BEGIN {
  srand(17); print "time;p;t;den;co2;n2"
  while (bytes < 60 * 1048576) {
    line = sprintf("%d;%.4f;%.2f;%.4f;%.3f;%.3f", n++, 0.05 + 12.1 * rand(), 248 + 94 * rand(),
                   0.65 + 0.41 * rand(), 15.5 * rand(), 15.5 * rand())
    gsub(/\./, ",", line); print line; bytes += length(line) + 1
  }
}' >"$tmp/table.csv"
"$batch" -q "$tmp/table.csv" >"$tmp/batch.out"
curl -sf -X POST -T "$tmp/table.csv" -H 'Content-Type: text/csv' "$base/api/v1/table" \
  -o "$tmp/serve.out"
cmp -s "$tmp/batch.out" "$tmp/serve.out" || { echo "serve_bench.sh: the table differs" >&2; exit 1; }
rm -f "$tmp/batch.out" "$tmp/serve.out"

seconds_of() {  # COMMAND...: wall seconds of one run
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}
post_table() {
  curl -sf -X POST -T "$tmp/table.csv" -H 'Content-Type: text/csv' "$base/api/v1/table" \
    -o /dev/null
}
for _ in $(seq "$table_runs"); do
  seconds_of post_table >>"$tmp/serve.s"
  seconds_of "$batch" -q "$tmp/table.csv" >>"$tmp/batch.s"
  seconds_of "$batch" -q -j 1 "$tmp/table.csv" >>"$tmp/batch1.s"
done
s_serve=$(median <"$tmp/serve.s")
s_batch=$(median <"$tmp/batch.s")
s_batch1=$(median <"$tmp/batch1.s")
ms() { awk -v s="$1" 'BEGIN { printf "%.0f ms", s * 1000 }'; }
speed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b / a }'; }
echo "serve: 60 MiB table, speed vs gascalc-batch|$(ms "$s_serve")|$(ms "$s_batch")|$(speed \
  "$s_serve" "$s_batch")|>= 0.5"
echo "  the same vs gascalc-batch -j 1|$(ms "$s_serve")|$(ms "$s_batch1")|$(speed \
  "$s_serve" "$s_batch1")|-"
