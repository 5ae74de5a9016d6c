#!/usr/bin/env python3
"""Nodes and weights of the Gauss-Legendre rule with N points on [0, 1],
from mpmath at 200 bits (the roots of the Legendre polynomial by Newton's
method, weights 2 / ((1 - x^2) P_N'(x)^2), mapped from [-1, 1]), printed
rounded to the nearest double, for src/lib/special/tail_quadrature.cpp.

Usage: /usr/bin/python3 tests/tools/gauss_legendre.py N
"""
import sys

import mpmath

mpmath.mp.prec = 200
n = int(sys.argv[1])
rows = []
for k in range(1, n + 1):
    x = mpmath.cos(mpmath.pi * (k - mpmath.mpf(1) / 4) / (n + mpmath.mpf(1) / 2))
    for _ in range(100):
        p0, p1 = mpmath.mpf(1), x
        for j in range(2, n + 1):
            p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
        dp = n * (x * p1 - p0) / (x * x - 1)
        dx = p1 / dp
        x -= dx
        if abs(dx) < mpmath.mpf(2) ** -190:
            break
    p0, p1 = mpmath.mpf(1), x
    for j in range(2, n + 1):
        p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
    dp = n * (x * p1 - p0) / (x * x - 1)
    w = 2 / ((1 - x * x) * dp * dp)
    rows.append(((1 - x) / 2, w / 2))
rows.sort()
for node, weight in rows:
    print("    {%r, %r}," % (float(node), float(weight)))
