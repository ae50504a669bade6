#!/usr/bin/env bash
# PNG conversion speed and peak memory, side by side with img2pdf, ImageMagick's convert and cat.
#
#   bench/png.sh
#
# Makes deterministic photo-like PNGs (bench/png-gen.cpp): RGB, palette and RGB-with-alpha at
# 6000 x 4000, plus RGB at 1500 x 1000 and 12000 x 8000 and RGB-with-alpha at 1500 x 1000 and
# 3000 x 2000 for scaling. Prints, per image, the fastest of three runs of each program (wall
# seconds, peak resident memory, output size; one run for programs slower than ten seconds),
# then two checks:
#   * pass-through memory (RGB, palette) does not grow with the image size;
#   * RGB-with-alpha time per megapixel stays flat as the image grows (no quadratic copying).
# Needs: GNU time, a C++ compiler, libpng-dev, qpdf; img2pdf and imagemagick (installed with
# apt-get when missing and running as root). Debian's ImageMagick policy forbids writing PDF; the
# script lifts that one rule for its own convert runs only (a private mount namespace), or marks
# convert as refused when it cannot. Builds build/quorvel-cli when it is missing.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-bench-png.XXXXXX")
trap 'rm -rf "$work"' EXIT
source "$root/bench/measure.sh"
ensure_cli
missing=()
command -v img2pdf >/dev/null || missing+=(img2pdf)
[[ -x /usr/bin/convert ]] || missing+=(imagemagick)
if ((${#missing[@]})) && [[ $(id -u) == 0 ]]; then
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# ImageMagick's convert with PDF output allowed (Debian's policy.xml refuses it), everything
# else of the policy kept. Only this script's own processes see the changed policy.
convert_cmd=()
if [[ -x /usr/bin/convert ]]; then
  policy=$(/usr/bin/convert -list policy 2>/dev/null | awk '/^Path: / {print $2; exit}')
  if [[ -n "$policy" && -f "$policy" ]] && grep -q 'rights="none" pattern="PDF"' "$policy"; then
    grep -v 'rights="none" pattern="PDF"' "$policy" >"$work/policy.xml"
    if unshare -m true 2>/dev/null; then
      convert_cmd=(unshare -m sh -c 'mount --bind "$0" "$1" && exec /usr/bin/convert "$2" "$3"'
                   "$work/policy.xml" "$policy")
    fi
  else
    convert_cmd=(sh -c 'exec /usr/bin/convert "$0" "$1"')
  fi
fi

echo "Making the test PNGs ..." >&2
c++ -O2 -std=c++17 "$root/bench/png-gen.cpp" -lpng -lm -o "$work/png-gen"
declare -a images=(
  "rgb 6000 4000" "palette 6000 4000" "rgba 6000 4000"
  "rgb 1500 1000" "rgb 12000 8000" "palette 1500 1000" "rgba 1500 1000" "rgba 3000 2000"
)
for spec in "${images[@]}"; do
  read -r kind w h <<<"$spec"
  "$work/png-gen" "$kind" "$w" "$h" "$work/$kind-${w}x$h.png"
done

mib() { awk -v b="$1" 'BEGIN {printf "%.1f", b / 1048576}'; }

# One table row: label, output file ("-" for none), command.
row() {
  local label=$1 out=$2
  shift 2
  [[ "$out" != - ]] && rm -f "$out"
  local result
  result=$(measure --once-over 10 "$@")
  if [[ "$result" == failed ]] || { [[ "$out" != - ]] && [[ ! -s "$out" ]]; }; then
    printf "  %-26s %9s\n" "$label" "failed"
    return
  fi
  local wall kb size="-"
  read -r wall kb _ <<<"$result"
  if [[ "$out" != - ]]; then
    size=$(mib "$(stat -c %s "$out")")
    qpdf --check "$out" >/dev/null 2>&1 || size="$size (qpdf: not clean)"
  fi
  printf "  %-26s %9s %10s %12s\n" "$label" "$wall" "$(awk -v k="$kb" 'BEGIN {printf "%.1f", k / 1024}')" "$size"
  last_wall=$wall
  last_kb=$kb
}

declare -A quorvel_wall quorvel_kb
table() {
  local name=$1 png="$work/$1.png"
  echo
  echo "== $name.png ($(mib "$(stat -c %s "$png")") MiB) =="
  printf "  %-26s %9s %10s %12s\n" "program" "wall s" "peak MiB" "output MiB"
  row "cat (read the file)" - cat "$png"
  row "quorvel-cli" "$work/q.pdf" "$cli" -q -f -o "$work/q.pdf" "$png"
  quorvel_wall[$name]=$last_wall
  quorvel_kb[$name]=$last_kb
  if [[ "${2:-}" == all ]]; then
    row "img2pdf" "$work/i.pdf" img2pdf -o "$work/i.pdf" "$png"
    if ((${#convert_cmd[@]})); then
      row "convert (ImageMagick)" "$work/c.pdf" "${convert_cmd[@]}" "$png" "$work/c.pdf"
    else
      printf "  %-26s %9s\n" "convert (ImageMagick)" "refused (PDF output forbidden by its policy)"
    fi
  fi
}

for name in rgb-6000x4000 palette-6000x4000 rgba-6000x4000; do table "$name" all; done
for name in rgb-1500x1000 rgb-12000x8000 palette-1500x1000 rgba-1500x1000 rgba-3000x2000; do table "$name"; done

echo
echo "== Pass-through memory against image size (quorvel-cli) =="
printf "  %-22s %12s %10s\n" "image" "megapixels" "peak MiB"
for name in rgb-1500x1000 rgb-6000x4000 rgb-12000x8000 palette-1500x1000 palette-6000x4000; do
  dims=${name#*-}
  printf "  %-22s %12s %10s\n" "$name" "$(awk -v d="$dims" 'BEGIN {split(d, a, "x"); printf "%.1f", a[1] * a[2] / 1e6}')" \
    "$(awk -v k="${quorvel_kb[$name]}" 'BEGIN {printf "%.1f", k / 1024}')"
done

echo
echo "== RGB with alpha: time per megapixel against image size (quorvel-cli) =="
printf "  %-22s %12s %9s %14s %10s\n" "image" "megapixels" "wall s" "ms/megapixel" "peak MiB"
for name in rgba-1500x1000 rgba-3000x2000 rgba-6000x4000; do
  dims=${name#*-}
  awk -v d="$dims" -v s="${quorvel_wall[$name]}" -v k="${quorvel_kb[$name]}" -v n="$name" 'BEGIN {
    split(d, a, "x"); mp = a[1] * a[2] / 1e6
    printf "  %-22s %12.1f %9.2f %14.1f %10.1f\n", n, mp, s, 1000 * s / mp, k / 1024 }'
done
