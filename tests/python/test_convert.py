# The Python module against quorvel-cli: the same PDFs from paths and from bytes, the same reasons,
# outputs written safely, options checked by type and value, progress, Ctrl+C, one PDF per input.
import errno
import inspect
import io
import os
import pathlib
import signal
import subprocess
import sys
import threading

import pytest

import quorvel
from conftest import CORPUS, SAMPLES, SOURCE, page_count, qpdf_check, without_date

JPG = SAMPLES / "01-photo.jpg"
TIF3 = SAMPLES / "03-scan-3-pages.tif"
BMP = SAMPLES / "05-drawing-rle8.bmp"
PNG = SAMPLES / "png-rgba.png"
PNG16 = SAMPLES / "png-16bit.png"
EXIF_PNG = CORPUS / "png" / "pngsuite-exif2c08.png"
BAD_PNG = CORPUS / "bad" / "libpng-badadler.png"


def run_cli(cli, args, cwd=None):
    return subprocess.run([cli, "-q", "-f", *map(str, args)], capture_output=True, text=True, cwd=cwd)


# (id, inputs, Python keywords, the same as quorvel-cli arguments)
SAME_AS_CLI = [
    ("defaults", [JPG, TIF3, BMP, PNG], {}, []),
    ("information and bookmarks", [JPG, PNG16], dict(title="Scans ü", author="A. Author", subject="S", creator="C",
                                                      bookmarks="page"),
     ["--title", "Scans ü", "--author", "A. Author", "--subject", "S", "--creator", "C", "--bookmarks", "page"]),
    ("layout", [JPG, TIF3, PNG], dict(page_size="A4", orientation="auto", fit="fill", margin="10mm,5mm,10mm,5mm"),
     ["--page-size", "A4", "--auto-orient", "--fit", "fill", "--margin", "10mm,5mm,10mm,5mm"]),
    ("size in points, one margin", [BMP], dict(page_size=(400, 300), margin=12, dpi=150),
     ["--page-size", "400x300pt", "--margin", "12pt", "--dpi", "150"]),
    ("forced resolution", [JPG, PNG], dict(dpi=300, force_dpi=True), ["--dpi", "300", "--force-dpi"]),
    ("jbig2", [TIF3], dict(bilevel="jbig2"), ["--jbig2"]),
    ("stored orientation, verified", [EXIF_PNG, JPG], dict(auto_orient=False, verify=True),
     ["--ignore-orientation", "--verify"]),
    ("one job", [JPG, TIF3, BMP], dict(jobs=1), ["-j", "1"]),
    ("archival", [JPG, PNG, TIF3], dict(pdfa=True, title="Akten"), ["--pdfa", "--title", "Akten"]),
    ("compact", [JPG, PNG, TIF3], dict(compact=True), ["--compact"]),
    ("compact by name", [JPG, PNG, TIF3], dict(compact="lossless", pdfa=True), ["--compact=lossless", "--pdfa"]),
    ("compact mrc", [JPG, PNG, TIF3], dict(compact="mrc"), ["--compact=mrc"]),
]


@pytest.fixture(scope="module")
def text_page(tmp_path_factory) -> pathlib.Path:
    """A small grey scan of printed words: a one-line PDF in Helvetica rendered by pdftoppm."""
    folder = tmp_path_factory.mktemp("text")
    content = b"BT /F1 28 Tf 12 30 Td (Quorvel reads words) Tj ET"
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 330 80] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    pdf, offsets = bytearray(b"%PDF-1.4\n"), []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    start = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, start)
    (folder / "words.pdf").write_bytes(bytes(pdf))
    subprocess.run(["pdftoppm", "-png", "-gray", "-r", "200", "-singlefile", str(folder / "words.pdf"),
                    str(folder / "words")], check=True)
    return folder / "words.png"


