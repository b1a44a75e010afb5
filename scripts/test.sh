#!/usr/bin/env bash
# Builds everything and runs the tests. With --sanitize: the Qt-free
# libraries and their tests, built with address and undefined-behaviour sanitizers.
# With --tsan: the Qt-free libraries built with the thread sanitizer, and the
# tests of the device links' threads only.
# With --repeat N: runs the whole suite N times, stopping at the first run that fails.
set -euo pipefail
cd "$(dirname "$0")/.."
SANITIZE=0
TSAN=0
REPEAT=1
while (($#)); do
  case "$1" in
    --sanitize) SANITIZE=1 ;;
    --tsan) TSAN=1 ;;
    --repeat)
      [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "test.sh: --repeat needs a count of 1 or more" >&2; exit 2; }
      REPEAT=$2
      shift ;;
    *) echo "usage: test.sh [--sanitize | --tsan] [--repeat N]" >&2; exit 2 ;;
  esac
  shift
done
if ((SANITIZE && TSAN)); then echo "test.sh: --sanitize and --tsan exclude each other" >&2; exit 2; fi
bash scripts/setup.sh
TARGET=()
LABEL=()
if ((TSAN)); then
  BUILD=build-tsan
  cmake -S . -B "$BUILD" -G Ninja -DVEXO_TSAN=ON -DVEXO_WITH_QT=OFF
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  TARGET=(--target test_comm_threads)
  LABEL=(-L comm_threads)
elif ((SANITIZE)); then
  BUILD=build-asan
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEXO_SANITIZE=ON -DVEXO_WITH_QT=OFF
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  BUILD=build
  cmake -S . -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" -j "$(nproc)" "${TARGET[@]}"
for ((run = 1; run <= REPEAT; ++run)); do
  ((REPEAT == 1)) || echo "test.sh: run $run of $REPEAT"
  if ! ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600 "${LABEL[@]}"; then
    ((REPEAT == 1)) || echo "test.sh: run $run of $REPEAT failed" >&2
    exit 1
  fi
done
