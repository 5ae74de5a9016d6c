#!/usr/bin/env bash
# The page against quorvel-table on one thread: a generated table of
# 1,000,000 items with counts around 50 (as bench/table_benchmark.sh makes
# it), without and with -sig 0.01, in headless Chromium (web/build.sh's
# page, the file chosen through the page's file chooser) and natively.
# Prints the best of three runs of each and their ratio; checks that the
# page's download is quorvel-table's output.
#
# Usage: bench/web_table_benchmark.sh [items]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
items=${1:-1000000}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target quorvel-table >/dev/null
bash web/build.sh build-bench/web >/dev/null
table=build-bench/table-$items.tsv
if [ ! -f "$table" ]; then
  awk -v n="$items" 'BEGIN { srand(1); print "id\tx\ty";
    for (i = 1; i <= n; i++) { x = 0; y = 0;
      for (j = 0; j < 100; j++) { x += (rand() < 0.5); y += (rand() < 0.5) }
      printf "item%d\t%d\t%d\n", i, x, y } }' > "$table"
fi
echo "cores: $(nproc); table: $items items"
for sig in "" "0.01"; do
  # shellcheck disable=SC2046
  native=$(best build-bench/quorvel-table -threads 1 $([ -n "$sig" ] && echo -sig "$sig") "$table")
  /usr/bin/python3 bench/web_table_benchmark.py build-bench/web/quorvel.html "$table" "$sig" \
    build-bench/quorvel-table build-bench/web/bench "$native"
done
