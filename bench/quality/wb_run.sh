#!/usr/bin/env bash
# Automatic white balance on raws made from Debian's wallpaper photographs
# under six known casts: the residual cast before and after, per photograph
# and cast, and each estimator's own; the summary counts the tuning half
# (even places in the list below) and the held-out half (odd places) apart.
#   bash bench/quality/wb_run.sh [BUILD_DIR [wb_quality options]]
#     (default: build; e.g. --cache DIR to keep the developed planes,
#     --casts none to measure each estimator against the photographs as they
#     are; wb_scenes.sh runs the scenes of known light)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}; shift || true
tool=$build/bench/quality/wb_quality
b=/usr/share/backgrounds
# Packages lomiri-wallpapers-16.04 and -20.04, then mate-backgrounds (whose
# nature set holds the scenes of one colour: flowers, a meadow, wood).
photos=(Dragonfly_by_Bolly picosdeeuropa_by_Aitzol_Berasategi Bridge_by_Sander_Klootwijk
  life_by_Aitzol_Berasategi aitzgorri_by_Aitzol_Berasategi Picture_0B_by_freespace Picture_1A_by_freespace
  greentock_by_Peter_Nerlich free_by_Peter_Nerlich sunset_by_Aitzol_Berasategi seeding_by_Clements_Engelhardt
  Wine_by_Jakkub_Mede friends_by_Aitzol_Berasategi Kleiber_by_Lukas_Baubkus Fossa_by_Jasper_Roks
  Infinite-Sea_by_Aury88 umang_by_Abhishek_Mudgal)
files=()
for p in "${photos[@]}"; do files+=("$b/$p.jpg"); done
for p in Wood YellowFlower FreshFlower Garden GreenMeadow LadyBird Storm Dune Aqua RainDrops TwoWings; do
  files+=("$b/mate/nature/$p.jpg")
done
for f in "${files[@]}"; do
  if [ ! -f "$f" ]; then
    echo "missing $f; install the photographs with:" >&2
    echo "  apt-get install lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 mate-backgrounds" >&2
    exit 1
  fi
done
[ -x "$tool" ] || { echo "no $tool: build with OpenCV installed (libopencv-dev)" >&2; exit 1; }
"$tool" "$@" "${files[@]}"
