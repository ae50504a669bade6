# The extension under the quorvel package: the public C++ API (quorvel/quorvel.h).
from typing import Any, Callable, List, Optional, Tuple, Union

__version__: str

class Options:
    class Bookmarks:
        NONE: "Options.Bookmarks"
        PAGE_NUMBER: "Options.Bookmarks"
        FILE_NAME: "Options.Bookmarks"
    class Bilevel:
        GROUP4: "Options.Bilevel"
        JBIG2: "Options.Bilevel"
    class Compact:
        OFF: "Options.Compact"
        LOSSLESS: "Options.Compact"
        MRC: "Options.Compact"
    class Orientation:
        AS_GIVEN: "Options.Orientation"
        PORTRAIT: "Options.Orientation"
        LANDSCAPE: "Options.Orientation"
        AUTO: "Options.Orientation"
    title: str
    subject: str
    author: str
    creator: str
    bookmarks: Bookmarks
    bilevel: Bilevel
    verify: bool
    auto_orient: bool
    pdfa: bool
    compact: Compact
    ocr_languages: str
    turn_pages_upright: bool
    sidecar_path: str
    page_width: float
    page_height: float
    orientation: Orientation
    dpi: float
    force_dpi: bool
    jobs: int
    overwrite: bool
    def __init__(self) -> None: ...
    def set_page_size(self, text: str) -> None: ...
    def set_margins(self, text: str) -> None: ...
    def set_margin_points(self, top: float, right: float, bottom: float, left: float) -> None: ...
    def set_fit(self, text: str) -> None: ...
    def check(self) -> None: ...

def read_length(text: str) -> float: ...
def input_name(index: int, data: bytes) -> str: ...
def run(
    inputs: List[Union[str, bytes]],
    target: str,
    each: bool,
    options: Options,
    progress: Optional[Callable[[int, int, int], Any]],
) -> Tuple[int, int, List[str], List[Tuple[int, str, int, str]], bool, str, str, int]: ...
