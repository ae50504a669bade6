#!/usr/bin/env bash
# A 6000 x 4000 24-bit BMP into PDF: quorvel-cli on the BMP and on the same image as an
# uncompressed TIFF (both become the same quality-80 JPEG page), beside img2pdf and ImageMagick's
# convert on the BMP.
#
#   bench/bmp.sh [WIDTH HEIGHT]
#
# The image is ImageMagick's plasma fractal with a fixed seed (the same bytes on every run), made
# once and kept in build/bench-bmp/. Prints wall time and peak memory (fastest of three runs, GNU
# time) and the PDF's size. Target: the BMP converts in a time comparable to the TIFF.
# Needs: ImageMagick 6 (convert), img2pdf, qpdf, GNU time; builds build/quorvel-cli when missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
width=${1:-6000}
height=${2:-4000}
source "$root/bench/measure.sh"
ensure_cli
# ImageMagick's own program, not a wrapper that may stand before it in PATH.
magick=/usr/bin/convert
[[ -x "$magick" ]] || magick=$(command -v convert)

inputs="$root/build/bench-bmp"
mkdir -p "$inputs"
bmp="$inputs/plasma-${width}x${height}.bmp"
tif="$inputs/plasma-${width}x${height}.tif"
if [[ ! -s "$bmp" ]]; then
  echo "Making a ${width} x ${height} 24-bit BMP (once; kept in $inputs) ..." >&2
  "$magick" -seed 1 -size "${width}x${height}" plasma:fractal -type TrueColor "BMP3:$bmp.part"
  mv "$bmp.part" "$bmp"
fi
if [[ ! -s "$tif" ]]; then
  "$magick" "$bmp" -compress none "TIFF:$tif.part"
  mv "$tif.part" "$tif"
fi
echo "BMP: $(stat -c %s "$bmp") bytes; TIFF: $(stat -c %s "$tif") bytes" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-bmp.XXXXXX")
trap 'rm -rf "$work"' EXIT

declare -A wall rss size
run() {
  local name=$1 out=$2
  shift 2
  local result
  result=$(measure --once-over 20 "$@")
  if [[ "$result" == failed ]] || [[ ! -s "$out" ]]; then
    wall[$name]=""
    return
  fi
  read -r wall[$name] rss[$name] _ <<<"$result"
  size[$name]=$(stat -c %s "$out")
  [[ "$out" != *.pdf ]] || qpdf --check "$out" >/dev/null 2>&1 || echo "warning: $out does not pass qpdf --check" >&2
}
run bmp "$work/bmp.pdf" "$cli" -q -f -o "$work/bmp.pdf" "$bmp"
run tiff "$work/tiff.pdf" "$cli" -q -f -o "$work/tiff.pdf" "$tif"
run img2pdf "$work/img2pdf.pdf" img2pdf -o "$work/img2pdf.pdf" "$bmp"
convertLabel="convert, BMP (-compress jpeg -quality 80)"
run convert "$work/convert.pdf" "$magick" "$bmp" -quality 80 -compress jpeg "$work/convert.pdf"
if [[ -z "${wall[convert]}" ]]; then
  # Debian's ImageMagick policy forbids writing PDF; its JPEG encoding is then what is timed.
  convertLabel="convert, BMP to JPEG q80 (PDF not allowed)"
  run convert "$work/convert.jpg" "$magick" "$bmp" -quality 80 "$work/convert.jpg"
fi

echo
echo "== A ${width} x ${height} 24-bit image into a one-page PDF (fastest of up to three runs) =="
printf "%-44s %9s %10s %12s %10s\n" "program" "wall s" "peak MiB" "output bytes" "time/TIFF"
row() {
  local name=$1 label=$2
  if [[ -z "${wall[$name]}" ]]; then
    printf "%-44s %9s\n" "$label" "did not convert"
    return
  fi
  local ratio="-"
  if [[ -n "${wall[tiff]}" ]]; then
    ratio=$(awk -v a="${wall[$name]}" -v b="${wall[tiff]}" 'BEGIN {printf "%.2fx", (b > 0 ? a / b : 0)}')
  fi
  printf "%-44s %9s %10.1f %12s %10s\n" "$label" "${wall[$name]}" \
    "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')" "${size[$name]}" "$ratio"
}
row bmp "quorvel-cli, BMP (JPEG q80)"
row tiff "quorvel-cli, same image as TIFF (JPEG q80)"
row img2pdf "img2pdf, BMP (lossless Flate)"
row convert "$convertLabel"
