#!/usr/bin/env bash
# The Snakemake wrapper (packaging/snakemake/quorvel-table) run by Debian's
# snakemake on its test workflow, with quorvel-table on PATH: each rule's
# output is what quorvel-table writes for the same command line.
# Usage: snakemake_test.sh QUORVEL_TABLE
set -euo pipefail
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
if ! command -v snakemake >/dev/null; then
  echo "snakemake test: snakemake is missing: skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
ln -s "$tool" "$work/bin/quorvel-table"
export PATH=$work/bin:$PATH HOME=$work XDG_CACHE_HOME=$work/cache
export QUORVEL_WRAPPER=$root/packaging/snakemake/quorvel-table QUORVEL_DATA=$root/tests/data/formats
fail() { echo "snakemake test: $*" >&2; exit 1; }
snakemake --cores 2 --snakefile "$root/packaging/snakemake/quorvel-table/test/Snakefile" \
  --directory "$work/run" --quiet >"$work/log" 2>&1 || fail "snakemake failed: $(cat "$work/log")"
data=$QUORVEL_DATA
quorvel-table -threads 1 -columns ctrl.bam,treat.bam -norm tmm -fdr 0.05 "$data/featurecounts.txt" \
  >"$work/matrix.want" 2>/dev/null
cmp -s "$work/run/matrix.tsv" "$work/matrix.want" || fail "matrix.tsv differs from quorvel-table's"
quorvel-table -threads 1 -fdr 0.1 -join "$data/htseq_ctrl.txt" "$data/htseq_treat.txt" >"$work/join.want" 2>/dev/null
gzip -dc "$work/run/join.tsv.gz" | cmp -s - "$work/join.want" || fail "join.tsv.gz differs from quorvel-table's"
grep -q '^matrix	' "$work/run/runs/matrix_mqc.tsv" || fail "the summary has no row for matrix"
grep -q 'calls by -fdr 0.05' "$work/run/logs/matrix.log" || fail "the log lacks quorvel-table's summary line"
echo "snakemake test: ok"
