#!/usr/bin/env bash
# Builds every program and starts zem on its embedded default database.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)"
if [ -x build/zem/app/zem ]; then
  exec build/zem/app/zem "$@"
fi
echo "zem is not built yet. Programs that exist:"
for p in build/zem/app/zem build/nexolink/libnexolink.so build/regdump/regdump; do
  [ -e "$p" ] && echo "  $p"
done
exit 0
