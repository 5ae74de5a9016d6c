#!/usr/bin/env python3
"""The remainders of Stirling's series for ln n!, n = 0 .. 64:
    delta(n) = ln n! - ((n + 1/2) ln n - n + ln sqrt(2 pi)),
computed in mpmath at 300 bits and printed rounded to the nearest double
(17 significant digits), for the table in src/lib/special/binomial_point.cpp.
delta(0) is not defined (ln 0); the table holds 0 there and the code never
reads it.

Usage: /usr/bin/python3 tests/tools/stirling_table.py
"""
import mpmath

mpmath.mp.prec = 300
print("    0.0,  // n = 0: not used")
for n in range(1, 65):
    n = mpmath.mpf(n)
    d = mpmath.loggamma(n + 1) - ((n + 0.5) * mpmath.log(n) - n + mpmath.log(mpmath.sqrt(2 * mpmath.pi)))
    print("    %s," % repr(float(d)))
