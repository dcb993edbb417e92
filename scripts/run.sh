#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the desktop program
# where a display exists; without one, it makes the built-in chart raw and
# develops it with the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  mkdir -p out
  [ -f out/chart.crw ] || build/tools/orvik-mkraw --chart -o out/chart.crw
  echo "Starting orvikraw; a sample raw is in $(pwd)/out/chart.crw (File > open, or AUTO)."
  exec build/ui/orvikraw
fi
mkdir -p out
build/tools/orvik-mkraw --overwrite --chart -o out/chart.crw
# AUTO, Colorman and savetiff, then the same as JPEG, as the desktop program would.
build/tools/orvik-develop --overwrite --timings -o out out/chart.crw
build/tools/orvik-develop --overwrite -q --format jpg -o out out/chart.crw
echo "No display: developed the built-in chart raw $(pwd)/out/chart.crw into out/chart.TIF and out/chart.jpg."
echo "A folder of raws: build/tools/orvik-develop -o OUTDIR FOLDER/*.crw (build/tools/orvik-develop --help)."
ls -l out
