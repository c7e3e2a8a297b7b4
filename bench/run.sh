#!/usr/bin/env bash
# Whole-process comparisons of vuk-zeda against the work it cannot avoid (copying the
# listing, running the extractor). Absolute times on a shared machine are noise, so each
# comparison runs both sides alternately in one run and reports the ratio of the best times
# (and the median of the peak memory).
#
#   bench/run.sh [BINARY]       BINARY defaults to build/vuk-zeda
#   QUICK=1 bench/run.sh        small sizes: keeps the script working, measures nothing
#   REPS=N bench/run.sh         repetitions per side (default 5, QUICK 3)
#   ONLY="big_diskdir ..."      only the benchmarks named (the functions below)
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
bin=$(realpath "${1:-build/vuk-zeda}")
quick=${QUICK:-0}
[ "$quick" = 0 ] || quick=1
reps=${REPS:-$([ "$quick" = 1 ] && echo 3 || echo 5)}
gen="$here/generate.sh"
floor_bin="$(dirname "$bin")/vz-rewrite-floor"
describe_floor="$(dirname "$bin")/vz-describe-floor"

# The argv the adapters hand each extractor; the floor of the per-archive comparison.
zip_argv=(unzip -j -o -qq -P x)
arj_argv=(arj e -y -hy -+)
cpus=$(nproc)

size() { [ "$quick" = 1 ] && echo "$2" || echo "$1"; }
lines_small=$(size 10000 2000)
lines_large=$(size 1000000 20000)
archives_zip=$(size 500 20)
archives_arj=$(size 100 10)
area_small=$(size 5000 100)
area_large=$(size 50000 400)
unp_entries=$(size 500 20)
big_text=$(size 100000000 5000000)
long_line=$(size 10000000 1000000)

