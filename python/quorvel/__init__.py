"""Quorvel: images (TIFF, JPEG, PNG, BMP, PNM, GIF, WebP, HEIF/AVIF, JPEG 2000) into PDF.

One page per image; JPEG and PNG data are copied into the PDF as they are, bilevel scans are
coded as CCITT Group 4 or JBIG2. The conversion is the one ``quorvel-cli`` runs, with the same
options, the same files and the same reasons for inputs that give no page.

    import quorvel
    pdf = quorvel.convert(["scan-1.tif", "photo.jpg"], title="Scans")   # bytes
    quorvel.convert(["a.png", open("b.png", "rb")], output="out.pdf", page_size="A4")
    report = quorvel.convert_each(["a.png", "b.jpg"], "pdfs/")          # pdfs/a.pdf, pdfs/b.pdf

An existing file is never replaced unless the call says overwrite=True, and a run that fails or
is stopped never replaces one.

Functions: convert, convert_each, convert_file. Results: Report (with Problem entries);
failures: ConversionError, which carries the Report and a kind; ConversionOSError (also an
OSError) when the file system is the cause, OutputExistsError (also a FileExistsError) for an
existing output.
"""

from __future__ import annotations

import collections.abc
import dataclasses
import inspect
import io
import numbers
import os
import shutil
import tempfile
from typing import Any, Callable, NamedTuple, Optional, Sequence, Tuple, Union

try:
    from . import _quorvel
except ImportError as _error:
    import importlib.machinery as _machinery
    import pathlib as _pathlib
    import sys as _sys

    _built = sorted(path.name for path in _pathlib.Path(__file__).parent.glob("_quorvel.*") if path.suffix != ".pyi")
    if any("_quorvel" + suffix in _built for suffix in _machinery.EXTENSION_SUFFIXES):
        raise  # the extension is for this Python, and something else stops it from loading
    # An extension is built for one Python version: say which, not Python's "circular import".
    raise ImportError(
        f"quorvel's extension was built for another Python ({', '.join(_built) or 'none found'}), not for Python "
        f"{_sys.version_info.major}.{_sys.version_info.minor}: install quorvel for this Python "
        "(pip install --no-build-isolation . in a clone, see docs/python.md), or use the Python it was built for"
    ) from _error

__version__: str = _quorvel.__version__
__all__ = ["convert", "convert_each", "convert_file", "Report", "Problem", "ConversionError", "ConversionOSError",
           "OutputExistsError", "PdfBytes"]

Input = Union[str, "os.PathLike[str]", bytes, bytearray, memoryview]
ProgressCallback = Callable[[int, int, str], Any]


@dataclasses.dataclass(frozen=True)
class Problem:
    """An input that gave no page, or a page of it that was skipped, and why."""

    index: int  #: the input's place in the list given
    input: str  #: its path, or "image-N.ext" for an image given as bytes
    page: Optional[int]  #: None: the input gave no page at all; else the skipped page (from 0)
    reason: str  #: as quorvel-cli says it: "not a JPEG file", "the file is truncated", ...

    def __str__(self) -> str:
        if self.page is None:
            return f"{self.input}: no page: {self.reason}"
        return f"{self.input}: page {self.page + 1} skipped: {self.reason}"


@dataclasses.dataclass(frozen=True)
class Report:
    """What a conversion did."""

    pages: int  #: pages in the PDFs written
    outputs: Tuple[str, ...]  #: the PDFs written, in list order (for convert(output=None): none)
    problems: Tuple[Problem, ...]  #: inputs without a page and skipped pages, in list order
    inputs: int  #: inputs the conversion came to (all, unless it was stopped)
    stopped: bool  #: Ctrl+C or an exception of the progress callback ended it early

    @property
    def inputs_without_page(self) -> Tuple[Problem, ...]:
        return tuple(p for p in self.problems if p.page is None)

    def __str__(self) -> str:
        without = len(self.inputs_without_page)
        text = f"{self.pages} page{'' if self.pages == 1 else 's'} from {self.inputs - without} of {self.inputs} inputs"
        return "\n".join([text] + [str(p) for p in self.problems])


