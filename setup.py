"""Builds the Python module kz through the project's CMake (python/CMakeLists.txt).

pip install --no-build-isolation . and python3 -m build --no-isolation --wheel run this with the
interpreter they install for: CMake builds the library and the module for it (pybind11 from that
interpreter's packages), and the module and its type stubs (kz.pyi) go beside each other.
Environment: CMAKE_BUILD_PARALLEL_LEVEL sets the build's jobs; KZ_CMAKE_ARGS adds arguments.
"""

import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        out = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        build.mkdir(parents=True, exist_ok=True)
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKZ_BUILD_PROGRAMS=OFF", "-DKZ_BUILD_TESTS=OFF",
            "-DKZ_BUILD_BENCHMARKS=OFF", "-DKZ_BUILD_FUZZERS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DKZ_PYTHON_OUTPUT_DIR={out.parent}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("KZ_CMAKE_ARGS", ""))
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "kz_python"], check=True)
        if not out.exists():
            raise RuntimeError(f"CMake built no {out.name} in {out.parent}")
        shutil.copyfile(ROOT / "python" / "kz.pyi", out.parent / "kz.pyi")


setup(ext_modules=[CMakeExtension("kz")], cmdclass={"build_ext": CMakeBuild})
