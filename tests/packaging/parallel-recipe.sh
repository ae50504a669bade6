#!/usr/bin/env bash
# The README's recipe for many machines, run here with two local workers: one PDF per image with
# GNU parallel, output folders mirroring the input tree so equal file names in different folders
# never meet, per-file exit codes in the job log, and the --files-from route for long lists.
# Usage: parallel-recipe.sh QUORVEL_CLI SAMPLES_DIR
set -euo pipefail
cli=$1 samples=$2
if ! command -v parallel >/dev/null; then
  echo "SKIPPED: GNU parallel is not installed (scripts/install-deps.sh --test installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() { echo "FAILED: $*" >&2; exit 1; }

# Two folders holding the same names, a name with a space, a multi-page TIFF and a damaged file.
mkdir -p in/a in/b
cp "$samples/01-photo.jpg" "in/a/same.jpg"
cp "$samples/png-rgb.png" "in/b/same.png"
cp "$samples/03-scan-3-pages.tif" "in/b/three pages.tif"
cp "$samples/05-drawing-rle8.bmp" "in/a/drawing.bmp"
printf 'not an image' > in/b/broken.jpg

# Route 1: one job per file, two workers (-S 2/: is the local machine as an --sshlogin would name
# it; on a cluster, list the hosts there and run from a folder they share).
status=0
find in -type f -print0 | sort -z |
  parallel -0 -S 2/: --joblog jobs.log "$cli" -q -d 'out/{//}' {} 2>errors.txt || status=$?
[[ $status -eq 1 ]] || fail "parallel exit status $status, expected 1 (one job failed)"
awk 'NR > 1 && $7 != 0 { print $7 }' jobs.log | grep -x 1 >/dev/null || fail "job log does not show exit status 1"
[[ $(awk 'NR > 1 && $7 != 0' jobs.log | wc -l) -eq 1 ]] || fail "more than one job failed: $(cat jobs.log)"
grep -q 'broken.jpg: no page: not a JPEG file' errors.txt || fail "no reason for broken.jpg: $(cat errors.txt)"
for pdf in "out/in/a/same.pdf" "out/in/b/same.pdf" "out/in/b/three pages.pdf" "out/in/a/drawing.pdf"; do
  [[ -f $pdf ]] || fail "missing $pdf"
  qpdf --check "$pdf" >/dev/null || fail "qpdf --check $pdf"
done
[[ $(pdfinfo "out/in/b/three pages.pdf" | awk '/^Pages:/ { print $2 }') -eq 3 ]] || fail "three pages.pdf lacks pages"
[[ ! -e out/in/b/broken.pdf ]] || fail "broken.jpg gave a PDF"
# The two same.* files are different pictures: their PDFs must differ.
cmp -s out/in/a/same.pdf out/in/b/same.pdf && fail "same.jpg and same.png gave the same PDF"

# Route 2: a long list cut into blocks, each block one process reading its names from stdin.
# (All names here are distinct: one flat output folder.)
find in -type f ! -name broken.jpg ! -name same.jpg -print0 | sort -z |
  parallel --pipe --recend '\0' -N 2 -S 2/: "$cli" -q -0 --files-from - -d out2 || fail "--files-from route failed"
for pdf in out2/same.pdf "out2/three pages.pdf" out2/drawing.pdf; do
  qpdf --check "$pdf" >/dev/null || fail "qpdf --check $pdf"
done
echo "parallel recipe: both routes passed"