# (id, Python keywords, the same as quorvel-cli arguments); "SIDECAR" is a text file's path
SAME_OCR_AS_CLI = [
    ("ocr", dict(ocr=True), ["--ocr"]),
    ("language implies ocr, upright pages, sidecar", dict(ocr_lang="eng", rotate_pages=True, sidecar="SIDECAR"),
     ["--ocr-lang", "eng", "--rotate-pages", "--sidecar", "SIDECAR"]),
]


@pytest.mark.parametrize("keywords,arguments", [c[1:] for c in SAME_OCR_AS_CLI], ids=[c[0] for c in SAME_OCR_AS_CLI])
def test_ocr_gives_the_command_lines_pdf_and_text(cli, tmp_path, checked, text_page, keywords, arguments):
    expected = tmp_path / "cli.pdf"
    arguments = [str(tmp_path / "cli.txt") if a == "SIDECAR" else a for a in arguments]
    result = run_cli(cli, [*arguments, "-o", expected, text_page])
    assert result.returncode == 0, result.stderr
    qpdf_check(expected)
    keywords = {k: (tmp_path / "py.txt" if v == "SIDECAR" else v) for k, v in keywords.items()}
    pdf = quorvel.convert([text_page], **keywords)
    checked(pdf)
    assert without_date(pdf) == without_date(expected.read_bytes())
    plain = quorvel.convert([text_page])
    assert without_date(pdf) != without_date(plain)  # the text layer is there
    words = subprocess.run(["pdftotext", str(expected), "-"], capture_output=True, text=True, check=True).stdout
    assert "words" in words, words
    if "sidecar" in keywords:
        assert (tmp_path / "py.txt").read_bytes() == (tmp_path / "cli.txt").read_bytes()
        assert "words" in (tmp_path / "py.txt").read_text()


def test_ocr_language_not_installed_is_refused_as_the_command_line_does(cli, tmp_path):
    # deu, unless this machine has it: then a name no Debian package has.
    for language in ("deu", "qqq"):
        result = run_cli(cli, ["--ocr-lang", f"eng+{language}", "-o", tmp_path / "cli.pdf", JPG])
        if "is not installed" in result.stderr:
            break
        (tmp_path / "cli.pdf").unlink(missing_ok=True)  # the language is installed: that run wrote a PDF
    assert result.returncode == 2
    with pytest.raises(ValueError) as caught:
        quorvel.convert([JPG], output=tmp_path / "out.pdf", ocr_lang=f"eng+{language}")
    assert str(caught.value) == f"OCR language '{language}' is not installed (Debian package tesseract-ocr-{language})"
    assert result.stderr == f"quorvel-cli: {caught.value}\n"
    assert not (tmp_path / "out.pdf").exists() and not (tmp_path / "cli.pdf").exists()


@pytest.mark.parametrize("inputs,keywords,arguments", [c[1:] for c in SAME_AS_CLI], ids=[c[0] for c in SAME_AS_CLI])
def test_same_pdf_as_the_command_line(cli, tmp_path, checked, inputs, keywords, arguments):
    expected = tmp_path / "cli.pdf"
    result = run_cli(cli, [*arguments, "-o", expected, *inputs])
    assert result.returncode == 0, result.stderr
    qpdf_check(expected)
    want = without_date(expected.read_bytes())

    from_paths = quorvel.convert([str(p) for p in inputs], **keywords)
    from_bytes = quorvel.convert([p.read_bytes() for p in inputs], **keywords)
    from_pathlike = quorvel.convert(inputs, output=tmp_path / "pathlike.pdf", **keywords)
    for pdf in (from_paths, from_bytes):
        checked(pdf)
        assert without_date(pdf) == want
    assert without_date((tmp_path / "pathlike.pdf").read_bytes()) == want
    assert from_paths.report.pages == from_pathlike.pages == page_count(expected)
    assert from_paths.report.problems == ()