class ConversionError(Exception):
    """Nothing was written: no input gave a page, or the output was refused.

    ``report`` says what the conversion met; ``str(error)`` is the reason; ``kind`` says it for
    programs: "no-page" (no input gave a page), "options" (options that cannot make a page),
    "output-exists" (an output exists and overwrite is False), "output-is-input" (an output is one
    of the inputs), "cannot-write" (the system refused to create or write an output),
    "temporary-files" (images given as bytes could not be staged in the temporary folder). The
    last three are raised as ConversionOSError, an OSError too."""

    def __init__(self, message: str, report: Report, kind: str = "no-page"):
        # All in args, so the error survives pickling (a Dask worker sends it back).
        super().__init__(message, report, kind)
        self.message = message
        self.report = report
        self.kind = kind

    def __str__(self) -> str:
        return self.message


class ConversionOSError(ConversionError, OSError):
    """Nothing was written because of the file system: an output that exists (OutputExistsError),
    cannot be created or written, or a temporary folder that cannot be used. Caught as OSError
    too; ``errno`` is the system's error number when it is known (errno.EACCES, errno.ENOENT, ...),
    ``strerror`` its words and ``filename`` the output."""

    def __init__(self, message: str, report: Report, kind: str, errno: Optional[int] = None,
                 filename: Optional[str] = None):
        ConversionError.__init__(self, message, report, kind)
        self.errno = errno
        self.strerror = os.strerror(errno) if errno else None
        self.filename = filename
        self.args = (message, report, kind, errno, filename)

    def __reduce__(self):
        return (type(self), self.args)


class OutputExistsError(ConversionOSError, FileExistsError):
    """An output exists already and the call did not say overwrite=True: nothing was written."""


class PdfBytes(bytes):
    """The PDF convert() returns when no output is given: bytes, with the conversion's report."""

    report: Report

    def __new__(cls, data: bytes, report: Report) -> "PdfBytes":
        pdf = super().__new__(cls, data)
        pdf.report = report
        return pdf

    def __reduce__(self):
        return (PdfBytes, (bytes(self), self.report))


# --- Options: one row each; convert, convert_each and convert_file take them as keywords. ---
# A new option of the core is a member of quorvel::Options (include/quorvel/Options.h), a line in
# src/api/CoreOptions.cpp, a def_readwrite in python/QuorvelModule.cpp, a row here and its
# keyword in __init__.pyi (tests/python checks the stubs against these signatures).

def _type_error(name: str, expected: str, value: Any) -> TypeError:
    return TypeError(f"{name} must be {expected}, not {type(value).__name__}")


def _is_number(value: Any) -> bool:
    return isinstance(value, numbers.Real) and not isinstance(value, bool)


def _text(attribute: str):
    def apply(options, name, value):
        if value is None:
            return
        if not isinstance(value, str):
            raise _type_error(name, "a str or None", value)
        setattr(options, attribute, value)
    return apply


def _flag(attribute: str):
    def apply(options, name, value):
        if not isinstance(value, bool):
            raise _type_error(name, "True or False", value)
        setattr(options, attribute, value)
    return apply


def _choice(attribute: Optional[str], choices: dict, setter: Optional[str] = None):
    def apply(options, name, value):
        if value is None and None in choices:
            return
        if not isinstance(value, str):
            raise _type_error(name, "a str" + (" or None" if None in choices else ""), value)
        if value not in choices:
            words = ", ".join(repr(c) for c in choices if c is not None)
            raise ValueError(f"{name} must be one of {words}, not {value!r}")
        if setter is not None:
            getattr(options, setter)(value)
        else:
            setattr(options, attribute, choices[value])
    return apply


