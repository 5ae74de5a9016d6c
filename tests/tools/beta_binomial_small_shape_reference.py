#!/usr/bin/python3
"""Exact tails of X ~ BetaBinomial(s, a, b) at 256 bits where one gamma shape
is below 1 (a from 0.01 to 0.9) and the other large (100 to 2000), as C++
rows for tests/data/beta_binomial_small_shape_reference.inc: counts from 10^4
to 2^31 - 1, x from the mean to 10 standard deviations above it and s / 2;
and a few small x about the mean at a = 1e-4 (a mean of 10, a standard
deviation of 1000).

The point probability f(0) from mpmath's log-gamma, each next one by the
ratio f(k+1)/f(k) = ((s - k)(k + a)) / ((k + 1)(s - k - 1 + b)), exact in
rationals but for the shapes, all at 256 bits (about 2^-200 after 10^6
products). The lower tail is the sum of f(0..x). The upper tail is
1 - lower + f(x) where it is above 1e-40 (the difference then keeps 10^-37
of 1, far below a double's last place of the tail); below, the sum of
f(x..), stopped once the rest is below 2^-200 of it: with a < 1 < b each
ratio is below g = (s - k) / (s - k - 1 + b), which falls with k, so the
rest after a term t is below t g / (1 - g). Rows whose lower sum would
take more than 3 10^5 terms are left out.
Rows: {x, s, a, b, lower, upper, log_lower, log_upper}, each rounded once to
a double (17 digits).
Run: /usr/bin/python3 tests/tools/beta_binomial_small_shape_reference.py > tests/data/beta_binomial_small_shape_reference.inc
"""
import math
from multiprocessing import Pool

import mpmath as mp

mp.mp.prec = 256
MAX_TERMS = 300000


def log_point(k, s, a, b):
    return (mp.loggamma(s + 1) - mp.loggamma(k + 1) - mp.loggamma(s - k + 1)
            + mp.loggamma(k + a) + mp.loggamma(s - k + b) - mp.loggamma(s + a + b)
            + mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b))


def ratio(k, s, a, b):
    return ((s - k) * (k + a)) / ((k + 1) * (s - k - 1 + b))


def row(args):
    x, s, a, b = args
    A, B = mp.mpf(a), mp.mpf(b)
    f = mp.exp(log_point(0, s, A, B))
    lower = mp.mpf(0)
    for k in range(x):
        lower += f
        f *= ratio(k, s, A, B)
    fx = f
    lower += fx
    upper = 1 - lower + fx
    if upper < mp.mpf(10) ** -40:
        upper, t, k = fx, fx, x
        while k < s:
            t *= ratio(k, s, A, B)
            upper += t
            g = mp.mpf(s - k - 1) / (s - k - 2 + B)
            k += 1
            if t * g < upper * (1 - g) * mp.mpf(2) ** -200:
                break
    return (x, s, a, b, lower, upper, mp.log(lower), mp.log(upper))


def points():
    pts = []
    for a in (0.01, 0.054, 0.3, 0.9):
        for b in (100.0, 729.0, 2000.0):
            n = a + b
            for s in (10 ** 4, 10 ** 6, 10 ** 8, 2 ** 31 - 1):
                mean = s * a / n
                sd = math.sqrt(s * a * b * (n + s) / (n * n * (n + 1)))
                xs = {int(round(mean + z * sd)) for z in (0, 1, 3, 10)}
                xs.add(s // 2)
                for x in sorted(xs):
                    if 1 <= x < s and x <= MAX_TERMS:
                        pts.append((x, s, a, b))
    # A shape of 1e-4: a spread of thousands about a mean of 10, x small,
    # below the mean too (where the upper tail is small though x is below
    # the mean, so that one minus the lower tail would lose digits).
    for x in (1, 2, 5, 9, 12, 20, 29, 31, 60):
        pts.append((x, 10 ** 8, 1e-4, 1000.0))
    return pts


def main():
    with Pool(3) as pool:
        rows = pool.map(row, points(), chunksize=1)
    print("// Exact tails of BetaBinomial(s, a, b) at a shape below 1:")
    print("// tests/tools/beta_binomial_small_shape_reference.py (mpmath, 256 bits,")
    print("// sums of point probabilities by their exact ratios).")
    print("// {x, s, a, b, lower, upper, log_lower, log_upper}")
    for x, s, a, b, lo, up, ll, lu in rows:
        print("    {%d, %d, %r, %r, %r, %r, %r, %r}," % (x, s, a, b, float(lo), float(up), float(ll), float(lu)))


main()
