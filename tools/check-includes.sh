#!/usr/bin/env bash
# Fails on an include that runs against the layers: each folder under src/ may include only
# itself and the folders below it, and nothing includes app/. A unit test beside its unit may
# also include the test support (tests/support). Run on src/ (the default), or with
# --self-test to show that the check still catches a wrong arrow.
set -euo pipefail

# The folders each folder may include besides itself.
allowed_for() {
  case "$1" in
    app) echo "candidate listing dos archive os" ;;
    candidate) echo "listing dos os" ;;
    listing) echo "os" ;;
    dos) echo "archive os" ;;
    archive) echo "os" ;;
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

# A small tree with one right and three wrong arrows: each wrong one must be reported, and
# the right ones not.
self_test() {
  local tree
  tree=$(mktemp -d)
  trap 'rm -rf "$tree"' RETURN
  mkdir -p "$tree"/{app,listing,os}
  printf '#include "listing/b.h"\n#include "os/c.h"\n' >"$tree/app/a.cc"
  printf '#include "os/c.h"\n#include "app/run.h"\n' >"$tree/listing/b.h"
  printf '#include "support/scratch.h"\n' >"$tree/listing/b_test.cc"
  printf '#include "support/scratch.h"\n' >"$tree/os/c.cc"
  printf '#include <unistd.h>\n# include "listing/b.h"\n' >"$tree/os/c.h"
  local report
  if report=$(check_tree "$tree"); then
    echo "self-test: a tree with wrong arrows passed" >&2
    return 1
  fi
  local want="listing/b.h: listing may not include \"app/run.h\"
os/c.cc: os may not include \"support/scratch.h\"
os/c.h: os may not include \"listing/b.h\""
  if [ "$report" != "$want" ]; then
    printf 'self-test: reported\n%s\nexpected\n%s\n' "$report" "$want" >&2
    return 1
  fi
}

if [ "${1:-}" = "--self-test" ]; then
  self_test
else
  check_tree "${1:-"$(dirname "$0")/../src"}"
fi
