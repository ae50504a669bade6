#!/usr/bin/env bash
# The bash completion of quorvel-cli, driven as bash drives it: options, bookmark modes, folders
# after -d, image files of any letter case (and folders) as inputs, names with spaces kept whole.
# Usage: completion-test.sh COMPLETION_SCRIPT
set -uo pipefail
source "$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir "my scans" out
touch a.TIF b.jpeg c.txt d.Png e.pdf f.bmp.txt "my scans/x.bmp" "my scans/y.PGM" "my scans/z.Gif" "my scans/w.webp" "my scans/v.pdm" \
  "my scans/p.MPO" "my scans/q.jpe" "my scans/r.dib" "my scans/s.JFIF" "my scans/t.j2c" "my scans/u.HEIC" \
  "my scans/v2.jpf" "my scans/v3.Jp2" "my scans/v4.avif" "my scans/v5.hif" "my scans/v6.jpc"
failures=0
# Completes the words given (the last one is the word being typed); prints the candidates sorted.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  _quorvel_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|'
}
expect() {
  local expected=$1; shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAILED: completing '$*': got '$got', expected '$expected'" >&2
    failures=$((failures + 1))
  fi
}
expect 'a.TIF|b.jpeg|d.Png|my scans|out' quorvel-cli ''
expect 'my scans/p.MPO|my scans/q.jpe|my scans/r.dib|my scans/s.JFIF|my scans/t.j2c|my scans/u.HEIC|my scans/v2.jpf|my scans/v3.Jp2|my scans/v4.avif|my scans/v5.hif|my scans/w.webp|my scans/x.bmp|my scans/y.PGM|my scans/z.Gif' quorvel-cli 'my scans/'
expect '--bookmarks' quorvel-cli --book
expect '--ocr|--ocr-lang|--output|--output-dir' quorvel-cli -q -o 'x.pdf' --o
expect 'name|none' quorvel-cli --bookmarks n
expect '-|e.pdf|my scans|out' quorvel-cli -o ''
expect '-' quorvel-cli -o -
expect 'my scans|out' quorvel-cli -d ''
expect '' quorvel-cli --title ''
expect '--ocr|--ocr-lang' quorvel-cli --oc
TESSDATA_PREFIX="$work/tessdata" expect '' quorvel-cli --ocr-lang ''
mkdir tessdata && touch tessdata/eng.traineddata tessdata/deu.traineddata tessdata/osd.traineddata
TESSDATA_PREFIX="$work/tessdata" expect 'deu|eng' quorvel-cli --ocr-lang ''
TESSDATA_PREFIX="$work/tessdata" expect 'eng+deu' quorvel-cli --ocr-lang 'eng+d'
shopt -q extglob && { echo "FAILED: extglob left on" >&2; failures=$((failures + 1)); }
[[ $failures -eq 0 ]] && echo "completion: all cases passed"
exit $((failures > 0))
