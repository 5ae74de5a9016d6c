#!/usr/bin/env python3
"""Checks the library's intervals (quorvel.interval, the default rule) by
their definition against exact tails: for each point, lower must be the
last count with P(y' <= lower) < s/2 and upper the first with
P(y' > upper) < s/2, that is
    L(lower) < s/2 <= L(lower + 1)   (L(0) >= s/2 where lower = -1),
    U(upper) < s/2 <= U(upper - 1)   (U(y) = P(y' > y) = 1 - L(y)),
with L and U exact binomial sums in mpmath at 200 bits (each summed on its
own side until a term is below 2^-150 of the sum; tests/tools/
tail_reference.py's binomial_upper), p the double n1 / (n1 + n2) taken as
exact. Points: x log-uniform from 1e5 to 2e9, library ratios from 1:10 to
10:1 (library 2's mean count below 1.5e9), significances at every depth from 0.05 down to 1e-300, none of them
in the tests' tables. Prints the points that fail and a summary.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/interval_exactness.py [points] [seed]
"""
import math
import multiprocessing
import os
import random
import sys

import mpmath

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import tail_reference  # noqa: E402

import quorvel  # noqa: E402

DEPTHS = [0.05, 1e-3, 1e-6, 1e-10, 1e-20, 1e-50, 1e-100, 1e-200, 1e-300]


def lower_tail(x, y, p):  # P(y' <= y) = P(Bin(x + y + 1, p) >= x + 1)
    if y < 0:
        return mpmath.mpf(0)
    return tail_reference.binomial_upper(x + y + 1, x + 1, p, 150)[0]


def above_tail(x, y, p):  # P(y' > y) = P(Bin(x + y + 1, p) <= x)
    return tail_reference.binomial_upper(x + y + 1, x + 1, p, 150)[1]


def check(point):
    x, sig, n1, n2, lower, upper = point
    mpmath.mp.prec = 200
    p = mpmath.mpf(n1 / (n1 + n2))
    h = mpmath.mpf(sig) / 2
    bad = []
    if lower >= 0 and not lower_tail(x, lower, p) < h:
        bad.append("L(lower) >= s/2")
    if not lower_tail(x, lower + 1, p) >= h:
        bad.append("L(lower + 1) < s/2")
    if upper < 0:
        bad.append("no upper bound")
    else:
        if not above_tail(x, upper, p) < h:
            bad.append("U(upper) >= s/2")
        if upper > 0 and not above_tail(x, upper - 1, p) >= h:
            bad.append("U(upper - 1) < s/2")
    return point, bad


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 128
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 5)
    points = []
    for i in range(count):
        x = int(10 ** rng.uniform(5, math.log10(2e9)))
        n1 = rng.randint(1000, 10 ** 6)
        n2 = max(1, int(n1 * 10 ** rng.uniform(-1, 1)))
        while x * n2 / n1 > 1.5e9:  # both bounds below 2^31
            n2 = max(1, int(n1 * 10 ** rng.uniform(-1, 1)))
        sig = DEPTHS[i % len(DEPTHS)] * 10 ** rng.uniform(-0.5, 0.5) if i % len(DEPTHS) else 0.05
        lo, up = quorvel.interval(x, sig, n1, n2)
        points.append((x, sig, n1, n2, int(lo), int(up)))
    with multiprocessing.Pool(os.cpu_count()) as pool:
        results = pool.map(check, points, chunksize=1)
    failures = 0
    for (x, sig, n1, n2, lo, up), bad in results:
        if bad:
            failures += 1
            print("FAIL x=%d sig=%.3g n1=%d n2=%d lower=%d upper=%d: %s"
                  % (x, sig, n1, n2, lo, up, ", ".join(bad)))
    print("%d points, x from %d to %d, significances %.3g to %.3g: %d not exact by the definition"
          % (len(points), min(p[0] for p in points), max(p[0] for p in points),
             max(p[1] for p in points), min(p[1] for p in points), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