def _page_size(options, name, value):
    if value is None:
        return
    if isinstance(value, str):
        try:
            options.set_page_size(value)
        except ValueError as error:
            raise ValueError(f"{name}: {error}") from None
        return
    if isinstance(value, (tuple, list)) and len(value) == 2 and all(_is_number(v) for v in value):
        options.page_width, options.page_height = float(value[0]), float(value[1])
        return
    raise _type_error(name, 'a str ("A4", "210x297mm") or (width, height) in points', value)


def _margin(options, name, value):
    if value is None:
        return
    sides = value if isinstance(value, (tuple, list)) else [value]
    if len(sides) not in (1, 4):
        raise ValueError(f"{name} needs one length or four (top, right, bottom, left), not {len(sides)}")
    points = []
    for side in sides:
        if _is_number(side):
            points.append(float(side))
        elif isinstance(side, str) and "," not in side:
            try:
                points.append(_quorvel.read_length(side))
            except ValueError as error:
                raise ValueError(f"{name}: {error}") from None
        elif isinstance(value, str):
            try:
                options.set_margins(value)
            except ValueError as error:
                raise ValueError(f"{name}: {error}") from None
            return
        else:
            raise _type_error(name, 'a length ("10mm", or points) or four of them', side)
    if len(points) == 1:
        points *= 4
    options.set_margin_points(*points)


def _dpi(options, name, value):
    if value is None:
        return
    if not _is_number(value):
        raise _type_error(name, "a number or None", value)
    if not value > 0:
        raise ValueError(f"{name} must be a positive number, not {value!r}")
    options.dpi = float(value)


def _compact(options, name, value):
    modes = _O.Compact
    if isinstance(value, bool):
        options.compact = modes.LOSSLESS if value else modes.OFF
    elif isinstance(value, str):
        chosen = {"lossless": modes.LOSSLESS, "mrc": modes.MRC}.get(value)
        if chosen is None:
            raise ValueError(f"{name} must be True, False, 'lossless' or 'mrc', not {value!r}")
        options.compact = chosen
    else:
        raise _type_error(name, "True, False, 'lossless' or 'mrc'", value)


def _ocr(options, name, value):
    if not isinstance(value, bool):
        raise _type_error(name, "True or False", value)
    if value and not options.ocr_languages:
        options.ocr_languages = "eng"


def _ocr_lang(options, name, value):
    if value is None:
        return
    if not isinstance(value, str):
        raise _type_error(name, "a str or None", value)
    if not value:
        raise ValueError(f"{name} needs languages, such as eng or eng+deu")
    options.ocr_languages = value  # the core checks the names and that they are installed


def _sidecar(options, name, value):
    if value is None:
        return
    if not isinstance(value, (str, bytes, os.PathLike)):
        raise _type_error(name, "a path or None", value)
    path = _target_path(value)
    if not path:
        raise ValueError(f"{name} must name a file")
    options.sidecar_path = path


def _jobs(options, name, value):
    if value is None:
        return
    if not isinstance(value, int) or isinstance(value, bool):
        raise _type_error(name, "an int or None", value)
    if not 1 <= value <= 256:
        raise ValueError(f"{name} must be from 1 to 256, not {value}")
    options.jobs = value


_O = _quorvel.Options


class _Option(NamedTuple):
    name: str
    default: Any
    annotation: str
    doc: str
    apply: Callable[[Any, str, Any], None]
    one_pdf_only: bool = False


