#!/usr/bin/env bash
# Installs the Debian packages of tools/packages.txt that the named make targets need and
# that are missing. As root it runs apt-get; otherwise it prints the exact command and fails,
# so a fresh machine never builds half-way with a missing tool.
# Usage: tools/deps.sh TARGET...   (build, demo, test, deb, bench, fuzz)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
wanted=" $* "
missing=()
while read -r pkg targets; do
  case "$pkg" in ''|'#'*) continue ;; esac
  needed=0
  for t in $targets; do
    case "$wanted" in *" $t "*) needed=1 ;; esac
  done
  [ "$needed" -eq 1 ] || continue
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done < "$here/packages.txt"
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
