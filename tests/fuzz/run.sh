#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs one of them.
#
#   tests/fuzz/run.sh ROUTE [SECONDS] [libFuzzer options...]
#
# ROUTE is jpeg, png, tiff, bmp, jbig2, heif or jp2; SECONDS (default 600) bounds the run. The corpus grows
# in build-fuzz/corpus/ROUTE (seeded from tests/data); an input that fails lands in
# build-fuzz/crashes/ROUTE/ — copy it to tests/fuzz-regressions/ROUTE/ once fixed, and ctest
# replays it from then on. Fuzzing is not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/../.."
route="${1:?usage: tests/fuzz/run.sh jpeg|png|tiff|bmp|jbig2|heif|jp2 [SECONDS] [options...]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))

if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
  SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get install -y -qq clang libclang-rt-14-dev
fi
if [[ ! -f build-fuzz/build.ninja ]]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
    -DQUORVEL_BUILD_TESTS=OFF -DQUORVEL_BUILD_GUI=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
cmake --build build-fuzz --target "fuzz-$route"

corpus="build-fuzz/corpus/$route"
crashes="build-fuzz/crashes/$route"
mkdir -p "$corpus" "$crashes"
# Seeds up to the input size limit: larger pictures slow every run down to a crawl.
max_len=32768
seed() { for f in "$@"; do [[ -f "$f" && $(stat -c %s "$f") -le $max_len ]] && cp -n "$f" "$corpus/" || true; done; }
case "$route" in
  jpeg) seed tests/data/corpus/jpeg/* tests/data/corpus/bad/*.jpg tests/data/samples/*.jpg tests/data/golden/*.jpg ;;
  png) seed tests/data/corpus/png/* tests/data/corpus/bad/*.png ;;
  tiff) seed tests/data/corpus/tiff/* tests/data/corpus/bad/*.tif* ;;
  bmp) seed tests/data/corpus/bmp/* tests/data/corpus/bad/*.bmp ;;
  heif)
    # HEIC and AVIF pictures made from small PNGs (with and without alpha), plus the kept inputs.
    for png in tests/data/corpus/png/pngsuite-basn2c08.png tests/data/corpus/png/pngsuite-basn6a08.png \
               tests/data/corpus/png/pngsuite-basn0g08.png; do
      name=$(basename "$png" .png)
      heif-enc -q 50 -o "$corpus/$name.heic" "$png" >/dev/null 2>&1 || true
      heif-enc -q 50 -A -o "$corpus/$name.avif" "$png" >/dev/null 2>&1 || true
    done
    seed tests/fuzz-regressions/heif/* ;;
  jp2)
    # JP2 files and bare code streams made from small PNGs: lossless, lossy, tiled, with alpha.
    for png in tests/data/corpus/png/pngsuite-basn2c08.png tests/data/corpus/png/pngsuite-basn6a08.png \
               tests/data/corpus/png/pngsuite-basn0g08.png; do
      name=$(basename "$png" .png)
      opj_compress -i "$png" -o "$corpus/$name.jp2" >/dev/null 2>&1 || true
      opj_compress -i "$png" -o "$corpus/$name-r20.j2k" -r 20 >/dev/null 2>&1 || true
      opj_compress -i "$png" -o "$corpus/$name-tiled.jp2" -t 16,16 -n 3 >/dev/null 2>&1 || true
    done
    seed tests/fuzz-regressions/jp2/* ;;
  jbig2)
    # Width, height (two bytes each), mode byte, then the fill: noise, runs, a pattern.
    printf '\x00\x40\x00\x20\x00\x5a\xc3\x0f\xf0' >"$corpus/noise-64x32"
    printf '\x01\x00\x00\x80\x01\x10\x02\x30\x01\x50\x08\x02' >"$corpus/runs-256x128"
    printf '\x00\x21\x00\x21\x06\xff\x00\x81\x42\x24\x18' >"$corpus/padded-33x33" ;;
  *) echo "unknown route $route" >&2; exit 2 ;;
esac

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "build-fuzz/tests/fuzz/fuzz-$route" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=$max_len \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$@" "$corpus"
