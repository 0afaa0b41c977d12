#!/usr/bin/env bash
# Runs every fuzz target on its seeds, then on new inputs for a bounded time.
#   fuzz/run.sh [build dir] [seconds per target]   (default: build-fuzz, 20)
# Each target is fuzz/<name>_fuzz.cpp, built as <build dir>/fuzz/<name>_fuzz,
# with its seeds in fuzz/corpus/<name>/. New inputs go to a temporary directory, so the
# seeds in the tree stay as they are. Fails on the first finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-20}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" .cpp)
  target=$build/fuzz/$name
  seeds=fuzz/corpus/${name%_fuzz}
  if [[ ! -x $target ]]; then
    echo "fuzz/run.sh: $target is not built (cmake --workflow --preset fuzz)" >&2
    exit 1
  fi
  mkdir -p "$work/$name"
  echo "== $name: ${seconds}s from $seeds"
  # -close_fd_mask=3: the targets' own output is not the fuzzer's report.
  # -entropic_scale_per_exec_time=1: fast inputs are mutated more, so that a
  # few slow ones (a line of a megabyte) do not take most of the time.
  "$target" -max_total_time="$seconds" -close_fd_mask=3 -print_final_stats=0 \
    -entropic_scale_per_exec_time=1 "$work/$name" "$seeds" 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz/run.sh: $name found a failure" >&2
    exit 1
  }
  grep -E '^Done [0-9]+ runs' "$work/$name.log"
done
