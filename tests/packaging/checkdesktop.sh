#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate, and a raw file written by
# orvik-mkraw gets, from a MIME database holding only the system's types and
# our package file, the type the entry says it opens.
#   checkdesktop.sh MKRAW DESKTOP_FILE MIME_PACKAGE_FILE
set -uo pipefail
mkraw=${1:?usage: checkdesktop.sh MKRAW DESKTOP_FILE MIME_PACKAGE_FILE}
desktop=${2:?usage}
mimexml=${3:?usage}
for t in desktop-file-validate update-mime-database gio; do
  command -v $t >/dev/null || { echo "checkdesktop: $t is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0

# Errors and warnings fail; hints only suggest.
report=$(desktop-file-validate "$desktop" 2>&1)
rc=$?
if [ $rc -ne 0 ] || grep -qE 'error:|warning:' <<<"$report"; then
  echo "$desktop: desktop-file-validate (exit $rc):"
  echo "$report"
  status=1
fi

mkdir -p "$tmp/data/mime/packages" "$tmp/home"
cp "$mimexml" "$tmp/data/mime/packages/orvik-raw.xml"
update-mime-database "$tmp/data/mime" >/dev/null 2>"$tmp/mime.err" || { cat "$tmp/mime.err"; exit 1; }
"$mkraw" --chart -o "$tmp/chart.crw" >/dev/null || exit 1
type=$(XDG_DATA_HOME="$tmp/home" XDG_DATA_DIRS="$tmp/data:/usr/share" \
  gio info -a standard::content-type "$tmp/chart.crw" | sed -n 's/^ *standard::content-type: //p')
types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d')
if [ -z "$types" ]; then
  echo "$desktop: no MimeType"
  status=1
elif ! grep -qxF "$type" <<<"$types"; then
  echo "chart.crw is of type \"$type\", which $desktop does not list (MimeType: $(echo $types))"
  status=1
fi
[ $status -eq 0 ] && echo "checkdesktop: the entry validates and opens $type, the type of a .crw"
exit $status
