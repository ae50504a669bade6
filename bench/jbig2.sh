#!/usr/bin/env bash
# JBIG2 against CCITT Group 4 on a 100-page A4 300 dpi text document (bilevel TIFF, made here
# deterministically: running text in the standard PDF fonts, rendered with pdftoppm -mono).
#
#   bench/jbig2.sh [PAGES]
#
# Prints two tables: the coders alone (pages decoded beforehand), and whole conversions with
# quorvel-cli in Group 4 mode and in --jbig2 mode beside the peer tiff2pdf (which copies the
# Group 4 strips without recoding). Targets: JBIG2 mode within 2x the time of Group 4 mode, and
# its PDF at most 85% of the Group 4 PDF's size.
# Needs: python3, poppler-utils (pdftoppm), libtiff-tools (ppm2tiff, tiffcp, tiff2pdf), GNU time,
# a C++ compiler and libtiff-dev; builds build/quorvel-cli when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pages=${1:-100}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-jbig2.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"
ensure_cli

echo "Making a $pages-page A4 300 dpi bilevel TIFF ..." >&2
make_text_tiff "$pages" "$work/doc.tif"
input="$work/doc.tif"
echo "Input: $(stat -c %s "$input") bytes, $(tiffinfo "$input" 2>/dev/null | grep -c 'TIFF Directory') pages" >&2

echo
echo "== The coders alone =="
c++ -O2 -std=c++20 -I "$root/src" "$root/bench/jbig2_encoder_bench.cpp" \
  "$root/src/sources/jbig2/Jbig2Encoder.cpp" "$root/src/sources/jbig2/MqEncoder.cpp" -ltiff \
  -o "$work/encoder-bench"
"$work/encoder-bench" "$input"

echo
echo "== Whole conversions of $pages pages (fastest of three runs) =="
declare -A wall cpu rss size
run() {
  local name=$1 out=$2
  shift 2
  local result
  result=$(measure "$@")
  if [[ "$result" == failed ]] || [[ ! -s "$out" ]]; then
    wall[$name]=""
    return
  fi
  read -r wall[$name] rss[$name] cpu[$name] <<<"$result"
  size[$name]=$(stat -c %s "$out")
  qpdf --check "$out" >/dev/null 2>&1 || echo "warning: $out does not pass qpdf --check" >&2
}
run g4 "$work/g4.pdf" "$cli" -q -f -o "$work/g4.pdf" "$input"
run jbig2 "$work/jbig2.pdf" "$cli" -q -f --jbig2 -o "$work/jbig2.pdf" "$input"
run tiff2pdf "$work/tiff2pdf.pdf" tiff2pdf -o "$work/tiff2pdf.pdf" "$input"

printf "%-28s %8s %8s %9s %12s %9s %9s %9s\n" "program" "wall s" "cpu s" "peak MiB" "PDF bytes" \
  "wall/G4" "cpu/G4" "size/G4"
row() {
  local name=$1 label=$2
  if [[ -z "${wall[$name]}" ]]; then
    printf "%-28s %9s\n" "$label" "did not convert"
    return
  fi
  local tr="-" cr="-" sr="-"
  if [[ -n "${wall[g4]}" ]]; then
    tr=$(awk -v a="${wall[$name]}" -v b="${wall[g4]}" 'BEGIN {printf "%.2fx", (b > 0 ? a / b : 0)}')
    cr=$(awk -v a="${cpu[$name]}" -v b="${cpu[g4]}" 'BEGIN {printf "%.2fx", (b > 0 ? a / b : 0)}')
    sr=$(awk -v a="${size[$name]}" -v b="${size[g4]}" 'BEGIN {printf "%.1f%%", 100 * a / b}')
  fi
  printf "%-28s %8s %8s %9.1f %12s %9s %9s %9s\n" "$label" "${wall[$name]}" "${cpu[$name]}" \
    "$(awk -v k="${rss[$name]}" 'BEGIN {print k / 1024}')" "${size[$name]}" "$tr" "$cr" "$sr"
}
row g4 "quorvel-cli (Group 4)"
row jbig2 "quorvel-cli --jbig2"
row tiff2pdf "tiff2pdf (Group 4 copied)"
echo "(load average while measuring: $(cut -d' ' -f1-3 /proc/loadavg); the machine has $(nproc) cores)"
