#!/usr/bin/env python3
"""Exact tails of a count for the tests and the accuracy benchmark.

For a count x in library 1 and y in library 2, with library sizes n1, n2
and p the double nearest n1 / (n1 + n2) (taken as exact, q = 1 - p exact),
    lower = P(y' <= y) = I_p(x + 1, y + 1) = P(Bin(x + y + 1, p) >= x + 1),
    upper = P(y' >= y) = 1 - I_p(x + 1, y) = P(Bin(x + y, p) <= x),
each an exact binomial sum in mpmath at 240 bits: the first term from
mpmath's log-gamma, the others by the ratio of successive terms, summed
from the first term outwards until a term is below 2^-250 of the sum, on
the side away from the mean (one minus the other side when that side
holds the mean). The logarithm of a tail near 1 is ln(1 - c) with the
complement c summed on its own side. No continued fraction, no series of the library's.
Rows {x, y, n1, n2, lower, upper, ln lower, ln upper, above} with above =
P(y' > y) = 1 - lower summed on its own side; the probabilities
are rounded to the nearest double (0 or subnormal below 2.2e-308), the
logarithms printed with 17 significant digits.

Usage:
  tail_reference.py grid            > tests/data/tail_reference.inc
  tail_reference.py random SEED N   (points drawn at random, for bench/)
  tail_reference.py decades SEED N  (N random points in each decade of x,
                                     1-9, 10s, ... 1e9 to 2^31 - 2, for bench/)
Runs on as many processes as there are processors; the grid takes a few
minutes.
"""
import math
import multiprocessing
import os
import random
import sys

import mpmath

PREC = 240


def binomial_upper(n, a, p, stop=250):
    """(P(Bin(n, p) >= a), P(Bin(n, p) < a)) for whole 0 <= a <= n + 1, at
    the working precision, each summed on its own side (so that neither is
    one minus a number near 1) until a term is below 2^-stop of the sum."""
    one, zero = mpmath.mpf(1), mpmath.mpf(0)
    if a <= 0:
        return one, zero
    if a > n:
        return zero, one
    q = 1 - p
    eps = mpmath.mpf(2) ** -stop

    def first(k):
        return mpmath.exp(mpmath.loggamma(n + 1) - mpmath.loggamma(k + 1) - mpmath.loggamma(n - k + 1)
                          + k * mpmath.log(p) + (n - k) * mpmath.log(q))

    def upwards(k):  # sum of the terms from k to n
        term, total, odds = first(k), zero, p / q
        while k <= n:
            total += term
            if term < total * eps:
                break
            term = term * (n - k) / (k + 1) * odds
            k += 1
        return total

    def downwards(k):  # sum of the terms from k down to 0
        term, total, odds = first(k), zero, q / p
        while k >= 0:
            total += term
            if term < total * eps:
                break
            term = term * k / (n - k + 1) * odds
            k -= 1
        return total

    # Sum the side away from the mean first; the other side, where it is
    # the smaller one, on its own too.
    if a >= n * p:
        upper = upwards(a)
        lower = downwards(a - 1) if upper > 0.25 else 1 - upper
    else:
        lower = downwards(a - 1)
        upper = upwards(a) if lower > 0.25 else 1 - lower
    return upper, lower


def log_of(value, complement):
    if value <= 0:
        return "-INFINITY"
    return repr(float(mpmath.log(value) if value < 0.5 else mpmath.log1p(-complement)))


def row(args):
    x, y, n1, n2 = args
    mpmath.mp.prec = PREC
    p = mpmath.mpf(n1 / (n1 + n2))  # the double, exactly
    lower, above = binomial_upper(x + y + 1, x + 1, p)
    if y == 0:
        upper, below = mpmath.mpf(1), mpmath.mpf(0)
    else:
        below, upper = binomial_upper(x + y, x + 1, p)
    return "    {%d, %d, %d, %d, %r, %r, %s, %s, %r}," % (
        x, y, n1, n2, float(lower), float(upper), log_of(lower, above), log_of(upper, below),
        float(above))


SIZES = [(1, 1), (3, 7), (1000000, 999983), (12345, 67891), (10, 1), (1, 1000)]


def log_lower_approx(x, y, p):
    """ln P(y' <= y), roughly (double precision, largest term and a geometric tail)."""
    lg = math.lgamma
    n = x + y + 1
    a = x + 1
    if a < n * p:
        return 0.0
    t = lg(n + 1) - lg(a + 1) - lg(n - a + 1) + a * math.log(p) + (n - a) * math.log1p(-p)
    r = (n - a) / (a + 1) * p / (1 - p)
    return t - math.log1p(-min(r, 0.999999))


