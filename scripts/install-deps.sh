#!/usr/bin/env bash
# Installs the Debian packages Quorvel needs that are not installed yet.
#   install-deps.sh          what building and running needs
#   install-deps.sh --test   that, plus what the test suite needs
# Does nothing (and needs no network) when everything is present.
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libdeflate-dev libisal-dev libjpeg62-turbo-dev
          libpng-dev libtiff-dev qt6-base-dev qt6-svg-dev libgtest-dev scdoc x11-utils ccache)
# HEIC/HEIF and AVIF: Debian's libheif1 has its decoders built in (libde265 for HEVC, dav1d and
# aom for AV1) and its encoders (x265, aom), which the tests use to make their files.
packages+=(libheif-dev)
# GIF and WebP (WebP animations through libwebpdemux).
packages+=(libgif-dev libwebp-dev)
# JPEG 2000 (headers read and code streams checked before they are copied).
packages+=(libopenjp2-7-dev)
# Archival PDF/A documents embed ICC profiles read at run time: sRGB from icc-profiles-free, the
# CMYK profile for CMYK images without one of their own from libgs-common.
packages+=(icc-profiles-free libgs-common)
# The Python module (pybind11 headers and CMake package; Debian's Python headers).
packages+=(pybind11-dev python3-dev)
# OCR: Tesseract's library and the English and orientation data (more languages: tesseract-ocr-LANG).
packages+=(libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(qpdf poppler-utils mupdf-tools jbig2dec libtiff-tools parallel appstream)
  # JPEG 2000 test files and openjpeg's own decode of them; HEIC/AVIF fuzzing seeds.
  packages+=(libopenjp2-tools libheif-examples)
  # WebP animations for the tests (img2webp).
  packages+=(webp)
  # Ghostscript reads the archival documents in the tests and sets the OCR tests' pages of
  # known words.
  packages+=(ghostscript)
  # CPack's dpkg-shlibdeps step (Packaging.DebianPackage and scripts/build-deb.sh) needs `file`;
  # lintian checks the packages.
  packages+=(file lintian)
  # `pip install .` from a clone, tried in a virtual environment (Python.PipInstall): pip,
  # setuptools and wheel from Debian, so the build needs no network.
  packages+=(python3-venv python3-pip python3-setuptools python3-wheel)
  # The Python module's tests, and the Dask recipe they run (two local workers).
  packages+=(python3-pytest python3-dask python3-distributed)
  # The stubs of the Python module are checked by mypy.
  packages+=(python3-mypy)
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
