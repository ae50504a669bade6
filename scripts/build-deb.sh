#!/usr/bin/env bash
# Builds the Debian packages in build-deb/ (a Release build without the tests, stripped, Depends
# from dpkg-shlibdeps) and checks what they hold: quorvel_<version>_<arch>.deb (the programs),
# libquorvel1, libquorvel-dev and python3-quorvel.
# Install them with: sudo apt install ./build-deb/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
dir=build-deb
if [[ ! -f $dir/build.ninja ]]; then
  # Prefix /usr: the library goes into Debian's multiarch folder (/usr/lib/<triplet>).
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
fi
cmake --build "$dir"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
scripts/check-deb.sh "$dir"/*.deb
