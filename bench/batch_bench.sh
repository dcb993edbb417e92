#!/usr/bin/env bash
# Files per second of a 16-file batch: orvik-develop -P N on N cores (one
# worker process per core) against -P 1 on the same cores (one process whose
# passes use them all), pinned with taskset; then -P with every core of the
# machine. Each run takes the benchmark lock, so no two benchmarks overlap.
#   bash bench/batch_bench.sh [BUILD_DIR] [CORES]   (default: build, 9-14)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cores=${2:-9-14}
tools=$build/tools
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Sixteen raws: the chart under each of the three table sets, in turn.
for k in $(seq 1 16); do
  "$tools/orvik-mkraw" --chart --set $(( (k - 1) % 3 + 1 )) -o "$work/raw$k.crw" > /dev/null
done
first=${cores%%-*}
last=${cores##*-}
# Seconds of one batch: develop the sixteen into a fresh folder.
batch() {  # CORELIST ARGS...
  local list=$1; shift
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  flock /tmp/orvik-bench.lock taskset -c "$list" "$tools/orvik-develop" -q -o "$work/out" "$@" "$work"/raw*.crw > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
run() {  # CORES P
  local n=$1 p=$2 list=$first
  [ "$n" -gt 1 ] && list="$first-$(( first + n - 1 ))"
  local s
  s=$(batch "$list" -P "$p")
  printf "%-22s %8.2f %10.2f\n" "-P $p on $n cores" "$s" "$(echo "16 / $s" | bc -l)"
}
printf "%-22s %8s %10s\n" "run" "seconds" "files/s"
run 1 1
for n in 2 4 $(( last - first + 1 )); do
  run "$n" 1
  run "$n" "$n"
done
all=$(nproc --all)
s=$(batch "0-$(( all - 1 ))" -P "$all")
printf "%-22s %8.2f %10.2f  (whole machine, shared with other work)\n" "-P $all on $all cores" "$s" "$(echo "16 / $s" | bc -l)"
# The outputs of the last batch are those of a plain run.
rm -rf "$work/plain"
taskset -c "$cores" "$tools/orvik-develop" -q -o "$work/plain" "$work"/raw*.crw > /dev/null
diff -r "$work/out" "$work/plain" > /dev/null && echo "outputs of -P $all equal to a plain run's: yes" || { echo "outputs differ" >&2; exit 1; }
