"""Snakemake wrapper for quorvel-table: the exact tails, q-values and calls
of every item of a table counted in two libraries.

input:  table=   one table (identifier, x, y) or a count matrix (with
                 params.columns), or ctrl= and treat=, two htseq-count files
output: table=   the result (.gz: bgzip); optional plot= (MA plot) and
                 summary= (MultiQC custom content, NAME_mqc.tsv)
params: columns= "A,B" for a count matrix; extra= further options
threads: passed as -threads
"""
import shlex

from snakemake.shell import shell

words = ["quorvel-table", "-threads", str(snakemake.threads)]
columns = snakemake.params.get("columns", "")
if columns:
    words += ["-columns", columns]
words += ["-o", snakemake.output.table]
if snakemake.output.get("plot"):
    words += ["-plot", snakemake.output.plot]
if snakemake.output.get("summary"):
    words += ["-summary", snakemake.output.summary]
command = " ".join(shlex.quote(w) for w in words)
extra = snakemake.params.get("extra", "")
if snakemake.input.get("ctrl"):
    inputs = "-join " + " ".join(shlex.quote(f) for f in (snakemake.input.ctrl, snakemake.input.treat))
else:
    inputs = "-- " + shlex.quote(snakemake.input.table)
log = snakemake.log_fmt_shell(stdout=False, stderr=True)
# extra is the rule author's own options, as in every Snakemake wrapper.
shell(f"{command} {extra} {inputs} {log}")
