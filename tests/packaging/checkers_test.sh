#!/usr/bin/env bash
# The two manual page checks must fail, saying why, on pages that drift from
# --help or carry a formatting fault, and pass on the real pages.
#   checkers_test.sh DEVELOP_TOOL DEVELOP_PAGE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:?usage: checkers_test.sh DEVELOP_TOOL DEVELOP_PAGE}
page=${2:?usage: checkers_test.sh DEVELOP_TOOL DEVELOP_PAGE}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect CHECK STATUS TEXT SED-SCRIPT: the page changed by the sed script
# gives STATUS, and with status 1 an output holding TEXT.
expect() {
  local check=$1 want=$2 text=$3 script=$4 out rc
  sed -e "$script" "$page" >"$tmp/page.1"
  if [ "$check" = options ]; then out=$(bash "$here/checkoptions.sh" "$tool" "$tmp/page.1" 2>&1)
  else out=$(bash "$here/checkman.sh" "$tmp/page.1" 2>&1); fi
  rc=$?
  if [ $rc -ne "$want" ] || { [ -n "$text" ] && [[ $out != *"$text"* ]]; }; then
    echo "FAIL: $check with '$script': exit $rc (want $want), output:"
    echo "$out"
    failures=$((failures + 1))
  fi
}

expect options 0 "" ''
expect options 1 'missing "--overwrite"' 's/\\-\\-overwrite\\fR$/\\-\\-overwrites\\fR/'
expect options 1 'missing "-f --format FMT"' 's/\\fIFMT\\fR$/\\fIFORMAT\\fR/'
expect options 1 'missing "-o --output OUT"' 's/^\\fB\\-o\\fR, \\fB\\-\\-output/\\fB\\-\\-output/'
expect options 1 'missing "hq"' '/^\\fBhq\\fR$/d'
expect options 1 '"--colour" is not in' '$a .TP\n\\fB\\-\\-colour\\fR\nA colour.'
expect man 0 "" ''
expect man 1 "BOGUS" '$a .BOGUS text'
# A word wider than the 80 columns cannot be broken or adjusted.
expect man 1 "warning" "\$a $(printf 'x%.0s' {1..120})"
[ $failures -eq 0 ] && echo "checkers_test: every drift and fault was found"
exit $((failures > 0))
