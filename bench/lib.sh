# Shared by the benchmark scripts: best wall time of three runs of a
# command, its output discarded.
best() {
  local b=
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    t=$(awk "BEGIN { print $e - $s }")
    b=$(awk -v a="${b:-$t}" -v c="$t" 'BEGIN { print (c < a ? c : a) }')
  done
  echo "$b"
}

# Builds quorvel-table (Release) in build-bench/.
build_table_tool() {
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-bench --target quorvel-table >/dev/null
}

# realistic_table ITEMS FILE: writes, unless FILE exists, the benchmark table
# of ITEMS items whose counts are sums of 100 coin flips (about 50 +- 5).
realistic_table() {
  [ -f "$2" ] || awk -v n="$1" 'BEGIN { srand(1); print "id\tx\ty";
    for (i = 1; i <= n; i++) { x = 0; y = 0;
      for (j = 0; j < 100; j++) { x += (rand() < 0.5); y += (rand() < 0.5) }
      printf "item%d\t%d\t%d\n", i, x, y } }' > "$2"
}
