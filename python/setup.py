# SPDX-License-Identifier: MIT
"""Builds lumaycc's compiled part with the project's CMake build (see
pyproject.toml). CMAKE_BUILD_PARALLEL_LEVEL sets the build's job count."""
import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
VERSION = re.search(r"project\(lumasplit VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DLUMA_PYTHON=ON", "-DLUMA_TESTS=OFF", "-DPython3_EXECUTABLE=" + sys.executable],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "--target", "lumaycc_module"], check=True,
                       env=dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "6")))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(build / "python" / "lumaycc" / target.name), str(target))


setup(version=VERSION, ext_modules=[Extension("lumaycc._lumaycc", sources=[])], cmdclass={"build_ext": CMakeBuild})
