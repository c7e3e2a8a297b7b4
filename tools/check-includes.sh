#!/usr/bin/env bash
# Fails on an include that runs against the layers: each folder under src/ may include only
# itself and the folders below it, and nothing includes app/. A unit test beside its unit may
# also include the test support (tests/support). A fuzz target (tests/fuzz) is a test of one
# unit: it may include that unit's folder and the folders below it, the test support and the
# fuzz helpers. Run on src/ and tests/fuzz (the defaults), or with --self-test to show that
# the check still catches a wrong arrow.
set -euo pipefail

# The folders each folder may include besides itself.
allowed_for() {
  case "$1" in
    app) echo "candidate listing dos tools archive decode os" ;;
    candidate) echo "listing dos tools archive decode os" ;;
    listing) echo "os" ;;
    dos) echo "tools archive decode os" ;;
    tools) echo "archive decode os" ;;
    archive) echo "decode os" ;;
    decode) echo "os" ;;
    os) echo "" ;;
    *) return 1 ;;
  esac
}

# Prints one line per wrong include under the folder $1; returns 1 when there is any.
check_tree() {
  local src=$1 bad=0 file rel layer allowed line target
  while IFS= read -r file; do
    rel=${file#"$src"/}
    layer=${rel%%/*}
    if [ "$layer" = "$rel" ] || ! allowed=$(allowed_for "$layer"); then
      echo "$rel: not in a known layer folder"
      bad=1
      continue
    fi
    case "$rel" in
      *_test.cc) allowed="$allowed support" ;;
    esac
    while IFS= read -r line; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
      if [[ "$target" != */* ]]; then
        echo "$rel: \"$target\" names no layer folder"
        bad=1
      elif [ "${target%%/*}" != "$layer" ] && [[ " $allowed " != *" ${target%%/*} "* ]]; then
        echo "$rel: $layer may not include \"$target\""
        bad=1
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  done < <(find "$src" -type f \( -name '*.h' -o -name '*.cc' \) | sort)
  return "$bad"
}

# True when one of the layers named may include all the others: a fuzz target's unit lies there.
one_layer_holds() {
  local layer other allowed
  for layer in "$@"; do
    allowed=" $layer $(allowed_for "$layer") "
    for other in "$@"; do
      [[ "$allowed" == *" $other "* ]] || continue 2
    done
    return 0
  done
  [ "$#" -eq 0 ]
}

# Prints one line per wrong include under the fuzz folder $1; returns 1 when there is any.
check_fuzz_tree() {
  local fuzz=$1 bad=0 file rel line target top layers
  while IFS= read -r file; do
    rel=fuzz/${file#"$fuzz"/}
    layers=()
    while IFS= read -r line; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$line")
      top=${target%%/*}
      if [ "$top" = fuzz ] || [ "$top" = support ]; then
        continue
      elif [[ "$target" != */* ]] || ! allowed_for "$top" >/dev/null; then
        echo "$rel: \"$target\" names no layer folder"
        bad=1
      else
        layers+=("$top")
      fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
    if ! one_layer_holds "${layers[@]}"; then
      echo "$rel: no one layer may include all of $(printf '%s/\n' "${layers[@]}" | sort -u | paste -sd' ')"
      bad=1
    fi
  done < <(find "$fuzz" -type f \( -name '*.h' -o -name '*.cc' \) | sort)
  return "$bad"
}

# A small tree with right and wrong arrows in src/ and in fuzz/: each wrong one must be
# reported, and the right ones not.
self_test() {
  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree"/src/{app,listing,os,tools,archive,decode} "$tree/fuzz"
  printf '#include "listing/b.h"\n#include "os/c.h"\n' >"$tree/src/app/a.cc"
  printf '#include "os/c.h"\n#include "app/run.h"\n' >"$tree/src/listing/b.h"
  printf '#include "support/scratch.h"\n' >"$tree/src/listing/b_test.cc"
  printf '#include "support/scratch.h"\n' >"$tree/src/os/c.cc"
  printf '#include "archive/r.h"\n#include "decode/d.h"\n#include "os/c.h"\n' >"$tree/src/tools/t.cc"
  printf '#include "decode/d.h"\n#include "tools/t.h"\n' >"$tree/src/archive/r.cc"
  printf '#include "os/c.h"\n#include "archive/r.h"\n' >"$tree/src/decode/d.cc"
  printf '#include <unistd.h>\n# include "listing/b.h"\n' >"$tree/src/os/c.h"
  printf '#include "app/a.h"\n#include "listing/b.h"\n#include "fuzz/f.h"\n' >"$tree/fuzz/a_fuzz.cc"
  printf '#include "support/s.h"\n#include "os/c.h"\n' >"$tree/fuzz/f.h"
  printf '#include "f.h"\n#include "dos/d.h"\n#include "listing/b.h"\n' >"$tree/fuzz/b_fuzz.cc"
  local report
  if report=$(check_all "$tree/src" "$tree/fuzz"); then
    echo "self-test: a tree with wrong arrows passed" >&2
    return 1
  fi
  local want="archive/r.cc: archive may not include \"tools/t.h\"
decode/d.cc: decode may not include \"archive/r.h\"
listing/b.h: listing may not include \"app/run.h\"
os/c.cc: os may not include \"support/scratch.h\"
os/c.h: os may not include \"listing/b.h\"
fuzz/b_fuzz.cc: \"f.h\" names no layer folder
fuzz/b_fuzz.cc: no one layer may include all of dos/ listing/"
  if [ "$report" != "$want" ]; then
    printf 'self-test: reported\n%s\nexpected\n%s\n' "$report" "$want" >&2
    return 1
  fi
}

# Both trees, every wrong include of either reported.
check_all() {
  local bad=0
  check_tree "$1" || bad=1
  check_fuzz_tree "$2" || bad=1
  return "$bad"
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  here=$(dirname "$0")
  check_all "${1:-"$here/../src"}" "${2:-"$here/../tests/fuzz"}"
fi
