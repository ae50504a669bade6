#!/usr/bin/env bash
# The benchmark suite: quorvel-cli side by side with the copy limit (cat of the same files) and the
# peer tools img2pdf, tiff2pdf and ImageMagick's convert, on a generated corpus, in one run.
#
#   bench/suite.sh [--quick] [--runs N] [--corpus DIR] [--only GROUP...]
#
# The corpus (bench/make-corpus.cpp, deterministic) is written to DIR (default /tmp/quorvel-bench,
# outside the repository) once and reused while the generator and the mode are unchanged. Every
# command runs N times (default 3; once if it takes over 30 s, stopped after 180 s or
# $QUORVEL_BENCH_LIMIT) under /usr/bin/time; the table shows the medians of wall time
# and CPU time (user + system), the median peak resident memory, the output size, and Quorvel's
# wall time as a multiple of each peer's. A peer that refuses an input (exit status not 0, or no
# output) shows "refused". Then the targets, the one-PDF-per-image speed-up of -j, one-PDF mode
# with -j 1 against -j 2 (and -j nproc) per group with its own targets, a check that the PDFs are
# the same bytes and peak memory against -j (section one-pdf-j; BMP also over 10 files, beside the
# two-runs-at-once ceiling), and the memory of a one-PDF run over 1,000 and 10,000 small inputs.
# The copy groups (JPEG, PNG RGB, PNG palette) get a table of their own against cat, with the
# floor beside each: the time of inflating the same IDAT data with the check's inflater
# (bench/inflate-floor.cpp) divided by the cores (section copy). Then the start-up of a one-file
# run against cat and img2pdf (section startup), and what the checks of copied data cost in
# instructions on one core and on two, which no other load on the machine changes (section
# checks; needs valgrind). Section pdfa times --pdfa against the normal
# mode per group. Section compact sets --compact beside today's route and the strongest lossless
# coders (jpegtran for JPEGs; cjb2 and minidjvu for bilevel text pages), sizes and times.
#
# Debian's ImageMagick forbids writing PDF by policy and caps its pixel cache at 1 GiB of disk;
# convert runs in a private mount namespace where a bench policy (PDF allowed, larger caches) is
# bound over the system one, so nothing on the machine changes. Without root it shows "refused".
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$PWD"

