#!/usr/bin/env bash
# Fails when a C++ file of the tree does not match .clang-format (clang-format -i fixes it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format --dry-run -Werror
echo "check-format: every file matches .clang-format"
