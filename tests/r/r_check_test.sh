#!/bin/sh
# The R package's check, as Bioconductor checks a new package:
# - man/ and NAMESPACE are what roxygen2 generates from the R sources
#   (run on a copy of the package; nothing is written into the tree);
# - DESCRIPTION's versions follow the project's version (VERSION, set in
#   CMake): Config/quorvel/version is it, and Version is 0.99.z with
#   z = 10000 * major + 100 * minor + patch, the form Bioconductor asks of
#   a new package;
# - the tarball from `R CMD build r` in the build folder (R builds in a copy
#   of its own, where the package's cleanup copies the library's sources
#   in), then `R CMD check --no-manual` on it (which installs it, runs the
#   testthat tests and the vignette): Status OK (a note fails too);
# - BiocCheck on the tarball with its network checks off (the package
#   name's use on CRAN, deprecated packages, the Bioconductor version and
#   support site, remotes): 0 errors and 0 warnings, and its check of a new
#   package's version number, which needs no network, run on its own.
# BiocCheck's notes are shown. Skips (status 77) where R or its packages are missing.
#
# Usage: r_check_test.sh SOURCE_DIR BUILD_DIR VERSION
set -eu
src=$1
version=$3
mkdir -p "$2"
work=$(cd "$2" && pwd)/r-check
command -v R >/dev/null || { echo "R is not installed: the R package is not checked"; exit 77; }
for pkg in Rcpp testthat knitr rmarkdown roxygen2 BiocCheck; do
  Rscript -e "quit(status = !requireNamespace('$pkg', quietly = TRUE))" ||
    { echo "R package $pkg is not installed: the R package is not checked"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work/library" "$work/roxygen"
cd "$work"
# (MAKEFLAGS: the package's sources compiled two at a time)
export R_LIBS_USER="$work/library" _R_CHECK_FORCE_SUGGESTS_=false TMPDIR="$work" MAKEFLAGS=-j2

# roxygen2's output, from a copy of the R sources and DESCRIPTION
cp -R "$src/r/R" "$src/r/DESCRIPTION" "$work/roxygen/"
Rscript -e 'roxygen2::roxygenise("roxygen", roclets = c("rd", "namespace"),
                                 load_code = roxygen2::load_source)' >/dev/null 2>&1
diff -r "$src/r/man" roxygen/man ||
  { echo "r/man differs from roxygen2's output: run roxygen2::roxygenise in r/"; exit 1; }
diff "$src/r/NAMESPACE" roxygen/NAMESPACE ||
  { echo "r/NAMESPACE differs from roxygen2's output: run roxygen2::roxygenise in r/"; exit 1; }

# the versions
field() { sed -n "s|^$1: *||p" "$src/r/DESCRIPTION"; }
full=$(printf '%s' "$version" | awk -F. '{ printf "%d.%d.%d", $1, $2, $3 }')
bioc=$(printf '%s' "$version" | awk -F. '{ printf "0.99.%d", $1 * 10000 + $2 * 100 + $3 }')
[ "$(field Config/quorvel/version)" = "$full" ] ||
  { echo "DESCRIPTION: Config/quorvel/version is $(field Config/quorvel/version), the project's version $full"; exit 1; }
[ "$(field Version)" = "$bioc" ] ||
  { echo "DESCRIPTION: Version is $(field Version), for the project's $full it is $bioc"; exit 1; }

R CMD build "$src/r"
R CMD check --no-manual quorvel_*.tar.gz || true
log=quorvel.Rcheck/00check.log
[ -f "$log" ] || { echo "no check log"; exit 1; }
status=$(grep '^Status:' "$log" || true)
echo "R CMD check: $status"
case $status in
  "Status: OK") ;;
  *) grep -B1 -A3 -E '\.\.\. (NOTE|WARNING|ERROR)$' "$log" || true; exit 1 ;;
esac

Rscript -e '
tarball <- Sys.glob("quorvel_*.tar.gz")
r <- BiocCheck::BiocCheck(tarball, `no-check-CRAN` = TRUE, `no-check-deprecated` = TRUE,
                          `no-check-version-num` = TRUE, `no-check-bioc-help` = TRUE,
                          `no-check-remotes` = TRUE)
exdir <- tempfile()
utils::untar(tarball, exdir = exdir)
BiocCheck:::checkNewPackageVersionNumber(file.path(exdir, "quorvel"))
counts <- vapply(c("error", "warning", "note"),
                 function(k) length(BiocCheck:::.BiocCheck$field(k)), 1)
cat(sprintf("BiocCheck: %d errors, %d warnings, %d notes\n", counts[1], counts[2], counts[3]))
quit(status = if (counts[1] + counts[2] > 0) 1 else 0)'