def test_bytes_named_by_their_format_in_bookmarks(tmp_path, checked):
    pdf = quorvel.convert([JPG.read_bytes(), PNG.read_bytes(), TIF3.read_bytes()], bookmarks="name")
    outlines = subprocess.run(["qpdf", "--json", "--json-key=outlines", str(checked(pdf))], capture_output=True,
                              check=True, text=True).stdout
    for title in ("image-1", "image-2", "image-3", "image-3 (2)", "image-3 (3)"):
        assert f'"title": "{title}"' in outlines


def reasons_from_cli(stderr: str) -> dict:
    found = {}
    for line in stderr.splitlines():
        prefix, _, rest = line.partition(": ")
        path, sep, reason = rest.partition(": no page: ")
        if prefix == "quorvel-cli" and sep:
            found[path] = reason
    return found


def test_damaged_inputs_have_the_command_lines_reasons(cli, tmp_path, checked):
    truncated = tmp_path / "truncated.jpg"
    truncated.write_bytes(JPG.read_bytes()[:600])
    missing = tmp_path / "missing.png"
    inputs = [JPG, BAD_PNG, truncated, missing, TIF3]
    result = run_cli(cli, ["-o", tmp_path / "cli.pdf", *inputs])
    assert result.returncode == 1
    expected = reasons_from_cli(result.stderr)
    assert len(expected) == 3, result.stderr

    pdf = quorvel.convert(inputs + [b"not an image at all"])
    checked(pdf)
    report = pdf.report
    assert report.pages == 1 + 3 and report.inputs == 6
    got = {p.input: p.reason for p in report.inputs_without_page}
    assert {k: v for k, v in got.items() if k in expected} == expected
    assert [p.index for p in report.problems] == [1, 2, 3, 5]
    assert "no known format" not in got["image-6"] and "format Quorvel reads" in got["image-6"]
    # A damaged image given as bytes gets the reason its file gets.
    from_bytes = quorvel.convert([JPG, BAD_PNG.read_bytes()]).report.problems
    assert [(p.input, p.reason) for p in from_bytes] == [("image-2.png", expected[str(BAD_PNG)])]


@pytest.mark.parametrize("function", ["convert", "convert_each"])
def test_nothing_to_write_raises_with_the_report(tmp_path, function):
    args = [[BAD_PNG, b"\xff\xd8\xff\xe0 cut short"]] + ([] if function == "convert" else [tmp_path / "out"])
    with pytest.raises(quorvel.ConversionError) as caught:
        getattr(quorvel, function)(*args)
    report = caught.value.report
    assert report.pages == 0 and report.outputs == ()
    assert [p.index for p in report.inputs_without_page] == [0, 1]
    assert "no page was converted" in str(caught.value) and str(BAD_PNG) in str(caught.value)
    assert not any((tmp_path / "out").glob("*.pdf"))


