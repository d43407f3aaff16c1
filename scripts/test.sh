#!/usr/bin/env bash
# Builds and runs every test. Usage: scripts/test.sh [--sanitize]
#   --sanitize  the same tests in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/)
# Tests that need a window run under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--sanitize" ]; then
  build=build-asan
  flags=(-DCMAKE_BUILD_TYPE=Debug -DLOD_SANITIZE=ON -DLOD_BENCH=OFF)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

# Mesa's on-disk shader cache writes into the home folder from a thread of its own, which can still be
# running when the leak checker stops the process at exit (and crashes its thread scan). Tests never
# need the cache.
export MESA_SHADER_CACHE_DISABLE=true

jobs=$(nproc)
cmake -S . -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

run=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600)
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24" "${run[@]}"
else
  "${run[@]}"
fi
