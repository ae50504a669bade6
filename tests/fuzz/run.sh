#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs one of them.
#
#   tests/fuzz/run.sh ROUTE [SECONDS] [libFuzzer options...]
#
# ROUTE is jpeg, png, tiff, bmp, jbig2, heif, jp2, pnm, gif, webp or group4; SECONDS (default 600) bounds the run. The corpus grows
# in build-fuzz/corpus/ROUTE (seeded from tests/data); an input that fails lands in
# build-fuzz/crashes/ROUTE/ — copy it to tests/fuzz-regressions/ROUTE/ once fixed, and ctest
# replays it from then on. Fuzzing is not part of the test command.
set -euo pipefail
cd "$(dirname "$0")/../.."
route="${1:?usage: tests/fuzz/run.sh jpeg|png|tiff|bmp|jbig2|heif|jp2|pnm|gif|webp|group4 [SECONDS] [options...]}"
seconds="${2:-600}"
shift $(( $# >= 2 ? 2 : 1 ))

SUDO=""; [[ $(id -u) -ne 0 ]] && SUDO="sudo"
if ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1; then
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
  pnm)
    # Every kind, plain and raw, small and large maximum values, two images in one file.
    printf 'P1\n# plain bits\n5 3\n10101\n0 1 0 1 0\n11111\n' >"$corpus/p1-5x3"
    printf 'P4\n9 2\n\x80\x80\x7f\x00' >"$corpus/p4-9x2"
    printf 'P2\n3 2\n15\n0 7 15\n15 7 0\n' >"$corpus/p2-3x2-15"
    printf 'P5\n2 2\n65535\n\x00\x00\xff\xff\x80\x00\x12\x34' >"$corpus/p5-2x2-16bit"
    printf 'P3\n2 2\n255\n255 0 0 0 255 0\n0 0 255 255 255 255\n' >"$corpus/p3-2x2"
    printf 'P6\n3 1\n255\n\xff\x00\x00\x00\xff\x00\x00\x00\xff\nP5 1 1 255 \x80' >"$corpus/p6-then-p5" ;;
  gif)
    command -v gifbuild >/dev/null || $SUDO apt-get install -y -qq giflib-tools
    # A still picture and a three-frame animation: local colour tables, transparency, an
    # interlaced frame, each disposal method.
    printf 'screen width 6\nscreen height 4\nscreen colors 4\nscreen background 0\nscreen map\n\trgb 000 000 000\n\trgb 255 255 255\n\trgb 255 000 000\n\trgb 000 000 255\nend\nimage # 1\nimage left 0\nimage top 0\nimage bits 6 by 4 hex\n000102030001\n010203000102\n020300010203\n030001020300\n' | gifbuild >"$corpus/still-6x4" 2>/dev/null || true
    printf 'screen width 8\nscreen height 8\nscreen colors 4\nscreen background 0\nscreen map\n\trgb 000 000 000\n\trgb 255 255 255\n\trgb 255 000 000\n\trgb 000 000 255\nend\nnetscape loop 0\ngraphics control\n\tdisposal mode 2\n\tdelay 10\n\ttransparent index 0\nend\nimage # 1\nimage left 0\nimage top 0\nimage bits 8 by 8 hex\n0101010101010101\n0102020202020201\n0102000000000201\n0102000303000201\n0102000303000201\n0102000000000201\n0102020202020201\n0101010101010101\ngraphics control\n\tdisposal mode 3\n\tdelay 10\nend\nimage # 2\nimage left 2\nimage top 2\nimage interlaced\nimage map\n\trgb 000 255 000\n\trgb 255 255 000\nend\nimage bits 4 by 4 hex\n00010001\n01000100\n00010001\n01000100\ngraphics control\n\tdisposal mode 1\n\ttransparent index 1\nend\nimage # 3\nimage left 1\nimage top 1\nimage bits 3 by 3 hex\n020102\n010201\n020102\n' | gifbuild >"$corpus/anim-8x8" 2>/dev/null || true ;;
  webp)
    command -v cwebp >/dev/null || $SUDO apt-get install -y -qq webp
    # Lossy and lossless, with and without alpha, and an animation of three frames.
    png=tests/data/corpus/png
    cwebp -quiet -q 50 "$png/pngsuite-basn2c08.png" -o "$corpus/lossy" || true
    cwebp -quiet -lossless "$png/pngsuite-basn3p02.png" -o "$corpus/lossless" || true
    cwebp -quiet -q 60 -alpha_q 50 "$png/pngsuite-basn4a08.png" -o "$corpus/lossy-alpha" || true
    cwebp -quiet -lossless "$png/pngsuite-basn4a08.png" -o "$corpus/lossless-alpha" || true
    img2webp -q 40 "$png/pngsuite-basn2c08.png" -lossless "$png/pngsuite-basn4a08.png" "$png/pngsuite-basn0g08.png" \
      -o "$corpus/animation" >/dev/null 2>&1 || true ;;
  group4)
    # Page size and strip: whole pages libtiff coded, the same cut or widened, hostile strips.
    seed tests/fuzz-regressions/group4/* ;;
  *) echo "unknown route $route" >&2; exit 2 ;;
esac

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$PWD/scripts/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "build-fuzz/tests/fuzz/fuzz-$route" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=$max_len \
  -print_final_stats=1 -artifact_prefix="$crashes/" "$@" "$corpus"
