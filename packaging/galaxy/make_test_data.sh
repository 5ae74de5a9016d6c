#!/usr/bin/env bash
# Writes the expected outputs of quorvel_table.xml's tests (test-data/) with
# quorvel-table run directly, on the command line each test stands for.
# Usage: packaging/galaxy/make_test_data.sh [quorvel-table, default build/quorvel-table]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/quorvel-table}
cd "$here/test-data"
"$tool" -sig 0.05 -norm total -threads 1 -- three.tsv > three_sig.tsv 2>/dev/null
"$tool" -columns ctrl.bam,treat.bam -norm tmm -fdr 0.05 -threads 1 -- featurecounts.txt \
  > featurecounts_tmm.tsv 2>/dev/null
"$tool" -join htseq_ctrl.txt htseq_treat.txt -diff 1000 1500 -fdr 0.1 -min-count 5 -threads 1 \
  > htseq_join.tsv 2>/dev/null
