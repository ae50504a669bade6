#!/usr/bin/env bash
# Builds the Debian packages in build-deb/ (a Release build without the tests, with Debian's
# hardening flags, stripped, Depends from dpkg-shlibdeps) and checks what they hold, lintian too:
# quorvel_<version>_<arch>.deb (the programs), libquorvelN (N the SONAME's major version), libquorvel-dev
# and python3-quorvel.
# Install them with: sudo apt install ./build-deb/*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
dir=build-deb
# Debian's compiler and linker flags, every hardening feature on (stack protector, fortified
# functions, read-only relocations bound at start): what dpkg-buildflags gives a package built
# here. CMake reads no CPPFLAGS (where _FORTIFY_SOURCE is), so they go with the compiler flags.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Without -g: the packages are stripped, and the static library would keep the debug data.
flags() { dpkg-buildflags --get "$1" | sed -E 's/(^| )-g( |$)/ /'; }
ldflags=$(flags LDFLAGS)
# Prefix /usr: the library goes into Debian's multiarch folder (/usr/lib/<triplet>). Configured
# every time, so a folder made before takes the flags too.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
# As many compile jobs as there are processors.
cmake --build "$dir" -j "$(nproc)"
rm -f "$dir"/*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
scripts/check-deb.sh "$dir"/*.deb