def far_y(x, p, target, side):
    """A y whose lower tail (side -1) or upper tail (+1) is near e^target."""
    mean = (x + 1) * (1 - p) / p
    if side < 0:
        lo, hi = 0, int(mean)
        if log_lower_approx(x, 0, p) > target:
            return None
        while hi - lo > 1:
            mid = (lo + hi) // 2
            (lo, hi) = (mid, hi) if log_lower_approx(x, mid, p) < target else (lo, mid)
        return lo
    # upper: P(y' >= y) = P(Bin(x + y, p) <= x); by the symmetry of the
    # binomial it is far when x + 1 lies far below (x + y) p.
    lo, hi = int(mean) + 1, int(mean) + 1
    def lu(y):
        n = x + y
        lg = math.lgamma
        t = lg(n + 1) - lg(x + 1) - lg(y) + x * math.log(p) + y * math.log1p(-p)
        return t
    while lu(hi) > target:
        hi = 2 * hi + 10
        if hi > 2 ** 31 - 1:
            return None
    while hi - lo > 1:
        mid = (lo + hi) // 2
        (lo, hi) = (mid, hi) if lu(mid) > target else (lo, mid)
    return hi


def grid():
    xs = [0, 1, 2, 3, 5, 7, 10, 20, 30, 50, 100, 300, 1000, 3000, 10 ** 4, 3 * 10 ** 4, 10 ** 5,
          10 ** 6, 10 ** 7, 10 ** 8, 10 ** 9, 2 ** 31 - 2]
    zs = [0, 0.3, -0.3, 1, -1, 2, -2, 3, -3, 5, -5, 8, -8, 15, -15]
    points = set()
    for x in xs:
        for n1, n2 in SIZES:
            p = n1 / (n1 + n2)
            mean = (x + 1) * (1 - p) / p
            sd = math.sqrt((x + 1) * (1 - p)) / p
            for z in zs:
                y = int(round(mean + z * sd))
                if 0 <= y <= 2 ** 31 - 1:
                    points.add((x, y, n1, n2))
            for target in (-50, -300, -690, -1000, -5000):
                for side in (-1, 1):
                    y = far_y(x, p, target, side)
                    if y is not None and 0 <= y <= 2 ** 31 - 1:
                        points.add((x, y, n1, n2))
            for y in (0, 1, 2):
                points.add((x, y, n1, n2))
    return sorted(points)


def random_points(seed, count, decade=None):
    rng = random.Random(seed)
    points = []
    while len(points) < count:
        if decade is None:
            x = int(10 ** rng.uniform(0, math.log10(2 ** 31 - 2)))
        else:
            x = int(10 ** rng.uniform(decade, min(decade + 1, math.log10(2 ** 31 - 2))))
        n1 = rng.randint(1, 10 ** 6)
        n2 = int(n1 * 10 ** rng.uniform(-1.5, 1.5)) + 1
        p = n1 / (n1 + n2)
        mean = (x + 1) * (1 - p) / p
        sd = math.sqrt((x + 1) * (1 - p)) / p
        z = rng.choice([rng.uniform(-3, 3), rng.uniform(-12, 12), rng.uniform(-40, 40)])
        y = int(round(mean + z * sd))
        if 0 <= y <= 2 ** 31 - 1 and x + y < 2 ** 32:
            points.append((x, y, n1, n2))
    return points


def main():
    if sys.argv[1] == "grid":
        points = grid()
        header = "grid of counts per decade, sizes and depths"
    elif sys.argv[1] == "decades":
        seed, count = int(sys.argv[2]), int(sys.argv[3])
        points = [pt for d in range(10) for pt in random_points(seed * 100 + d, count, d)]
        header = "%d random points per decade of x, seed %s" % (count, sys.argv[2])
    else:
        points = random_points(int(sys.argv[2]), int(sys.argv[3]))
        header = "random points, seed %s" % sys.argv[2]
    with multiprocessing.Pool(os.cpu_count()) as pool:
        rows = pool.map(row, points, chunksize=4)
    print("// Generated by tests/tools/tail_reference.py (%s): exact binomial sums" % header)
    print("// in mpmath at %d bits, p the double n1 / (n1 + n2) taken as exact." % PREC)
    print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y)}")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
