#!/usr/bin/env bash
# `pip install .` as a Python user runs it in a clone, offline: a copy of the source tree (without
# build folders), a virtual environment of Debian's python3 that sees Debian's setuptools and
# wheel, `pip install --no-build-isolation --no-index .`, then the installed module converts an
# image from outside the tree into a PDF that qpdf accepts.
# Usage: pip-install-test.sh PYTHON SOURCE_DIR
set -euo pipefail
python=$1 source=$2
fail() { echo "FAILED: $*" >&2; exit 1; }
for module in venv ensurepip setuptools wheel; do
  "$python" -c "import $module" 2>/dev/null ||
    { echo "SKIPPED: Python's $module is missing (scripts/install-deps.sh --test installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/clone"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/clone" -xf -
"$python" -m venv --system-site-packages "$work/venv"
# CMake builds in the clone's build/ with the test build's type, so ccache (as scripts/build.sh
# sets it up) gives back the core's objects instead of compiling them again.
export QUORVEL_CMAKE_BUILD_DIR=$work/clone/build QUORVEL_CMAKE_ARGS=-DCMAKE_BUILD_TYPE=RelWithDebInfo
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
fi
(cd "$work/clone" && "$work/venv/bin/python" -m pip install --no-build-isolation --no-index . >"$work/pip.log" 2>&1) ||
  { cat "$work/pip.log"; fail "pip install --no-build-isolation ."; }
cd "$work"
"$work/venv/bin/python" - "$source/tests/data/samples/01-photo.jpg" "$work/out.pdf" <<'PY' || fail "the installed module"
import pathlib, sys
import quorvel
# The module is the installed one, one file with the core in it, of this version.
where = pathlib.Path(quorvel.__file__).parent
assert "site-packages" in str(where), where
assert [p.name for p in where.glob("_quorvel*.so")], list(where.iterdir())
assert (where / "py.typed").exists() and (where / "__init__.pyi").exists()
report = quorvel.convert([sys.argv[1]], output=sys.argv[2])
assert report.pages == 1, report
print("installed quorvel", quorvel.__version__, "in", where)
PY
ldd "$work"/venv/lib/python3*/site-packages/quorvel/_quorvel*.so | grep libquorvel && fail "the module needs libquorvel"
qpdf --check "$work/out.pdf" >/dev/null || fail "qpdf --check on the installed module's PDF"
echo "pip-install-test: passed"
