#!/usr/bin/env bash
# The "ocr" section: searchable PDFs from scans, quorvel-cli --ocr beside the pipeline people use
# today (img2pdf, then ocrmypdf -l eng --output-type pdf -j N) and beside tesseract itself run on
# each page image (N at a time, one thread each: the engine's own cost, the limit), on a corpus of
# generated A5 text pages at 300 dpi in three kinds (bench/ocr_corpus.py): bilevel Group 4 TIFF,
# 8-bit gray PNG, and quality-85 JPEG "photos" of a page (gray sheet, turned by up to 1.5 degrees).
#
#   bench/ocr.sh [PAGES_PER_KIND [JOBS]]      defaults: 8 pages of each kind (24), all processors
#
# Prints wall time (fastest of up to three runs; one run when a run takes more than a minute),
# CPU time, pages per second, peak memory and word recall (printed words found in order by
# pdftotext, or in tesseract's text) for each tool; then quorvel-cli's peak memory against -j.
# Needs: python3 (Debian's), ghostscript, poppler-utils, img2pdf, ocrmypdf, tesseract-ocr-eng,
# GNU time; builds build/quorvel-cli when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
perKind=${1:-8}
jobs=${2:-$(nproc)}
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-ocr.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"
ensure_cli
py=/usr/bin/python3

echo "Making $((3 * perKind)) pages ($perKind of each kind) ..." >&2
corpus="$work/corpus"
"$py" "$root/bench/ocr_corpus.py" "$corpus" "$perKind"
pages=()
for t in "$corpus"/*.truth; do
  base=${t%.truth}
  for e in tif png jpg; do [[ -e $base.$e ]] && pages+=("$base.$e"); done
done
count=${#pages[@]}

row() {  # name "wall rss cpu" recall
  local name=$1 m=$2 recall=$3
  if [[ $m == failed ]]; then
    printf '%-44s %8s\n' "$name" failed
    return
  fi
  read -r wall kb cpu <<<"$m"
  printf '%-44s %8.2f %8.2f %8.2f %9.0f %8s\n' "$name" "$wall" "$cpu" \
    "$(awk -v n="$count" -v w="$wall" 'BEGIN {print (w > 0 ? n / w : 0)}')" "$((kb / 1024))" "$recall"
}

# The peers run as scripts of their own, so GNU time measures each whole.
printf '%s\n' "${pages[@]}" >"$work/pages.txt"
cat >"$work/tesseract.sh" <<SCRIPT
rm -rf "$work/tess" && mkdir -p "$work/tess"
OMP_THREAD_LIMIT=1 xargs -P $jobs -I{} sh -c 'f={}; b=\$(basename "\${f%.*}"); tesseract "\$f" "$work/tess/\$b" -l eng >/dev/null 2>&1' <"$work/pages.txt"
SCRIPT
cat >"$work/pipeline.sh" <<SCRIPT
xargs -d '\n' img2pdf -o "$work/img2pdf.pdf" <"$work/pages.txt"
ocrmypdf -q -l eng --output-type pdf -j $jobs "$work/img2pdf.pdf" "$work/ocrmypdf.pdf"
SCRIPT

echo "Timing ($count pages, -j $jobs) ..." >&2
q=$(measure --once-over 60 "$cli" -q -f --ocr -j "$jobs" -o "$work/quorvel.pdf" "${pages[@]}")
qRecall=$("$py" "$root/bench/ocr_recall.py" "$corpus" "$work/quorvel.pdf")
t=$(measure --once-over 60 bash "$work/tesseract.sh")
tRecall=$("$py" "$root/bench/ocr_recall.py" "$corpus" --text "$work/tess")
o=$(measure --once-over 60 bash "$work/pipeline.sh")
oRecall=$([[ -s $work/ocrmypdf.pdf ]] && "$py" "$root/bench/ocr_recall.py" "$corpus" "$work/ocrmypdf.pdf" || echo -)

echo
echo "OCR, $count A5 pages at 300 dpi (Group 4 TIFF, gray PNG, JPEG photo), -j $jobs on $(nproc) processors"
printf '%-44s %8s %8s %8s %9s %8s\n' "" "wall s" "CPU s" "pages/s" "peak MiB" "recall %"
row "quorvel-cli --ocr -j $jobs" "$q" "$qRecall"
row "img2pdf + ocrmypdf -l eng -j $jobs" "$o" "$oRecall"
row "tesseract per page ($jobs at once, 1 thread)" "$t" "$tRecall"
if [[ $q != failed && $o != failed && $t != failed ]]; then
  awk -v q="${q%% *}" -v o="${o%% *}" -v t="${t%% *}" \
    'BEGIN {printf "quorvel-cli / pipeline: %.2fx   quorvel-cli / tesseract alone: %.2fx\n", q / o, q / t}'
fi

echo
echo "quorvel-cli --ocr peak memory against -j"
printf '%-10s %8s %9s\n' "" "wall s" "peak MiB"
for j in 1 2 4; do
  m=$(measure --once-over 1 "$cli" -q -f --ocr -j "$j" -o "$work/j.pdf" "${pages[@]}")
  read -r wall kb _ <<<"$m"
  printf '%-10s %8.2f %9.0f\n' "-j $j" "$wall" "$((kb / 1024))"
done
