#!/usr/bin/env bash
# Runs every fuzz target built in BUILD_DIR for SECONDS each, from the seeds under
# tests/fuzz/seeds/<target>, and prints executions and findings per target. New inputs the
# fuzzer keeps go to BUILD_DIR/fuzz-corpus, findings (crash-*, leak-*, timeout-*) to
# BUILD_DIR/fuzz-findings; any finding makes the run fail.
set -uo pipefail
build=${1:?usage: fuzz.sh BUILD_DIR SECONDS}
seconds=${2:?usage: fuzz.sh BUILD_DIR SECONDS}
here=$(cd "$(dirname "$0")/.." && pwd)
# Absolute, since a target may make another folder current (the --deep search enters its
# work directory) and libFuzzer writes new inputs and findings by these paths.
build=$(cd "$build" && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"
status=0
printf '%-26s %12s %9s\n' target executions findings
for target in "$build"/tests/fuzz/*_fuzz; do
  name=$(basename "$target")
  corpus="$build/fuzz-corpus/$name"
  log="$build/fuzz-$name.log"
  mkdir -p "$corpus"
  before=$(find "$findings" -name "$name-*" | wc -l)
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$corpus" "$here/tests/fuzz/seeds/$name" >"$log" 2>&1
  rc=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  found=$(( $(find "$findings" -name "$name-*" | wc -l) - before ))
  printf '%-26s %12s %9s\n' "$name" "${runs:-?}" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    echo "  see $log and $findings/$name-*" >&2
  fi
done
exit $status
