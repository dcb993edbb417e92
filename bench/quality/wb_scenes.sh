#!/usr/bin/env bash
# Automatic white balance on 40 scenes whose light is known exactly: surfaces
# of measured reflectance (CIE test colour samples, three neutrals) under six
# lights (D50, D65, 10000 K daylight, A, F2, F11) through a modelled sensor,
# the photographs of wb_run.sh lending only their structure (bench/quality/
# wb_scenes.h). Even scenes tune, odd ones are held out, as in wb_run.sh.
#   bash bench/quality/wb_scenes.sh [BUILD_DIR [wb_quality options]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}; shift || true
for f in ref/CIE-TCS.sp ref/CIE-1986-daylight-SPD.cmf illuminant/CIE-A.sp illuminant/CIE-F2.sp illuminant/CIE-F11.sp; do
  if [ ! -f "/usr/share/colord/$f" ]; then
    echo "missing /usr/share/colord/$f; install the spectra with: apt-get install colord-data" >&2
    exit 1
  fi
done
exec bash "$here/wb_run.sh" "$build" --scenes 40 "$@"
