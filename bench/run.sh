#!/usr/bin/env bash
# Installs what the benchmarks need, builds them, runs them pinned to 1, 2, 4
# and all cores beside their peers, and writes a table (Markdown) of the
# figures. Not part of the tests or CI.
#
#   bash bench/run.sh [BUILD_DIR]          (default build-bench)
#
# Each timed run holds /tmp/orvik-bench.lock, so that no two benchmarks on the
# machine overlap. Cores: N workers run on N cores from FIRSTCORE (default 9
# on a machine of 13 or more cores, else 0); "all" runs on every core. Set
# BUILD_CORES (e.g. 0-8) to keep the build off the timing cores, RUNS for the
# number of batch runs of which the median counts (default 3).
#
# The stages come from the JPEG batch that the whole-process figure times.
# Written as JPEG or TIFF, the passes take the same time (alternating runs of
# each at two workers agreed within 1.5 ms); what moves them is the machine:
# the same batch took 40 to 53 ms at two workers as the load of the other
# cores went from 11 to 19, and one process can be slower than the next
# throughout. So each table gives the load, and the pass table the spread.
# Files per second are timed inside the lock: a wait for another benchmark
# once counted as the batch's own time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
cores=$(nproc)
firstcore=${FIRSTCORE:-$((cores >= 13 ? 9 : 0))}
runs=${RUNS:-3}
buildpin=()
[ -n "${BUILD_CORES:-}" ] && buildpin=(taskset -c "$BUILD_CORES")

bash "$root/scripts/install-deps.sh" libopencv-dev libbenchmark-dev util-linux
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
"${buildpin[@]}" cmake --build "$build" -j "$(nproc)" --target decode_bench peer_pipeline orvik-develop orvik-mkraw

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/orvik-mkraw" --chart -o "$work/chart.crw" >/dev/null
mkdir -p "$work/in"
for k in $(seq -w 1 16); do ln "$work/chart.crw" "$work/in/chart$k.crw"; done

# The cores for N workers (0: all), as a taskset list.
corelist() {
  if [ "$1" = 0 ]; then echo "0-$((cores - 1))"; else echo "$firstcore-$((firstcore + $1 - 1))"; fi
}
pinned() {  # pinned CORES COMMAND...: one locked, pinned run
  local list=$1
  shift
  flock /tmp/orvik-bench.lock taskset -c "$list" "$@"
}
# timedpinned NSFILE CORES COMMAND...: a pinned run whose wall time in
# nanoseconds goes to NSFILE, timed inside the lock (waiting for another
# benchmark to finish is no part of it).
timedpinned() {
  local ns=$1 list=$2
  shift 2
  flock /tmp/orvik-bench.lock bash -c 's=$(date +%s%N); taskset -c "$1" "${@:3}"; r=$?; echo $(( $(date +%s%N) - s )) >"$2"; exit $r' \
    _ "$list" "$ns" "$@"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Median of a stage's "NAME: X ms" lines over the files after the first of
# each batch (orvik-develop prints one line a file; runs are concatenated).
stage() { awk -v s="$1: " 'index($0, s) == 1 && / ms$/ { if (seen[FILENAME]++) print $(NF - 1) }' "${@:2}" | median; }
# The peer prints its medians (files after the first) once a run.
peerstage() { awk -v s="$1: " 'index($0, s) == 1 && / ms$/ { print $(NF - 1) }' "$2" | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

table=$work/table.md
{
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs));"
  echo "N workers pinned to N cores from core $firstcore, \"all\" to every core. Ours: medians of orvik-develop --timings"
  echo "over files 2..16 of a 16-file batch (chart raw, JPEG out); peers: the same from bench/peer_pipeline."
  echo
  echo "| stage | workers | ours ms | peer | peer ms | time ours/peer |"
  echo "|---|---|---|---|---|---|"
} >"$table"
batchrows=()
openrows=()
passrows=()
passnames=("Building edge profile" "Copying green layer" "Impoving green layer" "interpolation red and blue layer"
  "Reducing artifacts" passes)
