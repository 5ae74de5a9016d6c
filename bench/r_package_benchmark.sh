#!/usr/bin/env bash
# The R package's quorvel_table() against quorvel-table on the same threads,
# on bench/table_benchmark.sh's table of 1,000,000 items with counts around
# 50 and on bench/deep_table.py's deep table, with and without a
# significance of 0.01. quorvel-table: the whole run (reading, computing,
# writing to /dev/null); quorvel_table(): the call on the two count vectors,
# read before the clock starts, data frame built. Best of three each.
#
# Usage: bench/r_package_benchmark.sh [items] [threads...]   (default 1 4 8)
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-1000000}
shift || true
threads=(1 4 8)
[ $# -eq 0 ] || threads=("$@")
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
common=build-bench/table-$items.tsv
deep=build-bench/deep-$items.tsv
realistic_table "$items" "$common"
[ -f "$deep" ] || /usr/bin/python3 bench/deep_table.py "$items" > "$deep"

# The package, installed into the bench folder.
rlib=$PWD/build-bench/r-library
rm -rf build-bench/r-package "$rlib"
mkdir -p "$rlib" build-bench/r-package
package=$PWD/r
(cd build-bench/r-package && R CMD build --no-build-vignettes "$package" >/dev/null &&
  R CMD INSTALL --no-test-load -l "$rlib" quorvel_*.tar.gz >/dev/null 2>&1)

for table in "$common" "$deep"; do
  echo "table: $table"
  printf '  %-8s %-6s %14s %14s %7s\n' threads sig quorvel-table quorvel_table ratio
  for t in "${threads[@]}"; do
    for sig in none 0.01; do
      opt=()
      [ "$sig" = none ] || opt=(-sig "$sig")
      tool=$(best build-bench/quorvel-table -threads "$t" "${opt[@]}" "$table")
      r=$(R_LIBS="$rlib" Rscript -e '
        args <- commandArgs(TRUE)
        suppressMessages(library(quorvel))
        d <- read.delim(args[1], colClasses = c("character", "integer", "integer"), comment.char = "#")
        sig <- if (args[3] == "none") NULL else as.numeric(args[3])
        best <- Inf
        for (run in 1:3) {
          start <- proc.time()[["elapsed"]]
          r <- quorvel_table(d[[2]], d[[3]], significance = sig, threads = as.integer(args[2]))
          best <- min(best, proc.time()[["elapsed"]] - start)
        }
        cat(best)' "$table" "$t" "$sig")
      printf '  %-8s %-6s %12.3f s %12.3f s %7.2f\n' "$t" "$sig" "$tool" "$r" \
        "$(awk "BEGIN { print $r / $tool }")"
    done
  done
done