for tool in "$bin" "$floor_bin" "$describe_floor" /usr/bin/time zip unzip arj taskset strace; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (make deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vz-bench.XXXXXX")
shm=""  # a scratch folder on tmpfs, when a benchmark made one
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
results="$work/results"
mkdir -p "$results"

# measure NAME DIR CMD...: runs CMD once in DIR with no input and records the wall time (s),
# the CPU time (s) and the peak resident size (KB) as one line of results/NAME. Standard
# output is kept in results/NAME.out for the checks that count described entries.
measure() {
  local name=$1 dir=$2 t0 t1
  shift 2
  t0=$EPOCHREALTIME
  (cd "$dir" && /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" </dev/null \
    >"$results/$name.out" 2>/dev/null) || true
  t1=$EPOCHREALTIME
  tail -n 1 "$work/time" | awk -v t0="$t0" -v t1="$t1" \
    '{ printf "%.6f %.3f %d\n", t1 - t0, $1 + $2, $3 }' >>"$results/$name"
}

# best NAME FIELD: the least of one column (1 wall) of a result: other work on a
# shared machine only ever slows a run down.
best() { sort -g -k "$2" "$results/$1" | awk -v f="$2" 'NR == 1 { print $f }'; }

# median NAME FIELD: the median of one column (2 CPU, counted in 10 ms ticks; 3 peak KB).
median() {
  sort -g -k "$2" "$results/$1" |
    awk -v f="$2" '{ v[NR] = $f } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ratio A B: A / B to three significant digits, so that a ratio near a small target (0.02)
# is not rounded onto it before it is compared.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { r = (b > 0 ? a / b : 0); printf (r < 100 ? "%.3g" : "%.0f"), r }'
}
meets() { awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "yes" : "NO") }'; }

# The most any run over a bench area may hold (a huge DiskDir's name cache has a bound of its own).
peak_limit=16384

table=()
profile=()
row() { table+=("$(printf '%-38s %12s %12s %8s  %-10s %s' "$@")"); }
# peak_row LABEL NAME: the median peak memory of a result against the bound of every area.
peak_row() {
  local mem
  mem=$(median "$2" 3)
  row "$1" "${mem}KB" "" "" "<= ${peak_limit}KB" "$(meets "$mem" "$peak_limit")"
}

# A listing area: the listing master, a DiskDir and the run's directory. The program
# replaces the listing and keeps a backup, so every run starts from a fresh copy, with the
# backup of an earlier run in place as on a real file area.
new_area() {
  mkdir -p "$work/$1/dl" "$work/$1/run"
  echo "$work/$1"
}
fresh_listing() {
  cp "$1/master" "$1/run/DIR1"
  [ -e "$1/run/DIR1.BAK" ] || cp "$1/master" "$1/run/DIR1.BAK"
}
run_vz() { measure "$1" "$2/run" "$bin" DIR1 "$2/dl"; }
described() { grep -c 'Successful!' "$results/$1.out" || true; }

pass_through() {
  local n=$1 a
  a=$(new_area "pass$n")
  "$gen" described "$n" "$a/master"
  cp "$a/master" "$a/run/COPY"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    run_vz "pass$n" "$a"
    measure "cp$n" "$a/run" cp ../master COPY
    measure "cpsync$n" "$a/run" sh -c 'cp ../master COPY && cp ../master COPY2 && sync COPY COPY2'
    cp "$a/master" "$a/run/FLOOR"
    [ -e "$a/run/FLOOR.BAK" ] || cp "$a/master" "$a/run/FLOOR.BAK"
    measure "floor$n" "$a/run" "$floor_bin" FLOOR
  done
  cmp -s "$a/master" "$a/run/DIR1" || { echo "bench: pass-through changed the listing" >&2; exit 1; }
  local vz cp cs fl mem
  vz=$(best "pass$n" 1) cp=$(best "cp$n" 1) cs=$(best "cpsync$n" 1) mem=$(median "pass$n" 3)
  fl=$(best "floor$n" 1)
  row "1 pass-through $n lines / cp" "${vz}s" "${cp}s" "$(ratio "$vz" "$cp")" "<= 3.0" \
    "$(meets "$(ratio "$vz" "$cp")" 3.0)"
  row "  same / durable rewrite floor" "${vz}s" "${fl}s" "$(ratio "$vz" "$fl")" "<= 1.5" \
    "$(meets "$(ratio "$vz" "$fl")" 1.5)"
  row "  same / 2 copies + fsync" "${vz}s" "${cs}s" "$(ratio "$vz" "$cs")" "(info)" ""
  row "  peak memory $n lines" "${mem}KB" "" "" "<= 8192KB" "$(meets "$mem" 8192)"
}

# One area of N blank entries, read by our readers: with one job, with the default (every
# CPU) and both on CPUs 0 and 1, each against the bare sequential loop of the extractor's
# command line over the same archives; a run with --tools (the same extractor, one process
# an archive) as information; the peak memory with 64 jobs. Only ZIP has targets.
per_archive() {
  local kind=$1 n=$2 ext=${1^^} a
  local -n argv="${kind}_argv"
  a=$(new_area "arc$kind")
  "$gen" archives "$kind" "$n" "$a/dl"
  "$gen" blank "$n" "$ext" "$a/master"
  mkdir -p "$a/stage"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    measure "one$kind" "$a/run" "$bin" --jobs=1 DIR1 "$a/dl"
    measure "floor$kind" "$a/stage" bash -c \
      'cmd=("${@:2:$1}"); shift $(($1 + 1)); for f in "$@"; do "${cmd[@]}" "$f"; done' \
      _ "${#argv[@]}" "${argv[@]}" "$a"/dl/*."$ext"
    fresh_listing "$a"
    measure "all$kind" "$a/run" "$bin" DIR1 "$a/dl"
    fresh_listing "$a"
    measure "twoone$kind" "$a/run" taskset -c 0,1 "$bin" --jobs=1 DIR1 "$a/dl"
    fresh_listing "$a"
    measure "two$kind" "$a/run" taskset -c 0,1 "$bin" DIR1 "$a/dl"
    fresh_listing "$a"
    measure "j64$kind" "$a/run" "$bin" -j 64 DIR1 "$a/dl"
    fresh_listing "$a"
    measure "tools$kind" "$a/run" "$bin" --tools DIR1 "$a/dl"
  done
  local fl done_n
  fl=$(best "floor$kind" 1)
  done_n=$(described "all$kind")
  if [ "$done_n" = 0 ]; then
    row "2 $n $ext entries" "" "" "" "" "n/a: nothing extracted"
    return
  fi
  local target="(info)"
  [ "$kind" = zip ] && target="<= 0.02"
  arc_row() {  # label result
    local t ratio met=""
    t=$(best "$2$kind" 1)
    ratio=$(ratio "$t" "$fl")
    [ "$target" = "(info)" ] || met=$(meets "$ratio" 0.02)
    row "$1" "${t}s" "${fl}s" "$ratio" "$target" "$met (described $(described "$2$kind")/$n)"
  }
  arc_row "2 $n $ext, --jobs=1 / ${argv[0]} loop" one
  arc_row "  $cpus jobs / ${argv[0]} loop" all
  arc_row "  on CPUs 0,1, --jobs=1 / loop" twoone
  arc_row "  on CPUs 0,1, default / loop" two
  local tools
  tools=$(best "tools$kind" 1)
  row "  --tools, $cpus jobs / loop" "${tools}s" "${fl}s" "$(ratio "$tools" "$fl")" "(info)" \
    "(described $(described "tools$kind")/$n)"
  if [ "$kind" = zip ]; then
    syscalls_per_entry "$a" "$n" --jobs=1
    syscalls_per_entry "$a" "$n"
  fi
  peak_row "  peak memory, $cpus jobs" "all$kind"
  peak_row "  peak memory, -j 64" "j64$kind"
}

# main_calls TRACE: the system calls of a traced run's main thread by name, "name count" a
# line: every line strace wrote for it, a call that another thread's line interrupted counted
# once, signals and the exit left out.
main_calls() {
  awk 'NR == 1 { main = $1 }
    $1 == main && !/resumed>/ && $2 != "+++" && $2 != "---" { sub(/\(.*/, "", $2); c[$2]++ }
    END { for (k in c) print k, c[k] }' "$1"
}

