#!/usr/bin/env bash
# quorvel-table when the distinct pairs (x, y) pass the memory bound and
# are sorted on disk, against the run that holds the table in memory, in
# the same run of this script: wall time, items per second and peak RSS
# for generated tables of each size given (default 1e7 and 1e8 items),
# each run in memory (where it fits in 3/4 of the memory available), with
# -memory BOUND (default 1G; BOUND=...), and with -memory 4G where the
# pairs fit in it (for the pairs held in memory, read in parts); the bytes
# of each run are compared with the first's by a checksum.
#
# Tables: half the items count 0 to 9 in either library, the other half
# up to 9999 (about 20 bytes a line; about 0.44 distinct pairs an item at
# 1e8 items, 4.4e7 pairs). Generated, not stored, in build-bench/ (or
# $BENCH_DIR). Temporary files go to TMPDIR (default /tmp): about 90 bytes
# an item and 100 a pair.
#
# Usage: bench/extsort_benchmark.sh [items ...]   (e.g. 1e7 1e8)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
dir=${BENCH_DIR:-build-bench}
bound=${BOUND:-1G}
mkdir -p "$dir"
gen=$dir/make_distinct_table
if [ ! -x "$gen" ]; then
  cat > "$dir/make_distinct_table.cpp" <<'CPP'
#include <cstdio>
#include <cstdint>
#include <cstdlib>
int main(int argc, char **argv) {
    const uint64_t n = static_cast<uint64_t>(std::strtod(argv[1], nullptr));
    uint64_t s = 2463534242ull;
    auto next = [&] { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return s; };
    static char buf[1 << 20];
    size_t used = 0;
    std::fputs("id\tctrl\ttreat\n", stdout);
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t top = next() % 2 ? 10 : 10000;
        used += static_cast<size_t>(std::snprintf(buf + used, 64, "k%llu\t%llu\t%llu\n",
            static_cast<unsigned long long>(i), static_cast<unsigned long long>(next() % top),
            static_cast<unsigned long long>(next() % top)));
        if (used > sizeof buf - 64) { std::fwrite(buf, 1, used, stdout); used = 0; }
    }
    std::fwrite(buf, 1, used, stdout);
}
CPP
  g++ -O2 -o "$gen" "$dir/make_distinct_table.cpp"
fi
tool=$PWD/build-bench/quorvel-table
echo "cores: $(nproc); load: $(cut -d' ' -f1-3 /proc/loadavg); memory available: $(awk '/MemAvailable/ { printf "%.1f GB", $2 / 1e6 }' /proc/meminfo)"
printf '%-8s %-16s %9s %12s %10s %s\n' items run seconds items/s peak_MB bytes
for items in "${@:-1e7 1e8}"; do
  table=$dir/distinct-$items.tsv
  [ -f "$table" ] || "$gen" "$items" > "$table"
  n=$(awk -v v="$items" 'BEGIN { printf "%.0f", v }')
  need=$(( $(stat -c %s "$table") * 2 + n * 110 ))
  first=
  run() {  # label, shell command
    local out sum secs kb
    out=$( { /usr/bin/time -f '%e %M' bash -c "$2 2>$dir/extsort.err | md5sum" ; } 2>&1 ) || true
    sum=$(echo "$out" | head -1 | cut -d' ' -f1)
    read -r secs kb < <(echo "$out" | tail -1)
    first=${first:-$sum}
    printf '%-8s %-16s %9.2f %12.0f %10.0f %s\n' "$items" "$1" "$secs" \
      "$(awk -v n="$n" -v t="$secs" 'BEGIN { print n / t }')" "$(awk -v k="$kb" 'BEGIN { print k / 1000 }')" \
      "$([ "$sum" = "$first" ] && echo same || echo "DIFFERENT ($sum)")"
    grep -h "read in" "$dir/extsort.err" | sed 's/^/         /' || true
  }
  avail=$(awk '/MemAvailable/ { printf "%.0f", $2 * 1024 }' /proc/meminfo)
  if [ "$need" -lt $(( avail / 4 * 3 )) ]; then
    run "in memory" "$tool -fdr 0.05 $table"
  else
    echo "$items  in memory: skipped (about $(( need / 1000000 )) MB, above 3/4 of the memory available)"
  fi
  run "-memory $bound" "$tool -memory $bound -fdr 0.05 $table"
  run "-memory 4G" "$tool -memory 4G -fdr 0.05 $table"
done
