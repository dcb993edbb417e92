#!/usr/bin/env bash
# orvik-develop end to end as a whole process: the built-in chart raw decoded,
# the five AUTO passes, Colorman and the TIFF save. Reports the median wall
# time and peak resident memory over the runs (/usr/bin/time -v) and how the
# time splits over the stages (the tool's --timings, medians per stage).
#   bash bench/develop_bench.sh [BUILD_DIR] [RUNS] [-- EXTRA TOOL OPTIONS]
# e.g. bash bench/develop_bench.sh build-cli 11 -- --threads 1
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-11}
shift $(( $# < 2 ? $# : 2 ))
[ "${1:-}" = "--" ] && shift
extra=("$@")
develop=$build/tools/orvik-develop
mkraw=$build/tools/orvik-mkraw
for tool in "$develop" "$mkraw" /usr/bin/time; do
  [ -x "$tool" ] || { echo "develop_bench: $tool not found (build the tools first)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$mkraw" --chart -o "$work/chart.crw" >/dev/null

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

"$develop" -q --overwrite "${extra[@]}" -o "$work/chart.TIF" "$work/chart.crw" >/dev/null  # warm the page cache
# Wall time from the clock around each run (time -v reports only 10 ms steps;
# its own start adds about a millisecond).
: >"$work/wall"
for ((k = 0; k < runs; k++)); do
  start=$(date +%s%N)
  /usr/bin/time -v "$develop" -q --overwrite --timings "${extra[@]}" -o "$work/chart.TIF" "$work/chart.crw" \
    >/dev/null 2>"$work/run$k.txt"
  echo $(( ($(date +%s%N) - start) / 1000 )) | awk '{ print $1 / 1000 }' >>"$work/wall"
done
cat "$work"/run*.txt | awk -F': ' '/Maximum resident set size/ { print $2 / 1024 }' >"$work/rss"

echo "orvik-develop, chart raw -> TIFF, $runs runs ${extra[*]}"
printf "  %-34s %9.1f   (min %.1f, max %.1f)\n" "wall time, ms (median)" "$(median <"$work/wall")" \
  "$(sort -g "$work/wall" | head -1)" "$(sort -g "$work/wall" | tail -1)"
printf "  %-34s %9.1f   (max %.1f; target <= 160)\n" "peak resident memory, MB (median)" "$(median <"$work/rss")" \
  "$(sort -g "$work/rss" | tail -1)"
echo "  stages (median ms of each --timings line):"
total=0
while IFS= read -r stage; do
  value=$(cat "$work"/run*.txt | grep -F "$stage: " | grep -E ' ms$' | sed -E 's/.*: ([0-9.]+) ms$/\1/' | median)
  printf "    %-32s %9.1f\n" "$stage" "$value"
  case "$stage" in decode | passes | render | save) total=$(awk -v a="$total" -v b="$value" 'BEGIN { print a + b }') ;; esac
done < <(grep -E ': [0-9.]+ ms$' "$work/run0.txt" | sed -E 's/: [0-9.]+ ms$//')
printf "    %-32s %9.1f\n" "outside the stages (start, exit)" \
  "$(awk -v w="$(median <"$work/wall")" -v t="$total" 'BEGIN { print w - t }')"
