# The module under test is the build's (PYTHONPATH=BUILD/python, set by ctest); the command line
# it is compared with is the same build's quorvel-cli (QUORVEL_CLI).
import os
import pathlib
import re
import shutil
import subprocess

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
SAMPLES = SOURCE / "tests" / "data" / "samples"
CORPUS = SOURCE / "tests" / "data" / "corpus"


def qpdf_check(pdf: pathlib.Path) -> None:
    result = subprocess.run(["qpdf", "--check", str(pdf)], capture_output=True, text=True)
    assert result.returncode == 0, f"qpdf --check {pdf}: {result.stdout}{result.stderr}"


def page_count(pdf: pathlib.Path) -> int:
    return int(subprocess.run(["qpdf", "--show-npages", str(pdf)], capture_output=True, text=True, check=True).stdout)


def without_date(pdf: bytes) -> bytes:
    """The PDF with what depends on the time it was made blanked (the creation and modification
    dates, the same in XMP, the file identifier made from them), at the same length."""
    pattern = rb"/(?:Creation|Mod)Date \(D:[^)]*\)|<xmp:\w+Date>[^<]*<|/ID \[<[0-9A-Fa-f]*><[0-9A-Fa-f]*>\]"
    return re.sub(pattern, lambda m: b"#" * len(m.group(0)), pdf)


@pytest.fixture(scope="session")
def cli() -> str:
    path = os.environ.get("QUORVEL_CLI")
    if not path or not os.access(path, os.X_OK):
        pytest.fail("QUORVEL_CLI must name the build's quorvel-cli")
    return path


@pytest.fixture(scope="session", autouse=True)
def tools():
    if shutil.which("qpdf") is None:
        pytest.fail("qpdf is needed (scripts/install-deps.sh --test)")


@pytest.fixture
def checked(tmp_path):
    """Writes PDF bytes to a file and checks it with qpdf; returns the path."""
    count = iter(range(1_000_000))

    def check(data: bytes) -> pathlib.Path:
        path = tmp_path / f"checked-{next(count)}.pdf"
        path.write_bytes(data)
        qpdf_check(path)
        return path
    return check