BAD_ARGUMENTS = [
    # (call keywords, exception, words of its message)
    (dict(title=5), TypeError, "title must be a str or None, not int"),
    (dict(verify="yes"), TypeError, "verify must be True or False, not str"),
    (dict(auto_orient=1), TypeError, "auto_orient must be True or False"),
    (dict(pdfa="B"), TypeError, "pdfa must be True or False, not str"),
    (dict(compact=1), TypeError, "compact must be True, False, 'lossless' or 'mrc', not int"),
    (dict(compact="smallest"), ValueError, "compact must be True, False, 'lossless' or 'mrc', not 'smallest'"),
    (dict(jobs=2.0), TypeError, "jobs must be an int or None, not float"),
    (dict(ocr="eng"), TypeError, "ocr must be True or False, not str"),
    (dict(ocr_lang=["eng"]), TypeError, "ocr_lang must be a str or None, not list"),
    (dict(ocr=True, rotate_pages=1), TypeError, "rotate_pages must be True or False, not int"),
    (dict(ocr=True, sidecar=3), TypeError, "sidecar must be a path or None, not int"),
    (dict(dpi="300"), TypeError, "dpi must be a number or None"),
    (dict(page_size=210), TypeError, "page_size must be a str"),
    (dict(margin=[1, 2]), ValueError, "margin needs one length or four"),
    (dict(margin=object()), TypeError, "margin must be a length"),
    (dict(bookmarks=None), TypeError, "bookmarks must be a str, not NoneType"),
    (dict(progress=3), TypeError, "progress must be a callable or None"),
    (dict(colour="red"), TypeError, "unexpected keyword argument 'colour'"),
    (dict(inputs=[JPG, 3]), TypeError, "inputs[1] must be a path (str or os.PathLike), bytes or a binary file object, not int"),
    (dict(inputs=3), TypeError, "inputs must be a path, bytes, a binary file object, or a list of them, not int"),
    (dict(inputs={str(JPG): 1}), TypeError, "inputs must be a path, bytes, a binary file object, or a list of them, not dict"),
    (dict(inputs=[{str(JPG): 1}]), TypeError, "inputs[0] must be a path (str or os.PathLike), bytes or a binary file object, not dict"),
    (dict(inputs=io.StringIO("text")), TypeError, "inputs[0] is a text file: open it in binary mode ('rb')"),
    (dict(overwrite=1), TypeError, "overwrite must be True or False, not int"),
    (dict(output=3), TypeError, "output must be None, a path or a binary file object"),
    (dict(output=io.StringIO()), TypeError, "binary mode"),
    (dict(inputs=[]), ValueError, "no inputs given"),
    (dict(bookmarks="chapters"), ValueError, "bookmarks must be one of 'none', 'page', 'name', not 'chapters'"),
    (dict(bilevel="g3"), ValueError, "bilevel must be one of 'g4', 'jbig2'"),
    (dict(page_size="A9"), ValueError, "page_size: "),
    (dict(margin="1 furlong"), ValueError, "margin: "),
    (dict(page_size="A4", margin="200mm"), ValueError, "margin"),
    (dict(fit="fill"), ValueError, "fit needs page_size"),
    (dict(orientation="portrait"), ValueError, "orientation needs page_size"),
    (dict(force_dpi=True), ValueError, "force_dpi needs dpi"),
    (dict(jobs=0), ValueError, "jobs must be from 1 to 256, not 0"),
    (dict(dpi=-72), ValueError, "dpi must be a positive number"),
    (dict(ocr_lang=""), ValueError, "ocr_lang needs languages, such as eng or eng+deu"),
    (dict(ocr_lang="eng+../eng"), ValueError, "'../eng' is not an OCR language name (such as eng, deu or chi_sim)"),
    (dict(rotate_pages=True), ValueError, "rotate_pages needs ocr"),
    (dict(sidecar="text.txt"), ValueError, "sidecar needs ocr"),
]


@pytest.mark.parametrize("keywords,exception,words", BAD_ARGUMENTS, ids=[str(c[0])[:40] for c in BAD_ARGUMENTS])
def test_wrong_arguments_are_refused_before_anything_is_written(tmp_path, keywords, exception, words):
    keywords = dict(keywords)
    inputs = keywords.pop("inputs", [JPG])
    output = keywords.pop("output", tmp_path / "out.pdf")
    with pytest.raises(exception) as caught:
        quorvel.convert(inputs, output=output, **keywords)
    assert words in str(caught.value)
    assert not (tmp_path / "out.pdf").exists()


@pytest.mark.parametrize("keywords", [dict(bookmarks="page"), dict(ocr=True, sidecar="text.txt")], ids=["bookmarks", "sidecar"])
def test_convert_each_takes_no_one_pdf_options(tmp_path, keywords):
    name = list(keywords)[-1]
    with pytest.raises(TypeError, match=f"convert_each.. got an unexpected keyword argument '{name}'"):
        quorvel.convert_each([JPG], tmp_path, **keywords)
    assert list(tmp_path.iterdir()) == []