declare -A onepass
for n in 1 2 4 0; do
  list=$(corelist "$n")
  label=$([ "$n" = 0 ] && echo "all ($cores)" || echo "$n")
  threads=$([ "$n" = 0 ] && echo "$cores" || echo "$n")
  before=$(load)
  ours=() peers=()
  for ((r = 0; r < runs; r++)); do
    out=$work/ours-$n-$r.txt
    timedpinned "$work/ns" "$list" "$build/tools/orvik-develop" -q --timings --threads "$threads" --format jpg \
      --overwrite -o "$work/out-ours" "$work"/in/*.crw >"$out" 2>&1
    ours+=("$(awk -v ns="$(cat "$work/ns")" 'BEGIN { printf "%.3f", 16 / (ns / 1e9) }')")
    peer=$work/peer-$n-$r.txt
    pinned "$list" "$build/bench/peer_pipeline" --threads "$threads" -o "$work/out-peer" "$work"/in/*.crw >"$peer"
    peers+=("$(sed -nE 's/.* ([0-9.]+) files\/s.*/\1/p' "$peer")")
  done
  after=$(load)
  cat "$work"/peer-$n-*.txt >"$work/peer-$n.txt"
  {
    d=$(stage decode "$work"/ours-$n-*.txt) pd=$(peerstage decode "$work/peer-$n.txt")
    echo "| open (decode, offset, sensor preview) | $label | $d | libjpeg-turbo coefficients + mosaic (file) | $pd | $(ratio "$d" "$pd") |"
    a=$(stage passes "$work"/ours-$n-*.txt) pa=$(peerstage vng "$work/peer-$n.txt")
    echo "| five AUTO passes (with previews) | $label | $a | OpenCV VNG | $pa | $(ratio "$a" "$pa") |"
    c=$(stage render "$work"/ours-$n-*.txt) pc=$(peerstage "lab round trip" "$work/peer-$n.txt")
    echo "| Colorman | $label | $c | OpenCV float BGR>Lab>BGR, $threads threads | $pc | $(ratio "$c" "$pc") |"
    s=$(stage save "$work"/ours-$n-*.txt) ps=$(peerstage save "$work/peer-$n.txt")
    echo "| save JPEG q99 | $label | $s | libjpeg-turbo q99 | $ps | $(ratio "$s" "$ps") |"
  } >>"$table"
  # Each pass at this worker count beside its one-worker time (the target is
  # 0.6 at two workers), with the spread of the runs' own medians: one slow
  # run among a few moves the median of a stage by several milliseconds.
  row="| $label"
  for name in "${passnames[@]}"; do
    m=$(stage "$name" "$work"/ours-$n-*.txt)
    [ "$n" = 1 ] && onepass[$name]=$m
    spread=$(for f in "$work"/ours-$n-*.txt; do stage "$name" "$f"; done | sort -g | sed -n '1p;$p' | paste -sd-)
    row+=" | $m ($spread) $(ratio "$m" "${onepass[$name]}")"
  done
  passrows+=("$row | $before -> $after |")
  of=$(printf '%s\n' "${ours[@]}" | median) pf=$(printf '%s\n' "${peers[@]}" | median)
  batchrows+=("| $label | $of | $pf | $(ratio "$of" "$pf") | $before -> $after |")

  # The open alone, from the file, beside libjpeg-turbo in the same run.
  json=$work/decode-$n.json
  pinned "$list" "$build/bench/decode_bench" --benchmark_filter="^BM_(Open_chart/$n/|LibjpegFile_chart)" \
    --benchmark_format=json >"$json" 2>/dev/null
  read -r om pm < <(python3 - "$json" <<'EOF'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {r["run_name"].split("/")[0]: r["real_time"] for r in runs if r.get("aggregate_name") == "median"}
print(f'{med.get("BM_Open_chart", 0):.1f} {med.get("BM_LibjpegFile_chart", 0):.1f}')
EOF
)
  openrows+=("| $label | $om | $pm | $(ratio "$om" "$pm") |")
done
{
  echo
  echo "The five AUTO passes one by one (ms, median over the runs' files 2..16; the runs' own medians in"
  echo "brackets; then the time over the one-worker time). The load is that of the whole machine:"
  echo
  echo "| workers | edge profile | copy greens | newgreen | CalcRB2 | artifact reduction | the five, with previews | load |"
  echo "|---|---|---|---|---|---|---|---|"
  printf '%s\n' "${passrows[@]}"
  echo
  echo "Whole process, the 16-file batch (median of $runs runs; load averages before -> after):"
  echo
  echo "| workers | orvik-develop files/s | peer pipeline files/s | speed ours/peer | load |"
  echo "|---|---|---|---|---|"
  printf '%s\n' "${batchrows[@]}"
  echo
  echo "The open alone (bench/decode_bench, Google Benchmark medians, chart raw read from the file):"
  echo
  echo "| workers | open ms | libjpeg-turbo jpeg_read_coefficients (file) ms | time ours/peer |"
  echo "|---|---|---|---|"
  printf '%s\n' "${openrows[@]}"
} >>"$table"
cp "$table" "$build/bench-table.md"
cat "$table"
echo
echo "(written to $build/bench-table.md)"
