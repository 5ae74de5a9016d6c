#!/usr/bin/env python3
"""Writes a table shaped like deep sequencing counts: items whose mean
abundance is spread log-uniformly from 0.1 to 10^7, each library's count
drawn from a negative binomial around it (a Poisson count whose mean is
gamma-distributed; dispersion 0.05, so the variance is m + 0.05 m^2).

With a third argument, the means go up to 10^that instead of 10^7, and
with a fourth, library 2's mean is the mean times 2^f, f drawn from a
normal distribution with that standard deviation (fold changes spread).

Usage: deep_table.py [items] [seed] [max_exponent] [fold_sd] > table.tsv
"""
import math
import random
import sys

items = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 1)
top = float(sys.argv[3]) if len(sys.argv) > 3 else 7
fold_sd = float(sys.argv[4]) if len(sys.argv) > 4 else 0
SHAPE = 1 / 0.05


def poisson(lam):
    if lam < 30:  # Knuth's product of uniforms
        limit, k, prod = math.exp(-lam), 0, rng.random()
        while prod > limit:
            k += 1
            prod *= rng.random()
        return k
    return max(0, round(rng.gauss(lam, math.sqrt(lam))))  # close enough for a benchmark


def count(mean):
    return poisson(rng.gammavariate(SHAPE, mean / SHAPE))


out = ["id\tlib1\tlib2\n"]
for i in range(items):
    mean = 10 ** rng.uniform(-1, top)
    fold = 2 ** rng.gauss(0, fold_sd) if fold_sd else 1
    out.append("g%d\t%d\t%d\n" % (i, count(mean), count(mean * fold)))
sys.stdout.write("".join(out))
