#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal
# build and a check of its install and package, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (build-asan), then a short
# run of each fuzz target (build-fuzz, clang).
# Any failing test and any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd build && ctest --output-on-failure -j "$(nproc)")
# The install into a temporary DESTDIR runs from its own bin/, and the Debian
# package holds the same files.
bash scripts/check-install.sh build

# Sanitizers: every report ends the process (-fno-sanitize-recover, and
# halt_on_error for ASan), so it shows as a failed test. -g1 for line numbers
# in the reports. No benchmarks here: they only cost build time.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Release -DORVIK_SANITIZE=ON -DORVIK_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-g1
cmake --build build-asan -j "$(nproc)"
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
(cd build-asan && ctest --output-on-failure -j "$(nproc)")

# A short fuzz run, about a minute per target (fuzz/run.sh runs them longer).
bash fuzz/run.sh 60
