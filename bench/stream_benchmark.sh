#!/usr/bin/env bash
# quorvel-table in bounded memory against the run that holds the table, in
# the same run of this script: wall time, items per second and peak RSS for
# generated tables of each size given (default 1e7 and 5e7 items), each run
# with the table in memory (where it fits), with -memory 1500M, and under
# ulimit -v 1500000 (1.5 GB of address space) with no option, where the
# tool finds the limit and streams; the bytes of each run are compared with
# the first's. Output to /dev/null's stand-in: a checksum of the bytes.
#
# Tables: a third of the items count 0 to 9 in either library, a tenth up to
# 3000, the rest up to 200 (about 20 bytes a line; distinct pairs grow with
# the items, about 6 million at 5e7 items). Generated, not stored, in
# build-bench/ (or $BENCH_DIR).
#
# BASELINE=path/to/an/older/quorvel-table adds its run under the same limit.
#
# Usage: bench/stream_benchmark.sh [items ...]   (e.g. 1e7 5e7 2e8)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh
build_table_tool
dir=${BENCH_DIR:-build-bench}
mkdir -p "$dir"
gen=$dir/make_count_table
if [ ! -x "$gen" ]; then
  cat > "$dir/make_count_table.cpp" <<'CPP'
#include <cstdio>
#include <cstdint>
#include <cstdlib>
int main(int argc, char **argv) {
    const uint64_t n = static_cast<uint64_t>(std::strtod(argv[1], nullptr));
    uint64_t s = 88172645463325252ull;
    auto next = [&] { s ^= s << 13; s ^= s >> 7; s ^= s << 17; return s; };
    static char buf[1 << 20];
    size_t used = 0;
    std::fputs("id\tctrl\ttreat\n", stdout);
    for (uint64_t i = 0; i < n; i++) {
        const uint64_t kind = next() % 30, top = kind < 10 ? 10 : kind < 13 ? 3000 : 200;
        used += static_cast<size_t>(std::snprintf(buf + used, 64, "g%llu\t%llu\t%llu\n",
            static_cast<unsigned long long>(i), static_cast<unsigned long long>(next() % top),
            static_cast<unsigned long long>(next() % top)));
        if (used > sizeof buf - 64) { std::fwrite(buf, 1, used, stdout); used = 0; }
    }
    std::fwrite(buf, 1, used, stdout);
}
CPP
  g++ -O2 -o "$gen" "$dir/make_count_table.cpp"
fi
tool=$PWD/build-bench/quorvel-table
echo "cores: $(nproc); memory available: $(awk '/MemAvailable/ { printf "%.1f GB", $2 / 1e6 }' /proc/meminfo)"
printf '%-8s %-28s %9s %12s %10s %s\n' items run seconds items/s peak_MB bytes
for items in "${@:-1e7 5e7}"; do
  table=$dir/stream-$items.tsv
  [ -f "$table" ] || "$gen" "$items" > "$table"
  n=$(awk -v v="$items" 'BEGIN { printf "%.0f", v }')
  need=$(( $(stat -c %s "$table") * 2 + n * 110 ))
  first=
  run() {  # label, shell command
    local out rc
    out=$( { /usr/bin/time -f '%e %M' bash -c "$2 2>/dev/null | md5sum" ; } 2>&1 ) || true
    local sum secs kb
    sum=$(echo "$out" | head -1 | cut -d' ' -f1)
    read -r secs kb < <(echo "$out" | tail -1)
    first=${first:-$sum}
    printf '%-8s %-28s %9.2f %12.0f %10.0f %s\n' "$items" "$1" "$secs" \
      "$(awk -v n="$n" -v t="$secs" 'BEGIN { print n / t }')" "$(awk -v k="$kb" 'BEGIN { print k / 1000 }')" \
      "$([ "$sum" = "$first" ] && echo same || echo "DIFFERENT ($sum)")"
  }
  avail=$(awk '/MemAvailable/ { printf "%.0f", $2 * 1024 }' /proc/meminfo)
  if [ "$need" -lt $(( avail / 4 * 3 )) ]; then
    run "in memory" "$tool -fdr 0.05 $table"
  else
    echo "$items  in memory: skipped (about $(( need / 1000000 )) MB, above 3/4 of the memory available)"
  fi
  run "-memory 1500M" "$tool -memory 1500M -fdr 0.05 $table"
  run "ulimit -v 1500000" "ulimit -v 1500000; exec $tool -fdr 0.05 $table"
  if [ -n "${BASELINE:-}" ]; then
    run "older build, ulimit -v" "ulimit -v 1500000; exec $BASELINE -fdr 0.05 $table"
  fi
done
