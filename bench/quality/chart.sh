#!/usr/bin/env bash
# False colour of "HQ interp" on the built-in chart, whose stripes and zone
# plate are grey: the chart goes through --steps hq and the plain transfer
# (--transfer rgb: the gains, white level and gamma, which render the
# chart's greys grey), and for each region the mean of max(|R-G|, |B-G|)
# over its pixels and the share of pixels more than 12 off grey is printed.
#   bash bench/quality/chart.sh [BUILD_DIR] [OUT_DIR]   (needs python3, ImageMagick)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
out=${2:-$(mktemp -d)}
mkdir -p "$out"
"$build/tools/orvik-mkraw" --chart --overwrite -o "$out/chart.crw" >/dev/null
"$build/tools/orvik-develop" -q --steps hq -t rgb --overwrite -o "$out/chart-hq.tif" "$out/chart.crw" >/dev/null
convert "$out/chart-hq.tif" "$out/chart-hq.ppm" 2>/dev/null
python3 - "$out/chart-hq.ppm" <<'PY'
import math, sys
data = open(sys.argv[1], 'rb').read()
fields, i = [], 0
while len(fields) < 4:  # P6 width height maxval
    while data[i:i + 1].isspace(): i += 1
    j = i
    while not data[j:j + 1].isspace(): j += 1
    fields.append(data[i:j]); i = j
width, px = int(fields[1]), data[i + 1:]
def off(x, y):
    o = (y * width + x) * 3
    return max(abs(px[o] - px[o + 1]), abs(px[o + 2] - px[o + 1]))
def report(name, sites):
    values = [off(x, y) for x, y in sites]
    print(f"{name:24} mean {sum(values) / len(values):6.2f}   over 12: {100 * sum(v > 12 for v in values) / len(values):5.1f} %")
# The stripe blocks (periods 2, 3, 4 and 6; vertical above, horizontal
# below) with a 4-site ring of the grey around them, where fringes show.
for k, period in enumerate([2, 3, 4, 6]):
    x0 = 1620 + 180 * k
    for name, y0, y1 in (("vertical", 36, 364), ("horizontal", 376, 704)):
        report(f"stripes {period} {name}", [(x, y) for y in range(y0, y1) for x in range(x0 - 4, x0 + 174)])
# The zone plate in rings: its rings reach the sampling limit at the rim.
for r0, r1 in ((0, 240), (240, 300), (300, 340), (340, 360)):
    report(f"zone plate r {r0}..{r1}",
           [(x, y) for y in range(1130 - r1, 1131 + r1) for x in range(1818 - r1, 1819 + r1)
            if r0 <= math.hypot(x - 1818.5, y - 1130.5) < r1])
PY
