#!/usr/bin/env python3
"""Exact tails at the exact library ratio, by region and by ratio.

As tail_reference.py (exact binomial sums in mpmath, each tail summed on its
own side until a term is below 2^-250 of the sum), but at 300 bits and with
p = n1 / (n1 + n2) the exact rational ratio (to 300 bits), not the double
nearest it. The points, drawn at random from a seed, lie in the regions the
tails' methods divide the counts into:
  small     x, y below 1000 (the continued fraction; ln k! table to 511)
  edge      one count from 990 to 1010, the other from 10^3 to 10^9, near
            the centre (the fraction next to the quadrature)
  centre    both counts 1000 or more, within 3.5 standard deviations
            (the quadrature's 24-point rule)
  shoulder  both counts 1000 or more, 3.5 to 12 standard deviations out
            (the 20-point rule)
  deep      any counts, 12 to 60 standard deviations out
  ratio     library ratios n1 / n2 from 1e-15 to 1e15, counts 0 to 10^6
            near and away from the centre
  mid       both counts from 250 to 1100, up to 15 standard deviations out
            (where the quadrature takes over from the fraction)
  named     the same few points in every table (NAMED)
Rows {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y),
P(y' > y), region}, probabilities rounded to the nearest double, the
logarithms with 17 significant digits.

Usage:
  ratio_reference.py SEED N   (N points per region, on 8 processes)
  ratio_reference.py switches (both sides of each switch of the methods and
                               tables: ratio_reference_switches.inc)
  ratio_reference.py small SEED N
                              (N points of the region small alone, each
                               named by its distance from the mean: small-1
                               within 1 standard deviation, small-3 within
                               3, small-6 beyond: ratio_reference_small.inc
                               is seed 3, N 1200)
  ratio_reference.py one_small SEED N
                              (N points with x from 1000 to 5000 and y
                               from 30 to 200 within 3 standard deviations
                               of its mean, where the tails are the
                               negative binomial sum of terms:
                               ratio_reference_one_small.inc is seed 4, N
                               300)
  ratio_reference.py at_double TABLE [PROCESSES]
                              (the points of TABLE again, with p the double
                               float(n1) / float(n1 + n2) taken as exact: the
                               ratio a peer that takes p as one number is
                               given, for bench/ratio_accuracy_boost and
                               bench/ratio_accuracy_peers.R)
The tables in tests/data: seed 1 (tuned on), seed 2 (checked only).
"""
import math
import multiprocessing
import random
import sys

import mpmath

import tail_reference

PREC = 300
REGIONS = ["small", "edge", "centre", "shoulder", "deep", "ratio", "mid"]


def sizes(rng, ratio):
    """Whole sizes n1, n2 with n1 / n2 near `ratio`, neither a short binary fraction."""
    if ratio >= 1:
        n2 = rng.randint(1, 99)
        n1 = int(n2 * ratio * rng.uniform(1, 3)) | 1
    else:
        n1 = rng.randint(1, 99)
        n2 = int(n1 / ratio * rng.uniform(1, 3)) | 1
    return n1, n2


def y_at(x, n1, n2, z):
    p = n1 / (n1 + n2)
    mean = (x + 1) * (1 - p) / p
    sd = math.sqrt((x + 1) * (1 - p)) / p
    return int(round(mean + z * sd))


def point(rng, region):
    while True:
        if region == "small":
            n1, n2 = sizes(rng, 10 ** rng.uniform(-1, 1))
            x = int(10 ** rng.uniform(0, 3)) - 1
            y = y_at(x, n1, n2, rng.uniform(-6, 6))
            if not (0 <= y < 1000):
                continue
        elif region == "edge":
            big = int(10 ** rng.uniform(3, 9))
            small = rng.randint(990, 1010)
            if rng.random() < 0.5:  # x the small count: y = big near the centre
                x, y = small, big
                n1 = rng.randint(10 ** 5, 10 ** 6)
                n2 = int(n1 * (big / (small + 1)) * (1 + rng.uniform(-1, 1) * 3 / math.sqrt(small)))
            else:
                x, y = big, small
                n2 = rng.randint(10 ** 5, 10 ** 6)
                n1 = int(n2 * ((big + 1) / small) * (1 + rng.uniform(-1, 1) * 3 / math.sqrt(small)))
            if n1 < 1 or n2 < 1:
                continue
        elif region in ("centre", "shoulder"):
            n1, n2 = sizes(rng, 10 ** rng.uniform(-2, 2))
            x = int(10 ** rng.uniform(3, 9))
            z = rng.uniform(-3.4, 3.4) if region == "centre" else rng.choice([-1, 1]) * rng.uniform(3.6, 12)
            y = y_at(x, n1, n2, z)
            if y < 1000:
                continue
        elif region == "mid":
            n1, n2 = sizes(rng, 10 ** rng.uniform(-1, 1))
            x = rng.randint(250, 1100)
            y = y_at(x, n1, n2, rng.uniform(-15, 15))
            if not (250 <= y <= 1100):
                continue
        elif region == "deep":
            n1, n2 = sizes(rng, 10 ** rng.uniform(-2, 2))
            x = int(10 ** rng.uniform(0, 8))
            y = y_at(x, n1, n2, rng.choice([-1, 1]) * rng.uniform(12, 60))
        else:
            n1, n2 = sizes(rng, 10 ** rng.uniform(-15, 15))
            x = int(10 ** rng.uniform(0, 6))
            y = y_at(x, n1, n2, rng.uniform(-8, 8))
            if rng.random() < 0.2:
                y = rng.randint(0, 3)
        if 0 <= x <= 2 ** 31 - 2 and 0 <= y <= 2 ** 31 - 2 and n1 + n2 < 2 ** 63:
            return x, y, n1, n2, region


