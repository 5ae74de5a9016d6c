#!/usr/bin/python3
"""Exact tails of the conditional binomial test at 256 bits, for the pairs of
tests/data/binomial_reference.inc (R's pbinom), written as C++ rows for
tests/data/binomial_exact.inc: {x, y, n1, n2, P(x' >= x | s), P(y' >= y | s)}
with x' ~ Binomial(s, p), p the double n1 / (n1 + n2) and 1 - p exact, and
y' ~ Binomial(s, q), q the double n2 / (n1 + n2) and 1 - q exact (the ratios
the library forms). Each tail is a sum of binomial terms from mpmath's
log-gamma, the smaller side summed outwards from its first term until a
term is below 1e-70 of the sum, the larger one as one minus the other.
Run: /usr/bin/python3 tests/tools/binomial_exact_reference.py  (minutes; 4 processes)
"""
import multiprocessing
import re
import sys

import mpmath as mp

mp.mp.prec = 256


def at_least(k, n, p):
    """P(X >= k), X ~ Binomial(n, p), p an exact mpf."""
    if k <= 0:
        return mp.mpf(1)
    q = 1 - p
    lg = mp.loggamma

    def term(j):
        return mp.exp(lg(n + 1) - lg(j + 1) - lg(n - j + 1) + j * mp.log(p) + (n - j) * mp.log(q))

    eps = mp.mpf(10) ** -70
    if k >= n * p:
        j, t, tot = k, term(k), mp.mpf(0)
        while j <= n and t > tot * eps:
            tot += t
            t *= mp.mpf(n - j) / (j + 1) * p / q
            j += 1
        return tot
    j, t, tot = k - 1, term(k - 1), mp.mpf(0)
    while j >= 0 and t > tot * eps:
        tot += t
        t *= mp.mpf(j) / (n - j + 1) * q / p
        j -= 1
    return 1 - tot


def row(args):
    x, y, n1, n2 = args
    s = x + y
    p = mp.mpf(float(n1) / float(n1 + n2))
    q = mp.mpf(float(n2) / float(n2 + n1))
    return "    {%d, %d, %d, %d, %s, %s}," % (x, y, n1, n2, repr(float(at_least(x, s, p))),
                                           repr(float(at_least(y, s, q))))


def main():
    rows = []
    for line in open("tests/data/binomial_reference.inc"):
        m = re.match(r"\s*\{(\d+), (\d+), (\d+), (\d+),", line)
        if m:
            rows.append(tuple(int(g) for g in m.groups()))
    with multiprocessing.Pool(4) as pool:
        out = pool.map(row, rows)
    print("// Exact conditional binomial tails (mpmath, 256 bits, sums of terms):")
    print("// tests/tools/binomial_exact_reference.py; {x, y, n1, n2, P(x' >= x | s), P(y' >= y | s)}.")
    for line in out:
        print(line)


main()
