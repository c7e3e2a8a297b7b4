#!/usr/bin/env bash
# make demo: runs vuk-zeda on scratch copies of the sample file area, once plainly and once
# with --tidy --diz, and shows what each changed. The copies are left in place so the
# newcomer can look at them, and run them again.
# Usage: tools/demo.sh PATH/TO/vuk-zeda
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:?usage: demo.sh PATH/TO/vuk-zeda}")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vuk-zeda-demo.XXXXXX")

# Runs vuk-zeda with the given options on a fresh copy in $scratch/$1, then shows the change.
show() {
  local area=$scratch/$1
  shift
  mkdir "$area"
  cp -r "$root/examples/DIR20" "$root/examples/DL20" "$area/"
  echo "\$ cd $area && vuk-zeda ${*:+$* }DIR20 DL20 < /dev/null"
  # Input from /dev/null: no stray key can stop the run.
  local status=0
  (cd "$area" && "$bin" "$@" DIR20 DL20 </dev/null) || status=$?
  if [ "$status" -ne 0 ]; then
    echo "vuk-zeda ended with exit status $status; the scratch copy is in $area" >&2
    exit "$status"
  fi
  echo
  echo "What changed in the listing (DIR20.BAK is the old one, DIR20 the new one):"
  echo
  # The listing has DOS line ends; strip them for the terminal only.
  diff -u --label DIR20.BAK --label DIR20 <(tr -d '\r' <"$area/DIR20.BAK") \
    <(tr -d '\r' <"$area/DIR20") || true
  echo
}

show plain
echo "The same area with --tidy (whole words, no rules or boxes) and --diz (the uploader's"
echo "FILE_ID.DIZ first), quietly (-q: only failures are shown, as cron wants it):"
echo
show tidy-diz -q --tidy --diz
echo "The scratch copies are in $scratch"
