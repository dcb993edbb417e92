#!/usr/bin/env bash
# HQ interp against DLMMSE only, one photograph a process (for trying a
# factor in a few seconds): per photograph HQ - DLMMSE, then each half's mean
# and worst. The halves are those of run.sh.
#   bash bench/quality/quick.sh [BUILD_DIR] [JOBS]   (defaults: build, nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
jobs=${2:-$(nproc)}
tool=$build/bench/quality/hq_quality
. "$here/photos.sh"
[ -x "$tool" ] || { echo "no $tool: build with OpenCV installed (libopencv-dev)" >&2; exit 1; }
for i in "${!photos[@]}"; do printf '%s\0%s\0' "$i" "${photos[$i]}"; done |
  xargs -0 -n 2 -P "$jobs" sh -c '"$0" --quick "$2" 2>/dev/null | sed -n "s/^| 1 |/$1 |/p"' "$tool" |
  sort -n | awk -F'|' '
    { half = $1 % 2; gap = $9 + 0; sum[half] += gap; n[half]++
      if (n[half] == 1 || gap < worst[half]) worst[half] = gap
      printf "%2d %-40s %-8s DLMMSE %6.2f  HQ %6.2f  %+.2f\n", $1 + 1, $2, half ? "held out" : "tuned", $7, $8, gap }
    END { for (h = 0; h < 2; h++) if (n[h]) printf "%-8s mean %+.3f  worst %+.2f\n", h ? "held out" : "tuned", sum[h] / n[h], worst[h] }'
