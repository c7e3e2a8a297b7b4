#!/usr/bin/env bash
# Fails on any warning groff gives for the manual page: groff itself exits 0 on warnings,
# so a page that renders badly would otherwise pass.
set -euo pipefail
page=${1:-"$(dirname "$0")/../man/vuk-zeda.1"}
warnings=$(groff -ww -z -man "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings" >&2
  exit 1
fi
