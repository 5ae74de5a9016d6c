#!/bin/sh
# The R package's check: builds the tarball from r/ with `R CMD build r` in
# the build folder (R builds in a copy of its own, where the package's
# cleanup copies the library's sources in) and runs `R CMD check --no-manual`
# on it (which installs it, runs the testthat tests and the vignette). Fails on an error or a warning of the check; notes are shown.
# Skips (status 77) where R or its packages are missing.
#
# Usage: r_check_test.sh SOURCE_DIR BUILD_DIR
set -eu
src=$1
mkdir -p "$2"
work=$(cd "$2" && pwd)/r-check
command -v R >/dev/null || { echo "R is not installed: the R package is not checked"; exit 77; }
for pkg in Rcpp testthat knitr rmarkdown; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" ||
    { echo "R package $pkg is not installed: the R package is not checked"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/library"
cd "$work"
# (MAKEFLAGS: the package's sources compiled two at a time)
export R_LIBS_USER="$work/library" _R_CHECK_FORCE_SUGGESTS_=false TMPDIR="$work" MAKEFLAGS=-j2
R CMD build "$src/r"
R CMD check --no-manual quorvel_*.tar.gz || true
log=quorvel.Rcheck/00check.log
[ -f "$log" ] || { echo "no check log"; exit 1; }
status=$(grep '^Status:' "$log" || true)
echo "$status"
case $status in
  *ERROR*|*WARNING*|"") exit 1 ;;
esac