_OPTIONS: Tuple[_Option, ...] = (
    _Option("title", None, "Optional[str]", "Title of the document information.", _text("title")),
    _Option("subject", None, "Optional[str]", "Subject of the document information.", _text("subject")),
    _Option("author", None, "Optional[str]", "Author of the document information.", _text("author")),
    _Option("creator", None, "Optional[str]", "Creator of the document information.", _text("creator")),
    _Option("bookmarks", "none", 'Literal["none", "page", "name"]',
            '"none", "page" (Page 1, Page 2, ...) or "name" (each input\'s file name up to its first ".").',
            _choice("bookmarks", {"none": _O.Bookmarks.NONE, "page": _O.Bookmarks.PAGE_NUMBER,
                                  "name": _O.Bookmarks.FILE_NAME}), one_pdf_only=True),
    _Option("bilevel", "g4", 'Literal["g4", "jbig2"]', 'Bilevel pages coded anew as "g4" (CCITT Group 4) or "jbig2" (lossless).',
            _choice("bilevel", {"g4": _O.Bilevel.GROUP4, "jbig2": _O.Bilevel.JBIG2})),
    _Option("page_size", None, "Union[str, Tuple[float, float], None]",
            'None: each page the image\'s own size; "A4", "Letter", "210x297mm", "8.5x11in", or (width, '
            "height) in points.", _page_size),
    _Option("orientation", None, 'Optional[Literal["portrait", "landscape", "auto"]]',
            'With page_size: "portrait", "landscape" or "auto" (each page turned as its image).',
            _choice("orientation", {None: None, "portrait": _O.Orientation.PORTRAIT,
                                    "landscape": _O.Orientation.LANDSCAPE, "auto": _O.Orientation.AUTO})),
    _Option("fit", None, 'Optional[Literal["into", "fill", "exact", "shrink"]]',
            'With page_size: "into" (default: the whole image, as large as fits), "fill" (covers the page, '
            'cut at the edge), "exact" (stretched) or "shrink" (only made smaller).',
            _choice(None, {None: None, "into": 0, "fill": 1, "exact": 2, "shrink": 3}, setter="set_fit")),
    _Option("margin", None, "Union[str, float, Sequence[Union[str, float]], None]",
            'Empty border: "10mm", "0.5in,1cm,0.5in,1cm", a number of points, or (top, right, bottom, '
            "left); without page_size it is added around the image.", _margin),
    _Option("dpi", None, "Optional[float]",
            "Resolution of images whose file gives none (default: one point per pixel).", _dpi),
    _Option("force_dpi", False, "bool", "Use dpi for every image, whatever its file says.", _flag("force_dpi")),
    _Option("auto_orient", True, "bool",
            "Show each picture upright as its file says (EXIF in JPEG, eXIf in PNG); False: as stored.",
            _flag("auto_orient")),
    _Option("verify", False, "bool",
            "Decode every JPEG in full before copying it, and refuse one whose data are corrupt.",
            _flag("verify")),
    _Option("pdfa", False, "bool",
            "Archival PDF/A-2 (level B): XMP metadata equal to the document information, an sRGB "
            "output intent; pages copied byte for byte stay copied.", _flag("pdfa")),
    _Option("compact", False, 'Union[bool, Literal["lossless", "mrc"]]',
            'Smaller files: True or "lossless" re-codes images into fewer bytes where that gains '
            'something, never changing a pixel; "mrc" also splits colour scans into layers.', _compact),
    _Option("ocr", False, "bool",
            "Searchable pages: an invisible text layer read by Tesseract OCR; the picture stays as it is.", _ocr),
    _Option("ocr_lang", None, "Optional[str]",
            'Tesseract languages of the OCR, "eng" (the default) or "eng+deu"; implies ocr.', _ocr_lang),
    _Option("rotate_pages", False, "bool",
            "With ocr: show pages the OCR finds lying on their side or upside down upright.",
            _flag("turn_pages_upright")),
    _Option("sidecar", None, "Union[str, os.PathLike[str], None]",
            "With ocr: also write the text read to this file (UTF-8, pages separated by form feeds).",
            _sidecar, one_pdf_only=True),
    _Option("jobs", None, "Optional[int]",
            "Processors to use (None: all). The PDF is the same for every value.", _jobs),
)


