"""pip install --no-build-isolation ./python builds the quorvel module from
the sources beside it (Debian's python3-pybind11 and python3-setuptools;
nothing is downloaded). The build happens in a fresh temporary folder,
removed when it is done: nothing is written into the source tree, and
nothing of an earlier build is reused."""
import atexit
import os
import shutil
import tempfile

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
with open(os.path.join(root, "src", "lib", "sources.txt")) as listing:
    library = [line.strip() for line in listing if line.strip() and not line.startswith("#")]
sources = ["src/front/python/quorvel_module.cpp", "src/front/python/pairs_module.cpp"] + library
core = Pybind11Extension(
    "quorvel._core",
    [os.path.join(root, s) for s in sources],
    include_dirs=[os.path.join(root, "src"), os.path.join(root, "include")],
    cxx_std=17,
    # Floating point is part of the results: no fused or reordered operations.
    extra_compile_args=["-ffp-contract=off", "-fno-fast-math"],
)
work = tempfile.mkdtemp(prefix="quorvel-build-")
atexit.register(shutil.rmtree, work, True)
setup(
    name="quorvel",
    version="1.0",
    description="Exact tail probabilities of counts in two libraries",
    packages=["quorvel"],
    package_dir={"quorvel": os.path.join(here, "quorvel")},
    package_data={"quorvel": ["py.typed", "__init__.pyi"]},
    ext_modules=[core],
    options={"build": {"build_base": os.path.join(work, "build")},
             "egg_info": {"egg_base": work}},
)
