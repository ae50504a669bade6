#!/usr/bin/env bash
# The "ocr text layer" section: what search, copy and the usual extractors (pdftotext, its raw
# mode, mutool) get from searchable PDFs of real scans, page by page, for quorvel-cli --ocr beside
# Tesseract's own PDF output and the img2pdf + ocrmypdf pipeline (bench/ocr_layer.py says what
# each column means).
#
#   bench/ocr_layer.sh PAGES_DIR [RUNS [PAGE...]]
#
# PAGES_DIR: scans with a MANIFEST.tsv (file, language, what, source, licence, reference text)
# and their transcriptions (NAME.txt beside NAME.tif); askew, sideways, fax and photographed
# copies of some are made on the way. Needs: python3-pil, poppler-utils, mupdf-tools,
# tesseract-ocr and the pages' languages, img2pdf, ocrmypdf, GNU time; builds build/quorvel-cli
# when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
if [[ $# -lt 1 || ! -f $1/MANIFEST.tsv ]]; then
  echo "usage: bench/ocr_layer.sh PAGES_DIR [RUNS [PAGE...]] (PAGES_DIR holding MANIFEST.tsv)" >&2
  exit 2
fi
pages=$(cd "$1" && pwd)
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-ocr-layer.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"
ensure_cli
/usr/bin/python3 "$root/bench/ocr_layer.py" "$cli" "$pages" "$work" "$@"
