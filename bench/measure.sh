# Sourced by the per-format bench scripts, which set $root to the repository (and $work to a
# scratch folder before measuring).
#
# ensure_cli: sets $cli to build/quorvel-cli, building it first when it is missing.
ensure_cli() {
  cli="$root/build/quorvel-cli"
  if [[ ! -x "$cli" ]]; then
    cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
    cmake --build "$root/build" -j2 --target quorvel-cli >/dev/null
  fi
}

# make_text_tiff PAGES OUT: a PAGES-page A4 300 dpi bilevel Group 4 TIFF of running text
# (rendered with pdftoppm -mono), made deterministically; the text's PDF stays in $work/text.pdf.
make_text_tiff() {
  local pages=$1 out=$2 pbm
  python3 "$root/bench/jbig2_text_pages.py" "$work/text.pdf" "$pages"
  pdftoppm -mono -r 300 "$work/text.pdf" "$work/page"
  for pbm in "$work"/page-*.pbm; do
    ppm2tiff -c g4 -R 300 "$pbm" "${pbm%.pbm}.tif"
    rm "$pbm"
  done
  tiffcp "$work"/page-*.tif "$out"
  rm "$work"/page-*.tif
}
#
# measure [--once-over SECONDS] COMMAND...: runs the command up to three times under GNU time
# (only once more while runs take longer than SECONDS) and prints "wall-seconds kilobytes
# cpu-seconds" of the fastest run, or "failed". CPU time is user + system: the steadier figure on
# a machine shared with other work.
measure() {
  local limit=""
  if [[ "${1:-}" == "--once-over" ]]; then limit=$2; shift 2; fi
  local best="" rss="" cpu=""
  for _ in 1 2 3; do
    if [[ -n "$best" && -n "$limit" ]] && awk -v b="$best" -v l="$limit" 'BEGIN {exit !(b > l)}'; then break; fi
    if ! /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"; then
      echo "failed"
      return
    fi
    local wall kb used
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {
             n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$work/time.txt")
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    used=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$work/time.txt")
    if [[ -z "$best" ]] || awk -v a="$wall" -v b="$best" 'BEGIN {exit !(a < b)}'; then
      best=$wall
      rss=$kb
      cpu=$used
    fi
  done
  echo "$best $rss $cpu"
}