def _make_options(values: dict, function: str, one_pdf: bool):
    known = {option.name: option for option in _OPTIONS}
    for name in values:
        if name not in known or (known[name].one_pdf_only and not one_pdf):
            raise TypeError(f"{function}() got an unexpected keyword argument {name!r}")
    options = _quorvel.Options()
    for option in _OPTIONS:
        if option.name in values:
            option.apply(options, option.name, values[option.name])
    for name in ("orientation", "fit"):
        if values.get(name) is not None and values.get("page_size") is None:
            raise ValueError(f"{name} needs page_size")
    if values.get("force_dpi") and values.get("dpi") is None:
        raise ValueError("force_dpi needs dpi")
    for name in ("rotate_pages", "sidecar"):
        if values.get(name) not in (None, False) and not options.ocr_languages:
            raise ValueError(f"{name} needs ocr")
    options.check()
    return options


# --- Inputs and the run ---

def _is_file_object(item: Any) -> bool:
    return callable(getattr(item, "read", None))


def _read_image(name: str, item: Any) -> bytes:
    """The image bytes of a file object (io.BytesIO, a file opened with "rb"), from where it stands."""
    if isinstance(item, io.TextIOBase):
        raise TypeError(f"{name} is a text file: open it in binary mode ('rb')")
    data = item.read()
    if isinstance(data, str):
        raise TypeError(f"{name} is a text file: open it in binary mode ('rb')")
    if not isinstance(data, (bytes, bytearray, memoryview)):
        raise _type_error(f"{name}.read()", "bytes", data)
    return bytes(data)


def _make_inputs(inputs) -> Tuple[list, list]:
    # A mapping would be read as its keys, a file object as its lines: neither is a list of inputs.
    if isinstance(inputs, collections.abc.Mapping):
        raise _type_error("inputs", "a path, bytes, a binary file object, or a list of them", inputs)
    if isinstance(inputs, (str, bytes, bytearray, memoryview, os.PathLike)) or _is_file_object(inputs):
        inputs = [inputs]
    try:
        listed = list(inputs)
    except TypeError:
        raise _type_error("inputs", "a path, bytes, a binary file object, or a list of them", inputs) from None
    items, names = [], []
    for index, item in enumerate(listed):
        if isinstance(item, (bytes, bytearray, memoryview)) or _is_file_object(item):
            # Mutable memory is copied: nothing may change it while it converts.
            data = _read_image(f"inputs[{index}]", item) if _is_file_object(item) else bytes(item)
            items.append(data)
            names.append(_quorvel.input_name(index, data))
        elif isinstance(item, (str, os.PathLike)):
            path = os.fspath(item)
            path = os.fsdecode(path) if isinstance(path, bytes) else path
            items.append(path)
            names.append(path)
        else:
            raise _type_error(f"inputs[{index}]", "a path (str or os.PathLike), bytes or a binary file object", item)
    if not items:
        raise ValueError("no inputs given")
    return items, names


class _Outcome(NamedTuple):
    report: Report
    error: str  # why nothing was written; empty when the run could write
    kind: str  # ConversionError.kind of that error
    errno: int  # the system's error number of that error; 0: none or not known


def _run(items, names, target: str, each: bool, options, progress: Optional[ProgressCallback]) -> _Outcome:
    if progress is not None and not callable(progress):
        raise _type_error("progress", "a callable or None", progress)
    hook = None if progress is None else (lambda done, total, index: progress(done, total, names[index]))
    reached, pages, outputs, problems, stopped, error, kind, errno = _quorvel.run(items, target, each, options, hook)
    report = Report(
        pages=pages,
        outputs=tuple(outputs),
        problems=tuple(Problem(index, name, None if page < 0 else page, reason)
                       for index, name, page, reason in problems),
        inputs=reached,
        stopped=stopped,
    )
    return _Outcome(report, error, kind, errno)


_OS_KINDS = ("output-exists", "cannot-write", "temporary-files")


def _failure(outcome: _Outcome, filename: Optional[str]) -> Optional[ConversionError]:
    report, error, kind = outcome.report, outcome.error, outcome.kind
    if error:
        if kind == "output-exists":
            return OutputExistsError(error, report, kind, outcome.errno or None, filename)
        if kind in _OS_KINDS:
            return ConversionOSError(error, report, kind, outcome.errno or None,
                                     filename if kind != "temporary-files" else None)
        return ConversionError(error, report, kind)
    if not report.outputs and not report.stopped:
        reasons = "; ".join(str(p) for p in report.inputs_without_page)
        return ConversionError("no page was converted: no PDF written" + (f" ({reasons})" if reasons else ""), report,
                               "no-page")
    return None


