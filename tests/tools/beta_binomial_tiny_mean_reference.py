#!/usr/bin/python3
"""Exact upper tails P(X >= x) of X ~ BetaBinomial(s, a, b) at 256 bits where
both gamma shapes are at most 1 and the mean s a / (a + b) is below 1 (a
from 1e-9 to 1e-7 against b from 0.3 to 1), with x from 1 to 9 and s from
10^8 to 2^31 - 1: the rows a very large dispersion at very unequal sizes
gives. The upper tail is 1 - (f(0) + ... + f(x - 1)), f from mpmath's
log-gamma at 256 bits: about 2^-200 of 1, far below a double's last place
of a tail of 1e-8 and more.
Rows: {x, s, a, b, upper}, each rounded once to a double (17 digits).
Run: /usr/bin/python3 tests/tools/beta_binomial_tiny_mean_reference.py > tests/data/beta_binomial_tiny_mean_reference.inc
"""
import mpmath as mp

mp.mp.prec = 256


def point(k, s, a, b):
    lg = mp.loggamma
    return mp.exp(lg(s + 1) - lg(k + 1) - lg(s - k + 1) + lg(k + a) + lg(s - k + b) - lg(s + a + b)
                  - (lg(a) + lg(b) - lg(a + b)))


def row(x, s, a, b):
    """The C++ row {x, s, a, b, upper}, upper = 1 - f(0) - ... - f(x - 1)."""
    am, bm = mp.mpf(a), mp.mpf(b)
    upper = 1 - mp.fsum(point(k, s, am, bm) for k in range(x))
    return "    {%d, %d, %r, %r, %s}," % (x, s, a, b, mp.nstr(upper, 17, min_fixed=1, max_fixed=0))


def main():
    print("// Exact upper tails of BetaBinomial(s, a, b), both shapes at most 1 and the")
    print("// mean below 1: tests/tools/beta_binomial_tiny_mean_reference.py (mpmath,")
    print("// 256 bits, one minus the first point probabilities).")
    print("// {x, s, a, b, upper}")
    for s in (10**8, 10**9, 2**31 - 1):
        for a in (1e-9, 1e-7):
            for b in (0.3, 0.63, 1.0):
                if s * a / (a + b) >= 1:
                    continue
                for x in (1, 4, 9):
                    print(row(x, s, a, b))


if __name__ == "__main__":
    main()