corpus=/tmp/quorvel-bench
runs=3
quick=""
only=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --quick) quick="--quick" ;;
    --runs) runs="$2"; shift ;;
    --corpus) corpus="$2"; shift ;;
    --only) shift; while [[ $# -gt 0 && "$1" != --* ]]; do only+=("$1"); shift; done; continue ;;
    -h|--help) sed -n '2,24p' "$0"; exit 0 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

# --- Tools --------------------------------------------------------------------------------------
need=()
for p in img2pdf libtiff-tools imagemagick hyperfine time g++ libjpeg62-turbo-dev libpng-dev libtiff-dev libisal-dev qpdf valgrind \
         libjpeg-turbo-progs djvulibre-bin minidjvu poppler-utils; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [[ ${#need[@]} -gt 0 ]]; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq && $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
scripts/build.sh build >/dev/null
cli="$repo/build/quorvel-cli"
convert_bin=/usr/bin/convert  # /usr/local/bin/convert may be a stand-in

# --- Corpus -------------------------------------------------------------------------------------
mkdir -p "$corpus"
stamp="$(sha256sum bench/make-corpus.cpp | cut -c1-16)${quick:+-quick}"
if [[ "$(cat "$corpus/.stamp" 2>/dev/null)" != "$stamp" ]]; then
  echo "Generating the corpus in $corpus ${quick:+(quick)} ..." >&2
  rm -rf "${corpus:?}"/*
  g++ -O2 -std=c++20 -o "$corpus/.make-corpus" bench/make-corpus.cpp -ljpeg -lpng -ltiff
  "$corpus/.make-corpus" "$corpus" $quick
  echo "$stamp" >"$corpus/.stamp"
fi
out="$corpus/.out"
rm -rf "$out"; mkdir -p "$out"
g++ -O2 -std=c++20 -o "$out/.inflate-floor" bench/inflate-floor.cpp -lisal

# ImageMagick's bench policy.
impolicy="$corpus/.im-policy.xml"
cat >"$impolicy" <<'EOF'
<policymap>
  <policy domain="coder" rights="read|write" pattern="PDF" />
  <policy domain="resource" name="memory" value="4GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="4GP"/>
</policymap>
EOF
im_convert="$corpus/.im-convert"
printf '#!/bin/sh\nexec unshare -m sh -c %s %s %s "$@"\n' \
  "'mount --bind \"\$0\" /etc/ImageMagick-6/policy.xml && exec \"\$@\"'" "$impolicy" "$convert_bin" >"$im_convert"
chmod +x "$im_convert"

# --- Measuring ----------------------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure NAME OUTPUT COMMAND...: runs the command $runs times (once when a run takes longer than
# $slow seconds; a run is stopped after $limit seconds); sets m_wall, m_cpu, m_rss (MiB), m_size
# (MiB) and m_runs, or m_wall=refused / "timed out" with m_why.
limit=${QUORVEL_BENCH_LIMIT:-180}
slow=30
measure() {
  local name="$1" output="$2"; shift 2
  local i walls=() cpus=() rsses=() t="$out/.time" log="$out/.log"
  m_why=""; m_runs=0
  for ((i = 0; i < runs; i++)); do
    rm -rf "$output"
    local start end status=0
    start=$(date +%s%N)
    /usr/bin/time -f "%e %U %S %M" -o "$t" timeout -k 5 "$limit" "$@" >"$log" 2>&1 || status=$?
    end=$(date +%s%N)
    if [[ $status -eq 124 || $status -eq 137 ]]; then
      m_wall="timed out"; m_cpu=""; m_rss=""; m_size=""
      m_why="stopped after $limit s"
      return 0
    fi
    if [[ $status -ne 0 || ! -s "$output" ]]; then
      m_wall=refused; m_cpu=""; m_rss=""; m_size=""
      m_why="$(grep -v '^Command exited' "$log" | head -c 300 | tr '\n' ' ')"
      return 0
    fi
    read -r wall user sys rss <"$t"
    wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')  # finer than %e
    walls+=("$wall"); cpus+=("$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"); rsses+=("$rss")
    m_runs=$((m_runs + 1))
    awk -v w="$wall" -v s="$slow" 'BEGIN { exit !(w > s) }' && break
  done
  m_wall=$(printf '%s\n' "${walls[@]}" | median)
  m_cpu=$(printf '%s\n' "${cpus[@]}" | median)
  m_rss=$(printf '%s\n' "${rsses[@]}" | median | awk '{ printf "%.1f", $1 / 1024 }')
  m_size=$(du -sb "$output" | awk '{ printf "%.2f", $1 / 1048576 }')
}

table=()      # rows of the results table
targets=()    # rows of the targets table
notes=()
declare -A wall cpu rss

row() {  # group tool
  local group="$1" tool="$2" ratio="–"
  if [[ "$tool" != quorvel* && "$m_wall" != refused && -n "${wall[$group/quorvel]:-}" && "${wall[$group/quorvel]}" != refused ]]; then
    ratio=$(awk -v q="${wall[$group/quorvel]}" -v p="$m_wall" 'BEGIN { if (p > 0) printf "%.2f×", q / p; else print "–" }')
  fi
  if [[ "$m_wall" == refused || "$m_wall" == "timed out" ]]; then
    if [[ "$m_wall" == "timed out" && -n "${wall[$group/quorvel]:-}" && "${wall[$group/quorvel]}" != refused ]]; then
      ratio=$(awk -v q="${wall[$group/quorvel]}" -v p="$limit" 'BEGIN { printf "< %.3f×", q / p }')
    fi
    table+=("| $group | $tool | $m_wall | | | | $ratio |")
    notes+=("$tool on $group: ${m_why:-no output}")
  else
    local mark=""
    [[ $m_runs -lt $runs ]] && mark=" (1 run)"
    table+=("| $group | $tool | $m_wall$mark | $m_cpu | $m_rss | $m_size | $ratio |")
  fi
  echo "    ${table[-1]}" >&2
  wall[$group/$tool]="$m_wall"; cpu[$group/$tool]="$m_cpu"; rss[$group/$tool]="$m_rss"
}

wanted() { [[ ${#only[@]} -eq 0 ]] && return 0; local g; for g in "${only[@]}"; do [[ "$g" == "$1" ]] && return 0; done; return 1; }

# group NAME FOLDER TIFF2PDF-OPTIONS|- : every tool on the files of FOLDER
group() {
  local name="$1" folder="$corpus/$2" t2p="$3"
  wanted "$2" || return 0
  local files=("$folder"/*)
  echo "  $name (${#files[@]} files) ..." >&2
  cat "${files[@]}" >/dev/null  # every tool starts from the page cache
  measure quorvel "$out/q.pdf" "$cli" -q -f -o "$out/q.pdf" "${files[@]}"; row "$name" quorvel
  if [[ "$2" == tiff-jpeg && "$m_wall" != refused && "$m_wall" != "timed out" ]]; then
    local verdict=met streams
    streams=$(python3 bench/tiff_jpeg_streams.py "${files[0]}" "$out/q.pdf") || verdict="**missed**"
    targets+=("| TIFF JPEG: page streams are the TIFF's JPEG data | $streams | $verdict |")
  fi
  if [[ "$2" == tiff-bilevel ]]; then
    measure quorvel "$out/qj.pdf" "$cli" -q -f --jbig2 -o "$out/qj.pdf" "${files[@]}"; row "$name" "quorvel --jbig2"
  fi
  measure cat "$out/cat" sh -c 'cat "$@" >"$0"' "$out/cat" "${files[@]}"; row "$name" cat
  measure img2pdf "$out/i.pdf" img2pdf -o "$out/i.pdf" "${files[@]}"; row "$name" img2pdf
  if [[ "$t2p" != - ]]; then
    local label="tiff2pdf${t2p:+ $t2p}"
    # shellcheck disable=SC2086
    measure tiff2pdf "$out/t.pdf" tiff2pdf $t2p -o "$out/t.pdf" "${files[0]}"; row "$name" "$label"
  fi
  measure convert "$out/c.pdf" "$im_convert" "${files[@]}" "$out/c.pdf"; row "$name" convert
}

echo "Timing ($runs runs each) ..." >&2
group "JPEG" jpeg -
group "PNG RGB" png-rgb -
group "PNG palette" png-palette -
group "PNG RGBA" png-rgba -
group "BMP 24-bit" bmp -
group "TIFF bilevel" tiff-bilevel ""
group "TIFF Group 4" tiff-g4 ""
group "TIFF gray LZW" tiff-gray "-z"
group "TIFF RGB LZW" tiff-rgb "-j -q 80"
group "TIFF JPEG" tiff-jpeg ""

# --- Targets ------------------------------------------------------------------------------------
target() {  # description group peer-tool limit-factor
  local text="$1" group="$2" peer="$3" factor="$4"
  local q="${wall[$group/quorvel]:-}" p="${wall[$group/$peer]:-}"
  [[ -z "$q" || -z "$p" ]] && return 0
  if [[ "$p" == "timed out" && "$q" != refused ]]; then
    p="$limit"
  fi
  if [[ "$q" == refused || "$p" == refused || "$q" == "timed out" ]]; then
    targets+=("| $text | – | not measured ($group: ${q/refused/quorvel refused} / $p) |"); return 0
  fi
  local ratio verdict
  ratio=$(awk -v q="$q" -v p="$p" 'BEGIN { printf "%.2f", q / p }')
  verdict=$(awk -v r="$ratio" -v f="$factor" 'BEGIN { print (r <= f) ? "met" : "**missed**" }')
  targets+=("| $text | ${ratio}× | $verdict |")
}
memory_target() {  # group
  local group="$1" q="${rss[$1/quorvel]:-}" lowest="" who="" key tool
  [[ -z "$q" || "$q" == "" ]] && return 0
  for key in "${!rss[@]}"; do
    [[ "$key" != "$group/"* ]] && continue
    tool="${key#"$group/"}"
    [[ "$tool" == quorvel* || "$tool" == cat || -z "${rss[$key]}" ]] && continue
    if [[ -z "$lowest" ]] || awk -v a="${rss[$key]}" -v b="$lowest" 'BEGIN { exit !(a < b) }'; then lowest="${rss[$key]}"; who="$tool"; fi
  done
  [[ -z "$lowest" ]] && return 0
  local verdict
  verdict=$(awk -v q="$q" -v l="$lowest" 'BEGIN { print (q < l) ? "met" : "**missed**" }')
  targets+=("| $group: peak memory below the lowest peer's ($who $lowest MiB) | $q MiB | $verdict |")
}
target "JPEG: at most 1.3× cat" "JPEG" cat 1.3
target "PNG RGB: at most 2.5× cat (every check on)" "PNG RGB" cat 2.5
target "PNG palette: at most 2× cat (every check on)" "PNG palette" cat 2
target "PNG RGBA: at most ½ of convert" "PNG RGBA" convert 0.5
target "BMP: at most ½ of convert" "BMP 24-bit" convert 0.5
target "Bilevel pages to Group 4: no slower than tiff2pdf" "TIFF bilevel" tiff2pdf 1
if [[ -n "${rss[TIFF bilevel/quorvel]:-}" ]]; then
  targets+=("| Bilevel to Group 4: peak memory under 60 MiB | ${rss[TIFF bilevel/quorvel]} MiB | $(awk -v m="${rss[TIFF bilevel/quorvel]}" 'BEGIN { print (m < 60) ? "met" : "**missed**" }') |")
fi
target "TIFF gray: no slower than tiff2pdf -z" "TIFF gray LZW" "tiff2pdf -z" 1
target "TIFF RGB: no slower than tiff2pdf -j -q 80" "TIFF RGB LZW" "tiff2pdf -j -q 80" 1
target "TIFF Group 4: no slower than tiff2pdf (its check on)" "TIFF Group 4" tiff2pdf 1
target "TIFF JPEG: faster than tiff2pdf" "TIFF JPEG" tiff2pdf 1
for g in "JPEG" "PNG RGB" "PNG palette" "PNG RGBA" "BMP 24-bit" "TIFF bilevel" "TIFF Group 4" "TIFF gray LZW" "TIFF RGB LZW" "TIFF JPEG"; do
  memory_target "$g"
done

# --- Copy groups: against cat, with the floor ----------------------------------------------------
# A copied file is read, checked and written. cat only reads and writes; the PNG checks must also
# inflate every byte, which on N cores takes at least the single-core inflate time ÷ N (the floor).
copyrows=()
if true; then  # whatever copy groups ran
  for spec in "JPEG|jpeg" "PNG RGB|png-rgb" "PNG palette|png-palette"; do
    IFS='|' read -r name folder <<<"$spec"
    q="${wall[$name/quorvel]:-}" c="${wall[$name/cat]:-}"
    [[ -z "$q" || -z "$c" || ! "$q" =~ ^[0-9.]+$ || ! "$c" =~ ^[0-9.]+$ ]] && continue
    floor="–" inflate="–" overfloor="–"
    if [[ "$folder" == png-* ]]; then
      inflate=$("$out/.inflate-floor" "$corpus/$folder"/*)
      floor=$(awk -v i="$inflate" -v n="$(nproc)" 'BEGIN { printf "%.3f", i / n }')
      overfloor=$(awk -v q="$q" -v f="$floor" 'BEGIN { if (f > 0) printf "%.2f×", q / f; else print "–" }')
    fi
    copyrows+=("| $name | $q | $c | $(awk -v q="$q" -v c="$c" 'BEGIN { printf "%.2f×", q / c }') | $inflate | $floor | $overfloor | ${rss[$name/quorvel]:-} |")
  done
fi

# --- Start-up: a one-file run against cat and img2pdf ---------------------------------------------
startup=()
if wanted startup; then
  echo "  start-up ..." >&2
  small="$corpus/scale-1000/00001.jpg"
  startup_runs=${QUORVEL_STARTUP_RUNS:-100}
  per_run() {  # COMMAND...: milliseconds per run, the median of three rounds of $startup_runs runs
    local rounds=() r i start end
    for ((r = 0; r < 3; r++)); do
      start=$(date +%s%N)
      for ((i = 0; i < startup_runs; i++)); do "$@" >/dev/null 2>&1 || { echo failed; return; }; done
      end=$(date +%s%N)
      rounds+=("$(awk -v a="$start" -v b="$end" -v n="$startup_runs" 'BEGIN { printf "%.2f", (b - a) / 1e6 / n }')")
    done
    printf '%s\n' "${rounds[@]}" | median
  }
  sq=$(per_run "$cli" -q -f -o "$out/small.pdf" "$small")
  sc=$(per_run sh -c 'exec cat "$1" >"$2"' _ "$small" "$out/small.cat")
  # img2pdf refuses a page under 3 points, which the 8 x 8 image at its 300 dpi gives: 72 dpi.
  si=$(per_run img2pdf -s 72dpi -o "$out/small-i.pdf" "$small")
  startup+=("| quorvel-cli -q -o x.pdf small.jpg | $sq |" "| cat small.jpg > x | $sc |" "| img2pdf -s 72dpi -o x.pdf small.jpg | $si |")
  if [[ "$sq" =~ ^[0-9.]+$ ]]; then
    targets+=("| Start-up of a one-file run: at most 7 ms | $sq ms | $(awk -v q="$sq" 'BEGIN { print (q <= 7) ? "met" : "**missed**" }') |")
  fi
fi

# --- What the checks cost: instructions on one core and on two ------------------------------------
# Counted by callgrind (user-space instructions of every thread), which no other load on the
# machine changes. With -j 1 the writer checks as it copies; with -j 2 the workers check while the
# writer copies file to file: the writer's column is what stays on the critical path.
checkrows=()
if wanted checks && command -v valgrind >/dev/null; then
  echo "  checks of copied data (callgrind) ..." >&2
  threads_ir() {  # -j FILES...: "total writer workers" in millions of instructions
    rm -f "$out"/.cg.*
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/.cg" -q \
      "$cli" -q -f -j "$1" -o "$out/cg.pdf" "${@:2}" >/dev/null 2>&1 || { echo "failed"; return; }
    local files=("$out"/.cg-*) main rest=0 f v
    main=$(awk '/^totals:/ { print $2 }' "${files[0]}")
    for f in "${files[@]:1}"; do v=$(awk '/^totals:/ { print $2 }' "$f"); rest=$((rest + v)); done
    awk -v m="$main" -v r="$rest" 'BEGIN { printf "%.1f %.1f %.1f", (m + r) / 1e6, m / 1e6, r / 1e6 }'
    rm -f "$out"/.cg-* "$out/cg.pdf"
  }
  for spec in "JPEG|jpeg" "PNG RGB|png-rgb" "PNG palette|png-palette"; do
    IFS='|' read -r name folder <<<"$spec"
    read -r t1 w1 _ <<<"$(threads_ir 1 "$corpus/$folder"/*)"
    read -r t2 w2 k2 <<<"$(threads_ir 2 "$corpus/$folder"/*)"
    checkrows+=("| $name | $t1 | $t2 | $w2 | $k2 |")
    echo "    ${checkrows[-1]}" >&2
  done
fi

# --- One PDF per image: -j 1 against -j nproc ------------------------------------------------------
parallel=()
if wanted per-image; then
  echo "  one PDF per image ..." >&2
  # Links with names unique across the groups: inputs that would write the same PDF name are
  # converted one after another, in list order, even with -j.
  rm -rf "$out/per-image-inputs"; mkdir -p "$out/per-image-inputs"
  for g in jpeg png-rgb png-rgba png-palette bmp; do
    for f in "$corpus/$g"/*; do ln -s "$f" "$out/per-image-inputs/$g-${f##*/}"; done
  done
  files=("$out/per-image-inputs"/*)
  n=$(nproc)
  measure "-j 1" "$out/per1" sh -c 'mkdir -p "$0" && exec "$@"' "$out/per1" "$cli" -q -f -j 1 -d "$out/per1" "${files[@]}"
  w1="$m_wall"
  parallel+=("| -j 1 | $m_wall | $m_cpu | $m_rss | $m_size |")
  measure "-j $n" "$out/pern" sh -c 'mkdir -p "$0" && exec "$@"' "$out/pern" "$cli" -q -f -j "$n" -d "$out/pern" "${files[@]}"
  parallel+=("| -j $n | $m_wall | $m_cpu | $m_rss | $m_size |")
  if [[ "$w1" != refused && "$m_wall" != refused ]]; then
    speedup=$(awk -v a="$w1" -v b="$m_wall" 'BEGIN { printf "%.2f", a / b }')
    parallel+=("" "Speed-up with -j $n: ${speedup}× (${#files[@]} files, $n cores)")
  fi
fi

# --- One PDF: -j 1 against -j 2 -----------------------------------------------------------------------
# One-PDF mode prepares pages on -j workers and writes them in list order: the decoding groups
# should scale, the pass-through ones cost what they cost with one worker, and the PDF is the
# same whatever -j is (creation date aside).
onepdf=()          # rows of the -j table
onepdf_targets=()  # its target lines
onepdf_memory=()   # peak memory against -j on one group
onepdf_header=""
onepdf_rule=""
if wanted one-pdf-j; then
  echo "  one PDF: -j 1 against -j 2 ..." >&2
  # Groups of this section also named after --only: just those; else every group of the section.
  onepdf_named=0
  for g in ${only[@]+"${only[@]}"}; do
    case "$g" in tiff-gray|tiff-rgb|tiff-bilevel|png-rgba|bmp|bmp-10|jpeg|png-rgb|png-palette|tiff-g4) onepdf_named=1 ;; esac
  done
  in_onepdf() { [[ $onepdf_named -eq 0 ]] || wanted "$1"; }
  # The PDF with its creation date replaced, for cmp.
  masked() { LC_ALL=C sed "s|/CreationDate (D:[0-9]\{14\}[-+Z][0-9][0-9]'[0-9][0-9]')|/CreationDate (masked)|" "$1" >"$2"; }
  peer_wall() {  # group: the fastest peer's wall time in the main table of this run, else –
    local best="" key tool
    for key in "${!wall[@]}"; do
      [[ "$key" != "$1/"* ]] && continue
      tool="${key#"$1/"}"
      [[ "$tool" == quorvel* || "$tool" == cat || "${wall[$key]}" == refused || "${wall[$key]}" == "timed out" ]] && continue
      if [[ -z "$best" ]] || awk -v a="${wall[$key]}" -v b="${best%% *}" 'BEGIN { exit !(a < b) }'; then best="${wall[$key]} ($tool)"; fi
    done
    echo "${best:-–}"
  }
  n=$(nproc)
  jobs=(1 2)
  [[ $n -gt 2 ]] && jobs+=("$n")
  onepdf_header="| Group | -j 1 wall s | -j 2 wall s | Speed-up | Two -j 1 runs at once | -j 1 peak MiB | -j 2 peak MiB |"
  onepdf_rule="|---|---:|---:|---:|---:|---:|---:|"
  if [[ $n -gt 2 ]]; then
    onepdf_header+=" -j $n wall s | -j $n peak MiB |"; onepdf_rule+="---:|---:|"
  fi
  onepdf_header+=" Fastest peer wall s | Same bytes |"; onepdf_rule+="---:|---|"
  # BMP over ten files at least (links to the group's files in turn): enough pages for the
  # workers' start and end to weigh little.
  mkdir -p "$out/bmp-10"
  bmps=("$corpus/bmp"/*)
  for ((k = 0; k < 10 || k < ${#bmps[@]}; k++)); do
    ln -sf "${bmps[k % ${#bmps[@]}]}" "$out/bmp-10/$(printf '%02d' "$k").bmp"
  done
  # name|folder|decode or pass|extra option
  for spec in "TIFF gray LZW|tiff-gray|decode|" "TIFF RGB LZW|tiff-rgb|decode|" "TIFF bilevel|tiff-bilevel|decode|" \
              "TIFF bilevel --jbig2|tiff-bilevel|decode|--jbig2" "PNG RGBA|png-rgba|decode|" "BMP 24-bit|bmp|decode|" "BMP 24-bit, 10 files|bmp-10|decode|" \
              "JPEG|jpeg|pass|" "PNG RGB|png-rgb|pass|" "PNG palette|png-palette|pass|" "TIFF Group 4|tiff-g4|pass|"; do
    IFS='|' read -r name folder kind extra <<<"$spec"
    in_onepdf "$folder" || continue
    if [[ -d "$out/$folder" ]]; then files=("$out/$folder"/*); else files=("$corpus/$folder"/*); fi
    cat "${files[@]}" >/dev/null
    # The runs alternate (-j 1, -j 2, [-j N,] two -j 1 runs at once, then again): the machine's
    # speed wanders from minute to minute, and alternating lets every column see the same machine.
    declare -A jw=() jr=() jwalls=() jrsses=() failed=()
    same=yes
    for ((r = 0; r < runs; r++)); do
      for j in "${jobs[@]}" pair; do
        [[ -n "${failed[$j]:-}" ]] && continue
        if [[ $j == pair ]]; then
          # Two -j 1 runs of the whole group side by side: how much more work two cores of this
          # machine do at once than one — the most any -j 2 speed-up can reach here.
          # shellcheck disable=SC2016
          runs=1 measure "two at once" "$out/pair-a.pdf" bash -c \
            'cli=$1 extra=$2 a=$3 b=$4; shift 4
             "$cli" -q -f $extra -j 1 -o "$b" "$@" & other=$!
             "$cli" -q -f $extra -j 1 -o "$a" "$@"; first=$?
             wait $other; exit $((first | $?))' _ "$cli" "$extra" "$out/pair-a.pdf" "$out/pair-b.pdf" "${files[@]}"
        else
          # shellcheck disable=SC2086
          runs=1 measure "-j $j" "$out/onepdf-$j.pdf" "$cli" -q -f $extra -j "$j" -o "$out/onepdf-$j.pdf" "${files[@]}"
        fi
        if [[ "$m_wall" == refused || "$m_wall" == "timed out" ]]; then
          failed[$j]="$m_wall"; same=no; notes+=("one PDF -j $j on $name: ${m_why:-no output}"); continue
        fi
        jwalls[$j]+="$m_wall "; jrsses[$j]+="$m_rss "
        if [[ $j != pair && $r -eq 0 ]]; then
          masked "$out/onepdf-$j.pdf" "$out/onepdf-$j.masked"
          [[ $j -ne 1 ]] && ! cmp -s "$out/onepdf-1.masked" "$out/onepdf-$j.masked" && same=no
        fi
      done
    done
    for j in "${jobs[@]}" pair; do
      if [[ -n "${failed[$j]:-}" ]]; then jw[$j]="${failed[$j]}"; jr[$j]=""; continue; fi
      jw[$j]=$(printf '%s\n' ${jwalls[$j]} | median)
      jr[$j]=$(printf '%s\n' ${jrsses[$j]} | median)
    done
    capacity="–"
    if [[ "${jw[1]}" =~ ^[0-9.]+$ && "${jw[pair]}" =~ ^[0-9.]+$ ]]; then
      capacity=$(awk -v a="${jw[1]}" -v b="${jw[pair]}" 'BEGIN { printf "%.2f×", 2 * a / b }')
    fi
    speedup="–"
    if [[ "${jw[1]}" =~ ^[0-9.]+$ && "${jw[2]}" =~ ^[0-9.]+$ ]]; then
      speedup=$(awk -v a="${jw[1]}" -v b="${jw[2]}" 'BEGIN { printf "%.2f", a / b }')
    fi
    shown="–"
    [[ "$speedup" != "–" ]] && shown="${speedup}×"
    line="| $name | ${jw[1]} | ${jw[2]} | $shown | $capacity | ${jr[1]} | ${jr[2]} |"
    [[ $n -gt 2 ]] && line+=" ${jw[$n]} | ${jr[$n]} |"
    line+=" $(peer_wall "$(sed 's/ --jbig2$//; s/, 10 files$//' <<<"$name")") | $same |"
    onepdf+=("$line")
    echo "    $line" >&2
    if [[ "$folder" == bmp-10 ]]; then want=1.75; text="$name: -j 2 at least 1.75× as fast as -j 1 (ceiling: two -j 1 runs at once, $capacity)"
    elif [[ "$kind" == decode ]]; then want=1.70; text="$name: -j 2 at least 1.70× as fast as -j 1"
    else want=0.95; text="$name: -j 2 no slower than -j 1 (at least 0.95×, noise allowed)"; fi
    if [[ "$speedup" == "–" ]]; then
      onepdf_targets+=("| $text | – | not measured |")
    else
      onepdf_targets+=("| $text | ${speedup}× | $(awk -v r="$speedup" -v w="$want" 'BEGIN { print (r >= w) ? "met" : "**missed**" }') |")
    fi
    [[ "$same" == yes ]] || onepdf_targets+=("| $name: the same PDF with every -j (creation date aside) | differs | **missed** |")
    rm -f "$out"/onepdf-*.pdf "$out"/onepdf-*.masked "$out"/pair-?.pdf
  done
  if in_onepdf tiff-rgb; then
    files=("$corpus/tiff-rgb"/*)
    for j in 1 2 4 8; do
      measure "-j $j" "$out/onepdf-n.pdf" "$cli" -q -f -j "$j" -o "$out/onepdf-n.pdf" "${files[@]}"
      onepdf_memory+=("| -j $j | $m_wall | $m_cpu | $m_rss |")
    done
    rm -f "$out/onepdf-n.pdf"
  fi
fi

# --- Scale: memory over many small inputs -------------------------------------------------------------
scale=()
if wanted scale; then
  echo "  1,000 and 10,000 small inputs ..." >&2
  measure "1000" "$out/s1.pdf" "$cli" -q -f -o "$out/s1.pdf" "$corpus/scale-1000"
  r1="$m_rss"; scale+=("| 1,000 | $m_wall | $m_cpu | $m_rss | $m_size |")
  measure "10000" "$out/s10.pdf" "$cli" -q -f -o "$out/s10.pdf" "$corpus/scale-10000"
  r10="$m_rss"; scale+=("| 10,000 | $m_wall | $m_cpu | $m_rss | $m_size |")
  if [[ "$r1" != "" && "$r10" != "" ]]; then
    per=$(awk -v a="$r1" -v b="$r10" 'BEGIN { printf "%.0f", (b - a) * 1048576 / 9000 }')
    check="qpdf --check: $(qpdf --check "$out/s10.pdf" >/dev/null 2>&1 && echo passed || echo FAILED)"
    scale+=("" "Growth from 1,000 to 10,000 pages: about $per bytes of peak memory per page ($check on the 10,000-page file).")
  fi
fi

# --- Archival PDF/A against the normal mode -------------------------------------------------------
# --pdfa adds document-level objects (XMP, the sRGB profile written once, a CMYK profile only for
# CMYK images) and changes no page's coding, so it should cost next to nothing: at most 1.05x the
# normal mode's time on every group. The two modes alternate, run by run.
pdfa=()
pdfa_targets=()
if wanted pdfa; then
  echo "  archival PDF/A against the normal mode ..." >&2
  for spec in "JPEG:jpeg" "PNG RGB:png-rgb" "PNG palette:png-palette" "PNG RGBA:png-rgba" "BMP 24-bit:bmp" \
              "TIFF bilevel:tiff-bilevel" "TIFF Group 4:tiff-g4" "TIFF gray LZW:tiff-gray" "TIFF RGB LZW:tiff-rgb" \
              "TIFF JPEG:tiff-jpeg"; do
    name="${spec%%:*}" folder="$corpus/${spec#*:}"
    [[ -d "$folder" ]] || continue
    files=("$folder"/*)
    cat "${files[@]}" >/dev/null
    normal_walls=() pdfa_walls=()
    all_runs=$runs; runs=1  # one measured run at a time, the modes taking turns
    for ((turn = 0; turn < all_runs; turn++)); do
      for mode in normal pdfa; do
        flag=""; [[ $mode == pdfa ]] && flag="--pdfa"
        measure "$mode" "$out/pdfa-$mode.pdf" "$cli" -q -f $flag -o "$out/pdfa-$mode.pdf" "${files[@]}"
        if [[ $mode == normal ]]; then normal_walls+=("$m_wall"); else pdfa_walls+=("$m_wall"); fi
      done
    done
    runs=$all_runs
    wn=$(printf '%s\n' "${normal_walls[@]}" | median)
    wp=$(printf '%s\n' "${pdfa_walls[@]}" | median)
    extra=$(( $(stat -c %s "$out/pdfa-pdfa.pdf") - $(stat -c %s "$out/pdfa-normal.pdf") ))
    ratio=$(awk -v a="$wp" -v b="$wn" 'BEGIN { printf "%.3f", a / b }')
    line="| $name | $wn | $wp | ${ratio}× | $extra |"
    pdfa+=("$line")
    echo "    $line" >&2
    pdfa_targets+=("| $name: --pdfa at most 1.05× the normal mode | ${ratio}× | $(awk -v r="$ratio" 'BEGIN { print (r <= 1.05) ? "met" : "**missed**" }') |")
  done
  rm -f "$out"/pdfa-*.pdf
fi

# --- Compact: --compact against today's route and the strongest lossless coders -----------------
# Sizes and times side by side, per kind of page: quorvel as it is, quorvel --compact, and the
# peers. JPEG files: jpegtran -copy none -optimize -progressive, file by file (the limit of lossless
# re-coding; --compact keeps the markers that decide the colours, so it may stay a little above).
# Bilevel pages: cjb2 -lossless page by page, minidjvu (lossless; one dictionary per 10 pages by
# default) and minidjvu -l, which is LOSSY (-l is --lossy: it matches and substitutes similar
# symbols, smooths and erodes), shown because it is the figure often quoted. Inputs: the corpus
# groups, N generated text pages (300 dpi A4, pdftoppm -mono; 100, or 10 with --quick), and the
# real bilevel scans of ../shared/ocr-pages when that folder is there. Sizes in bytes; the rows of
# quorvel --compact on bilevel pages follow whatever coding --compact gives them at the time.
compact=()
compact_targets=()
# compact_measure GROUP TOOL OUTPUT COMMAND...: measures and adds a row (bytes of OUTPUT, a file or
# a folder); sets c_bytes.
compact_measure() {
  local group="$1" tool="$2" output="$3"; shift 3
  measure "$tool" "$output" "$@"
  if [[ "$m_wall" == refused || "$m_wall" == "timed out" ]]; then
    c_bytes=""
    compact+=("| $group | $tool | $m_wall | | | |")
    notes+=("$tool on $group (compact): ${m_why:-no output}")
  else
    c_bytes=$(du -sb "$output" | cut -f1)
    compact+=("| $group | $tool | $m_wall | $m_cpu | $m_rss | $c_bytes |")
  fi
  echo "    ${compact[-1]}" >&2
}
compact_target() {  # text value limit
  compact_targets+=("| $1 | $2 | $(awk -v v="${2%×}" -v l="$3" 'BEGIN { print (v != "" && v <= l) ? "met" : "**missed**" }') |")
}
ratio_of() { awk -v a="$1" -v b="$2" 'BEGIN { if (a != "" && b > 0) printf "%.3f×", a / b }'; }
# compact_bilevel GROUP PBM-FOLDER INPUT...: the bilevel rows; the peers read the PBM pages.
compact_bilevel() {
  local group="$1" pbms="$2"; shift 2
  local pages=("$pbms"/*.pbm) plain="" mini=""
  compact_measure "$group" quorvel "$out/k-plain.pdf" "$cli" -q -f -o "$out/k-plain.pdf" "$@"; plain=$c_bytes
  compact_measure "$group" "quorvel --jbig2" "$out/k-jbig2.pdf" "$cli" -q -f --jbig2 -o "$out/k-jbig2.pdf" "$@"
  compact_measure "$group" "quorvel --compact" "$out/k-compact.pdf" "$cli" -q -f --compact -o "$out/k-compact.pdf" "$@"
  local compact_bytes=$c_bytes compact_wall=$m_wall
  compact_measure "$group" "cjb2 -lossless, page by page" "$out/k-cjb2" sh -c \
    'mkdir -p "$0" && for f; do cjb2 -lossless "$f" "$0/${f##*/}.djvu" || exit 1; done' "$out/k-cjb2" "${pages[@]}"
  compact_measure "$group" "minidjvu (lossless)" "$out/k-minidjvu.djvu" minidjvu "${pages[@]}" "$out/k-minidjvu.djvu"
  mini=$c_bytes; local mini_wall=$m_wall
  compact_measure "$group" "minidjvu -l (lossy)" "$out/k-minidjvu-l.djvu" minidjvu -l "${pages[@]}" "$out/k-minidjvu-l.djvu"
  [[ -n "$compact_bytes" && -n "$plain" ]] && compact_target "$group: --compact no larger than today" "$(ratio_of "$compact_bytes" "$plain")" 1
  if [[ -n "$compact_bytes" && -n "$mini" ]]; then
    compact_target "$group: --compact at most 1.0× minidjvu's lossless size" "$(ratio_of "$compact_bytes" "$mini")" 1
  fi
  if [[ -n "$compact_bytes" && -n "$c_bytes" ]]; then
    compact_target "$group: --compact at most 1.0× minidjvu -l's (lossy) size" "$(ratio_of "$compact_bytes" "$c_bytes")" 1
  fi
  if [[ "$compact_wall" =~ ^[0-9.]+$ && "$mini_wall" =~ ^[0-9.]+$ ]]; then
    compact_target "$group: --compact at most the time of minidjvu" "$(ratio_of "$compact_wall" "$mini_wall")" 1
  fi
  rm -rf "$out"/k-*
}
if wanted compact; then
  echo "  compact ..." >&2
  for spec in "JPEG:jpeg" "PNG RGB:png-rgb" "PNG palette:png-palette" "TIFF gray LZW:tiff-gray" "TIFF RGB LZW:tiff-rgb"; do
    name="${spec%%:*}" folder="$corpus/${spec#*:}"
    [[ -d "$folder" ]] || continue
    files=("$folder"/*)
    cat "${files[@]}" >/dev/null
    compact_measure "$name" quorvel "$out/k-plain.pdf" "$cli" -q -f -o "$out/k-plain.pdf" "${files[@]}"; plain=$c_bytes
    compact_measure "$name" "quorvel --compact" "$out/k-compact.pdf" "$cli" -q -f --compact -o "$out/k-compact.pdf" "${files[@]}"
    small=$c_bytes
    [[ -n "$small" && -n "$plain" ]] && compact_target "$name: --compact no larger than today" "$(ratio_of "$small" "$plain")" 1
    if [[ "$name" == JPEG ]] && command -v jpegtran >/dev/null; then
      compact_measure "$name" "jpegtran -copy none -optimize -progressive" "$out/k-jpegtran" sh -c \
        'mkdir -p "$0" && for f; do jpegtran -copy none -optimize -progressive -outfile "$0/${f##*/}" "$f" || exit 1; done' \
        "$out/k-jpegtran" "${files[@]}"
      # Today's PDF holds the files byte for byte: what it has beyond them is the PDF around them,
      # the same with --compact; the rest of the compact PDF is its JPEG data.
      originals=$(cat "${files[@]}" | wc -c)
      if [[ -n "$small" && -n "$plain" && -n "$c_bytes" ]]; then
        compact_target "JPEG: --compact's JPEG data within 1 % of jpegtran's" \
          "$(ratio_of "$((small - (plain - originals)))" "$c_bytes")" 1.01
      fi
    fi
    rm -rf "$out"/k-*
  done
  # Bilevel text pages, made here, and the real scans.
  textdir="$corpus/.compact-text${quick:+-quick}"
  text_pages=100; [[ -n "$quick" ]] && text_pages=10
  if [[ ! -f "$textdir/.done" ]]; then
    rm -rf "$textdir"; mkdir -p "$textdir/pbm" "$textdir/tif"
    python3 bench/jbig2_text_pages.py "$textdir/text.pdf" "$text_pages"
    pdftoppm -mono -r 300 "$textdir/text.pdf" "$textdir/pbm/page"
    for pbm in "$textdir"/pbm/*.pbm; do
      name=${pbm##*/}; ppm2tiff -c g4 -R 300 "$pbm" "$textdir/tif/${name%.pbm}.tif"
    done
    touch "$textdir/.done"
  fi
  compact_bilevel "Text pages ($text_pages, Group 4 TIFF)" "$textdir/pbm" "$textdir"/tif/*.tif
  scans="$repo/../shared/ocr-pages"
  if [[ -d "$scans" ]]; then
    scandir="$corpus/.compact-scans"
    rm -rf "$scandir"; mkdir -p "$scandir/pbm"
    inputs=()
    for f in "$scans"/*.tif "$scans"/*.png; do
      # The bilevel ones: one bit a sample.
      file -b "$f" | grep -Eq 'bps=1,|1-bit' || continue
      inputs+=("$f")
      base=${f##*/}
      "$convert_bin" "$f" "$scandir/pbm/${base%.*}-%02d.pbm" 2>/dev/null
    done
    [[ ${#inputs[@]} -gt 0 ]] && compact_bilevel "Real bilevel scans (${#inputs[@]} files)" "$scandir/pbm" "${inputs[@]}"
  fi
fi

# --- Report --------------------------------------------------------------------------------------
echo
echo "Quorvel benchmark — $(date -u +%Y-%m-%d), $(nproc) cores, $runs runs each (medians), corpus ${quick:+quick }$corpus"
echo "Command: bench/suite.sh${quick:+ --quick}${only:+ --only ${only[*]}} --runs $runs"
echo
if [[ ${#table[@]} -gt 0 ]]; then
  echo "| Group | Tool | Wall s | CPU s | Peak MiB | Output MiB | Quorvel wall ÷ this |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  printf '%s\n' "${table[@]}"
fi
if [[ ${#targets[@]} -gt 0 ]]; then
  echo
  echo "| Target | Measured | |"
  echo "|---|---:|---|"
  printf '%s\n' "${targets[@]}"
fi
if [[ ${#copyrows[@]} -gt 0 ]]; then
  echo
  echo "Copy groups against cat, with the floor of the PNG checks (inflating the same IDAT data on one core ÷ $(nproc) cores):"
  echo
  echo "| Group | Quorvel wall s | cat wall s | Quorvel ÷ cat | Inflate, one core s | Floor s | Quorvel ÷ floor | Quorvel peak MiB |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  printf '%s\n' "${copyrows[@]}"
fi
if [[ ${#startup[@]} -gt 0 ]]; then
  echo
  echo "Start-up: one small JPEG (8 x 8), milliseconds per run (the median of three rounds of $startup_runs):"
  echo
  echo "| Command | ms per run |"
  echo "|---|---:|"
  printf '%s\n' "${startup[@]}"
fi
if [[ ${#checkrows[@]} -gt 0 ]]; then
  echo
  echo "What the copies cost in instructions (callgrind, millions, user space, every thread; the default checks on):"
  echo
  echo "| Group | -j 1 total | -j 2 total | -j 2 writer | -j 2 workers |"
  echo "|---|---:|---:|---:|---:|"
  printf '%s\n' "${checkrows[@]}"
fi
if [[ ${#pdfa[@]} -gt 0 ]]; then
  echo
  echo "Archival PDF/A (--pdfa) against the normal mode, one PDF per group, runs alternating:"
  echo
  echo "| Group | Normal wall s | --pdfa wall s | Ratio | Bytes added |"
  echo "|---|---:|---:|---:|---:|"
  printf '%s\n' "${pdfa[@]}"
  echo
  echo "| Target | Measured | |"
  echo "|---|---:|---|"
  printf '%s\n' "${pdfa_targets[@]}"
fi
if [[ ${#compact[@]} -gt 0 ]]; then
  echo
  echo "Compact (--compact) against today's route and the strongest lossless coders; bytes of the output:"
  echo
  echo "| Pages | Tool | Wall s | CPU s | Peak MiB | Bytes |"
  echo "|---|---|---:|---:|---:|---:|"
  printf '%s\n' "${compact[@]}"
  echo
  echo "| Target | Measured | |"
  echo "|---|---:|---|"
  printf '%s\n' "${compact_targets[@]}"
fi
if [[ ${#parallel[@]} -gt 0 ]]; then
  echo
  echo "One PDF per image (all JPEG, PNG and BMP files):"
  echo
  echo "| Mode | Wall s | CPU s | Peak MiB | Output MiB |"
  echo "|---|---:|---:|---:|---:|"
  printf '%s\n' "${parallel[@]}"
fi
if [[ ${#onepdf[@]} -gt 0 ]]; then
  echo
  echo "One PDF: -j 1 against -j 2 ($(nproc) cores; the fastest peer from the table above when that group ran):"
  echo
  echo "$onepdf_header"
  echo "$onepdf_rule"
  printf '%s\n' "${onepdf[@]}"
  echo
  echo "| Target | Measured | |"
  echo "|---|---:|---|"
  printf '%s\n' "${onepdf_targets[@]}"
fi
if [[ ${#onepdf_memory[@]} -gt 0 ]]; then
  echo
  echo "One PDF, TIFF RGB LZW: peak memory against -j:"
  echo
  echo "| Jobs | Wall s | CPU s | Peak MiB |"
  echo "|---|---:|---:|---:|"
  printf '%s\n' "${onepdf_memory[@]}"
fi
if [[ ${#scale[@]} -gt 0 ]]; then
  echo
  echo "One PDF over many small inputs (8 x 8 JPEGs):"
  echo
  echo "| Inputs | Wall s | CPU s | Peak MiB | Output MiB |"
  echo "|---|---:|---:|---:|---:|"
  printf '%s\n' "${scale[@]}"
fi
if [[ ${#notes[@]} -gt 0 ]]; then
  echo
  echo "Refusals:"
  printf -- '- %s\n' "${notes[@]}"
fi
