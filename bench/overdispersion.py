#!/usr/bin/python3
"""How far the tails' model holds: quorvel-table's calls on simulated
counts whose variation is technical only (Poisson) and on counts of
biological replicates (negative binomial, variance m + 0.1 m^2, dispersion
0.1). 20,000 items, mean abundances log-normal around 100 (a sequencing
library's spread), both libraries of the same depth; 10% of the items
truly change (fold 2 or 1/2, half each way), the rest do not. For each
case it prints the calls with q < 0.05 (-fdr 0.05) and the fraction of
them that are false (items that do not change), and the fraction of the
unchanged items called, with the column totals as library sizes and with
-norm tmm (the changed items shift the totals a little: TMM takes that
out). On the negative-binomial counts it also runs the negative-binomial
exact test (-dispersion) at the true dispersion and at half and twice it,
and edgeR's exactTest at the same dispersions on the same counts (Debian's
r-bioc-edger, through Rscript; the changed items found side by side).
Figures, not a test.

Usage: /usr/bin/python3 bench/overdispersion.py [path of quorvel-table] [seed]
(default build/quorvel-table; needs numpy, Debian's python3-numpy)
"""
import subprocess
import sys

import numpy as np

TOOL = sys.argv[1] if len(sys.argv) > 1 else "build/quorvel-table"
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 1
ITEMS, CHANGED, DISPERSION, FDR = 20000, 0.10, 0.1, 0.05

rng = np.random.default_rng(SEED)
mean = np.exp(rng.normal(np.log(100), 1.5, ITEMS))
fold = np.ones(ITEMS)
changed = rng.random(ITEMS) < CHANGED
fold[changed] = np.where(rng.random(changed.sum()) < 0.5, 2.0, 0.5)


def counts(m, dispersion):
    if dispersion == 0:
        return rng.poisson(m)
    # a Poisson count whose mean is gamma-distributed: variance m + d m^2
    shape = 1 / dispersion
    return rng.poisson(rng.gamma(shape, m / shape))


def calls(x, y, norm, extra=()):
    table = "".join("g%d\t%d\t%d\n" % (i, a, b) for i, (a, b) in enumerate(zip(x, y)))
    out = subprocess.run([TOOL, "-no-header", "-fdr", str(FDR), "-norm", norm] + list(extra),
                         input=table,
                         check=True,
                         capture_output=True, text=True).stdout.splitlines()
    at = out[0].split("\t").index("change")
    return np.array([line.split("\t")[at] in ("up", "down") for line in out[1:]])


print("%d items, %d%% changed (fold 2 or 1/2), calls at q < %g (-fdr %g), seed %d"
      % (ITEMS, round(100 * CHANGED), FDR, FDR, SEED))
for name, d in (("Poisson (technical)", 0.0), ("NB, dispersion %g (biological)" % DISPERSION,
                                                DISPERSION)):
    x, y = counts(mean, d), counts(mean * fold, d)
    for norm in ("total", "tmm"):
        called = calls(x, y, norm)
        false = called & ~changed
        print("%-31s -norm %-5s calls %5d, false %5d: %5.1f%% of the calls false; %5.1f%% of "
              "the unchanged called; %5.1f%% of the changed found"
              % (name, norm, called.sum(), false.sum(), 100 * false.sum() / max(1, called.sum()),
                 100 * false.sum() / (~changed).sum(),
                 100 * (called & changed).sum() / changed.sum()))


EDGER = r"""
suppressMessages(library(edgeR))
counts <- as.matrix(read.table(file("stdin"), col.names = c("x", "y")))
d <- as.numeric(commandArgs(TRUE)[1])
dge <- calcNormFactors(DGEList(counts = counts, group = factor(c(1, 2))))
p <- exactTest(dge, dispersion = d)$table$PValue
cat(as.integer(p.adjust(p, "BH") <= as.numeric(commandArgs(TRUE)[2])), sep = "\n")
"""


def edger_calls(x, y, d):
    table = "".join("%d\t%d\n" % (a, b) for a, b in zip(x, y))
    try:
        out = subprocess.run(["Rscript", "-e", EDGER, str(d), str(FDR)], input=table, check=True,
                             capture_output=True, text=True).stdout.split()
    except (OSError, subprocess.CalledProcessError):
        return None
    return np.array([v == "1" for v in out])


def line(name, called):
    false = called & ~changed
    print("%-44s calls %5d, false %5d: %5.1f%% of the calls false; %5.1f%% of the changed found"
          % (name, called.sum(), false.sum(), 100 * false.sum() / max(1, called.sum()),
             100 * (called & changed).sum() / changed.sum()))


print("The negative-binomial exact test on the NB counts (true dispersion %g), -norm tmm:"
      % DISPERSION)
x, y = counts(mean, DISPERSION), counts(mean * fold, DISPERSION)
for d in (DISPERSION / 2, DISPERSION, 2 * DISPERSION):
    line("quorvel-table -dispersion %g" % d, calls(x, y, "tmm", ["-dispersion", str(d)]))
    e = edger_calls(x, y, d)
    if e is not None:
        line("edgeR exactTest(dispersion = %g), TMM" % d, e)
