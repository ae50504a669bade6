#!/usr/bin/env bash
# Installs what is missing, builds the window and the command-line tool (not the tests) into
# build/, and runs Quorvel: the window when a display answers, otherwise a conversion of the
# sample images, saying what it made and how to convert your own files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=(quorvel-cli)
grep -q '^QUORVEL_BUILD_GUI:BOOL=ON' build/CMakeCache.txt && targets+=(quorvel)
cmake --build build --target "${targets[@]}"

# True when the window can open: an X server that answers (a stale DISPLAY would end the window
# in an abort), or a Wayland socket that Qt has a plugin for.
display_answers() {
  if [[ -n ${DISPLAY:-} ]] && timeout 5 xdpyinfo >/dev/null 2>&1; then return 0; fi
  if [[ -n ${WAYLAND_DISPLAY:-} ]]; then
    local socket=$WAYLAND_DISPLAY
    [[ $socket == /* ]] || socket=${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/$socket
    [[ -S $socket ]] && compgen -G '/usr/lib/*/qt6/plugins/platforms/libqwayland*.so' >/dev/null && return 0
  fi
  return 1
}

if [[ -x build/src/app/quorvel ]]; then
  if display_answers; then
    exec build/src/app/quorvel "$@"
  fi
  if [[ -n ${DISPLAY:-}${WAYLAND_DISPLAY:-} ]]; then
    echo "The display ${DISPLAY:-${WAYLAND_DISPLAY:-}} does not answer: converting the sample images instead of opening the window." >&2
  else
    echo "No display: converting the sample images instead of opening the window." >&2
  fi
fi

samples=tests/data/samples
out="${TMPDIR:-/tmp}/quorvel-sample.pdf"
status=0
build/quorvel-cli --force --title "Quorvel sample" --bookmarks name -o "$out" "$samples" || status=$?
cat >&2 <<TEXT

The images in $samples are in $out (a page per image, bookmarks by file name).
To convert your own files:
    build/quorvel-cli -o scans.pdf ~/scans/            all images of a folder into one PDF
    build/quorvel-cli -d pdfs photo1.jpg photo2.png    one PDF per image, into the folder pdfs
    build/quorvel-cli --help                           every option
TEXT
echo "$out"
exit "$status"
