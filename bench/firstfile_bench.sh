#!/usr/bin/env bash
# The first file of a process against the files after it: what the user's
# first AUTO in the desktop program (or a one-file orvik-develop run) pays that
# later ones do not. Each of RUNS processes develops a 4-file batch of the
# chart raw (JPEG out) with --timings, pinned with taskset and holding the
# benchmark lock; per stage the median of file 1 and of files 2..4 over the
# runs, and the first file's extra. Then the page faults of a one-file run
# (minor faults, from /usr/bin/time -v).
#   bash bench/firstfile_bench.sh [BUILD_DIR] [CORES] [RUNS]   (default: build, 9-10, 7)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cores=${2:-9-10}
runs=${3:-7}
develop=$build/tools/orvik-develop
[ -x "$develop" ] && [ -x "$build/tools/orvik-mkraw" ] && [ -x /usr/bin/time ] ||
  { echo "firstfile_bench: needs $develop, orvik-mkraw beside it and /usr/bin/time" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/orvik-mkraw" --chart -o "$work/chart.crw" >/dev/null
for k in 1 2 3 4; do ln "$work/chart.crw" "$work/file$k.crw"; done

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
run() {  # OUTFILE FILES...
  local out=$1
  shift
  flock /tmp/orvik-bench.lock taskset -c "$cores" "$develop" -q --overwrite --timings --format jpg -o "$work/out/" \
    "$@" >/dev/null 2>"$out"
}
mkdir -p "$work/out"
run "$work/warm" "$work/file1.crw"  # the page cache
for ((k = 0; k < runs; k++)); do run "$work/batch$k" "$work"/file?.crw; done
# Stage lines of file N (1-based) of each batch: the Nth "NAME: X ms" line.
nth() { awk -v s="$1: " -v want="$2" 'index($0, s) == 1 && / ms$/ { if (++n[FILENAME] == want) print $(NF - 1) }' "${@:3}"; }
later() { awk -v s="$1: " 'index($0, s) == 1 && / ms$/ { if (n[FILENAME]++) print $(NF - 1) }' "${@:2}"; }

echo "orvik-develop, chart raw -> JPEG, $runs processes of 4 files, cores $cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf "  %-34s %9s %9s %9s\n" "stage (median ms)" "file 1" "files 2-4" "extra"
while IFS= read -r stage; do
  a=$(nth "$stage" 1 "$work"/batch* | median)
  b=$(later "$stage" "$work"/batch* | median)
  printf "  %-34s %9.1f %9.1f %9.1f\n" "$stage" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a - b }')"
done < <(grep -E ': [0-9.]+ ms$' "$work/batch0" | sed -E 's/: [0-9.]+ ms$//' | awk '!seen[$0]++')

flock /tmp/orvik-bench.lock taskset -c "$cores" /usr/bin/time -v "$develop" -q --overwrite --format jpg \
  -o "$work/out/" "$work/file1.crw" >/dev/null 2>"$work/faults"
printf "  %-34s %9s\n" "minor page faults, one-file run" "$(awk -F': ' '/Minor/ { print $2 }' "$work/faults")"
