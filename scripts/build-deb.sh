#!/usr/bin/env bash
# Builds the Debian package quorvel_<version>_<arch>.deb in build-deb/ (a Release build without
# the tests, stripped, Depends from dpkg-shlibdeps) and checks what it holds.
# Install it with: sudo apt install ./build-deb/quorvel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
dir=build-deb
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$dir"
rm -f "$dir"/quorvel_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
scripts/check-deb.sh "$(ls "$dir"/quorvel_*.deb)"
