#!/usr/bin/env bash
# Installs what is missing, builds, and runs Quorvel: the desktop application when a display is
# available, otherwise a sample conversion with the command-line front end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build

if [[ -x build/src/app/quorvel && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec build/src/app/quorvel
fi
[[ -x build/src/app/quorvel ]] && echo "No display available: running a sample conversion instead of the window." >&2

samples=tests/data/samples
out="${TMPDIR:-/tmp}/quorvel-sample.pdf"
build/quorvel-cli --force --title "Quorvel sample" --bookmarks name -o "$out" "$samples"
echo "$out"
