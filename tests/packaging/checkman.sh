#!/usr/bin/env bash
# Formats each manual page as man-db does at 80 columns, with its warnings on
# (the check Debian's package checker runs), and fails on any warning.
#   checkman.sh PAGE...
set -uo pipefail
[ $# -gt 0 ] || { echo "usage: checkman.sh PAGE..." >&2; exit 2; }
command -v man >/dev/null || { echo "checkman: man is missing (scripts/install-deps.sh installs man-db)" >&2; exit 2; }
status=0
for page in "$@"; do
  [ -r "$page" ] || { echo "checkman: cannot read $page"; status=1; continue; }
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$warnings" ]; then
    echo "$page: man --warnings (exit $rc):"
    echo "$warnings"
    status=1
  else
    echo "checkman: $page formats without warnings"
  fi
done
exit $status
