#!/usr/bin/env bash
# -summary's files read by Debian's multiqc: two runs' NAME_mqc.tsv in one
# folder give one quorvel section with a row for each run, their figures
# the runs' own.
# Usage: multiqc_test.sh QUORVEL_TABLE DATA_DIR
set -euo pipefail
tool=$1
data=$2
if ! command -v multiqc >/dev/null; then
  echo "multiqc test: multiqc is missing: skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "multiqc test: $*" >&2; exit 1; }
mkdir "$work/runs"
"$tool" -columns ctrl.bam,treat.bam -fdr 0.05 -summary "$work/runs/ctrl_treat_mqc.tsv" \
  -o "$work/a.tsv" "$data/featurecounts.txt" 2>/dev/null
"$tool" -columns ctrl.bam,other.bam -norm tmm -sig 0.01 -summary "$work/runs/ctrl_other_mqc.tsv" \
  -o "$work/b.tsv" "$data/featurecounts.txt" 2>/dev/null
HOME=$work multiqc --quiet --no-ansi --force --outdir "$work/report" "$work/runs" >"$work/log" 2>&1 ||
  fail "multiqc failed: $(cat "$work/log")"
table=$work/report/multiqc_data/multiqc_quorvel_runs.txt
[ -f "$table" ] || fail "multiqc made no quorvel section: $(ls "$work/report/multiqc_data")"
grep -q 'id="mqc-module-section-quorvel"\|quorvel-table runs' "$work/report/multiqc_report.html" ||
  fail "the report has no quorvel section"
rows=$(tail -n +2 "$table" | cut -f1 | sort | tr '\n' ' ')
[ "$rows" = "ctrl_other ctrl_treat " ] || fail "the section's rows are: $rows"
# ctrl.bam and treat.bam total 122 and 157 (the fixture's columns).
grep -q $'^ctrl_treat\t122.0\t157.0\tcolumn totals\ttotal' "$table" || fail "ctrl_treat's row: $(grep ctrl_treat "$table")"
echo "multiqc test: ok"
