#!/usr/bin/env bash
# Shows what a quorvel .deb holds and checks it: the programs, desktop entry, icon, AppStream
# metadata, man pages and bash completion are in it; Depends names the libraries the programs
# link or load; the unpacked quorvel-cli answers --help and converts an image into a PDF qpdf accepts.
# With the library's packages named too (libquorvelN, libquorvel-dev, python3-quorvel, as
# scripts/build-deb.sh makes them), each is checked for its files and Depends, and, unpacked
# together, a program is built against the headers and library and the Python module converts.
# Every package has its copyright file and changelog, and lintian finds no error and no warning
# in them (a package made from the test build, --test-build, lies outside the multiarch folder:
# its prefix is /usr/local, so lintian's word on that is left out).
# Usage: check-deb.sh quorvel_*.deb [libquorvelN_*.deb libquorvel-dev_*.deb python3-quorvel_*.deb]
#                     [--gui-optional] [--test-build]
set -euo pipefail
# Piped output is matched with `grep ... >/dev/null`, never `grep -q`: grep -q stops reading at the
# first match, and the writer, killed by SIGPIPE, fails the pipeline under pipefail (now and then).
gui=required
test_build=no
libraries=()
deb=
for argument in "$@"; do
  case $argument in
    --gui-optional) gui=optional ;;
    --test-build) test_build=yes ;;
    */quorvel_*.deb | quorvel_*.deb) deb=$argument ;;
    *.deb) libraries+=("$argument") ;;
    *) echo "check-deb: unknown argument $argument" >&2; exit 2 ;;
  esac
done
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ -n $deb ]] || fail "no quorvel_*.deb given"
here=$(cd "$(dirname "$0")/.." && pwd)

dpkg-deb --info "$deb"
contents=$(dpkg-deb --contents "$deb")
echo "$contents"

expected=(./usr/bin/quorvel-cli ./usr/share/man/man1/quorvel-cli.1.gz
          ./usr/share/bash-completion/completions/quorvel-cli)
gui_files=(./usr/bin/quorvel ./usr/share/applications/quorvel.desktop
           ./usr/share/icons/hicolor/scalable/apps/quorvel.svg ./usr/share/man/man1/quorvel.1.gz
           ./usr/share/metainfo/org.quorvel.quorvel.metainfo.xml)
if [[ $gui == required ]] || grep -q ' ./usr/bin/quorvel$' <<<"$contents"; then expected+=("${gui_files[@]}"); fi
for path in "${expected[@]}"; do
  grep -q " $path\$" <<<"$contents" || fail "$path is not in the package"
done

depends=$(dpkg-deb --field "$deb" Depends)
for library in libtiff libjpeg62-turbo libpng16 libdeflate zlib1g libgif7 libwebp7 libwebpdemux2 libstdc++6 libheif1 icc-profiles-free libgs-common; do
  grep -q "$library" <<<"$depends" || fail "Depends does not name $library: $depends"
done
[[ $(dpkg-deb --field "$deb" Package) == quorvel ]] || fail "package name"
[[ $(basename "$deb") =~ ^quorvel_[0-9.]+_[a-z0-9]+\.deb$ ]] || fail "file name $(basename "$deb")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
"$work/root/usr/bin/quorvel-cli" --help | grep '^Usage: quorvel-cli' >/dev/null || fail "quorvel-cli --help"
"$work/root/usr/bin/quorvel-cli" -q -o "$work/sample.pdf" "$here/tests/data/samples/01-photo.jpg" ||
  fail "quorvel-cli from the package did not convert"
qpdf --check "$work/sample.pdf" >/dev/null || fail "qpdf --check on the PDF of the packaged quorvel-cli"
zcat "$work/root/usr/share/man/man1/quorvel-cli.1.gz" | grep '^\.TH "quorvel-cli" "1"' >/dev/null || fail "man page header"
bash -n "$work/root/usr/share/bash-completion/completions/quorvel-cli" || fail "completion script syntax"
if [[ -f $work/root/usr/share/metainfo/org.quorvel.quorvel.metainfo.xml ]] && command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --strict "$work/root/usr/share/metainfo/org.quorvel.quorvel.metainfo.xml" ||
    fail "appstreamcli validate"
fi

# /usr/share/doc/<package>/: the copyright file (machine-readable) and the changelog, whose latest
# entry is this version. Then lintian over every package given.
for package in "$deb" "${libraries[@]}"; do
  name=$(dpkg-deb --field "$package" Package)
  mkdir "$work/doc-$name"
  dpkg-deb --fsys-tarfile "$package" | tar -x -C "$work/doc-$name" ./usr/share/doc
  doc=$work/doc-$name/usr/share/doc/$name
  head -1 "$doc/copyright" 2>/dev/null | grep '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' >/dev/null ||
    fail "$name: no machine-readable /usr/share/doc/$name/copyright"
  entry=$(zcat "$doc/changelog.gz" 2>/dev/null | head -1) || fail "$name: no /usr/share/doc/$name/changelog.gz"
  [[ $entry == "quorvel ($(dpkg-deb --field "$package" Version)) "* ]] ||
    fail "$name: the changelog's latest entry is not this version: $entry"
