#!/usr/bin/env bash
# quorvel's interval mode, an older build against a newer one, byte for
# byte: standard output, standard error and exit status of both on random
# and adversarial intervals, and the time each takes on the slow ones.
#  - random: x log-uniform up to 10^6.5, sizes log-uniform up to 2^31 - 1,
#    significances from 1e-300 to 2, with -yvalue now and then;
#  - adversarial: the edges (x = 0, sizes 1 and 2^31 - 1, significance 2,
#    1, the smallest subnormal, 4.9e-324, 1e-320), the two known slow
#    inputs, and humps near 2^31 (x from 140,000 to 170,000, mean counts
#    from 1.2e9 to 2.1e9), where the scan checks many calls' convergence
#    and some calls fail.
# Prints each difference, then the counts and the total time of each build
# on the humps (the same inputs, one after the other, in the same run).
#
# Usage: bench/interval_bytes.sh OLD_QUORVEL NEW_QUORVEL [random] [humps] [seed]
set -euo pipefail
old=${1:?usage: bench/interval_bytes.sh OLD_QUORVEL NEW_QUORVEL [random] [humps] [seed]}
new=${2:?usage: bench/interval_bytes.sh OLD_QUORVEL NEW_QUORVEL [random] [humps] [seed]}
random=${3:-300}
humps=${4:-30}
seed=${5:-1}
py=/usr/bin/python3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$py" - "$random" "$humps" "$seed" > "$tmp/inputs" <<'EOF'
import math, random, sys
n_random, n_humps, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
top = 2**31 - 1
def size():
    return max(1, min(top, int(math.exp(rng.uniform(0, math.log(top))))))
sigs = ["0.05", "0.01", "0.5", "1", "2", "1e-6", "1e-30", "1e-300", "0.999"]
for _ in range(n_random):
    x = int(math.exp(rng.uniform(0, math.log(10**6.5)))) - 1
    args = ["-xvalue", str(x)]
    if rng.random() < 0.1:
        args += ["-yvalue", str(int(x * rng.uniform(0, 3)))]
    args += ["-sig", rng.choice(sigs), "-diff", str(size()), str(size())]
    print("fast", *args)
edges = [
    "-xvalue 0 -sig 0.05 -diff 1 1", "-xvalue 0 -sig 2 -diff 1 2147483647",
    "-xvalue 10 -sig 1 -diff 2147483647 1", "-xvalue 10 -sig 4.9e-324 -diff 1 1",
    "-xvalue 10 -sig 1e-320 -diff 3 7", "-xvalue 2147483647 -sig 0.05 -diff 1 1",
    "-xvalue 1000 -sig 0.05 -diff 1 2147483647", "-xvalue 0 -sig 0.05 -diff 2147483647 1",
]
for e in edges:
    print("fast", e)
print("slow -xvalue 153798 -sig 0.05 -diff 211513 2147483647")
print("slow -xvalue 160921 -sig 0.05 -diff 172163 2147483647")
for _ in range(n_humps):
    x = rng.randint(140000, 170000)
    mean = math.exp(rng.uniform(math.log(1.2e9), math.log(2.1e9)))
    n2 = top - rng.randint(0, 1000)
    n1 = max(1, min(top, int(x * (n2 / mean))))
    print("slow", "-xvalue", x, "-sig", rng.choice(["0.05", "0.01", "0.5", "1e-6"]),
          "-diff", n1, n2)
EOF

run() {  # run BINARY OUT ARGS...: writes OUT.out, OUT.err, OUT.rc
  local bin=$1 out=$2
  shift 2
  set +e
  "$bin" "$@" > "$out.out" 2> "$out.err"
  echo $? > "$out.rc"
  set -e
}

cases=0 differ=0 t_old=0 t_new=0
while read -r kind rest; do
  read -ra args <<< "$rest"
  cases=$((cases + 1))
  s=$(date +%s.%N); run "$old" "$tmp/a" "${args[@]}"; e=$(date +%s.%N)
  [ "$kind" = slow ] && t_old=$(awk -v t="$t_old" -v s="$s" -v e="$e" 'BEGIN { print t + e - s }')
  s=$(date +%s.%N); run "$new" "$tmp/b" "${args[@]}"; e=$(date +%s.%N)
  [ "$kind" = slow ] && t_new=$(awk -v t="$t_new" -v s="$s" -v e="$e" 'BEGIN { print t + e - s }')
  for part in out err rc; do
    if ! cmp -s "$tmp/a.$part" "$tmp/b.$part"; then
      differ=$((differ + 1))
      echo "differs ($part): quorvel $rest"
      break
    fi
  done
done < "$tmp/inputs"
n_slow=$(grep -c '^slow' "$tmp/inputs")
echo "$cases intervals, $differ differ in stdout, stderr or status"
awk -v n="$n_slow" -v a="$t_old" -v b="$t_new" 'BEGIN {
  printf "the %d slow ones: old %.2f s, new %.2f s, new/old %.3f\n", n, a, b, b / a }'
