#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs that are not installed yet.
#   install-deps.sh          what building and running needs
#   install-deps.sh --test   that, plus what the test suite needs
# Does nothing (and needs no network) when everything is present.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev libisal-dev libjpeg62-turbo-dev
          libpng-dev libtiff-dev qt6-base-dev qt6-svg-dev libgtest-dev scdoc x11-utils)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(qpdf poppler-utils mupdf-tools jbig2dec libtiff-tools parallel appstream)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
SUDO=""
[[ $(id -u) -ne 0 ]] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