# An area of N small ZIPs with blank entries, the default run against vz-describe-floor, which
# writes the same listing and console with no file per entry (checked on every repetition:
# a floor that writes other bytes is none).
describe_area() {
  local n=$1 a
  a=$(new_area "desc$n")
  mkdir -p "$a/floor"
  "$gen" small "$n" "$a/dl"
  "$gen" blank "$n" ZIP "$a/master"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    run_vz "desc$n" "$a"
    cp "$a/master" "$a/floor/DIR1"
    measure "dfloor$n" "$a/floor" "$describe_floor" DIR1 "$a/dl"
    if ! cmp -s "$a/run/DIR1" "$a/floor/DIR1" || ! cmp -s "$results/desc$n.out" "$results/dfloor$n.out"; then
      echo "bench: vz-describe-floor wrote another listing or console than the run" >&2
      exit 1
    fi
  done
  local vz fl
  vz=$(best "desc$n" 1) fl=$(best "dfloor$n" 1)
  row "9 $n small ZIPs / describe floor" "${vz}s" "${fl}s" "$(ratio "$vz" "$fl")" "<= 2.0" \
    "$(meets "$(ratio "$vz" "$fl")" 2.0) (described $(described "desc$n")/$n)"
  peak_row "  peak memory, $n small ZIPs" "desc$n"
  rm -rf "$a"
}

# syscalls_per_entry AREA N [OPTION]: the system calls of the run's main thread that an entry
# adds: a run over the area's N entries less a run over its first entry alone, over N - 1.
# With --jobs=1 they also go by name to the profile printed after the table.
syscalls_per_entry() {
  local a=$1 n=$2 opt=${3:-} trace="$work/strace" per
  trace_run() {
    (cd "$a/run" && strace -f -qq -o "$trace" "$bin" $opt DIR1 "$a/dl" </dev/null >/dev/null 2>&1) ||
      true
    main_calls "$trace"
  }
  head -n 1 "$a/master" >"$a/run/DIR1"
  trace_run >"$work/calls1"
  fresh_listing "$a"
  trace_run >"$work/calls$n"
  per=$(awk -v n="$n" 'FNR == NR { t -= $2; next } { t += $2 } END { printf "%.1f", t / (n - 1) }' \
    "$work/calls1" "$work/calls$n")
  row "  syscalls/entry, main thread${opt:+, $opt}" "$per" "" "" "<= 8" "$(meets "$per" 8)"
  if [ "$opt" = --jobs=1 ]; then
    profile+=("main thread's system calls per ${kind^^} entry, --jobs=1 (run of $n less run of 1):")
    profile+=("$(awk -v n="$n" 'FNR == NR { one[$1] = $2; next } { d = ($2 - one[$1]) / (n - 1)
        if (d >= 0.05 || d <= -0.05) printf "  %-18s %6.2f\n", $1, d }' "$work/calls1" "$work/calls$n" |
      sort -k 2 -g -r)")
    profile+=("  fixed cost of a run of one entry: $(awk '{ t += $2 } END { print t }' "$work/calls1") calls")
  fi
  rm -f "$trace" "$work/calls1" "$work/calls$n"
}

