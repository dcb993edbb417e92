#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 (run as root).
# Only missing packages are fetched, so a second run is quick.
set -euo pipefail
packages=(build-essential cmake g++ pkg-config
  qt6-base-dev libgl-dev libjpeg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtiff-dev libopencv-dev
  clang-14 libclang-rt-14-dev
  desktop-file-utils shared-mime-info libglib2.0-bin man-db groff-base dpkg-dev file)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
