#!/usr/bin/env bash
# Fails, naming each difference, where a manual page and the tool's --help
# disagree: the options (short name, long name, value placeholder) and the
# bare words --help lists in a table of its own (orvik-develop's steps and
# transfers), against the page's tagged paragraphs.
#   checkoptions.sh TOOL PAGE
set -uo pipefail
tool=${1:?usage: checkoptions.sh TOOL PAGE}
page=${2:?usage: checkoptions.sh TOOL PAGE}
help=$("$tool" --help) || { echo "checkoptions: $tool --help failed" >&2; exit 2; }
[ -r "$page" ] || { echo "checkoptions: cannot read $page" >&2; exit 2; }

# "-f, --format FMT   text" or "    --overwrite   text" -> "-f --format FMT"
# "  auto          text"                                -> "auto"
fromhelp() {
  printf '%s\n' "$help" | sed -nE \
    -e 's/^ +(-([A-Za-z]), +)?--([a-z][a-z0-9-]*)( ([A-Z][A-Z.]*))?( .*)?$/\1--\3 \5/p' \
    -e 's/^  ([a-z][a-z0-9]*)  +[^ ].*$/\1/p'
}
# The line after each .TP, its font changes and escaped dashes undone.
frompage() {
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$page" | sed -E 's/\\f[BIRP]//g; s/\\-/-/g' | sed -nE \
    -e 's/^(-([A-Za-z]), )?--([a-z][a-z0-9-]*)( ([A-Z][A-Z.]*))?$/\1--\3 \5/p' \
    -e 's/^([a-z][a-z0-9]*)$/\1/p'
}
norm() { sed -E 's/, / /; s/ +/ /g; s/^ //; s/ $//' | LC_ALL=C sort; }
inhelp=$(fromhelp | norm)
inpage=$(frompage | norm)
[ -n "$inhelp" ] || { echo "checkoptions: no option found in $tool --help" >&2; exit 2; }
[ -n "$inpage" ] || { echo "checkoptions: no option found in $page" >&2; exit 2; }
onlyhelp=$(LC_ALL=C comm -23 <(echo "$inhelp") <(echo "$inpage"))
onlypage=$(LC_ALL=C comm -13 <(echo "$inhelp") <(echo "$inpage"))
status=0
while IFS= read -r l; do [ -n "$l" ] && { echo "$page: missing \"$l\" of $(basename "$tool") --help"; status=1; }; done <<<"$onlyhelp"
while IFS= read -r l; do [ -n "$l" ] && { echo "$page: \"$l\" is not in $(basename "$tool") --help"; status=1; }; done <<<"$onlypage"
[ $status -eq 0 ] && echo "checkoptions: $(basename "$page") and --help list the same $(echo "$inhelp" | wc -l) entries"
exit $status