def _target_path(output) -> str:
    path = os.fspath(output)
    return os.fsdecode(path) if isinstance(path, bytes) else path


def _overwrite(options, value) -> None:
    if not isinstance(value, bool):
        raise _type_error("overwrite", "True or False", value)
    options.overwrite = value


def convert(inputs, *, output=None, overwrite=False, progress=None, **options):
    items, names = _make_inputs(inputs)
    made = _make_options(options, "convert", one_pdf=True)
    _overwrite(made, overwrite)
    writes_object = output is not None and hasattr(output, "write")
    if writes_object and isinstance(output, io.TextIOBase):
        raise TypeError("output is a text file: open it in binary mode ('wb')")
    if output is not None and not writes_object and not isinstance(output, (str, bytes, os.PathLike)):
        raise _type_error("output", "None, a path or a binary file object", output)
    if output is not None and not writes_object:
        target = _target_path(output)
        outcome = _run(items, names, target, False, made, progress)
        failure = _failure(outcome, target)
        if failure:
            raise failure
        return outcome.report
    # Into memory or a file object: the PDF is written in a private folder first.
    with tempfile.TemporaryDirectory(prefix="quorvel-") as folder:
        target = os.path.join(folder, "document.pdf")
        try:
            outcome = _run(items, names, target, False, made, progress)
        except KeyboardInterrupt:
            # The pages written so far make a valid PDF: a file object gets it.
            if writes_object and os.path.exists(target):
                with open(target, "rb") as pdf:
                    shutil.copyfileobj(pdf, output)
            raise
        failure = _failure(outcome, None)
        if failure:
            raise failure
        report = dataclasses.replace(outcome.report, outputs=())
        if writes_object:
            with open(target, "rb") as pdf:
                shutil.copyfileobj(pdf, output)
            return report
        with open(target, "rb") as pdf:
            return PdfBytes(pdf.read(), report)


def convert_each(inputs, outdir, *, overwrite=False, progress=None, **options):
    items, names = _make_inputs(inputs)
    made = _make_options(options, "convert_each", one_pdf=False)
    _overwrite(made, overwrite)
    if not isinstance(outdir, (str, bytes, os.PathLike)):
        raise _type_error("outdir", "a path", outdir)
    target = _target_path(outdir)
    outcome = _run(items, names, target, True, made, progress)
    failure = _failure(outcome, target)
    if failure:
        raise failure
    return outcome.report


def convert_file(input, outdir, *, overwrite=False, progress=None, **options):
    if isinstance(input, collections.abc.Mapping) or (
            not isinstance(input, (str, bytes, bytearray, memoryview, os.PathLike)) and not _is_file_object(input)):
        raise _type_error("input", "a path, bytes or a binary file object", input)
    return convert_each([input], outdir, overwrite=overwrite, progress=progress, **options)


# --- Signatures and documentation from the option table ---

def _document(function, head: str, parameters: list, one_pdf: bool, tail: str) -> None:
    options = [o for o in _OPTIONS if one_pdf or not o.one_pdf_only]
    parameters = parameters + [
        inspect.Parameter(o.name, inspect.Parameter.KEYWORD_ONLY, default=o.default, annotation=o.annotation)
        for o in options
    ]
    function.__signature__ = inspect.Signature(parameters, return_annotation=function.__annotations__.get("return",
                                                                                                          inspect.Signature.empty))
    lines = [head.strip(), "", "Options (keywords; the command line's options of the same names):"]
    for o in options:
        lines.append(f"  {o.name}={o.default!r}: {o.doc}")
    function.__doc__ = "\n".join(lines) + "\n\n" + inspect.cleandoc(tail)


