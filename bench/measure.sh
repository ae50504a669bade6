# Sourced by the per-format bench scripts (they set $work to a scratch folder first).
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