def test_output_to_file_objects_paths_and_replacing(tmp_path, checked):
    want = without_date(quorvel.convert([JPG, TIF3]))
    buffer = io.BytesIO(b"kept before ")
    buffer.seek(len(buffer.getvalue()))
    report = quorvel.convert([JPG, TIF3], output=buffer)
    assert report.pages == 4 and report.outputs == ()
    assert buffer.getvalue().startswith(b"kept before %PDF-")
    assert without_date(buffer.getvalue()[len(b"kept before "):]) == want
    with open(tmp_path / "object.pdf", "wb") as file:
        quorvel.convert([JPG, TIF3], output=file)
    checked((tmp_path / "object.pdf").read_bytes())

    # A path: an existing file is replaced by the complete PDF when the call says so, and nothing
    # else is left behind.
    target = tmp_path / "target.pdf"
    target.write_bytes(b"old")
    assert quorvel.convert([JPG, TIF3], output=str(target), overwrite=True).outputs == (str(target),)
    assert without_date(target.read_bytes()) == want
    assert sorted(p.name for p in tmp_path.iterdir()) == ["checked-0.pdf", "object.pdf", "target.pdf"]


def test_refused_outputs_keep_what_is_there(cli, tmp_path):
    picture = tmp_path / "picture.jpg"
    picture.write_bytes(JPG.read_bytes())
    result = run_cli(cli, ["-o", picture, picture])
    with pytest.raises(quorvel.ConversionError) as caught:
        quorvel.convert([JPG, picture], output=picture, overwrite=True)
    assert str(caught.value) == f"Cannot create file {picture}: it is the input file {picture}"
    assert caught.value.kind == "output-is-input"
    assert "is the input file" in result.stderr
    assert picture.read_bytes() == JPG.read_bytes()
    # The system's reason, and an OSError with its number.
    missing = tmp_path / "no-such-folder" / "out.pdf"
    with pytest.raises(OSError) as caught:
        quorvel.convert([JPG], output=missing)
    assert isinstance(caught.value, quorvel.ConversionOSError) and caught.value.kind == "cannot-write"
    assert caught.value.errno == errno.ENOENT and caught.value.filename == str(missing)
    assert str(caught.value) == f"Cannot create file {missing}: the folder {missing.parent} does not exist"
    if os.geteuid() != 0:  # root may write anywhere
        locked = tmp_path / "locked"
        locked.mkdir(mode=0o555)
        with pytest.raises(OSError) as caught:
            quorvel.convert_each([JPG], locked)
        assert caught.value.errno == errno.EACCES and "permission denied" in str(caught.value)


def test_progress_is_called_after_each_input_in_the_calling_thread(tmp_path):
    calls, threads = [], set()

    def progress(done, total, name):
        calls.append((done, total, name))
        threads.add(threading.get_ident())

    data = PNG.read_bytes()
    quorvel.convert([JPG, data, BAD_PNG], progress=progress, jobs=1)
    assert calls == [(1, 3, str(JPG)), (2, 3, "image-2.png"), (3, 3, str(BAD_PNG))]
    calls.clear()
    quorvel.convert_each([JPG, data, BAD_PNG, TIF3], tmp_path, progress=progress, jobs=2)
    assert sorted(c[0] for c in calls) == [1, 2, 3, 4] and {c[1] for c in calls} == {4}
    assert {c[2] for c in calls} == {str(JPG), "image-2.png", str(BAD_PNG), str(TIF3)}
    assert threads == {threading.get_ident()}


