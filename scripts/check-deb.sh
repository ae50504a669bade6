#!/usr/bin/env bash
# Shows what a quorvel .deb holds and checks it: the programs, desktop entry, icon, AppStream
# metadata, man pages and bash completion are in it; Depends names the libraries the programs
# link or load; the unpacked quorvel-cli answers --help and converts an image into a PDF qpdf accepts.
# Usage: check-deb.sh PACKAGE.deb [--gui-optional]
set -euo pipefail
deb=$1
gui=required
[[ ${2:-} == --gui-optional ]] && gui=optional
fail() { echo "FAILED: $*" >&2; exit 1; }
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
"$work/root/usr/bin/quorvel-cli" --help | grep -q '^Usage: quorvel-cli' || fail "quorvel-cli --help"
"$work/root/usr/bin/quorvel-cli" -q -o "$work/sample.pdf" "$here/tests/data/samples/01-photo.jpg" ||
  fail "quorvel-cli from the package did not convert"
qpdf --check "$work/sample.pdf" >/dev/null || fail "qpdf --check on the PDF of the packaged quorvel-cli"
zcat "$work/root/usr/share/man/man1/quorvel-cli.1.gz" | grep -q '^\.TH "quorvel-cli" "1"' || fail "man page header"
bash -n "$work/root/usr/share/bash-completion/completions/quorvel-cli" || fail "completion script syntax"
if [[ -f $work/root/usr/share/metainfo/org.quorvel.quorvel.metainfo.xml ]] && command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --strict "$work/root/usr/share/metainfo/org.quorvel.quorvel.metainfo.xml" ||
    fail "appstreamcli validate"
fi
echo "check-deb: $(basename "$deb") passed"
