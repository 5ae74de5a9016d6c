#!/usr/bin/env python3
"""exp(j / 64) for j = -23 .. 23 as pairs (the nearest double and the
nearest double to the rest), computed in mpmath at 300 bits, for the
exponential's table in src/lib/special/exp_pair.cpp.

Usage: /usr/bin/python3 tests/tools/exp_table.py > src/lib/special/exp_table.inc
"""
import mpmath

mpmath.mp.prec = 300
print("// exp(j / 64) for j = -23 .. 23 as pairs, from mpmath at 300 bits")
print("// (tests/tools/exp_table.py).")
for j in range(-23, 24):
    v = mpmath.exp(mpmath.mpf(j) / 64)
    hi = float(v)
    lo = float(v - hi)
    print("{%r, %r}," % (hi, lo))
