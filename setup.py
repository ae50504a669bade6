"""Builds the Python module quorvel for `pip install .` from a clone (pyproject.toml).

The extension quorvel._quorvel is made by the project's own CMake build — its target only, with
the conversion core linked into it, so the module is one file that needs no libquorvel — for the
Python that runs this build (its version and ABI are in the file's name). Building needs what
scripts/install-deps.sh installs: a C++ compiler, CMake, the image libraries' -dev packages,
pybind11-dev and python3-dev.

QUORVEL_CMAKE_ARGS adds arguments to CMake's configure step (for example
"-DCMAKE_BUILD_TYPE=RelWithDebInfo"); QUORVEL_CMAKE_BUILD_DIR names the folder CMake builds in
(default: a folder below setuptools' own build folder).
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


def project_version():
    """The version of CMakeLists.txt's project(), which the library and packages carry too."""
    return re.search(r"project\(Quorvel VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(os.environ.get("QUORVEL_CMAKE_BUILD_DIR") or pathlib.Path(self.build_temp) / "cmake").resolve()
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build)]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += ["-DCMAKE_BUILD_TYPE=Release", "-DQUORVEL_BUILD_TESTS=OFF", "-DQUORVEL_BUILD_GUI=OFF",
                      f"-DPython_EXECUTABLE={sys.executable}", "-DQUORVEL_PYTHON_STATIC_CORE=ON",
                      *shlex.split(os.environ.get("QUORVEL_CMAKE_ARGS", ""))]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "quorvel-python", "-j", str(os.cpu_count() or 1)],
                       check=True)
        built = sorted((build / "python" / "quorvel").glob("_quorvel*.so"))
        if len(built) != 1:
            sys.exit(f"the CMake build made no single quorvel/_quorvel module in {build}/python: {built}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], target)


setup(
    version=project_version(),
    ext_modules=[Extension("quorvel._quorvel", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Not build/: that is where scripts/build.sh builds.
    options={"build": {"build_base": "build-python"}},
)
