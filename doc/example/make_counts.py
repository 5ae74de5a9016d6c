"""Writes ctrl.txt and treat.txt, two htseq-count files of 12,000 genes
for the README's example: Poisson counts around expressions spread over
four orders of magnitude, treat sequenced 1.3 times as deep, 300 genes four
times as expressed in treat and 300 a quarter. The treat file lists the
genes in another order, as a second run may. Usage: make_counts.py [DIR]"""
import os
import sys

import numpy as np

out = sys.argv[1] if len(sys.argv) > 1 else "."
rng = np.random.default_rng(2026)
genes = np.array(["ENSG%011d" % (100000 + 7 * i) for i in range(12000)])
mean = 10 ** rng.normal(1.6, 0.9, genes.size)
fold = np.ones(genes.size)
changed = rng.choice(genes.size, 600, replace=False)
fold[changed[:300]], fold[changed[300:]] = 4.0, 0.25
ctrl = rng.poisson(mean)
treat = rng.poisson(mean * fold * 1.3)
summary = ["__no_feature", "__ambiguous", "__too_low_aQual", "__not_aligned", "__alignment_not_unique"]


def write(name, counts, order):
    with open(os.path.join(out, name), "w") as f:
        for i in order:
            f.write("%s\t%d\n" % (genes[i], counts[i]))
        for s in summary:
            f.write("%s\t%d\n" % (s, rng.integers(10000, 100000)))


write("ctrl.txt", ctrl, range(genes.size))
write("treat.txt", treat, rng.permutation(genes.size))
