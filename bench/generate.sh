#!/usr/bin/env bash
# Data for the benchmarks, made fresh in a scratch directory so that no run depends on files
# kept in the repository. Every listing line has the PCBoard layout: name in columns 1-12,
# size 14-21, date 24-31, description from column 34; a blank entry stops at column 31.
#
#   generate.sh described N FILE      N entry lines with descriptions (about 70 bytes each)
#   generate.sh blank N EXT FILE      N blank entries named F0000001.EXT and up
#   generate.sh unp N DIR             N text files F0000001.UNP and up, a few KB each
#   generate.sh archives KIND N DIR   N archives (KIND zip or arj), 10 to 50 KB, with a README
#   generate.sh members M N DIR       N ZIPs, each of M empty members in a folder and a README
#   generate.sh small N DIR           N ZIPs of 3 to 7 KB with a README, made in one process
#   generate.sh text BYTES FILE       BYTES of plain text lines
#   generate.sh longline BYTES FILE   one entry line whose description is BYTES long
set -euo pipefail

# Deterministic text: the same words every run, so runs compare like with like.
text_lines() {
  awk -v n="$1" 'BEGIN {
    split("the sysop file area archive utility upload door menu board caller node " \
          "message packet mail network version release shareware registered", w, " ")
    for (i = 0; i < n; i++) {
      line = ""
      for (k = 0; k < 9; k++) line = line w[(i * 7 + k * 3) % 20 + 1] " "
      printf "%s%d\r\n", line, i
    }
  }'
}

case "${1:-}" in
  described)
    awk -v n="$2" 'BEGIN {
      for (i = 1; i <= n; i++)
        printf "F%07d.ZIP %8d  01-16-93  Utility %07d for the sysop, v1.0\r\n", i, 1000 + i % 90000, i
    }' >"$3"
    ;;
  blank)
    awk -v n="$2" -v ext="$3" 'BEGIN {
      for (i = 1; i <= n; i++) printf "%-12s %8d  01-16-93\r\n", sprintf("F%07d.%s", i, ext), 20000 + i
    }' >"$4"
    ;;
  unp)
    mkdir -p "$3"
    text_lines 60 >"$3/.text"
    for ((i = 1; i <= $2; i++)); do cp "$3/.text" "$(printf '%s/F%07d.UNP' "$3" "$i")"; done
    rm "$3/.text"
    ;;
  archives)
    mkdir -p "$4"
    out=$(cd "$4" && pwd)
    src=$(mktemp -d)
    text_lines 40 >"$src/README"
    text_lines 15 >"$src/FILE_ID.BBS"
    for ((i = 1; i <= $3; i++)); do
      # Random bytes do not compress, so the archive size follows the program size.
      head -c $((6000 + (i * 7919) % 40000)) /dev/urandom >"$src/PROGRAM.EXE"
      archive=$(printf "%s/F%07d.%s" "$out" "$i" "${2^^}")
      case "$2" in
        zip) (cd "$src" && zip -q -X "$archive" README FILE_ID.BBS PROGRAM.EXE) ;;
        arj) (cd "$src" && arj a -y "$archive" README FILE_ID.BBS PROGRAM.EXE >/dev/null) ;;
      esac
    done
    rm -rf "$src"
    ;;
  members)
    mkdir -p "$4"
    text_lines 5 >"$4/.readme"
    python3 - "$2" "$3" "$4" <<'PY'
import os, sys, zipfile
members, archives, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
readme = open(os.path.join(out, ".readme"), "rb").read()
for i in range(1, archives + 1):
    with zipfile.ZipFile(os.path.join(out, "F%07d.ZIP" % i), "w", zipfile.ZIP_STORED) as z:
        for k in range(members):
            z.writestr("DATA/PART%07d.DAT" % k, b"")
        z.writestr("README", readme)
PY
    rm "$4/.readme"
    ;;
  small)
    # The archives of a large area: as `archives` makes them, smaller, and thousands a second.
    mkdir -p "$3"
    text_lines 40 >"$3/.readme"
    text_lines 15 >"$3/.fileid"
    python3 - "$2" "$3" <<'PY'
import os, random, sys, zipfile
count, out = int(sys.argv[1]), sys.argv[2]
readme = open(os.path.join(out, ".readme"), "rb").read()
fileid = open(os.path.join(out, ".fileid"), "rb").read()
rng = random.Random(1993)
for i in range(1, count + 1):
    with zipfile.ZipFile(os.path.join(out, "F%07d.ZIP" % i), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("README", readme)
        z.writestr("FILE_ID.BBS", fileid)
        z.writestr("PROGRAM.EXE", rng.randbytes(2000 + (i * 7919) % 4000))
PY
    rm "$3/.readme" "$3/.fileid"
    ;;
  text)
    # Lines are 60 to 70 bytes; enough of them, then cut to size.
    text_lines $(($2 / 60 + 1)) >"$3"
    truncate -s "$2" "$3"
    ;;
  longline)
    { printf '%-12s %8d  01-16-93  ' LONG.ZIP 1234; head -c "$2" /dev/zero | tr '\0' 'x'
      printf '\r\n'; } >"$3"
    ;;
  *)
    sed -n "2,12p" "$0" >&2
    exit 2
    ;;
esac
