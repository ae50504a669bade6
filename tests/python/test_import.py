# The module imported by a Python it was not built for: the error names the extension there is and
# this Python's version (not Python's own "partially initialized module ... circular import").
import os
import pathlib
import shutil
import subprocess
import sys

import quorvel


def test_an_extension_for_another_python_is_named(tmp_path):
    copy = tmp_path / "quorvel"
    shutil.copytree(pathlib.Path(quorvel.__file__).parent, copy)
    for extension in copy.glob("_quorvel.*.so"):
        extension.rename(copy / "_quorvel.cpython-39-x86_64-linux-gnu.so")
    result = subprocess.run([sys.executable, "-c", "import quorvel"], cwd=tmp_path, capture_output=True, text=True,
                            env={**os.environ, "PYTHONPATH": str(tmp_path)})
    assert result.returncode != 0
    here = f"{sys.version_info.major}.{sys.version_info.minor}"
    assert (f"ImportError: quorvel's extension was built for another Python (_quorvel.cpython-39-x86_64-linux-gnu.so), "
            f"not for Python {here}: install quorvel for this Python") in result.stderr, result.stderr
