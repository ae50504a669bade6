# Type hints of the quorvel package (its functions take their options as keywords, so the
# signatures are spelled out here; tests/python checks them against the module's own).
import os
from typing import Any, BinaryIO, Callable, Iterable, Literal, Optional, Sequence, Tuple, Union

__version__: str

Input = Union[str, os.PathLike[str], bytes, bytearray, memoryview]
ProgressCallback = Callable[[int, int, str], Any]
Margin = Union[str, float, Sequence[Union[str, float]], None]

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
    def __init__(self, message: str, report: Report) -> None: ...

class PdfBytes(bytes):
    report: Report

def convert(
    inputs: Union[Input, Iterable[Input]],
    output: Union[str, os.PathLike[str], BinaryIO, None] = None,
    *,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bookmarks: str = "none",
    bilevel: str = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[str] = None,
    fit: Optional[str] = None,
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
) -> Union[PdfBytes, Report]: ...

def convert_each(
    inputs: Union[Input, Iterable[Input]],
    outdir: Union[str, os.PathLike[str]],
    *,
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bilevel: str = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[str] = None,
    fit: Optional[str] = None,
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
    progress: Optional[ProgressCallback] = None,
    title: Optional[str] = None,
    subject: Optional[str] = None,
    author: Optional[str] = None,
    creator: Optional[str] = None,
    bilevel: str = "g4",
    page_size: Union[str, Tuple[float, float], None] = None,
    orientation: Optional[str] = None,
    fit: Optional[str] = None,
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