def test_an_exception_in_progress_stops_the_run_and_leaves_a_valid_pdf(tmp_path):
    target = tmp_path / "out.pdf"

    def progress(done, total, name):
        raise RuntimeError("enough")

    with pytest.raises(RuntimeError, match="enough"):
        quorvel.convert([JPG] * 30, output=target, progress=progress, jobs=1)
    qpdf_check(target)
    assert page_count(target) == 1
    # A file that was there before the run is left as it was, whatever the run was allowed.
    quorvel.convert([JPG] * 5, output=target, overwrite=True)
    before = target.read_bytes()
    for jobs in (1, 2):
        with pytest.raises(RuntimeError, match="enough"):
            quorvel.convert([JPG] * 30, output=target, overwrite=True, progress=progress, jobs=jobs)
        assert target.read_bytes() == before
    assert page_count(target) == 5
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pdf"]


def test_ctrl_c_stops_after_the_current_page_with_a_valid_pdf(tmp_path):
    target = tmp_path / "out.pdf"
    seen = []

    def progress(done, total, name):
        seen.append(done)
        if done == 2:
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        quorvel.convert([JPG] * 40, output=target, progress=progress, jobs=1)
    qpdf_check(target)
    assert page_count(target) == 2
    # Into a file object, the pages converted so far arrive too.
    buffer = io.BytesIO()
    seen.clear()
    with pytest.raises(KeyboardInterrupt):
        quorvel.convert([JPG] * 40, output=buffer, progress=progress, jobs=1)
    (tmp_path / "object.pdf").write_bytes(buffer.getvalue())
    qpdf_check(tmp_path / "object.pdf")
    assert page_count(tmp_path / "object.pdf") == 2


def test_other_threads_run_while_converting():
    ticks = []
    done = threading.Event()

    def tick():
        while not done.is_set():
            ticks.append(1)
            done.wait(0.001)

    ticker = threading.Thread(target=tick)
    ticker.start()
    before = []

    def progress(d, t, n):
        before.append(len(ticks))

    try:
        quorvel.convert([PNG16] * 6, progress=progress, jobs=1)
    finally:
        done.set()
        ticker.join()
    # The ticker kept counting between the inputs: the GIL was not held while converting.
    assert before[-1] > before[0]


def test_convert_each_names_as_the_command_line(cli, tmp_path):
    for folder, source in (("a", JPG), ("b", PNG), ("c", TIF3)):
        (tmp_path / folder).mkdir()
    inputs = [tmp_path / "a" / "x.jpg", tmp_path / "b" / "x.png", tmp_path / "c" / "page.01.tif",
              tmp_path / "a" / "x.y.jpg", tmp_path / "b" / "broken.png"]
    for path, source in zip(inputs, [JPG, PNG, TIF3, JPG, BAD_PNG]):
        path.write_bytes(source.read_bytes())
    result = run_cli(cli, ["-d", tmp_path / "cli", *inputs])
    assert result.returncode == 1
    expected = sorted(p.name for p in (tmp_path / "cli").iterdir())
    assert expected == ["page.01.pdf", "x (2).pdf", "x.pdf", "x.y.pdf"]

    report = quorvel.convert_each([*inputs, JPG.read_bytes()], tmp_path / "py" / "new", jobs=2)
    names = [pathlib.Path(p).name for p in report.outputs]
    assert names == ["x.pdf", "x (2).pdf", "page.01.pdf", "x.y.pdf", "image-6.pdf"]
    assert [p.index for p in report.inputs_without_page] == [4]
    assert report.pages == 1 + 1 + 3 + 1 + 1
    for output in report.outputs:
        qpdf_check(pathlib.Path(output))
        name = pathlib.Path(output).name
        if name in expected:
            assert without_date(pathlib.Path(output).read_bytes()) == without_date((tmp_path / "cli" / name).read_bytes())
    single = quorvel.convert_file(TIF3, tmp_path / "single")
    assert single.outputs == (str(tmp_path / "single" / "03-scan-3-pages.pdf"),) and single.pages == 3


