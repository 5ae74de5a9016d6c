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