def small_band(x, y, n1, n2):
    """small-1, small-3 or small-6: y within 1 or 3 standard deviations of its mean, or beyond."""
    p = n1 / (n1 + n2)
    mean = (x + 1) * (1 - p) / p
    sd = math.sqrt((x + 1) * (1 - p)) / p
    z = abs(y - mean) / sd
    return "small-1" if z <= 1 else "small-3" if z <= 3 else "small-6"


def row(args):
    x, y, n1, n2, region = args[:5]
    mpmath.mp.prec = PREC
    # (With a sixth element, p is the double nearest the ratio.)
    p = mpmath.mpf(float(n1) / float(n1 + n2)) if len(args) > 5 else mpmath.mpf(n1) / (n1 + n2)
    lower, above = tail_reference.binomial_upper(x + y + 1, x + 1, p)
    if y == 0:
        upper, below = mpmath.mpf(1), mpmath.mpf(0)
    else:
        below, upper = tail_reference.binomial_upper(x + y, x + 1, p)
    return "    {%d, %d, %d, %d, %r, %r, %s, %s, %r, \"%s\"}," % (
        x, y, n1, n2, float(lower), float(upper), tail_reference.log_of(lower, above),
        tail_reference.log_of(upper, below), float(above), region)


# Points named for what they show, in every table: the fraction next to the
# quadrature near the centre, the smallest share of a size, ratios at the
# ends of the range, x = y = 0.
NAMED = [(998, 10 ** 9, 999, 10 ** 9), (1005, 10 ** 9, 1006, 10 ** 9), (10 ** 9, 998, 10 ** 9, 999),
         (0, 1, 3700000000000000, 1), (0, 0, 3700000000000000, 1), (1, 0, 1, 3700000000000000),
         (5, 3, 10 ** 15, 1), (10 ** 6, 0, 10 ** 15, 1), (0, 10 ** 9, 1, 10 ** 15),
         (999, 999, 1, 1), (1000, 1000, 1, 1), (511, 0, 1, 3), (255, 256, 1, 3), (256, 256, 3, 1)]


