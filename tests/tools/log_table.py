#!/usr/bin/env python3
"""ln c for c = 0.75 + i / 128, i = 0 .. 96, as pairs (the nearest double
and the nearest double to the rest), computed in mpmath at 300 bits, for
the logarithm's table in src/lib/special/binomial_point.cpp.

Usage: /usr/bin/python3 tests/tools/log_table.py
"""
import mpmath

mpmath.mp.prec = 300
for i in range(97):
    c = mpmath.mpf(3) / 4 + mpmath.mpf(i) / 128
    v = mpmath.log(c)
    hi = float(v)
    lo = float(v - hi)
    print("    {%r, %r}," % (hi, lo))
