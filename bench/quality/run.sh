#!/usr/bin/env bash
# Reconstruction quality on real photographs from Debian's wallpaper packages:
# PSNR of AUTO, OpenCV VNG, Menon 2007, DLMMSE and HQ interp, and the
# comparison picture docs/hq-comparison.png.
#   bash bench/quality/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
tool=$build/bench/quality/hq_quality
. "$here/photos.sh"
if [ ! -x "$tool" ]; then
  echo "no $tool: build with OpenCV installed (libopencv-dev)" >&2
  exit 1
fi
"$tool" --picture "$root/docs/hq-comparison.png" "${photos[@]}"
