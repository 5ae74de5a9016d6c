#!/usr/bin/env bash
# quorvel-table on a generated k-mer-like table (mostly small counts, a tail
# of large ones; not stored): the run on the whole table against the same
# table in shards (-pairs-out on each, -pairs-sum, -pairs on each, one after
# another), rows per second and the peak memory (maximum resident set) of
# the largest step, and whether the joined shards are the whole run's bytes.
#
# With a cap (in kB), each shard's step runs under that address-space limit
# (ulimit -v), the whole run without one; THREADS (default: the cores) is
# -threads for every run (each thread reserves address space of its own:
# under a cap of 1.5 GB, 16 threads or more fail where 4 do not).
#
# Usage: bench/shard_benchmark.sh [rows, default 1e7] [shards, default 8] [quorvel-table] [cap kB]
set -euo pipefail
rows=$(/usr/bin/python3 -c "print(int(float('${1:-1e7}')))")
shards=${2:-8}
bin=$(realpath "${3:-build/quorvel-table}")
cap=${4:-unlimited}
threads=${THREADS:-$(nproc)}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

/usr/bin/python3 - "$rows" "$shards" <<'PY'
import sys
import numpy as np
rows, shards = int(sys.argv[1]), int(sys.argv[2])
rng = np.random.default_rng(1)
step = 1 << 22
with open("all.tsv", "w") as whole:
    whole.write("kmer\tctrl\ttreat\n")
    for b in range(0, rows, step):
        n = min(step, rows - b)
        x, y = rng.geometric(0.35, n) - 1, rng.geometric(0.35, n) - 1
        big = rng.random(n) < 0.02
        x[big] = rng.geometric(0.001, big.sum())
        y[big] = rng.geometric(0.001, big.sum())
        ids = np.char.add("k", np.arange(b, b + n).astype(str))
        lines = np.char.add(np.char.add(np.char.add(ids, "\t"), x.astype(str)),
                            np.char.add("\t", y.astype(str)))
        whole.write("\n".join(lines.tolist()))
        whole.write("\n")
PY
# The shards: the header, then their share of the lines.
body=$((rows / shards + 1))
tail -n +2 all.tsv | split -l "$body" -d -a 3 - part.
for p in part.*; do { head -1 all.tsv; cat "$p"; } > "$p.tsv"; rm "$p"; done

capped() { (ulimit -v "$cap"; exec /usr/bin/time -v "$@"); }
peak() { grep "Maximum resident" "$1" | awk '{print $NF}'; }
elapsed() { grep "Elapsed (wall" "$1" | awk '{print $NF}' | awk -F: '{ if (NF == 3) print $1*3600+$2*60+$3; else print $1*60+$2 }'; }

/usr/bin/time -v "$bin" -threads "$threads" -fdr 0.05 all.tsv > one.out 2> one.time
one_s=$(elapsed one.time)
one_kb=$(peak one.time)

start=$(date +%s.%N)
most=0
for p in part.*.tsv; do
  capped "$bin" -threads "$threads" -pairs-out "$p.pairs" "$p" 2> t
  kb=$(peak t); [ "$kb" -gt "$most" ] && most=$kb
done
capped "$bin" -pairs-sum part.*.pairs -o all.pairs 2> t
kb=$(peak t); [ "$kb" -gt "$most" ] && most=$kb
first=1
for p in part.*.tsv; do
  if [ $first = 1 ]; then
    capped "$bin" -threads "$threads" -fdr 0.05 -pairs all.pairs "$p" > shards.out 2> t
    first=0
  else
    capped "$bin" -threads "$threads" -fdr 0.05 -pairs all.pairs "$p" 2> t | tail -n +2 >> shards.out
  fi
  kb=$(peak t); [ "$kb" -gt "$most" ] && most=$kb
done
end=$(date +%s.%N)
shard_s=$(echo "$end - $start" | bc)

same=no
cmp -s one.out shards.out && same=yes
pairs=$(($(wc -l < all.pairs) - 2))
printf 'rows %d, distinct pairs %d, %d shards, text %d MB, %d threads\n' "$rows" "$pairs" "$shards" $(($(stat -c %s all.tsv) / 1000000)) "$threads"
printf 'whole run:  %.2f s, %.2f M rows/s, peak %d MB\n' "$one_s" "$(echo "$rows / $one_s / 1000000" | bc -l)" $((one_kb / 1024))
printf 'in shards:  %.2f s, %.2f M rows/s, peak %d MB (largest step; address space cap %s kB), same bytes: %s\n' "$shard_s" \
  "$(echo "$rows / $shard_s / 1000000" | bc -l)" $((most / 1024)) "$cap" "$same"
