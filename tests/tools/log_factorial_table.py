#!/usr/bin/env python3
"""ln k! for k = 0 .. 2047 as pairs (the nearest double and the nearest
double to the rest), computed in mpmath at 300 bits, for the point
probabilities of small counts (src/lib/special/log_factorial_table.inc).

Usage: /usr/bin/python3 tests/tools/log_factorial_table.py > src/lib/special/log_factorial_table.inc
"""
import mpmath

mpmath.mp.prec = 300
print("// ln k! for k = 0 .. 2047 as pairs, from mpmath at 300 bits")
print("// (tests/tools/log_factorial_table.py).")
for k in range(2048):
    v = mpmath.loggamma(k + 1)
    hi = float(v)
    lo = float(v - hi)
    print("{%r, %r}," % (hi, lo))
