#!/usr/bin/env bash
# make demo: runs vuk-zeda on a scratch copy of the sample file area and shows what it
# changed. The copy is left in place so the newcomer can look at it, and run it again.
# Usage: tools/demo.sh PATH/TO/vuk-zeda
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:?usage: demo.sh PATH/TO/vuk-zeda}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vuk-zeda-demo.XXXXXX")
cp -r "$root/examples/DIR20" "$root/examples/DL20" "$scratch/"
cd "$scratch"

echo "\$ cd $scratch && vuk-zeda DIR20 DL20 < /dev/null"
# Input from /dev/null: no stray key can stop the run.
status=0
"$bin" DIR20 DL20 </dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "vuk-zeda ended with exit status $status; the scratch copy is in $scratch" >&2
  exit "$status"
fi

echo
echo "What changed in the listing (DIR20.BAK is the old one, DIR20 the new one):"
echo
# The listing has DOS line ends; strip them for the terminal only.
diff -u --label DIR20.BAK --label DIR20 <(tr -d '\r' <DIR20.BAK) <(tr -d '\r' <DIR20) || true
echo
echo "The scratch copy is in $scratch"