done
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh --test installs it)"
suppressed=()
[[ $test_build == yes ]] && suppressed=(--suppress-tags pkg-config-unavailable-for-cross-compilation)
lintian --fail-on error,warning --tag-display-limit 0 --display-info "${suppressed[@]}" "$deb" "${libraries[@]}" ||
  fail "lintian found errors or warnings"
echo "check-deb: $(basename "$deb") passed"

[[ ${#libraries[@]} -gt 0 ]] || exit 0
version=$(dpkg-deb --field "$deb" Version)
major=${version%%.*}  # the library package is named after its SONAME: libquorvel$major
for package in "${libraries[@]}"; do
  name=$(dpkg-deb --field "$package" Package)
  contents=$(dpkg-deb --contents "$package")
  echo "== $name"; dpkg-deb --field "$package" Package Version Depends; echo "$contents" | awk '{ print $6, $7, $8 }'
  depends=$(dpkg-deb --field "$package" Depends)
  case $name in
    "libquorvel$major")
      grep -q " ./usr/lib/.*/\\?libquorvel\\.so\\.$major -> libquorvel\\.so\\.$major\\." <<<"$contents" || fail "$name lacks libquorvel.so.$major"
      ! grep -q -E '\.h$|libquorvel\.so$|\.a$' <<<"$contents" || fail "$name holds development files"
      for library in libjpeg62-turbo libpng16 libtiff libstdc++6; do
        grep -q "$library" <<<"$depends" || fail "$name: Depends does not name $library: $depends"
      done
      dpkg-deb --ctrl-tarfile "$package" | tar -t | grep shlibs >/dev/null || fail "$name has no shlibs file"
      ;;
    libquorvel-dev)
      for path in include/quorvel/quorvel.h include/quorvel/Converter.h 'lib/.*libquorvel\.so -> ' 'lib/.*libquorvel\.a' \
                  'lib/.*cmake/Quorvel/QuorvelConfig\.cmake' 'lib/.*pkgconfig/quorvel\.pc'; do
        grep -q " ./usr/$path" <<<"$contents" || fail "$name lacks $path"
      done
      grep -q "libquorvel$major (= $version)" <<<"$depends" || fail "$name: Depends does not pin libquorvel$major: $depends"
      ;;
    python3-quorvel)
      for path in __init__.py __init__.pyi py.typed '_quorvel\.cpython-[0-9]*-.*\.so'; do
        grep -q " ./usr/lib/python3/dist-packages/quorvel/$path" <<<"$contents" || fail "$name lacks quorvel/$path"
      done
      grep -q "libquorvel$major (= $version)" <<<"$depends" && grep -q "python3 (>= 3" <<<"$depends" ||
        fail "$name: Depends: $depends"
      ;;
    *) fail "unexpected package $name" ;;
  esac
done

# The library's packages unpacked together: a program built against them, and the module.
for package in "${libraries[@]}"; do dpkg-deb -x "$package" "$work/lib-root"; done
root=$work/lib-root/usr
libdir=$(dirname "$(find "$root/lib" -name "libquorvel.so.$major")")
if [[ -f $root/include/quorvel/quorvel.h ]]; then
  # A library built with the sanitizers (the test suite's second build) loads only into a
  # program that starts their runtime first: the example is then built with them too.
  sanitize=()
  readelf -d "$libdir/libquorvel.so.$major" | grep 'libasan' >/dev/null && sanitize=(-fsanitize=address,undefined)
  c++ -std=c++17 "${sanitize[@]}" -I "$root/include" "$here/examples/cpp/convert.cpp" -L "$libdir" -lquorvel -o "$work/example" ||
    fail "building the example against libquorvel-dev"
  LD_LIBRARY_PATH=$libdir "$work/example" "$work/example.pdf" "$here/tests/data/samples/01-photo.jpg" ||
    fail "the example program did not convert"
  qpdf --check "$work/example.pdf" >/dev/null || fail "qpdf --check on the example's PDF"
fi
if [[ -d $root/lib/python3/dist-packages/quorvel ]]; then
  LD_LIBRARY_PATH=$libdir PYTHONPATH=$root/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, quorvel
assert quorvel.__file__.startswith(sys.argv[1]), quorvel.__file__
open(sys.argv[3], "wb").write(quorvel.convert([sys.argv[2]]))' "$root" "$here/tests/data/samples/01-photo.jpg" "$work/python.pdf" ||
    fail "the packaged Python module did not convert"
  qpdf --check "$work/python.pdf" >/dev/null || fail "qpdf --check on the Python module's PDF"
fi
echo "check-deb: $(for p in "${libraries[@]}"; do basename "$p"; done | tr '\n' ' ')passed"
