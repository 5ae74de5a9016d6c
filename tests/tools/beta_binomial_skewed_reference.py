#!/usr/bin/python3
"""Exact upper tails P(X >= x) of X ~ BetaBinomial(s, a, b) at 256 bits where
a tiny shape a = 1e-4 against b = 0.2 or 0.9 puts x (1 to 50) far below the
mean s a / (a + b) while the upper tail is small (about 0.002): one minus the
lower tail loses more than two digits there; and at a = 1e-3 against 0.5
and 1e-2 against 0.3, tails of 0.01 to 0.2, where it loses fewer. s from
10^6 to 2^31 - 1. The
upper tail is 1 - (f(0) + ... + f(x - 1)), f from mpmath's log-gamma at 256
bits (the rows as tests/tools/beta_binomial_tiny_mean_reference.py makes
them): about 2^-200 of 1.
Rows: {x, s, a, b, upper}, each rounded once to a double (17 digits).
Run: /usr/bin/python3 tests/tools/beta_binomial_skewed_reference.py > tests/data/beta_binomial_skewed_reference.inc
"""
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from beta_binomial_tiny_mean_reference import row  # noqa: E402

print("// Exact upper tails of BetaBinomial(s, a, b) far below the mean at a tiny")
print("// shape: tests/tools/beta_binomial_skewed_reference.py (mpmath, 256 bits,")
print("// one minus the first point probabilities).")
print("// {x, s, a, b, upper}")
for s in (10**6, 10**7, 10**8, 10**9, 2**31 - 1):
    for a, b in ((1e-4, 0.2), (1e-4, 0.9), (1e-3, 0.5), (1e-2, 0.3)):
        for x in (1, 2, 9, 50):
            print(row(x, s, a, b))
