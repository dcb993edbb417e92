#!/usr/bin/env bash
# The layer check on a small tree with one fault of each kind: it must fail
# and name exactly those includes, and pass once they are gone.
set -euo pipefail
check=$(cd "$(dirname "$0")" && pwd)/checklayers.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cd "$tree"
mkdir -p image rawinput reconstruct colour output commands ui tools/lib
printf '#include <vector>\n#include "image/planes.h"\n' > image/planes.h
printf '#include "image/planes.h"\n#include "commands/platform.h"\n' > image/bitmap.cpp   # upwards
printf '#include "reconstruct/edgeprofile.h"\n' > colour/coral.cpp                      # beside
printf '#include <QImage>\n' > output/zoom.cpp                                           # Qt below ui/
printf '#include "tests/support/fakeplatform.h"\n' > rawinput/decoder.cpp               # not a layer
printf '#include "ui/orvik.h"\n' > tools/lib/steps.cpp                                   # beside
printf '#include "colour/render.h"\n#include "reconstruct/greencopy.h"\n' > commands/coral.cpp
printf '#include <QWidget>\n#include "commands/platform.h"\n' > ui/orvik.cpp
printf '#include <QApplication>\n#include "ui/program.h"\n' > orvikraw.cpp

if out=$(bash "$check" "$tree"); then
  echo "FAIL: the check passed a tree with wrong includes"; exit 1
fi
expected='colour/coral.cpp:1: includes "reconstruct/edgeprofile.h": colour may not use reconstruct
image/bitmap.cpp:2: includes "commands/platform.h": image may not use commands
output/zoom.cpp:1: includes <QImage>: Qt belongs to ui/ alone
rawinput/decoder.cpp:1: includes "tests/support/fakeplatform.h": rawinput may not use tests
tools/lib/steps.cpp:1: includes "ui/orvik.h": tools may not use ui'
if [ "$out" != "$expected" ]; then
  printf 'FAIL: expected\n%s\ngot\n%s\n' "$expected" "$out"; exit 1
fi

rm colour/coral.cpp output/zoom.cpp rawinput/decoder.cpp tools/lib/steps.cpp
printf '#include "image/planes.h"\n' > image/bitmap.cpp
bash "$check" "$tree" > /dev/null || { echo "FAIL: the check refused a tree that follows the layers"; exit 1; }
echo "checklayers_test: passed"
