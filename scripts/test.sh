#!/usr/bin/env bash
# Builds everything and runs the tests. With --sanitize: the Qt-free
# libraries and their tests, built with address and undefined-behaviour sanitizers.
# With --repeat N: runs the whole suite N times, stopping at the first run that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE=0
REPEAT=1
while (($#)); do
  case "$1" in
    --sanitize) SANITIZE=1 ;;
    --repeat)
      [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: --repeat needs a count of 1 or more" >&2; exit 2; }
      REPEAT=$2
      shift ;;
    *) echo "usage: test.sh [--sanitize] [--repeat N]" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/setup.sh
if ((SANITIZE)); then
  BUILD=build-asan
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON -DVEXO_WITH_QT=OFF
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  BUILD=build
  cmake -S . -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" -j "$(nproc)"
for ((run = 1; run <= REPEAT; ++run)); do
  ((REPEAT == 1)) || echo "test.sh: run $run of $REPEAT"
  if ! ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600; then
    ((REPEAT == 1)) || echo "test.sh: run $run of $REPEAT failed" >&2
    exit 1
  fi
done