search_and_build() {
  local n=$1 a p
  a=$(new_area unp)
  p=$(new_area unppass)
  "$gen" unp "$n" "$a/dl"
  "$gen" blank "$n" UNP "$a/master"
  "$gen" described "$n" "$p/master"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    run_vz unp "$a"
    fresh_listing "$p"
    run_vz unppass "$p"
    fresh_listing "$a"
    measure unptidy "$a/run" "$bin" --tidy DIR1 "$a/dl"
  done
  local cpu per vz pt tidy
  cpu=$(median unp 2) vz=$(best unp 1) pt=$(best unppass 1)
  per=$(awk -v c="$cpu" -v n="$n" 'BEGIN { printf "%.3f", c * 1000 / n }')
  tidy=$(awk -v c="$(median unptidy 2)" -v n="$n" 'BEGIN { printf "%.3f", c * 1000 / n }')
  row "3 $n UNP entries, CPU per entry" "${per}ms" "" "" "< 5ms" \
    "$(meets "$per" 4.999) (described $(described unp)/$n)"
  row "  same with --tidy" "${tidy}ms" "" "" "< 5ms" \
    "$(meets "$tidy" 4.999) (described $(described unptidy)/$n)"
  row "  same / pass-through of $n lines" "${vz}s" "${pt}s" "$(ratio "$vz" "$pt")" "(info)" ""
  peak_row "  peak memory, $n UNP entries" unp
}

large_candidate() {
  local a
  a=$(new_area bigunp)
  "$gen" text "$big_text" "$a/dl/BIG.UNP"
  "$gen" text 1024 "$a/dl/SMALL.UNP"
  printf '%-12s %8d  01-16-93\r\n' BIG.UNP "$big_text" >"$a/master.big"
  printf '%-12s %8d  01-16-93\r\n' SMALL.UNP 1024 >"$a/master.small"
  for ((r = 0; r < reps; r++)); do
    cp "$a/master.big" "$a/master" && fresh_listing "$a"
    run_vz unpbig "$a"
    cp "$a/master.small" "$a/master" && fresh_listing "$a"
    run_vz unpsmall "$a"
  done
  local big small mb ms
  big=$(best unpbig 1) small=$(best unpsmall 1) mb=$(median unpbig 3) ms=$(median unpsmall 3)
  row "4 $((big_text / 1000000)) MB UNP / 1 KB UNP, time" "${big}s" "${small}s" \
    "$(ratio "$big" "$small")" "~1.0" "(described $(described unpbig)/1)"
  row "  peak memory" "${mb}KB" "${ms}KB" "$(ratio "$mb" "$ms")" "~1.0" ""
  peak_row "  peak memory, $((big_text / 1000000)) MB UNP" unpbig
}