def switch_points():
    """Both sides of each switch between the tails' methods and tables."""
    pts = []
    # The quadrature from 300 counts (the other count large, at the centre
    # and 2 standard deviations out), against the fraction below.
    for c in (298, 299, 300, 301, 500, 999, 1000):
        for z in (0, 2):
            pts.append((c, y_at(c, 1, 10 ** 6, z), 1, 10 ** 6, "quadrature-%d" % c))
            y = c
            x = int(round((y + z * math.sqrt(y)) * 10 ** 6))
            pts.append((x, y, 10 ** 6, 1, "quadrature-%d" % c))
    # The 20-point rule from 3.5 standard deviations out, the 24-point one
    # nearer (and beyond 12).
    for z in (1, 2, 2.5, 3, 3.4, 3.6, 5, 11.5, 12.5):
        for x in (10 ** 4, 10 ** 6, 10 ** 8):
            for side in (-1, 1):
                pts.append((x, y_at(x, 1, 1, side * z), 1, 1, "rule-%g" % z))
                pts.append((x, y_at(x, 3, 7, side * z), 3, 7, "rule-%g" % z))
    # The Stirling table (to 64) and the ln k! table (x + y to 511).
    for c in (63, 64, 65):
        for other in (600, 5000):
            pts.append((c, y_at(c, 1, other // c, 1), 1, other // c, "stirling-%d" % c))
            pts.append((int(round(c * 3.2)) + other, c, 3 * other, c, "stirling-%d" % c))
    for n in (510, 511, 512, 513):
        for x in (100, 255, 400):
            pts.append((x, n - x, 1, 1, "factorial-%d" % n))
            pts.append((x, n - x, 7, 3, "factorial-%d" % n))
    # The fraction in x against the fraction in the odds: p on both sides of 1/2.
    for n1, n2 in ((1000001, 1000000), (1000000, 1000001)):
        for x in (20, 200):
            for z in (-2, 0, 2):
                pts.append((x, y_at(x, n1, n2, z), n1, n2, "half-%d" % (n1 > n2)))
    # y = 0 at every ratio: P(y' >= 0) = 1.
    for n1, n2 in ((1, 1), (3, 7), (10 ** 15, 1), (1, 10 ** 15)):
        for x in (0, 5, 1000, 10 ** 6):
            pts.append((x, 0, n1, n2, "y0"))
    return [pt for pt in pts if 0 <= pt[0] <= 2 ** 31 - 2 and 0 <= pt[1] <= 2 ** 31 - 2]


def main():
    if sys.argv[1] == "at_double":
        points = []
        for line in open(sys.argv[2]):
            line = line.strip()
            if line.startswith("{"):
                f = line.strip("{},").split(", ")
                points.append((int(f[0]), int(f[1]), int(f[2]), int(f[3]), f[9].strip('"'), "double"))
        with multiprocessing.Pool(int(sys.argv[3]) if len(sys.argv) > 3 else 8) as pool:
            rows = pool.map(row, points, chunksize=1)
        print("// Generated by tests/tools/ratio_reference.py at_double %s: exact binomial sums" % sys.argv[2])
        print("// in mpmath at %d bits at p = float(n1) / float(n1 + n2), the double, taken as exact." % PREC)
        print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y), region}")
        print("\n".join(rows))
        return
    if sys.argv[1] == "switches":
        points, seed, count = switch_points(), "switches", 0
        with multiprocessing.Pool(8) as pool:
            rows = pool.map(row, points, chunksize=1)
        print("// Generated by tests/tools/ratio_reference.py switches: exact binomial sums in")
        print("// mpmath at %d bits at the exact ratio n1 / (n1 + n2), both sides of each switch." % PREC)
        print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y), switch}")
        print("\n".join(rows))
        return
    if sys.argv[1] == "one_small":
        seed, count = int(sys.argv[2]), int(sys.argv[3])
        rng = random.Random(seed)
        points = []
        while len(points) < count:
            x = rng.randint(1000, 5000)
            n2 = rng.randint(1, 99)
            n1 = int(n2 * x / rng.uniform(30, 200)) | 1
            y = y_at(x, n1, n2, rng.uniform(-3, 3))
            if 30 <= y <= 200:
                points.append((x, y, n1, n2, "one-small"))
        with multiprocessing.Pool(8) as pool:
            rows = pool.map(row, points, chunksize=16)
        print("// Generated by tests/tools/ratio_reference.py one_small %d %d: exact binomial sums" % (seed, count))
        print("// in mpmath at %d bits at the exact ratio n1 / (n1 + n2), x 1000 to 5000, y 30 to 200." % PREC)
        print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y), region}")
        print("\n".join(rows))
        return
    if sys.argv[1] == "small":
        seed, count = int(sys.argv[2]), int(sys.argv[3])
        rng = random.Random(seed)
        points = [point(rng, "small")[:4] for _ in range(count)]
        points = [pt + (small_band(*pt),) for pt in points]
        with multiprocessing.Pool(8) as pool:
            rows = pool.map(row, points, chunksize=16)
        print("// Generated by tests/tools/ratio_reference.py small %d %d: exact binomial sums in" % (seed, count))
        print("// mpmath at %d bits at the exact ratio n1 / (n1 + n2), counts below 1000." % PREC)
        print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y), band}")
        print("\n".join(rows))
        return
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    points = [point(rng, region) for region in REGIONS for _ in range(count)]
    points += [pt + ("named",) for pt in NAMED]
    with multiprocessing.Pool(8) as pool:
        rows = pool.map(row, points, chunksize=1)
    print("// Generated by tests/tools/ratio_reference.py %d %d: exact binomial sums in" % (seed, count))
    print("// mpmath at %d bits at the exact ratio n1 / (n1 + n2), %d points per region." % (PREC, count))
    print("// {x, y, n1, n2, P(y' <= y), P(y' >= y), ln P(y' <= y), ln P(y' >= y), P(y' > y), region}")
    print("\n".join(rows))


if __name__ == "__main__":
    main()
