#!/usr/bin/env bash
# Accuracy and speed of the library's tails of a count (src/lib/special/
# count_tails.cpp) against exact tails and against R's pbeta:
#  - worst relative error of either tail per decade of max(x, y), on the
#    grid of tests/data/tail_reference.inc and on random points the tests
#    do not have, N in each decade of x (tests/tools/tail_reference.py
#    decades SEED N, at 240 bits, made once);
#  - nanoseconds per item for both tails on one thread, without the
#    table's cache, per magnitude of the counts, near the centre and in
#    the tails (bench/tail_speed).
# R's columns are left out when Rscript is absent.
#
# On a loaded machine, runs > 1 repeats the timings (both sides) and keeps
# the best of each row.
#
# Usage: bench/tail_benchmark.sh [seed] [points per decade] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-2}
points=${2:-100}
runs=${3:-1}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON >/dev/null
cmake --build build-bench --target tail_accuracy tail_speed >/dev/null
random=build-bench/decades-$seed-$points.inc
[ -f "$random" ] || /usr/bin/python3 tests/tools/tail_reference.py decades "$seed" "$points" > "$random"
have_r=false
command -v Rscript >/dev/null && have_r=true

for ref in tests/data/tail_reference.inc "$random"; do
  echo "worst relative error, $ref"
  build-bench/bench/tail_accuracy "$ref" > build-bench/accuracy.txt
  if $have_r; then
    Rscript bench/tail_vs_r.R accuracy "$ref" > build-bench/accuracy-r.txt
    awk 'NR == FNR { r[$1] = $2; next }
         FNR == 1 { printf "%s %12s\n", $0, "R pbeta"; next }
         { d = $1 == "1-9" ? 0 : substr($1, 3) + 0; printf "%s %12.2e\n", $0, r[d] }' \
      build-bench/accuracy-r.txt build-bench/accuracy.txt
  else
    cat build-bench/accuracy.txt
  fi
done

echo "ns per item, both tails, one thread"
# best_rows FILE...: per row (first two fields, or one with a header),
# the least of the numeric fields across the files.
best_rows() {
  awk 'FNR == 1 && NF > 0 && $3 !~ /^[0-9]/ { if (NR == FNR) print; next }
       { k = $1 " " $2; if (!(k in row)) { order[++n] = k; row[k] = $0; next }
         split(row[k], a, " "); line = $1 " " $2
         for (i = 3; i <= NF; i++) line = line " " ((a[i] + 0 < $i + 0 || $i == "nan") ? a[i] : $i)
         row[k] = line }
       END { for (i = 1; i <= n; i++) print row[order[i]] }' "$@"
}
for run in $(seq "$runs"); do
  build-bench/bench/tail_speed build-bench/speed-items.txt > "build-bench/speed-$run.txt"
  if $have_r; then
    Rscript bench/tail_vs_r.R speed build-bench/speed-items.txt > "build-bench/speed-r-$run.txt"
  fi
done
best_rows $(for run in $(seq "$runs"); do echo "build-bench/speed-$run.txt"; done) |
  awk 'NR == 1 { print; next } { printf "%-6s %-7s %10.0f %12.0f\n", $1, $2, $3, $4 }' > build-bench/speed.txt
if $have_r; then
  best_rows $(for run in $(seq "$runs"); do echo "build-bench/speed-r-$run.txt"; done) > build-bench/speed-r.txt
  awk 'NR == FNR { r[$1 " " $2] = $3; next }
       FNR == 1 { printf "%s %12s %8s\n", $0, "R pbeta", "ratio"; next }
       { e = substr($1, 3) + 0; w = $2 == "tails" ? 1 : 0; v = r[e " " w];
         printf "%s %12.0f %8.2f\n", $0, v, $3 / v }' \
    build-bench/speed-r.txt build-bench/speed.txt
else
  cat build-bench/speed.txt
fi
