"""Builds the vellix module: CMake builds the static core of the repository
this folder lies in (vellix_core, position-independent, and the command's
reading of option values), and the extension links it, so the shared
library's exports stay its seven calls."""

import os
import re
import shlex
import subprocess
from pathlib import Path

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(vellix\s+VERSION\s+([0-9.]+)", text).group(1)


def pkg_config_libs(name):
    out = subprocess.run(["pkg-config", "--libs", name], check=True, capture_output=True,
                         text=True).stdout
    return [flag[2:] for flag in shlex.split(out) if flag.startswith("-l")]


class BuildWithCore(build_ext):
    """Builds the core with CMake before the extension. VELLIX_CORE_BUILD names
    a build folder to use (one already built is reused as it is);
    VELLIX_CMAKE_ARGS adds arguments to its configuration."""

    def run(self):
        build = Path(os.environ.get("VELLIX_CORE_BUILD") or Path(self.build_temp) / "core")
        build = build.resolve()
        if not (build / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                            "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVELLIX_TESTS=OFF",
                            "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
                            *shlex.split(os.environ.get("VELLIX_CMAKE_ARGS", ""))], check=True)
        jobs = os.environ.get("VELLIX_JOBS") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target",
                        "vellix_cli_options", "vellix_core"], check=True)
        for ext in self.extensions:
            ext.extra_objects = [str(build / "cli" / "libvellix_cli_options.a"),
                                 str(build / "libvellix_core.a")]
            ext.libraries = pkg_config_libs("nettle") + ["z"]
            # A changed core is linked in anew.
            ext.depends = list(ext.depends) + ext.extra_objects
        super().run()


setup(
    name="vellix",
    version=project_version(),
    description="Rescale the pages of PDF files",
    python_requires=">=3.9",
    packages=["vellix"],
    package_data={"vellix": ["py.typed", "*.pyi"]},
    ext_modules=[
        Pybind11Extension(
            "vellix._vellix",
            sorted(str(p.relative_to(HERE)) for p in (HERE / "src").glob("*.cpp")),
            include_dirs=[str(ROOT / "src"), str(ROOT / "include"), str(ROOT / "cli")],
            # Every source is compiled again when a header of the module changes.
            depends=sorted(str(p.relative_to(HERE)) for p in (HERE / "src").iterdir()
                           if p.suffix in (".h", ".map")),
            cxx_std=20,
            extra_compile_args=["-Wall", "-Wextra", "-Wconversion", "-Wsign-conversion",
                                "-Wshadow"],
            extra_link_args=["-pthread",
                             "-Wl,--version-script=" + str(HERE / "src" / "exports.map")],
        )
    ],
    cmdclass={"build_ext": BuildWithCore},
    zip_safe=False,
)
