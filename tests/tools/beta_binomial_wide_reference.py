#!/usr/bin/python3
"""Exact tails of X ~ BetaBinomial(s, a, b) at 256 bits over a wide grid, as
C++ rows for tests/data/beta_binomial_wide_reference.inc: small shapes (0.5
to 10, the dispersions 0.16, 0.4 and 1 at equal sizes), shapes in the ratios
1/3, 10 and 100 (unequal library sizes), counts from 10^3 to 2^31 - 1, from
the centre to the far tails and next to both ends of the support.

Each tail is the sum of the point probabilities f(k) (mpmath's log-gamma at
256 bits) over its range, the lower over 0..x, the upper over x..s, each
summed on its own:
  * term by term (from the range's first point, each term from the last by
    the ratio f(k+1)/f(k), exact in rationals but for the shapes), while the
    terms fall by more than 1% a step or the range is short;
  * where they fall slower (long ranges at large counts), the rest by the
    Euler-Maclaurin formula: the integral of f over real k (mpmath's
    tanh-sinh quadrature at 256 bits of f relative to its first value, split
    at the mode, at multiples of the standard deviation and every 4 e-folds
    of f, its error estimate below 1e-45 relative), the endpoint terms and 6
    Bernoulli corrections with mpmath's derivatives; the first 500 and the
    last 500 terms of the range are summed term by term, so that no endpoint
    lies near a pole of f;
  * where f is log-concave (a, b >= 1) the range is cut where f is below
    e^-200 of its largest value in it.
Every row checks lower + upper - f(x) = 1 to 1e-30 (the two sums are formed
independently), and --check compares the Euler-Maclaurin sum with the plain
sum on a few rows where the plain sum is affordable.
Rows: {x, s, a, b, lower, upper, log_lower, log_upper}, each rounded once to a
double (17 digits).
Run: /usr/bin/python3 tests/tools/beta_binomial_wide_reference.py > tests/data/beta_binomial_wide_reference.inc
(about ten minutes on four processes).
"""
import math
import sys
from multiprocessing import Pool

import mpmath as mp

mp.mp.prec = 256
CUT = 200          # e-folds below the largest term where a log-concave range is cut
SLOW = mp.mpf("0.99")
END_TERMS = 500
BERNOULLI = 6


def log_point(k, s, a, b):
    return (mp.loggamma(s + 1) - mp.loggamma(k + 1) - mp.loggamma(s - k + 1)
            + mp.loggamma(k + a) + mp.loggamma(s - k + b) - mp.loggamma(s + a + b)
            + mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b))


def ratio(k, s, a, b):
    """f(k + 1) / f(k)."""
    return ((s - k) * (k + a)) / ((k + 1) * (s - k - 1 + b))


def sum_up(x, s, a, b):
    """ln of the sum of f(k) for k = x..s (the upper tail)."""
    concave = a >= 1 and b >= 1
    lp = log_point(x, s, a, b)
    # Term by term while the terms fall fast or the range is short.
    total, term, k = mp.mpf(1), mp.mpf(1), x
    best = mp.mpf(1)
    while k < s:
        r = ratio(k, s, a, b)
        if s - k > 2 * END_TERMS + 4000 and r > SLOW and k - x > 500:
            break
        term *= r
        total += term
        k += 1
        best = max(best, term)
        if concave and r < 1 and term < best * mp.exp(-CUT):
            return lp + mp.log(total)
    if k >= s:
        return lp + mp.log(total)
    # Terms x..k are in: Euler-Maclaurin from k + 1 on.
    return mp.log(mp.exp(lp) * total + em_sum(k + 1, s, a, b, lp))


def em_sum(k0, s, a, b, lp0):
    """Sum of f(k) for k = k0..s by Euler-Maclaurin up to s - END_TERMS, the
    last terms one by one."""
    concave = a >= 1 and b >= 1
    k1 = s - END_TERMS
    tail = mp.mpf(0)
    for k in range(k1 + 1, s + 1):
        tail += mp.exp(log_point(k, s, a, b))
    n = a + b
    mode = (s * a) / n
    sd = mp.sqrt(s * a * b * (n + s) / (n * n * (n + 1)))
    hi = mp.mpf(k1)
    if concave:
        # f falls from k0 on (k0 is past the mode): cut where it is e^-CUT below.
        # f rises to the mode and falls after it: cut past the mode.
        start = min(max(mp.mpf(k0), mp.floor(mode)), mp.mpf(k1))
        l0 = log_point(start, s, a, b)
        step = max(sd, mp.mpf(1))
        cut = start
        while cut < k1 and log_point(min(cut + step, k1), s, a, b) > l0 - CUT:
            cut += step
            step *= 2
        if cut + step < k1:
            hi = mp.floor(cut + step)
            tail = 0
        else:
            hi = mp.mpf(k1)
    # f relative to f(k0), so that mpmath's quadrature (its tolerance
    # absolute) and derivatives work near 1 however small f is.
    scale = log_point(k0, s, a, b)
    f = lambda k: mp.exp(log_point(k, s, a, b) - scale)
    pts = {mp.mpf(k0), hi}
    for j in list(range(-12, 13)) + [-40, -20, 20, 40]:
        c = mode + j * sd
        if k0 < c < hi:
            pts.add(mp.mpf(c))
    # Pieces no wider than 4 e-folds of f at k0 (f falls faster further
    # out, being log-concave), nor than the standard deviation.
    slope = abs(mp.log(ratio(k0, s, a, b)))
    width = max(mp.mpf(1), min(sd, 4 / slope if slope > 0 else sd))
    c = k0 + width
    while c < hi and len(pts) < 600:
        pts.add(c)
        c += width
    pts = sorted(pts)
    integral, err = mp.quad(f, pts, error=True)
    if err > abs(integral) * mp.mpf(10) ** -45:
        raise SystemExit("quadrature error %s at %r" % (mp.nstr(err / integral, 3), (k0, s, a, b)))
    em = (f(mp.mpf(k0)) + f(hi)) / 2
    da = mp.diffs(f, mp.mpf(k0), 2 * BERNOULLI)
    db = mp.diffs(f, hi, 2 * BERNOULLI)
    da, db = list(da), list(db)
    for j in range(1, BERNOULLI + 1):
        em += mp.bernoulli(2 * j) / mp.factorial(2 * j) * (db[2 * j - 1] - da[2 * j - 1])
    return (integral + em) * mp.exp(scale) + tail