_P = inspect.Parameter
_INPUTS = _P("inputs", _P.POSITIONAL_OR_KEYWORD, annotation="Union[Input, Iterable[Input]]")
_PROGRESS = _P("progress", _P.KEYWORD_ONLY, default=None, annotation="Optional[Callable[[int, int, str], Any]]")
_OVERWRITE = _P("overwrite", _P.KEYWORD_ONLY, default=False, annotation="bool")
_RAISES = """
    Raises ConversionError when nothing is written (no input gave a page, or the output is
    refused; its .report says what the run met, its .kind why): OutputExistsError (a
    FileExistsError too) for an existing output without overwrite=True, ConversionOSError (an
    OSError too, with .errno) for an output the system refuses ("permission denied"). TypeError
    for an argument of the wrong type, ValueError for a value the option does not take. Ctrl+C
    stops the conversion after the page being written and raises KeyboardInterrupt, as an
    exception the progress callback raises is raised: a new PDF keeps the pages written so far,
    a file that existed before the run is left as it was. The GIL is released while converting,
    so other threads run.
"""

_document(convert, """
convert(inputs, *, output=None, overwrite=False, **options) -> PdfBytes | Report

Converts images into one PDF, a page per image (every page of a multi-page TIFF, every frame of
a GIF or WebP animation), in the order given.

inputs: a path (str or os.PathLike), image bytes or a binary file object (io.BytesIO, a file
  opened with "rb": read from where it stands), or a list of them. An image given as bytes is
  known by its first bytes and named "image-N.ext" (N its place, from 1) in reports and bookmarks.
output (keyword only): None: the PDF is returned as PdfBytes (bytes with a .report). A path: the
  PDF is written there (a temporary file beside it is renamed into place once it is complete);
  returns the Report. A binary file object: the PDF is written into it; returns the Report.
overwrite: replace an existing file at output; False: such a call raises OutputExistsError and
  writes nothing.
progress: called as progress(done, total, name) after each input, in the calling thread.

Inputs that give no page are left out; the report's problems say why, in quorvel-cli's words.
""", [_INPUTS, _P("output", _P.KEYWORD_ONLY, default=None, annotation="Union[str, os.PathLike, BinaryIO, None]"),
      _OVERWRITE, _PROGRESS], True, _RAISES)
_document(convert_each, """
convert_each(inputs, outdir, *, overwrite=False, **options) -> Report

Converts each input into a PDF of its own in the folder outdir (created when missing), named as
quorvel-cli -d names them: the input's file name with its last extension replaced by ".pdf"
("page.01.tif" -> "page.01.pdf"); a name an earlier input already has gets " (2)", " (3)", ...
before ".pdf". When a PDF of one of these names exists, nothing is written and OutputExistsError
is raised, unless overwrite=True: then it is replaced once the new one is complete. An input
that gives no page gives no PDF. Returns the Report; report.outputs lists the PDFs in list order.

progress: called as progress(done, total, name) after each input, in the calling thread.
""", [_INPUTS, _P("outdir", _P.POSITIONAL_OR_KEYWORD, annotation="Union[str, os.PathLike]"), _OVERWRITE, _PROGRESS],
    False, _RAISES)
_document(convert_file, """
convert_file(input, outdir, *, overwrite=False, **options) -> Report

Converts one image into a PDF of its own in outdir, named as convert_each names it; returns the
Report (report.outputs[0] is the PDF). An existing PDF of that name raises OutputExistsError
unless overwrite=True. Raises ConversionError when the image gives no page. In a task queue
(Dask) give each input an output folder of its own, or names that cannot meet: two inputs of
one run called c/same.jpg and c/same.png would both be c/same.pdf (see the Dask recipe).
""", [_P("input", _P.POSITIONAL_OR_KEYWORD, annotation="Input"),
      _P("outdir", _P.POSITIONAL_OR_KEYWORD, annotation="Union[str, os.PathLike]"), _OVERWRITE, _PROGRESS],
    False, _RAISES)
