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

# groups_table ITEMS M FILE: writes, unless FILE exists, the replicate
# groups' benchmark table: ITEMS items, M vs M libraries a1.. b1..
# (negative binomial, dispersions log-normal around 0.1, 10% changed
# twofold; R's seed 1).
groups_table() {
  [ -f "$3" ] || Rscript -e '
  a <- commandArgs(TRUE); n <- as.integer(a[1]); m <- as.integer(a[2]); set.seed(1)
  mu <- exp(rnorm(n, 3, 2)); disp <- 0.1 * exp(rnorm(n, 0, 0.5))
  fold <- rep(1, n); ch <- sample(n, round(0.1 * n)); fold[ch] <- ifelse(seq_along(ch) %% 2 == 0, 2, 0.5)
  y <- sapply(seq_len(2 * m), function(j) rnbinom(n, mu = mu * runif(1, 0.7, 1.4) * (if (j > m) fold else 1), size = 1 / disp))
  colnames(y) <- c(paste0("a", 1:m), paste0("b", 1:m))
  write.table(data.frame(id = paste0("g", 1:n), y), a[3], sep = "\t", quote = FALSE, row.names = FALSE)' \
  "$1" "$2" "$3"
}
