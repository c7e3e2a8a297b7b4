#!/usr/bin/env bash
# After make test: how many tests were skipped and why, read from ctest's log, so that a run
# that skipped some (no corpus, a tool or a user missing) never reads as whole.
# Usage: tools/test-summary.sh BUILD_DIR
set -euo pipefail
log="${1:?usage: test-summary.sh BUILD_DIR}/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Testing: / { told = 0; next }
  /: Skipped$/ {
    reason = ""
    getline reason
    if (reason == "") reason = "(no reason given)"
    if (!told) { count[reason]++; total++; told = 1 }
  }
  END {
    if (total == 0) exit
    printf "%d test%s skipped, so not everything was tested:\n", total, total == 1 ? " was" : "s were"
    for (r in count) printf "%6d  %s\n", count[r], r | "sort -rn"
  }' "$log"
