#!/usr/bin/env bash
# Installs the build into a scratch prefix (cmake --install) and builds the example program
# examples/cpp/convert.cpp against the INSTALLED tree: with CMake (find_package(Quorvel 2.0),
# Quorvel::core and Quorvel::core_static) and with pkg-config (quorvel.pc shared, quorvel-static.pc
# static). Each program must convert a sample into a PDF qpdf accepts. Also checks what the
# shared library is: its SONAME, and that it exports the public API and nothing of the core.
# Usage: installed-package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
libdir=$(dirname "$(find "$prefix" -name libquorvel.so.2 | head -1)")
[[ -n $libdir ]] || fail "libquorvel.so.2 was not installed"
for file in "$libdir/libquorvel.a" "$libdir/libquorvel.so" "$libdir/pkgconfig/quorvel.pc" \
            "$libdir/cmake/Quorvel/QuorvelConfig.cmake" "$libdir/cmake/Quorvel/QuorvelConfigVersion.cmake" \
            "$prefix/include/quorvel/quorvel.h" "$prefix/include/quorvel/Version.h"; do
  [[ -e $file ]] || fail "$file was not installed"
done
# Only the public headers: no header of the core.
[[ $(find "$prefix/include" -name '*.h' | wc -l) -eq 7 ]] || fail "installed headers: $(find "$prefix/include" -name '*.h')"
soname=$(readelf -d "$libdir/libquorvel.so.2" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == libquorvel.so.2 ]] || fail "SONAME is '$soname'"
# Exported: quorvel:: classes and functions of the public API (and their vtables, type data).
exported=$(nm -D --defined-only "$libdir/libquorvel.so.2" | awk '{ print $3 }' | c++filt)
stray=$(grep -v -E '^QUORVEL_2$' <<<"$exported" | grep -v -E '^(typeinfo (name )?for |vtable for )?quorvel::(Converter|Options|Report|Progress|Input|Version)\b' || true)
[[ -z $stray ]] || fail "libquorvel.so exports more than the public API: $(head -20 <<<"$stray")"
grep -q '^quorvel::Converter::Convert(' <<<"$exported" || fail "quorvel::Converter::Convert is not exported"

sample=$source/tests/data/samples/01-photo.jpg
tif=$source/tests/data/samples/03-scan-3-pages.tif
check_run() {  # PROGRAM NAME: converts two samples and a missing file
  local out=$work/$2.pdf
  "$1" "$out" "$sample" "$tif" "$work/missing.png" >"$work/$2.out" 2>"$work/$2.err" || fail "$2 failed: $(cat "$work/$2.err")"
  grep -qx "4 pages with Quorvel [0-9.]*" "$work/$2.out" || fail "$2 printed: $(cat "$work/$2.out")"
  grep -q "missing.png: cannot be read" "$work/$2.err" || fail "$2 gave no reason: $(cat "$work/$2.err")"
  qpdf --check "$out" >/dev/null || fail "qpdf --check on the PDF of $2"
  [[ $(qpdf --show-npages "$out") -eq 4 ]] || fail "$2 wrote $(qpdf --show-npages "$out") pages"
}

# CMake, shared and static.
for kind in shared static; do
  cmake -S "$source/examples/cpp" -B "$work/cmake-$kind" -DCMAKE_PREFIX_PATH="$prefix" \
        -DUSE_STATIC=$([[ $kind == static ]] && echo ON || echo OFF) >"$work/cmake-$kind.log" 2>&1 ||
    { cat "$work/cmake-$kind.log"; fail "configuring the example ($kind)"; }
  cmake --build "$work/cmake-$kind" >>"$work/cmake-$kind.log" 2>&1 || { cat "$work/cmake-$kind.log"; fail "building the example ($kind)"; }
  check_run "$work/cmake-$kind/convert" "cmake-$kind"
done
# ldd's output is taken whole first: grep -q leaving a pipe early would fail it under pipefail.
needs=$(ldd "$work/cmake-shared/convert")
grep -q "libquorvel.so.2 => $libdir/" <<<"$needs" || fail "the CMake program does not use the installed libquorvel.so.2"
needs=$(ldd "$work/cmake-static/convert")
! grep -q libquorvel <<<"$needs" || fail "the static program needs libquorvel.so"
# A version the package does not offer is refused.
sed 's/Quorvel 2.0 REQUIRED/Quorvel 3.0 REQUIRED/' "$source/examples/cpp/CMakeLists.txt" > "$work/v2.txt"
mkdir -p "$work/v2" && cp "$work/v2.txt" "$work/v2/CMakeLists.txt" && cp "$source/examples/cpp/convert.cpp" "$work/v2/"
! cmake -S "$work/v2" -B "$work/v2/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1 || fail "find_package(Quorvel 3.0) was satisfied"

# pkg-config, shared and static.
export PKG_CONFIG_PATH=$libdir/pkgconfig
[[ $(pkg-config --modversion quorvel) =~ ^2\. ]] || fail "pkg-config --modversion quorvel"
c++ -std=c++17 "$source/examples/cpp/convert.cpp" -o "$work/pc-shared" $(pkg-config --cflags --libs quorvel) ||
  fail "compiling with pkg-config"
LD_LIBRARY_PATH=$libdir check_run "$work/pc-shared" pc-shared
c++ -std=c++17 "$source/examples/cpp/convert.cpp" -o "$work/pc-static" $(pkg-config --cflags --libs quorvel-static) ||
  fail "linking libquorvel.a with pkg-config quorvel-static"
check_run "$work/pc-static" pc-static
needs=$(ldd "$work/pc-static")
! grep -q libquorvel <<<"$needs" || fail "the program linked with quorvel-static.pc needs libquorvel.so"
echo "installed package: CMake and pkg-config, shared and static: passed"
