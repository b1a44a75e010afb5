#!/usr/bin/env bash
# Builds every program and starts zem on its default project database
# (projects.db in its program folder, created on the first start).
# Every program and the control module are built into build/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
if [ -x build/bin/zem ]; then
  exec build/bin/zem "$@"
fi
echo "zem is not built yet. build/bin holds:"
ls -1 build/bin | sed 's/^/  /'
exit 0
