#!/usr/bin/env bash
# Installs a quorvel .deb on a freshly made, minimal Debian 12 (debootstrap into a temporary
# folder, then apt in a chroot, which fetches the package's dependencies) and runs the installed
# quorvel-cli: --help, conversions of a JPEG and of a HEIC photo (libheif is loaded when the
# first HEIF file is read, so only the package's Depends bring it) checked by qpdf, the man page
# and the completion file.
# Needs root, network access to a Debian mirror and about 1 GB in TMPDIR; takes a few minutes.
# Usage: check-deb-fresh.sh PACKAGE.deb [EXISTING-CHROOT]
# (an existing chroot made by an earlier run, e.g. kept with KEEP=1, saves the debootstrap).
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "FAILED: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || fail "run as root (debootstrap and chroot need it)"
command -v debootstrap >/dev/null || apt-get install -y debootstrap >/dev/null
root=${2:-}
if [[ -z $root ]]; then
  root=$(mktemp -d)
  [[ ${KEEP:-0} == 1 ]] || trap 'umount "$root/proc" 2>/dev/null || true; rm -rf "$root"' EXIT
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/quorvel.deb"
cp "$here/tests/data/samples/01-photo.jpg" "$root/tmp/photo.jpg"
command -v heif-enc >/dev/null || apt-get install -y libheif-examples >/dev/null
heif-enc -q 50 -o "$root/tmp/photo.heic" "$here/tests/data/samples/01-photo.jpg" >/dev/null
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive bash -euc '
  apt-get update -qq
  apt-get install -y -qq /tmp/quorvel.deb qpdf >/dev/null
  quorvel-cli --help | grep "^Usage: quorvel-cli" >/dev/null
  quorvel-cli -q -f -o /tmp/photo.pdf /tmp/photo.jpg
  qpdf --check /tmp/photo.pdf >/dev/null
  quorvel-cli -q -f -o /tmp/heic.pdf /tmp/photo.heic
  qpdf --check /tmp/heic.pdf >/dev/null
  test -f /usr/share/man/man1/quorvel-cli.1.gz
  test -f /usr/share/bash-completion/completions/quorvel-cli
  test -x /usr/bin/quorvel
  echo "installed $(dpkg-query -W -f="\${Package} \${Version}" quorvel) on a fresh Debian $(cat /etc/debian_version):" \
       "quorvel-cli --help and conversions of a JPEG and a HEIC photo work"
'
umount "$root/proc" 2>/dev/null || true
