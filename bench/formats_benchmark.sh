#!/usr/bin/env bash
# Reading speed of count matrices: a featureCounts table of 1,000,000 genes
# and three libraries, read plain, gzipped (one member: decompressed on one
# thread) and bgzipped (many members: decompressed in parallel); whole runs
# of quorvel-table on 8 threads, best of three, output to /dev/null.
#
# Usage: bench/formats_benchmark.sh [genes]
set -euo pipefail
cd "$(dirname "$0")/.."
genes=${1:-1000000}
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
plain=build-bench/featurecounts-$genes.txt
if [ ! -f "$plain" ]; then
  awk -v n="$genes" 'BEGIN { srand(3);
    print "# Program:featureCounts v2.0.3; Command:\"featureCounts\" \"-o\" \"counts.txt\" \"a.bam\" \"b.bam\" \"c.bam\"";
    print "Geneid\tChr\tStart\tEnd\tStrand\tLength\ta.bam\tb.bam\tc.bam";
    for (i = 1; i <= n; i++) { s = int(rand() * 1e8); m = exp(rand() * 9);
      printf "G%07d\tchr%d\t%d\t%d\t+\t%d\t%d\t%d\t%d\n", i, 1 + i % 22, s, s + 1500, 1500,
        int(m * (0.5 + rand())), int(m * (0.5 + rand())), int(m * (0.5 + rand())) } }' > "$plain"
  gzip -6 -c "$plain" > "$plain.gz"
  python3 tests/tools/make_bgzf.py 65280 < "$plain" > "$plain.bgz"
fi
ls -l "$plain" "$plain.gz" "$plain.bgz" | awk '{ printf "%12d bytes  %s\n", $5, $9 }'
base=
for f in "$plain" "$plain.gz" "$plain.bgz"; do
  t=$(best build-bench/quorvel-table -threads 8 -columns a.bam,b.bam "$f")
  base=${base:-$t}
  printf '%-48s %8.3f s  speed %.2f of the plain file\n' "$f" "$t" "$(awk "BEGIN { print $base / $t }")"
done
