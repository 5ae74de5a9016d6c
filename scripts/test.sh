#!/usr/bin/env bash
# Builds quorvel (with its Python module, plots and R package) and runs the test suite, after
# installing what the tests need where it is missing (Debian's packages; as
# root, or through sudo).
#
# Usage: scripts/test.sh [build directory, default build]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/libdeflate.h ] || need+=(libdeflate-dev)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/isa-l/igzip_lib.h ] || need+=(libisal-dev)
command -v man >/dev/null || need+=(man-db)
# the plot: cairo, found through pkg-config, and a font
command -v pkg-config >/dev/null || need+=(pkg-config)
[ -f /usr/include/cairo/cairo.h ] || need+=(libcairo2-dev)
[ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need+=(fonts-dejavu-core)
# the Python module: Debian's pybind11, numpy, pytest, venv (for the pip test)
/usr/bin/python3 -c 'import pybind11, numpy, pytest, setuptools' 2>/dev/null ||
  need+=(python3-dev python3-pybind11 python3-numpy python3-pytest python3-setuptools)
/usr/bin/python3 -c 'import ensurepip' 2>/dev/null || need+=(python3-venv)
# python -m build, for the sdist's test
(cd / && /usr/bin/python3 -c 'import build.env') 2>/dev/null || need+=(python3-build)
# pandas for the module's pandas input, scipy for the tests' reference values
/usr/bin/python3 -c 'import pandas' 2>/dev/null || need+=(python3-pandas)
/usr/bin/python3 -c 'import scipy.special' 2>/dev/null || need+=(python3-scipy)
# dask and distributed for quorvel.dask, tested on a local cluster
/usr/bin/python3 -c 'import dask.dataframe' 2>/dev/null || need+=(python3-dask)
/usr/bin/python3 -c 'import distributed' 2>/dev/null || need+=(python3-distributed)
# numpydoc's parser for the docstrings' test
/usr/bin/python3 -c 'import numpydoc' 2>/dev/null || need+=(python3-numpydoc)
# the R package: R and Rcpp, testthat, the vignette's knitr, rmarkdown and
# pandoc, edgeR for the DGEList method
command -v R >/dev/null || need+=(r-base-dev)
for pkg in rcpp:Rcpp testthat:testthat knitr:knitr rmarkdown:rmarkdown; do
  [ -d "/usr/lib/R/site-library/${pkg#*:}" ] || need+=("r-cran-${pkg%%:*}")
done
[ -d /usr/lib/R/site-library/edgeR ] || need+=(r-bioc-edger)
# roxygen2 for the documentation, SummarizedExperiment for its method,
# BiocCheck for Bioconductor's checks
[ -d /usr/lib/R/site-library/roxygen2 ] || need+=(r-cran-roxygen2)
[ -d /usr/lib/R/site-library/SummarizedExperiment ] || need+=(r-bioc-summarizedexperiment)
[ -d /usr/lib/R/site-library/BiocCheck ] || need+=(r-bioc-bioccheck)
command -v pandoc >/dev/null || need+=(pandoc)
# the packaging tests: the recipe's YAML, Galaxy's Cheetah, snakemake, multiqc
/usr/bin/python3 -c 'import yaml' 2>/dev/null || need+=(python3-yaml)
/usr/bin/python3 -c 'import Cheetah' 2>/dev/null || need+=(python3-cheetah)
command -v snakemake >/dev/null || need+=(snakemake)
command -v multiqc >/dev/null || need+=(multiqc)
. scripts/install_packages.sh
if [ ${#need[@]} -gt 0 ]; then
  install_packages test.sh "${need[@]}"
fi

# the page: emscripten (acorn for its optimiser) and headless Chromium with
# Selenium; where they cannot be installed its browser test is skipped
web=()
command -v node >/dev/null || web+=(nodejs)  # the page's own logic, node --test
command -v em++ >/dev/null || web+=(emscripten)
[ -d /usr/share/nodejs/acorn ] || web+=(node-acorn)
command -v chromium >/dev/null || web+=(chromium)
command -v chromedriver >/dev/null || web+=(chromium-driver)
/usr/bin/python3 -c 'import selenium' 2>/dev/null || web+=(python3-selenium)
if [ ${#web[@]} -gt 0 ]; then
  install_packages test.sh "${web[@]}" ||
    echo "test.sh: ${web[*]} could not be installed: the page's browser test is skipped"
fi

jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_PYTHON=ON
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