def test_help_and_stubs_match_the_functions():
    text = inspect.getdoc(quorvel.convert)
    for words in ("page_size=None:", "bilevel='g4':", "Raises ConversionError", "progress(done, total, name)"):
        assert words in text
    import ast
    stub = ast.parse((pathlib.Path(quorvel.__file__).parent / "__init__.pyi").read_text())
    functions = [node for node in stub.body if isinstance(node, ast.FunctionDef)]
    # convert() has two overloads: output=None gives PdfBytes, an output the Report.
    assert sorted(f.name for f in functions) == ["convert", "convert", "convert_each", "convert_file"]
    for function in functions:
        parameters = inspect.signature(getattr(quorvel, function.name)).parameters
        args = function.args
        assert [a.arg for a in args.args] == [p.name for p in parameters.values() if p.kind is p.POSITIONAL_OR_KEYWORD]
        assert [a.arg for a in args.kwonlyargs] == [p.name for p in parameters.values() if p.kind is p.KEYWORD_ONLY]
        for arg, default in zip(args.kwonlyargs, args.kw_defaults):
            if default is not None:  # the second overload's output has none
                assert ast.literal_eval(default) == parameters[arg.arg].default, (function.name, arg.arg)
    overloads = [f for f in functions if f.name == "convert"]
    assert [ast.unparse(f.returns) for f in overloads] == ["PdfBytes", "Report"]


def test_errors_and_results_survive_pickling():
    import pickle
    with pytest.raises(quorvel.ConversionError) as caught:
        quorvel.convert([b"nothing"])
    again = pickle.loads(pickle.dumps(caught.value))
    assert str(again) == str(caught.value) and again.report == caught.value.report
    pdf = quorvel.convert([JPG])
    copy = pickle.loads(pickle.dumps(pdf))
    assert copy == pdf and copy.report == pdf.report


def test_a_dash_is_a_file_name_not_standard_output(tmp_path, monkeypatch, capfd):
    monkeypatch.chdir(tmp_path)
    quorvel.convert([JPG], output="-")
    assert capfd.readouterr().out == ""
    qpdf_check(tmp_path / "-")


def test_ctrl_c_without_a_progress_callback(tmp_path):
    # The calling thread looks for signals while it waits: a Ctrl+C that comes during a long run
    # stops it there, with a valid PDF of the pages written.
    target = tmp_path / "out.pdf"
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quorvel.convert([PNG16] * 400, output=target, jobs=1)
    finally:
        timer.cancel()
    qpdf_check(target)
    assert 1 <= page_count(target) < 400


def test_output_is_a_keyword_and_a_second_image_is_never_written_over(tmp_path):
    second = tmp_path / "b.jpg"
    second.write_bytes(JPG.read_bytes())
    with pytest.raises(TypeError):
        quorvel.convert(str(JPG), str(second))
    assert second.read_bytes() == JPG.read_bytes()


@pytest.mark.parametrize("function", ["convert", "convert_each", "convert_file"])
def test_existing_outputs_are_refused_unless_overwrite(tmp_path, function):
    if function == "convert":
        existing = tmp_path / "out.pdf"
        call = lambda **more: quorvel.convert([JPG, PNG], output=existing, **more)  # noqa: E731
    else:
        existing = tmp_path / "01-photo.pdf"
        inputs = [JPG, PNG] if function == "convert_each" else JPG
        call = lambda **more: getattr(quorvel, function)(inputs, tmp_path, **more)  # noqa: E731
    existing.write_bytes(b"mine")
    with pytest.raises(FileExistsError) as caught:
        call()
    error = caught.value
    assert isinstance(error, quorvel.OutputExistsError) and isinstance(error, quorvel.ConversionError)
    assert error.kind == "output-exists" and error.errno == errno.EEXIST
    assert str(error) == f"Cannot create file {existing}: it exists already (set overwrite to replace it)"
    assert existing.read_bytes() == b"mine"
    assert sorted(p.name for p in tmp_path.iterdir()) == [existing.name]  # nothing else written either
    report = call(overwrite=True)
    assert str(existing) in report.outputs
    qpdf_check(existing)


