#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; installs only what is missing.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsqlite3-dev
  qt6-base-dev
  mdbtools-dev mdbtools
  libgtest-dev libgmock-dev libbenchmark-dev
  python3-xlrd
  libjpeg62-turbo-dev
  poppler-utils
  libhpdf-dev qpdf
  nettle-dev
  fontconfig fonts-dejavu-core
  fonts-liberation2
  clang-format
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
