# Type hints of the quorvel package (its functions take their options as keywords, so the
# signatures are spelled out here; tests/python checks them against the module's own).
import os
from typing import Any, BinaryIO, Callable, Iterable, Literal, Optional, Sequence, Tuple, Union, overload

__version__: str

Input = Union[str, os.PathLike[str], bytes, bytearray, memoryview, BinaryIO]
ProgressCallback = Callable[[int, int, str], Any]
Margin = Union[str, float, Sequence[Union[str, float]], None]
Bookmarks = Literal["none", "page", "name"]
Bilevel = Literal["g4", "jbig2"]
Orientation = Literal["portrait", "landscape", "auto"]
Fit = Literal["into", "fill", "exact", "shrink"]
ErrorKind = Literal["no-page", "options", "output-exists", "output-is-input", "cannot-write", "temporary-files"]

class Problem:
    index: int
    input: str
    page: Optional[int]
    reason: str
    def __init__(self, index: int, input: str, page: Optional[int], reason: str) -> None: ...

class Report:
    pages: int
    outputs: Tuple[str, ...]
    problems: Tuple[Problem, ...]
    inputs: int
    stopped: bool
    @property
    def inputs_without_page(self) -> Tuple[Problem, ...]: ...

class ConversionError(Exception):
    message: str
    report: Report
    kind: ErrorKind
    def __init__(self, message: str, report: Report, kind: ErrorKind = "no-page") -> None: ...

# An OSError too: errno and strerror are the system's (None in the rare case the cause is not
# known), filename the output or folder given.
class ConversionOSError(ConversionError, OSError):
    def __init__(self, message: str, report: Report, kind: ErrorKind, errno: Optional[int] = None,
                 filename: Optional[str] = None) -> None: ...

class OutputExistsError(ConversionOSError, FileExistsError): ...

class PdfBytes(bytes):
    report: Report

# convert(): without output the PDF comes back as PdfBytes; with one, the Report.
@overload
def convert(
    inputs: Union[Input, Iterable[Input]],
    *,
    output: None = None,
    overwrite: bool = False,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bookmarks: Bookmarks = "none",
    bilevel: Bilevel = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[Orientation] = None,
    fit: Optional[Fit] = None,
    margin: Margin = None,
    dpi: Optional[float] = None,
    force_dpi: bool = False,
    auto_orient: bool = True,
    verify: bool = False,
    pdfa: bool = False,
    compact: Union[bool, Literal["lossless", "mrc"]] = False,
    ocr: bool = False,
    ocr_lang: Optional[str] = None,
    rotate_pages: bool = False,
    sidecar: Union[str, os.PathLike[str], None] = None,
    jobs: Optional[int] = None,
) -> PdfBytes: ...
@overload
def convert(
    inputs: Union[Input, Iterable[Input]],
    *,
    output: Union[str, os.PathLike[str], BinaryIO],
    overwrite: bool = False,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bookmarks: Bookmarks = "none",
    bilevel: Bilevel = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[Orientation] = None,
    fit: Optional[Fit] = None,
    margin: Margin = None,
    dpi: Optional[float] = None,
    force_dpi: bool = False,
    auto_orient: bool = True,
    verify: bool = False,
    pdfa: bool = False,
    compact: Union[bool, Literal["lossless", "mrc"]] = False,
    ocr: bool = False,
    ocr_lang: Optional[str] = None,
    rotate_pages: bool = False,
    sidecar: Union[str, os.PathLike[str], None] = None,
    jobs: Optional[int] = None,
) -> Report: ...

def convert_each(
    inputs: Union[Input, Iterable[Input]],
    outdir: Union[str, os.PathLike[str]],
    *,
    overwrite: bool = False,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bilevel: Bilevel = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[Orientation] = None,
    fit: Optional[Fit] = None,
    margin: Margin = None,
    dpi: Optional[float] = None,
    force_dpi: bool = False,
    auto_orient: bool = True,
    verify: bool = False,
    pdfa: bool = False,
    compact: Union[bool, Literal["lossless", "mrc"]] = False,
    ocr: bool = False,
    ocr_lang: Optional[str] = None,
    rotate_pages: bool = False,
    jobs: Optional[int] = None,
) -> Report: ...

def convert_file(
    input: Input,
    outdir: Union[str, os.PathLike[str]],
    *,
    overwrite: bool = False,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bilevel: Bilevel = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[Orientation] = None,
    fit: Optional[Fit] = None,
    margin: Margin = None,
    dpi: Optional[float] = None,
    force_dpi: bool = False,
    auto_orient: bool = True,
    verify: bool = False,
    pdfa: bool = False,
    compact: Union[bool, Literal["lossless", "mrc"]] = False,
    ocr: bool = False,
    ocr_lang: Optional[str] = None,
    rotate_pages: bool = False,
    jobs: Optional[int] = None,
) -> Report: ...
