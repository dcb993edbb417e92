#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for SECONDS:
#   fuzz/run.sh SECONDS [TARGET...]
# Environment: ORVIK_MKRAW (default build/tools/orvik-mkraw, from the normal
# build) makes the open target's seeds; FUZZ_JOBS (default: the cores, at most
# 3) targets run side by side; FUZZ_WORKERS (default 1) processes per target.
# Corpora grow in build-fuzz/corpus/<target>; a finding is saved in
# build-fuzz/findings/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(openraw tiffwriter zoom)
mkraw=${ORVIK_MKRAW:-build/tools/orvik-mkraw}
jobs=${FUZZ_JOBS:-$(( $(nproc) < 3 ? $(nproc) : 3 ))}
workers=${FUZZ_WORKERS:-1}

cxx=$(command -v clang++ || command -v clang++-14 || true)
[ -n "$cxx" ] || { echo "fuzz/run.sh: clang++ not found (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 1; }
[ -x "$mkraw" ] || { echo "fuzz/run.sh: no $mkraw: build the project first (scripts/build.sh)" >&2; exit 1; }
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$cxx" \
  -DORVIK_FUZZ=ON -DORVIK_SANITIZE=ON -DORVIK_GUI=OFF -DORVIK_BENCH=OFF -DCMAKE_CXX_FLAGS=-g > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/findings build-fuzz/logs
for t in "${targets[@]}"; do mkdir -p "build-fuzz/corpus/$t" "build-fuzz/seeds/$t"; done
if [[ " ${targets[*]} " == *" openraw "* && ! -e build-fuzz/seeds/openraw/chart-set1.crw ]]; then
  bash fuzz/seeds.sh "$mkraw" build-fuzz/seeds/openraw
fi

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
runone() {
  local t=$1 w pids=() failed=0
  rm -f build-fuzz/logs/"$t"-*.log
  for ((w = 1; w <= workers; w++)); do
    build-fuzz/fuzz/fuzz_"$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 \
      -rss_limit_mb=4096 -artifact_prefix="build-fuzz/findings/$t-" \
      "build-fuzz/corpus/$t" "build-fuzz/seeds/$t" > "build-fuzz/logs/$t-$w.log" 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || failed=1; done
  local runs
  runs=$(cat build-fuzz/logs/"$t"-*.log | awk '/stat::number_of_executed_units/ {s += $2} END {print s + 0}')
  if [ "$failed" = 0 ]; then
    echo "fuzz $t: $runs executions in $workers x $seconds s, no finding"
  else
    echo "fuzz $t: FINDING after $runs executions"
    grep -h -A30 'ERROR\|==ABORTING\|fuzz check failed\|Test unit written' build-fuzz/logs/"$t"-*.log | head -80
    return 1
  fi
}
export -f runone
export seconds workers
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'runone {}'
