#!/usr/bin/env bash
# Makes the Debian packages (the programs and the library's) from a built tree (cpack, into a scratch folder) and checks it with
# scripts/check-deb.sh, lintian included. Usage: deb-test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")/../.." && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
"$here/scripts/check-deb.sh" "$work"/*.deb --gui-optional --test-build
