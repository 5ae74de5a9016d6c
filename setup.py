"""Builds the quorvel Python module from the sources of this tree (or of its
sdist): pip install --no-build-isolation . with Debian's python3-pybind11 and
python3-setuptools; nothing is downloaded. The version is read from
CMakeLists.txt's project(), the one place it is set, and written into the
generated header quorvel/version.hpp as the CMake build writes it. Compiled
objects go to a fresh temporary folder, removed when the build is done."""
import atexit
import os
import re
import shutil
import tempfile

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

root = os.path.dirname(os.path.abspath(__file__))


def project_version():
    with open(os.path.join(root, "CMakeLists.txt")) as cmake:
        found = re.search(r"project\(quorvel VERSION ([0-9.]+)", cmake.read())
    if not found:
        raise RuntimeError("CMakeLists.txt states no project(quorvel VERSION ...)")
    return found.group(1)


version = project_version()
work = tempfile.mkdtemp(prefix="quorvel-build-")
atexit.register(shutil.rmtree, work, True)
generated = os.path.join(work, "include")
os.makedirs(os.path.join(generated, "quorvel"))
with open(os.path.join(root, "cmake", "version.hpp.in")) as template:
    header = template.read().replace("@PROJECT_VERSION@", version)
with open(os.path.join(generated, "quorvel", "version.hpp"), "w") as out:
    out.write(header)

with open(os.path.join(root, "src", "lib", "sources.txt")) as listing:
    library = [line.strip() for line in listing if line.strip() and not line.startswith("#")]
sources = ["src/front/python/quorvel_module.cpp", "src/front/python/pairs_module.cpp",
           "src/front/python/groups_module.cpp"] + library
core = Pybind11Extension(
    "quorvel._core",
    sources,
    include_dirs=[os.path.join(root, "src"), os.path.join(root, "include"), generated],
    cxx_std=17,
    # Floating point is part of the results: no fused or reordered operations.
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math"],
)
setup(
    version=version,
    ext_modules=[core],
    options={"build": {"build_base": os.path.join(work, "build")},
             "egg_info": {"egg_base": work}},
)
