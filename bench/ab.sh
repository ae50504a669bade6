#!/usr/bin/env bash
# Two builds of quorvel-cli side by side on the benchmark corpus, group by group (one-PDF mode,
# default -j): the median wall time and peak memory of each, runs alternating so the machine's
# changing speed touches both alike. Shows whether a change made any group slower or hungrier.
#
#   bench/ab.sh BEFORE-CLI AFTER-CLI [--runs N] [--corpus DIR]
#
# The corpus is bench/suite.sh's (default /tmp/quorvel-bench; run the suite once to make it).
set -euo pipefail
before="$1" after="$2"; shift 2
runs=5 corpus=/tmp/quorvel-bench
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs="$2"; shift ;;
    --corpus) corpus="$2"; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
out=$(mktemp -d); trap 'rm -rf "$out"' EXIT
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
once() {  # CLI FILES...: "wall-seconds peak-KiB"
  local cli="$1" start end; shift
  rm -f "$out/x.pdf"
  start=$(date +%s%N)
  /usr/bin/time -f %M -o "$out/rss" "$cli" -q -o "$out/x.pdf" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }') $(cat "$out/rss")"
}
echo "| Group | Before wall s | After wall s | After ÷ before | Before peak MiB | After peak MiB | Peak after ÷ before |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for group in jpeg png-rgb png-palette png-rgba bmp tiff-bilevel tiff-g4 tiff-gray tiff-rgb tiff-jpeg; do
  [[ -d "$corpus/$group" ]] || continue
  files=("$corpus/$group"/*)
  cat "${files[@]}" >/dev/null
  : >"$out/b"; : >"$out/a"
  for ((i = 0; i < runs; i++)); do
    once "$before" "${files[@]}" >>"$out/b"
    once "$after" "${files[@]}" >>"$out/a"
  done
  wb=$(cut -d' ' -f1 "$out/b" | median) wa=$(cut -d' ' -f1 "$out/a" | median)
  mb=$(cut -d' ' -f2 "$out/b" | median) ma=$(cut -d' ' -f2 "$out/a" | median)
  awk -v g="$group" -v wb="$wb" -v wa="$wa" -v mb="$mb" -v ma="$ma" 'BEGIN {
    printf "| %s | %.3f | %.3f | %.2f× | %.1f | %.1f | %.2f× |\n", g, wb, wa, wa / wb, mb / 1024, ma / 1024, ma / mb }'
done