def plain_up(x, s, a, b):
    total = mp.mpf(0)
    for k in range(x, s + 1):
        total += mp.exp(log_point(k, s, a, b))
    return mp.log(total)


def row(args):
    x, s, a, b = args
    A, B = mp.mpf(a), mp.mpf(b)
    lu = sum_up(x, s, A, B)
    ll = sum_up(s - x, s, B, A)
    lp = log_point(x, s, A, B)
    check = mp.exp(ll) + mp.exp(lu) - mp.exp(lp) - 1
    if abs(check) > mp.mpf(10) ** -30:
        raise SystemExit("sum check failed at %r: %s" % (args, mp.nstr(check, 5)))
    return (x, s, a, b, mp.exp(ll), mp.exp(lu), ll, lu, abs(check))


def shapes():
    out = []
    for d in (0.16, 0.4, 1.0):
        out.append((1 / d, 1 / d))
    out += [(10.0, 10.0), (1.5, 1.5)]
    # Unequal sizes n1 / n2 = r: a = sqrt(r) / D, b = 1 / (sqrt(r) D).
    for r, d in ((1 / 3, 0.4), (1 / 3, 0.01), (10, 0.16), (10, 1e-3), (100, 0.1), (100, 0.01)):
        out.append((math.sqrt(r) / d, 1 / (math.sqrt(r) * d)))
    return out


def points():
    pts = []
    for a, b in shapes():
        n = a + b
        for s in (1000, 10 ** 4, 10 ** 5, 10 ** 7, 10 ** 9, 2 ** 31 - 1):
            mean = s * a / n
            sd = math.sqrt(s * a * b * (n + s) / (n * n * (n + 1)))
            xs = set()
            for z in (-30, -3, -0.3, 0, 0.7, 3, 10, 40):
                xs.add(int(round(mean + z * sd)))
            for e in (1, 30, 3000):
                xs.add(e)
                xs.add(s - e)
            for x in sorted(xs):
                if 0 <= x <= s:
                    pts.append((x, s, a, b))
    # Large shapes deep in a tail next to either end of the support.
    for s in (10 ** 5, 10 ** 7):
        for x in (98333 * s // 10 ** 5, s - 1667 * s // 10 ** 5 // 2, s - 3000, s - 300, 1667, 300):
            pts.append((x, s, 1300.0, 1000.0))
    return pts


def fmt(v):
    return repr(float(v))


def main():
    if "--check" in sys.argv:
        for x, s, a, b in ((60000, 10 ** 5, 2.5, 2.5), (52000, 10 ** 5, 6.25, 6.25), (30000, 10 ** 5, 1.0, 1.0),
                           (80000, 10 ** 5, 316.2277660168379, 3162.2776601683795)):
            A, B = mp.mpf(a), mp.mpf(b)
            e = sum_up(x, s, A, B) - plain_up(x, s, A, B)
            print(x, s, a, b, "difference of logarithms", mp.nstr(e, 5))
        return
    pts = points()
    with Pool(4) as pool:
        rows = pool.map(row, pts, chunksize=1)
    print("// Exact tails of BetaBinomial(s, a, b) over a wide grid:")
    print("// tests/tools/beta_binomial_wide_reference.py (mpmath, 256 bits; sums term by")
    print("// term, and by Euler-Maclaurin where the terms fall slowly; each row's two")
    print("// tails, summed independently, add up to 1 to %s)." % mp.nstr(max(r[8] for r in rows), 2))
    print("// {x, s, a, b, lower, upper, log_lower, log_upper}")
    for x, s, a, b, lo, up, ll, lu, _ in rows:
        print("    {%d, %d, %s, %s, %s, %s, %s, %s}," % (x, s, repr(a), repr(b), fmt(lo), fmt(up), fmt(ll), fmt(lu)))


main()