# An author file far larger than the 64 KB its rules read: --diz decodes it whole for its
# CRC and keeps those 64 KB, so it costs the inflation of the member and no more.
large_author_file() {
  local a
  a=$(new_area bigdiz)
  python3 - "$a/dl/BIGDIZ.ZIP" "$big_text" <<'PY'
import sys, zipfile
path, n = sys.argv[1], int(sys.argv[2])
line = b"a line of the author's own text, over and over\r\n"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("FILE_ID.DIZ", b"A utility of the sysop's own\r\n" + line * (n // len(line)))
PY
  printf '%-12s %8d  01-16-93\r\n' BIGDIZ.ZIP 1 >"$a/master"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    measure bigdiz "$a/run" "$bin" --diz DIR1 "$a/dl"
    measure bigdizfloor "$a" sh -c 'unzip -p dl/BIGDIZ.ZIP >/dev/null'
  done
  local t f
  t=$(best bigdiz 1) f=$(best bigdizfloor 1)
  row "10 --diz, $((big_text / 1000000)) MB FILE_ID.DIZ / unzip -p" "${t}s" "${f}s" \
    "$(ratio "$t" "$f")" "<= 1.5" "$(meets "$(ratio "$t" "$f")" 1.5) (described $(described bigdiz)/1)"
  peak_row "  peak memory, $((big_text / 1000000)) MB FILE_ID.DIZ" bigdiz
}

long_listing_line() {
  local a
  a=$(new_area longline)
  "$gen" longline "$long_line" "$a/master"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    run_vz longline "$a"
  done
  local mem limit
  mem=$(median longline 3) limit=$((long_line * 3 / 1024))
  row "5 one $((long_line / 1000000)) MB listing line, peak" "${mem}KB" "${limit}KB" \
    "$(ratio "$mem" $((long_line / 1024)))" "<= 3.0" "$(meets "$mem" "$limit")"
}

# Archives of many members, read by our readers: the peak memory of a run over archives of
# 200,000 members (QUICK: 5,000) against the same run over archives of 1,000: a member the
# search cannot ask for costs no memory, however many an archive holds.
many_members() {
  local n=$1 a b
  a=$(new_area members_many) b=$(new_area members_few)
  "$gen" members "$n" 4 "$a/dl"
  "$gen" members 1000 4 "$b/dl"
  "$gen" blank 4 ZIP "$a/master"
  cp "$a/master" "$b/master"
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    run_vz members_many "$a"
    fresh_listing "$b"
    run_vz members_few "$b"
  done
  local many few
  many=$(median members_many 3) few=$(median members_few 3)
  row "8 peak, ZIPs of $n / 1000 members" "${many}KB" "${few}KB" \
    "$(ratio "$many" "$few")" "<= 1.5" \
    "$(meets "$(ratio "$many" "$few")" 1.5) (described $(described members_many)/4)"
  peak_row "  peak memory, ZIPs of $n members" members_many
  rm -rf "$a" "$b"
}

# Every archive of the corpus under a DOS name of its kind (its initial, a number), blank
# entries, read with one job against the sequential loop of the first Debian tool's command
# line of each kind over the same archives, each in a folder of its own. HYP has no tool.
corpus_area() {
  local corpus=${VZ_CORPUS_DIR:-$here/../../shared/corpus} a n=0 folder f ext name
  if [ ! -d "$corpus" ]; then
    row "6 corpus area" "" "" "" "" "n/a: no corpus"
    return
  fi
  a=$(new_area corpus)
  mkdir -p "$a/stage"
  : >"$a/master"
  : >"$a/loop"
  for folder in zip arj lzh arc pak zoo hyp negative; do
    [ -d "$corpus/$folder" ] || continue
    for f in "$corpus/$folder"/*; do
      f=$(basename "$f")
      ext=$folder
      [ "$folder" = negative ] && ext=${f##*.}
      [ "$folder" = arc ] && [ "${f##*.}" = ARK ] && ext=arc
      ext=${ext^^}
      n=$((n + 1))
      local original=${f#*_}
      name="${original:0:1}"
      name="${name^^}$n.$ext"
      cp "$corpus/$folder/$f" "$a/dl/$name"
      printf '%-12s %8d  01-16-93\r\n' "$name" "$(stat -c %s "$a/dl/$name")" >>"$a/master"
      mkdir -p "$a/stage/$n"
      case "$ext" in
        ZIP) echo "$n unzip -j -o -qq -P x $a/dl/$name" ;;
        ARJ) echo "$n arj e -y -hy -+ $a/dl/$name" ;;
        LZH) echo "$n lhasa -xqi $a/dl/$name" ;;
        ARC | PAK) echo "$n nomarch -U $a/dl/$name" ;;
        ZOO) echo "$n unar -q -f -D -nr -o . $a/dl/$name" ;;
      esac >>"$a/loop"
    done
  done
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    measure corpusone "$a/run" "$bin" --jobs=1 DIR1 "$a/dl"
    measure corpusfloor "$a/stage" bash -c \
      'while read -r d cmd; do (cd "$d" && $cmd) </dev/null >/dev/null 2>&1; done <"$0"' "$a/loop"
  done
  local one fl
  one=$(best corpusone 1) fl=$(best corpusfloor 1)
  row "6 corpus, $n archives, --jobs=1 / tools" "${one}s" "${fl}s" "$(ratio "$one" "$fl")" \
    "<= 0.05" "$(meets "$(ratio "$one" "$fl")" 0.05) (described $(described corpusone)/$n)"
  peak_row "  peak memory, corpus" corpusone
  # --deep against the same run without it.
  for ((r = 0; r < reps; r++)); do
    fresh_listing "$a"
    measure corpusplain "$a/run" "$bin" --diz --tidy DIR1 "$a/dl"
    fresh_listing "$a"
    measure corpusdeep "$a/run" "$bin" --deep --diz --tidy DIR1 "$a/dl"
  done
  local plain deep
  plain=$(best corpusplain 1) deep=$(best corpusdeep 1)
  row "  --deep --diz --tidy / --diz --tidy" "${deep}s" "${plain}s" "$(ratio "$deep" "$plain")" \
    "<= 3" "$(meets "$(ratio "$deep" "$plain")" 3) (described $(described corpusdeep)/$n, without $(described corpusplain)/$n)"
  peak_row "  peak memory, corpus, --deep" corpusdeep
}

# A DiskDir of many names (on tmpfs where there is one) whose listed files are written in
# another case than the listing's, so that each is found by the case-insensitive search: N
# UNP entries among 100,000, 100,001 and 1,000,000 names (QUICK: a fiftieth of each), each
# against the same entries in a folder of their own plus one bare listing of the large
# folder (`ls -f`): the folder is read once, and each lookup costs as in a small one. The
# folder grows between the sizes.
big_diskdir() {
  local n=$1 root=$work a s size
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    shm=$(mktemp -d /dev/shm/vz-bench.XXXXXX)
    root=$shm
  fi
  a="$root/bigdir" s="$root/smalldir"
  mkdir -p "$a/dl" "$a/run" "$s/dl" "$s/run"
  # grow DIR FROM TO: the filler names FROM to TO-1; with no DIR, the listed files in both.
  grow() {
    python3 - "$@" <<'PY'
import os, sys
if len(sys.argv) == 3:
    text = b"".join(b"a text of the sysop's own, line %d\r\n" % i for i in range(20))
    for i in range(1, int(sys.argv[1]) + 1):
        for d in sys.argv[2].split(":"):
            with open(os.path.join(d, "f%07d.unp" % i), "wb") as f:
                f.write(text)
else:
    for i in range(int(sys.argv[2]), int(sys.argv[3])):
        os.close(os.open(os.path.join(sys.argv[1], "x%07d.dat" % i), os.O_CREAT | os.O_WRONLY, 0o644))
PY
  }
  grow "$n" "$a/dl:$s/dl"
  "$gen" blank "$n" UNP "$a/master"
  # As many listed files again that are not there: a miss is answered from the folder's
  # reading too.
  awk -v n="$n" 'BEGIN {
    for (i = 1; i <= n; i++) printf "%-12s %8d  01-16-93\r\n", sprintf("G%07d.UNP", i), 20000 + i
  }' >>"$a/master"
  cp "$a/master" "$s/master"
  local from=$n
  for size in $(size "100000 100001 1000000" "2000 2001 20000"); do
    grow "$a/dl" "$from" "$size"
    from=$size
    sleep 0.05  # the folder stands still, as a DiskDir between uploads does
    for ((r = 0; r < reps; r++)); do
      fresh_listing "$a"
      run_vz "bigdir$size" "$a"
      fresh_listing "$s"
      run_vz "smalldir$size" "$s"
      measure "ls$size" "$a" sh -c 'ls -f dl >/dev/null'
    done
    local t0 t1 ls floor m0 m1
    t0=$(best "bigdir$size" 1) t1=$(best "smalldir$size" 1) ls=$(best "ls$size" 1)
    floor=$(awk -v a="$t1" -v b="$ls" 'BEGIN { printf "%.6f", a + b }')
    m0=$(median "bigdir$size" 3) m1=$(median "smalldir$size" 3)
    row "7 $n UNP and $n missing among $size / alone + ls" "${t0}s" "${floor}s" "$(ratio "$t0" "$floor")" \
      "<= 1.5" "$(meets "$(ratio "$t0" "$floor")" 1.5) (described $(described "bigdir$size")/$n)"
    row "  peak memory at $size names" "${m0}KB" "${m1}KB" "$(ratio "$m0" "$m1")" "(info)" ""
  done
  rm -rf "$root/bigdir" "$root/smalldir"
}

echo "vuk-zeda benchmarks: $reps repetitions a side, best times$([ "$quick" = 1 ] && echo ', QUICK sizes'), $cpus CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
# section NAME ARGS...: runs one benchmark, unless ONLY names others.
section() {
  [ -z "${ONLY:-}" ] || [[ " $ONLY " == *" $1 "* ]] || return 0
  "$@"
}
section pass_through "$lines_small"
section pass_through "$lines_large"
section search_and_build "$unp_entries"
section large_candidate
section large_author_file
section long_listing_line
section per_archive zip "$archives_zip"
section per_archive arj "$archives_arj"
section corpus_area
section describe_area "$area_small"
section describe_area "$area_large"
section big_diskdir "$(size 2000 200)"
section many_members "$(size 200000 5000)"

printf '\n%-38s %12s %12s %8s  %-10s %s\n' comparison vuk-zeda floor ratio target met
printf '%s\n' "${table[@]}"
if [ "${#profile[@]}" != 0 ]; then
  echo
  printf '%s\n' "${profile[@]}"
fi
