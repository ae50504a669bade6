#!/usr/bin/env bash
# Screenshots of the desktop window, for looking at it: the empty window, the window at its
# minimum size, a list with long paths, a large file and files that cannot give a page (marked,
# and one selected with the preview's reason), the list's context menu, the margin's limit, a run
# over a 40-page TIFF (list and options greyed), the end-of-run summary with a file that gave no
# page, the question about existing PDFs of one-PDF-per-image mode and the Help page. Taken twice: on a
# 1280 x 900 screen at 100 %, and on a 1920 x 1080 screen at 200 % (QT_SCALE_FACTOR=2).
#
# Uses Qt's offscreen platform (no display or X server needed); each picture is the window as Qt
# draws it, with the menu painted where it opens. Usage: scripts/screenshots.sh [OUTPUT-FOLDER]
# (default build/screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "${1:-build/screenshots}")"
scripts/build.sh build >/dev/null
cmake --build build --target quorvel-screenshots >/dev/null
tool="$PWD/build/tests/app/quorvel-screenshots"

config="$(mktemp -d)"
trap 'rm -rf "$config"' EXIT
screen() {  # name width height
  cat >"$config/$1.json" <<JSON
{ "windowFrameMargins": false,
  "screens": [ { "name": "$1", "x": 0, "y": 0, "width": $2, "height": $3,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] }
JSON
}
screen s1280x900 1280 900
screen s1920x1080 1920 1080

# A settings folder of their own: the user's are never read or written.
export XDG_CONFIG_HOME="$config/config" HOME="$config"
QT_QPA_PLATFORM="offscreen:configfile=$config/s1280x900.json" "$tool" "$out/1280x900"
QT_SCALE_FACTOR=2 QT_QPA_PLATFORM="offscreen:configfile=$config/s1920x1080.json" "$tool" "$out/1920x1080-200"
echo "screenshots in $out"
