# The manual's examples are the files in examples/: the manual (docs/) shows them as they are
# (checked here), and they run here: the Python example, and the Dask recipe on a LocalCluster of two
# workers (a damaged image and equal names in two folders among the inputs).
import os
import pathlib
import re
import subprocess
import sys

import pytest

from conftest import CORPUS, SAMPLES, SOURCE, page_count, qpdf_check

EXAMPLES = SOURCE / "examples"


def manual_block(page: str, after: str) -> str:
    """The indented code block of the manual's page (under docs/) that follows the line containing `after`."""
    lines = (SOURCE / "docs" / page).read_text().splitlines()
    start = next(i for i, line in enumerate(lines) if after in line) + 1
    while not lines[start].strip():
        start += 1
    block = []
    for line in lines[start:]:
        if line.strip() and not line.startswith("    "):
            break
        block.append(line[4:])
    return "\n".join(block).strip() + "\n"


@pytest.mark.parametrize("page,marker,path", [
    ("library-cpp.md", "examples/cpp/convert.cpp:", "cpp/convert.cpp"),
    ("library-cpp.md", "examples/cpp/CMakeLists.txt:", "cpp/CMakeLists.txt"),
    ("python.md", "examples/python/convert_images.py:", "python/convert_images.py"),
    ("scaling.md", "examples/python/dask_recipe.py:", "python/dask_recipe.py"),
])
def test_manual_shows_the_examples_as_they_are(page, marker, path):
    assert manual_block(page, marker) == (EXAMPLES / path).read_text()


def test_python_example_runs(tmp_path):
    broken = tmp_path / "broken.jpg"
    broken.write_bytes(b"not a JPEG")
    images = [str(SAMPLES / "01-photo.jpg"), str(SAMPLES / "03-scan-3-pages.tif"), str(broken)]
    result = subprocess.run([sys.executable, str(EXAMPLES / "python" / "convert_images.py"), str(tmp_path), *images],
                            capture_output=True, text=True, env=os.environ)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert re.fullmatch(r"\d+ bytes, 4 pages", lines[0])
    assert lines[1].startswith(f"{broken}: no page: not a JPEG file")
    progress = [line.split(" ", 1) for line in lines[2:5]]
    assert [done for done, _ in progress] == ["1/3", "2/3", "3/3"]
    assert sorted(name for _, name in progress) == sorted(images)
    assert lines[5] == f"wrote {tmp_path}/01-photo.pdf {tmp_path}/03-scan-3-pages.pdf"
    assert lines[6].startswith("no PDF: no page was converted")
    for name, pages in (("01-photo.pdf", 1), ("03-scan-3-pages.pdf", 3), ("from-bytes.pdf", 1)):
        qpdf_check(tmp_path / name)
        assert page_count(tmp_path / name) == pages


def test_dask_recipe_on_two_local_workers(tmp_path, capfd):
    pytest.importorskip("distributed")
    images = tmp_path / "images"
    (images / "a").mkdir(parents=True)
    (images / "b" / "deeper").mkdir(parents=True)
    for target, source in (("a/same.jpg", SAMPLES / "01-photo.jpg"), ("b/same.png", SAMPLES / "png-rgb.png"),
                           ("a/same.png", SAMPLES / "png-rgba.png"),
                           ("b/deeper/three pages.tif", SAMPLES / "03-scan-3-pages.tif"),
                           ("a/drawing.bmp", SAMPLES / "05-drawing-rle8.bmp"),
                           ("b/broken.png", CORPUS / "bad" / "libpng-badadler.png")):
        (images / target).write_bytes(source.read_bytes())
    out = tmp_path / "out"
    sys.path.insert(0, str(EXAMPLES / "python"))
    try:
        import dask_recipe
        written, failed = dask_recipe.main(str(images), str(out))
    finally:
        sys.path.remove(str(EXAMPLES / "python"))
    # Every image its own PDF: a/same.jpg and a/same.png meet in one folder, whichever worker takes them.
    assert written == sorted(str(out / p) for p in ("a/same.pdf", "a/same (2).pdf", "b/same.pdf",
                                                     "b/deeper/three pages.pdf", "a/drawing.pdf"))
    assert sorted(str(p) for p in out.rglob("*.pdf")) == written
    assert len(failed) == 1 and failed[0][0] == str(images / "b" / "broken.png")
    assert "no page" in failed[0][1] and "broken.png" in failed[0][1]
    for pdf in written:
        qpdf_check(pathlib.Path(pdf))
    assert page_count(out / "b" / "deeper" / "three pages.pdf") == 3
    pictures = {(out / p).read_bytes() for p in ("a/same.pdf", "a/same (2).pdf", "b/same.pdf")}
    assert len(pictures) == 3
    assert not (out / "b" / "broken.pdf").exists()
    # Failures come back as values: no worker logs a failed task.
    assert "Compute Failed" not in capfd.readouterr().err
    # A second run into the same folder replaces nothing: every image is reported, every PDF kept.
    before = {p: pathlib.Path(p).read_bytes() for p in written}
    sys.path.insert(0, str(EXAMPLES / "python"))
    try:
        again, failed = dask_recipe.main(str(images), str(out))
    finally:
        sys.path.remove(str(EXAMPLES / "python"))
    assert again == [] and len(failed) == 6
    assert all("exists already" in reason for image, reason in failed if not image.endswith("broken.png"))
    assert {p: pathlib.Path(p).read_bytes() for p in written} == before
