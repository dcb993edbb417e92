#!/usr/bin/env bash
# Reads every #include of the product folders under SOURCE_DIR and fails,
# naming each one, where an include runs against the layers:
#   image  <-  rawinput, reconstruct, colour, output  <-  commands  <-  ui, tools
# A folder may include its own headers and those of the layers below it, never
# a folder beside or above it (nor tests/, bench/ or fuzz/). Only ui/ and the
# program start orvikraw.cpp may include Qt.
#   checklayers.sh SOURCE_DIR
set -uo pipefail
root=${1:?usage: checklayers.sh SOURCE_DIR}
cd "$root" || exit 2
files=$(find image rawinput reconstruct colour output commands ui tools -name '*.h' -o -name '*.cpp' | LC_ALL=C sort)
[ -n "$files" ] || { echo "checklayers: no sources under $root" >&2; exit 2; }
# shellcheck disable=SC2086
awk '
  function level(folder) {
    if (folder == "image") return 0
    if (folder == "rawinput" || folder == "reconstruct" || folder == "colour" || folder == "output") return 1
    if (folder == "commands") return 2
    if (folder == "ui" || folder == "tools") return 3
    return -1
  }
  FNR == 1 { split(FILENAME, part, "/"); own = (FILENAME == "orvikraw.cpp") ? "ui" : part[1] }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0; sub(/^[^"]*"/, "", header); sub(/".*$/, "", header)
    split(header, hp, "/"); target = hp[1]
    if (target == own) next
    if (level(target) < 0 || level(target) >= level(own)) {
      printf "%s:%d: includes \"%s\": %s may not use %s\n", FILENAME, FNR, header, own, target
      bad = 1
    }
    next
  }
  /^[ \t]*#[ \t]*include[ \t]*<Q/ {
    if (own != "ui") {
      header = $0; sub(/^[^<]*</, "", header); sub(/>.*$/, "", header)
      printf "%s:%d: includes <%s>: Qt belongs to ui/ alone\n", FILENAME, FNR, header
      bad = 1
    }
  }
  END { exit bad }
' $files orvikraw.cpp
status=$?
[ $status -eq 0 ] && echo "checklayers: every include of $(echo "$files" | wc -l) files follows the layers"
exit $status
