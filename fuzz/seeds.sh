#!/usr/bin/env bash
# Makes the seed corpus of the open target with orvik-mkraw:
#   fuzz/seeds.sh MKRAW OUTDIR
# The built-in chart and a flat and a noisy mosaic, each with every table set,
# then truncated copies (inside the header, at the stream's start, at the
# reader's 64 KiB buffer boundary, halfway, one byte short) and files of all
# FF and all 00. Nothing random: the same seeds on every machine.
set -euo pipefail
mkraw=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A flat mosaic (every value 0) as a dump of 1728 rows of 2376 u16 values.
head -c $((2376 * 1728 * 2)) /dev/zero > "$work/flat.bin"
for set in 1 2 3; do
  "$mkraw" --overwrite --set "$set" -o "$out/chart-set$set.crw" --chart > /dev/null
  "$mkraw" --overwrite --set "$set" -o "$out/flat-set$set.crw" "$work/flat.bin" > /dev/null
done
# A noisy mosaic: an 8-bit PGM whose samples are the chart's coded bytes.
cat "$out/chart-set2.crw" "$out/chart-set3.crw" > "$work/coded"
{
  printf 'P5\n2376 1728\n255\n'
  head -c $((2376 * 1728)) "$work/coded"
} > "$work/noise.pgm"
for set in 1 2 3; do
  "$mkraw" --overwrite --set "$set" -o "$out/noise-set$set.crw" "$work/noise.pgm" > /dev/null
done

cut() {  # cut SOURCE BYTES
  head -c "$2" "$out/$1.crw" > "$out/$1-first$2.crw"
}
for n in 0 100 539 540 541 544 4096 65536 65537; do cut chart-set2 "$n"; done
for name in chart-set1 chart-set3 noise-set2 flat-set1 flat-set2 flat-set3; do
  size=$(stat -c %s "$out/$name.crw")
  cut "$name" $((size / 2))
  cut "$name" $((size - 1))
done
head -c 4096 /dev/zero > "$out/zeros.crw"
head -c 4096 /dev/zero | tr '\0' '\377' > "$out/ffs.crw"
