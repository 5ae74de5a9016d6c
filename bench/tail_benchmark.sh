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
# Usage: bench/tail_benchmark.sh [seed] [points per decade]
set -euo pipefail
cd "$(dirname "$0")/.."
seed=${1:-2}
points=${2:-100}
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
build-bench/bench/tail_speed build-bench/speed-items.txt > build-bench/speed.txt
if $have_r; then
  Rscript bench/tail_vs_r.R speed build-bench/speed-items.txt > build-bench/speed-r.txt
  awk 'NR == FNR { r[$1 " " $2] = $3; next }
       FNR == 1 { printf "%s %12s %8s\n", $0, "R pbeta", "ratio"; next }
       { e = substr($1, 3) + 0; w = $2 == "tails" ? 1 : 0; v = r[e " " w];
         printf "%s %12.0f %8.2f\n", $0, v, $3 / v }' \
    build-bench/speed-r.txt build-bench/speed.txt
else
  cat build-bench/speed.txt
fi
