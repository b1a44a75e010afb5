#!/bin/sh
# Extracts the Jet 4 sample database Monitor.mdb from Debian's mrtg-contrib
# package (downloaded, not installed) to the path given as $1. Leaves nothing
# behind when the package cannot be had; the tests that need the file skip.
set -u
dest=${1:?usage: fetch_monitor_mdb.sh DEST}
[ -s "$dest" ] && exit 0

work=$(mktemp -d) || exit 0
trap 'rm -rf "$work"' EXIT INT TERM

cd "$work" || exit 0
if ! timeout 300 apt-get download -q mrtg-contrib >download.log 2>&1; then
    echo "fetch_monitor_mdb: mrtg-contrib cannot be downloaded; the Access tests will skip" >&2
    sed 's/^/  /' download.log >&2
    exit 0
fi
deb=$(ls ./*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ] || ! dpkg-deb -x "$deb" tree; then
    echo "fetch_monitor_mdb: the mrtg-contrib package cannot be unpacked" >&2
    exit 0
fi
src=$(find tree -type f -name Monitor.mdb | head -n 1)
if [ -z "$src" ]; then
    echo "fetch_monitor_mdb: mrtg-contrib holds no Monitor.mdb" >&2
    exit 0
fi
mkdir -p "$(dirname "$dest")" && cp "$src" "$dest.part" && chmod 0444 "$dest.part" && mv -f "$dest.part" "$dest"
