#!/usr/bin/env bash
# TIFF conversions beside the peer tools, on inputs made here deterministically:
#
#  * a 100-page A4 300 dpi bilevel text document (running text rendered with pdftoppm -mono),
#    once uncompressed and once CCITT Group 4: quorvel-cli beside tiff2pdf and img2pdf;
#  * a 20-page A4 300 dpi 8-bit gray LZW document and the same in RGB (text over a smooth
#    colour background): quorvel-cli beside tiff2pdf -z (Flate) and tiff2pdf -j -q 80 (JPEG);
#  * the Group 4 document's strips decoded alone (bench/group4_decoder_bench.cpp): the check
#    that a strip can be copied, our decoder writing pixels, libtiff's decoder.
#
# Target: the Group 4 document copied through (its strips checked) in at most 1.5x tiff2pdf's
# wall time; the script prints the ratio.
#
#   bench/tiff.sh [BILEVEL_PAGES [COLOUR_PAGES]]
#
# Prints one table per input: wall time (fastest of three runs) and its CPU time, pages per second
# (from the wall time), peak resident memory and PDF size. quorvel-cli decodes one page at a time, so its peak memory should stay
# near one page's raster (about 1 MiB for a bilevel A4 page at 300 dpi, 8.3 MiB gray, 25 MiB
# RGB) above the program's own footprint, however many pages the file has.
# Needs: python3, poppler-utils (pdftoppm), libtiff-tools (ppm2tiff, tiffcp, tiff2pdf), img2pdf,
# ImageMagick (convert), GNU time, qpdf; builds build/quorvel-cli when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bilevelPages=${1:-100}
colourPages=${2:-20}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-tiff.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"
ensure_cli

echo "Making a $bilevelPages-page A4 300 dpi bilevel TIFF (uncompressed and Group 4) ..." >&2
make_text_tiff "$bilevelPages" "$work/bilevel-g4.tif"
tiffcp -c none "$work/bilevel-g4.tif" "$work/bilevel-none.tif"

echo "Making $colourPages-page A4 300 dpi gray and RGB LZW TIFFs ..." >&2
convert -size 310x438 -seed 3 plasma:steelblue-wheat -resize 2480x3508! -blur 0x3 "$work/background.ppm"
pdftoppm -r 300 -f 1 -l "$colourPages" "$work/text.pdf" "$work/colour"
for ppm in "$work"/colour-*.ppm; do
  base=${ppm%.ppm}
  convert "$ppm" "$work/background.ppm" -compose multiply -composite -depth 8 -density 300 -units PixelsPerInch \
    -compress lzw -type TrueColor "$base-rgb.tif"
  convert "$base-rgb.tif" -colorspace Gray -depth 8 -density 300 -units PixelsPerInch -compress lzw \
    -type Grayscale "$base-gray.tif"
  rm "$ppm"
done
tiffcp "$work"/colour-*-gray.tif "$work/gray-lzw.tif"
tiffcp "$work"/colour-*-rgb.tif "$work/rgb-lzw.tif"
rm "$work"/colour-*.tif

# row LABEL PAGES OUTPUT COMMAND...: one line of the table.
row() {
  local label=$1 pages=$2 out=$3
  shift 3
  rm -f "$out"
  local result
  result=$(measure "$@")
  if [[ "$result" == failed ]] || [[ ! -s "$out" ]]; then
    printf "%-30s %s\n" "$label" "did not convert"
    return
  fi
  local wall kb cpu
  read -r wall kb cpu <<<"$result"
  lastWall=$wall
  local check="ok"
  qpdf --check "$out" >/dev/null 2>&1 || check="qpdf complains"
  printf "%-30s %8s %8s %9s %10.1f %12s  %s\n" "$label" "$wall" "$cpu" \
    "$(awk -v p="$pages" -v w="$wall" 'BEGIN {printf "%.1f", (w > 0 ? p / w : 0)}')" \
    "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" "$(stat -c %s "$out")" "$check"
}

header() {
  echo
  echo "== $1 =="
  echo "input: $(stat -c %s "$2") bytes"
  printf "%-30s %8s %8s %9s %10s %12s  %s\n" "program" "wall s" "cpu s" "pages/s" "peak MiB" "PDF bytes" "qpdf"
}

for kind in none g4; do
  input="$work/bilevel-$kind.tif"
  header "$bilevelPages-page A4 300 dpi bilevel TIFF, $([[ $kind == g4 ]] && echo "Group 4" || echo uncompressed)" "$input"
  row "quorvel-cli (Group 4)" "$bilevelPages" "$work/q.pdf" "$cli" -q -f -o "$work/q.pdf" "$input"
  quorvelWall=$lastWall
  row "tiff2pdf" "$bilevelPages" "$work/t.pdf" tiff2pdf -o "$work/t.pdf" "$input"
  tiff2pdfWall=$lastWall
  row "img2pdf" "$bilevelPages" "$work/i.pdf" img2pdf -o "$work/i.pdf" "$input"
  if [[ $kind == g4 ]]; then
    awk -v q="$quorvelWall" -v t="$tiff2pdfWall" 'BEGIN {
      if (t > 0) printf "quorvel-cli / tiff2pdf: %.2fx (target: at most 1.5x)\n", q / t }'
  fi
done

echo
echo "== Group 4 decoding alone, $bilevelPages pages =="
c++ -O2 -std=c++20 -I "$root/src" "$root/bench/group4_decoder_bench.cpp" "$root/src/sources/raster/Group4Check.cpp" \
  "$root/src/sources/raster/Group4Decoder.cpp" -ltiff -o "$work/group4_decoder_bench"
"$work/group4_decoder_bench" "$work/bilevel-g4.tif"

for kind in gray rgb; do
  input="$work/$kind-lzw.tif"
  header "$colourPages-page A4 300 dpi $([[ $kind == gray ]] && echo "8-bit gray" || echo RGB) LZW TIFF" "$input"
  row "quorvel-cli" "$colourPages" "$work/q.pdf" "$cli" -q -f -o "$work/q.pdf" "$input"
  row "tiff2pdf -z" "$colourPages" "$work/t.pdf" tiff2pdf -z -o "$work/t.pdf" "$input"
  row "tiff2pdf -j -q 80" "$colourPages" "$work/t.pdf" tiff2pdf -j -q 80 -o "$work/t.pdf" "$input"
done
