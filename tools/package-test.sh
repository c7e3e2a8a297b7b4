#!/usr/bin/env bash
# Checks build/vuk-zeda_<version>_amd64.deb with lintian and its binary for the hardening
# flags, installs it into this machine the way a Debian user would, runs the installed
# vuk-zeda from PATH on a scratch copy of the sample file area, checks the result against a
# run of the build tree's binary, and removes the package again. Installing needs root;
# without it only the checks of the package file run. It refuses to touch a vuk-zeda package
# already installed.
# Usage: tools/package-test.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:?usage: package-test.sh BUILD_DIR}")

debs=("$build"/vuk-zeda_*_amd64.deb)
[ -f "${debs[0]}" ] || { echo "package test: no package in $build (run make deb)" >&2; exit 1; }
[ "${#debs[@]}" -eq 1 ] || { echo "package test: more than one package in $build" >&2; exit 1; }

# Debian's own check of the package: no error and no warning; what it says below that is shown.
if ! report=$(lintian --display-info --pedantic --fail-on error,warning "${debs[0]}" 2>/dev/null); then
  echo "package test FAILED: lintian on ${debs[0]##*/}:" >&2
  echo "$report" >&2
  exit 1
fi
[ -z "$report" ] || echo "$report"

# lintian tells a missing bindnow at info level only: the packaged binary itself is checked
# for the whole hardening set and for being stripped.
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/vuk-zeda-deb.XXXXXX")
dpkg-deb -x "${debs[0]}" "$unpacked"
binary="$unpacked/usr/bin/vuk-zeda"
elf=$(readelf -W -d -l -S --dyn-syms "$binary")
rm -rf "$unpacked"
for want in 'BIND_NOW' 'GNU_RELRO' 'Position-Independent Executable' '__stack_chk_fail'; do
  grep -q "$want" <<<"$elf" || { echo "package test FAILED: the binary lacks $want" >&2; exit 1; }
done
! grep -qE '\.symtab|\.debug_|\.comment' <<<"$elf" ||
  { echo "package test FAILED: the binary is not stripped" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "package test SKIPPED: installing a .deb needs root (run: sudo make package-test)"
  exit 0
fi
if dpkg-query -W -f='${Status}' vuk-zeda 2>/dev/null | grep -q 'install ok installed'; then
  echo "package test: vuk-zeda is already installed here; not replacing it" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vuk-zeda-pkg.XXXXXX")
cleanup() {
  dpkg -r vuk-zeda >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "package test FAILED: $*" >&2; exit 1; }

dpkg -i "${debs[0]}" >/dev/null
[ "$(command -v vuk-zeda)" = /usr/bin/vuk-zeda ] ||
  fail "vuk-zeda on PATH is $(command -v vuk-zeda || echo nothing), not the package's /usr/bin/vuk-zeda"
# One version: the package's, without its Debian revision, is the one the program shows.
version=$(dpkg-query -W -f='${Version}' vuk-zeda)
vuk-zeda --version | grep -q "^vuk-zeda ${version%-*} " ||
  fail "vuk-zeda --version shows '$(vuk-zeda --version)', the package is $version"
page=/usr/share/man/man1/vuk-zeda.1.gz
dpkg -L vuk-zeda | grep -qx "$page" || fail "the package does not hold $page"
# A minimal image may tell dpkg to leave manual pages out (path-exclude); then there is none.
if [ -e "$page" ]; then
  [ "$(man -w vuk-zeda)" = "$page" ] || fail "man vuk-zeda does not find $page"
else
  echo "package test: dpkg is set to leave out manual pages here; man vuk-zeda not checked"
fi

# The same sample area, run once by the installed program and once by the tested build.
for who in installed built; do
  mkdir "$scratch/$who"
  cp -r "$root/examples/DIR20" "$root/examples/DL20" "$scratch/$who/"
done
(cd "$scratch/installed" && vuk-zeda DIR20 DL20 </dev/null >console.txt) ||
  fail "the installed vuk-zeda ended with status $?; console: $(cat "$scratch/installed/console.txt")"
(cd "$scratch/built" && "$build/vuk-zeda" DIR20 DL20 </dev/null >console.txt) ||
  fail "the built vuk-zeda ended with status $?"

cd "$scratch/installed"
cmp -s DIR20.BAK "$root/examples/DIR20" || fail "the backup differs from the old listing"
cmp -s DIR20 "$scratch/built/DIR20" || fail "the new listing differs from the built program's"
cmp -s DIR20 DIR20.BAK && fail "nothing was described"
[ "$(ls -A)" = "$(printf 'DIR20\nDIR20.BAK\nDL20\nconsole.txt')" ] || fail "left behind: $(ls -A)"
described=$(grep -c 'Successful!' console.txt || true)

dpkg -r vuk-zeda >/dev/null
[ ! -e /usr/bin/vuk-zeda ] || fail "dpkg -r left /usr/bin/vuk-zeda behind"
echo "package test passed: installed ${debs[0]##*/}, described $described entries from PATH, removed it"