def test_file_objects_are_read_as_images(tmp_path, checked):
    want = without_date(quorvel.convert([JPG, PNG]))
    with open(JPG, "rb") as opened:
        pdf = quorvel.convert([opened, io.BytesIO(PNG.read_bytes())])
    checked(pdf)
    assert without_date(pdf) == want
    assert [p.input for p in quorvel.convert([io.BytesIO(b"no image"), JPG]).report.problems] == ["image-1"]
    # One file object alone is one input, not a list of its lines.
    single = quorvel.convert(io.BytesIO(JPG.read_bytes()))
    assert single.report.pages == 1 and single.report.problems == ()
    with open(TIF3, "rb") as opened:
        assert quorvel.convert_file(opened, tmp_path).outputs == (str(tmp_path / "image-1.pdf"),)


def test_a_stop_keeps_an_existing_pdf_and_errors_survive_pickling(tmp_path):
    import pickle
    target = tmp_path / "out.pdf"
    quorvel.convert([JPG] * 5, output=target)
    before = target.read_bytes()
    timer = threading.Timer(0.2, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quorvel.convert([PNG16] * 400, output=target, overwrite=True, jobs=1)
    finally:
        timer.cancel()
    assert target.read_bytes() == before
    with pytest.raises(quorvel.OutputExistsError) as caught:
        quorvel.convert([JPG], output=target)
    again = pickle.loads(pickle.dumps(caught.value))
    assert type(again) is quorvel.OutputExistsError
    assert (str(again), again.kind, again.errno, again.filename) == (str(caught.value), "output-exists", errno.EEXIST,
                                                                     str(target))
    assert again.report == caught.value.report


def test_the_extension_exports_only_its_init_function():
    symbols = subprocess.run(["nm", "-D", "--defined-only", quorvel._quorvel.__file__], capture_output=True, text=True,
                             check=True).stdout.split("\n")
    names = {line.split()[-1] for line in symbols if line.strip()}
    assert names == {"PyInit__quorvel"}, sorted(names)[:40]


def test_mypy_accepts_the_documented_calls_and_catches_wrong_ones(tmp_path):
    pytest.importorskip("mypy", reason="python3-mypy (scripts/install-deps.sh --test)")
    good = tmp_path / "good.py"
    good.write_text(
        "import io\nimport quorvel\n"
        "pdf = quorvel.convert(['scan-1.tif', 'photo.jpg'], title='Scans')\n"
        "count: int = pdf.report.pages\n"
        "size: int = len(pdf)\n"
        "report = quorvel.convert(['a.png', io.BytesIO(b'')], output='out.pdf', page_size='A4', fit='fill')\n"
        "names: tuple = report.outputs\n"
        "each = quorvel.convert_each(['a.png'], 'pdfs/', bilevel='jbig2', overwrite=True)\n"
        "try:\n    quorvel.convert_file('a.png', 'pdfs/')\n"
        "except quorvel.OutputExistsError as error:\n    kind: str = error.kind\n    number = error.errno\n")
    bad = tmp_path / "bad.py"
    bad.write_text("import quorvel\n"
                   "quorvel.convert(['a.png'], 'b.jpg')\n"                 # output is a keyword
                   "quorvel.convert(['a.png'], bilevel='g3')\n"            # not a choice
                   "quorvel.convert(['a.png'], output='x.pdf').report\n")  # a Report has no .report
    env = dict(os.environ, MYPYPATH=os.environ.get("PYTHONPATH", ""))
    command = [sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", os.devnull, "--strict-optional"]
    result = subprocess.run(command + [str(good)], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    result = subprocess.run(command + [str(bad)], capture_output=True, text=True, env=env, cwd=tmp_path)
    errors = [line for line in result.stdout.splitlines() if ": error:" in line]
    assert [line.split(":")[1] for line in errors] == ["2", "3", "4"], result.stdout
