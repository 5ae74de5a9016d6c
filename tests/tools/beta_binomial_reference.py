#!/usr/bin/python3
"""Exact tails of X ~ BetaBinomial(s, a, b) at 256 bits, written as C++ rows
for tests/data/beta_binomial_reference.inc.

The point probability is formed from mpmath's log-gamma at 256 bits; a tail
is the exact sum of the point probabilities (the smaller tail summed outwards
from x until a term is below 1e-60 of the sum, the distribution being
log-concave for a, b >= 1; the other tail is one minus it plus P(X = x)).
Rows: {x, s, a, b, lower, upper, log_lower, log_upper}, lower = P(X <= x),
upper = P(X >= x), each rounded once to a double (17 digits).
Run: /usr/bin/python3 tests/tools/beta_binomial_reference.py > tests/data/beta_binomial_reference.inc
"""
import mpmath as mp

mp.mp.prec = 256


def log_point(k, s, a, b):
    return (mp.loggamma(s + 1) - mp.loggamma(k + 1) - mp.loggamma(s - k + 1)
            + mp.loggamma(k + a) + mp.loggamma(s - k + b) - mp.loggamma(s + a + b)
            + mp.loggamma(a + b) - mp.loggamma(a) - mp.loggamma(b))


def upward(x, s, a, b):
    """P(X >= x) as exp(log P(X = x)) times the sum of ratios."""
    lp = log_point(x, s, a, b)
    total, term, k = mp.mpf(1), mp.mpf(1), x
    while k < s:
        term *= mp.mpf((s - k) * (k + a)) / ((k + 1) * (s - k - 1 + b))
        total += term
        k += 1
        if term < total * mp.mpf(10) ** -60:
            break
    return lp + mp.log(total)


def tails(x, s, a, b):
    a, b = mp.mpf(a), mp.mpf(b)
    lp = log_point(x, s, a, b)
    mean = s * a / (a + b)
    if x >= mean:
        lu = upward(x, s, a, b)
        ll = mp.log(1 - mp.exp(lu) + mp.exp(lp))
    else:
        ll = upward(s - x, s, b, a)
        lu = mp.log(1 - mp.exp(ll) + mp.exp(lp))
    return mp.exp(ll), mp.exp(lu), ll, lu


def fmt(v):
    return repr(float(v))


def main():
    print("// Exact tails of BetaBinomial(s, a, b): tests/tools/beta_binomial_reference.py")
    print("// (mpmath, 256 bits, exact sums); {x, s, a, b, lower, upper, log_lower, log_upper}.")
    for s in (10, 100, 1000, 10000, 100000):
        for d in (1e-4, 1e-2, 0.1, 1.0):
            for shapes in ((1 / d, 1 / d), (2 / d, 0.5 / d) if d <= 0.5 else (2.0, 1.0)):
                a, b = shapes
                mean = s * a / (a + b)
                var = s * a * b * (a + b + s) / ((a + b) ** 2 * (a + b + 1))
                sd = var ** 0.5
                xs = {0, s}
                for z in (-12, -6, -2, -0.5, 0, 0.5, 3, 8, 20):
                    xs.add(min(s, max(0, int(round(mean + z * sd)))))
                for x in sorted(xs):
                    lo, up, ll, lu = tails(x, s, a, b)
                    print("    {%d, %d, %s, %s, %s, %s, %s, %s}," % (
                        x, s, repr(a), repr(b), fmt(lo), fmt(up), fmt(ll), fmt(lu)))


main()
