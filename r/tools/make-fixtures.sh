#!/bin/sh
# Writes the expected outputs of the R tests (tests/testthat/fixtures/*.expected)
# with the table tool, from the inputs beside them. Run after a change of
# the library's output, from a build of quorvel-table:
#
# Usage: r/tools/make-fixtures.sh build/quorvel-table
set -eu
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")/../tests/testthat/fixtures"
"$tool" -threads 1 items.tsv > items.expected 2>/dev/null
"$tool" -threads 1 -sig 0.05 items.tsv > items_sig.expected 2>/dev/null
"$tool" -threads 1 -diff 1000000 2500000 -sig 0.001 items.tsv > items_diff_sig.expected 2>/dev/null
"$tool" -threads 1 -columns ctrl,treat -sig 0.05 matrix.tsv > matrix_sig.expected 2>/dev/null
# the DGEList test's sizes: lib.size 300 and 420 times norm.factors 0.8 and 1.1
"$tool" -threads 1 -columns s1,s3 -diff 240 462 -sig 0.05 matrix.tsv > matrix_dge.expected 2>/dev/null
# calls by q-value; normalised sizes (their values from the closing report
# on standard error, in *.sizes); items left out of the correction
"$tool" -threads 1 -fdr 0.05 items.tsv > items_fdr.expected 2>/dev/null
"$tool" -threads 1 -norm tmm -sig 0.05 items.tsv > items_tmm.expected 2> items_tmm.stderr
"$tool" -threads 1 -norm upper-quartile -min-count 20 -fdr 0.1 items.tsv > items_uq.expected 2> items_uq.stderr
for f in items_tmm items_uq; do
  sed -n 's/^quorvel-table: effective sizes size1 = \([^,]*\), size2 = \([^ ]*\) .*/\1 \2/p' $f.stderr > $f.sizes
  rm $f.stderr
done
# no upper bound for x = 2000000000: its upper is NA (and a warning on stderr)
"$tool" -threads 1 -diff 1 2000000000 -sig 1e-12 deep.tsv > deep.expected 2>/dev/null
# replicate groups: copies of tests/data/dispersion's tables (counts and
# edgeR's values, made by tests/tools/edger_dispersion.R), and the table
# tool's -groups output on them
for c in three_three two_four three_three_tmm three_groups; do
  cp ../../../../tests/data/dispersion/$c.tsv dispersion_$c.tsv
  cp ../../../../tests/data/dispersion/$c.meta dispersion_$c.meta
done
"$tool" -threads 1 -groups a1,a2,a3 b4,b5,b6 dispersion_three_three.tsv > groups_three_three.expected 2>/dev/null
"$tool" -threads 1 -groups a1,a2 b3,b4,b5,b6 -dispersion common -fdr 0.1 -min-count 10 dispersion_two_four.tsv > groups_two_four.expected 2>/dev/null
"$tool" -threads 1 -groups 2,3,4 5,6,7 -norm tmm -dispersion 0.15 dispersion_three_three_tmm.tsv > groups_three_three_tmm.expected 2>/dev/null
