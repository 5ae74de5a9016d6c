#!/usr/bin/env python3
"""scipy's betainc (a peer, as a black box) on the points of
bench/ratio_accuracy, given p as the one double float(n1) / float(n1 + n2):
the worst relative error by table and region, in units of the double's
epsilon, of P(y' <= y) = betainc(x + 1, y + 1, p) and P(y' >= y) =
betainc(y, x + 1, 1 - p) (1 for y = 0; scipy 1.10 has no complement of
its own, and 1 - p is rounded), against exact tails at that double p
(tests/data/ratio_reference_*_double.inc) and at the exact ratio. Tails
below the smallest normal double are left out.

Usage: /usr/bin/python3 bench/ratio_accuracy_scipy.py [tests/data]
"""
import collections
import os
import sys

import scipy
from scipy.special import betainc

EPS, TINY = 2.220446049250313e-16, 2.2250738585072014e-308


def read_table(path):
    rows = []
    for line in open(path):
        line = line.strip()
        if line.startswith("{"):
            f = line.strip("{},").split(", ")
            rows.append((int(f[0]), int(f[1]), int(f[2]), int(f[3]), float(f[4]), float(f[5]), f[9].strip('"')))
    return rows


def ulps(got, want):
    return abs(got - want) / want / EPS if want >= TINY else 0.0


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "tests/data"
    print("scipy %s betainc at the double p, worst relative error in units of epsilon" % scipy.__version__)
    print("%-6s %-16s %12s %12s %12s %12s" % ("table", "region", "lower@fl(p)", "upper@fl(p)", "lower@exact", "upper@exact"))
    for table in ("tune", "check", "switches", "small"):
        at_double = read_table(os.path.join(folder, "ratio_reference_%s_double.inc" % table))
        exact = read_table(os.path.join(folder, "ratio_reference_%s.inc" % table))
        worst = collections.defaultdict(lambda: [0.0] * 4)
        for d, e in zip(at_double, exact):
            x, y, n1, n2 = d[:4]
            p = float(n1) / float(n1 + n2)
            lower = float(betainc(x + 1, y + 1, p))
            upper = 1.0 if y == 0 else float(betainc(y, x + 1, 1 - p))
            w = worst[d[6]]
            for i, v in enumerate((ulps(lower, d[4]), ulps(upper, d[5]), ulps(lower, e[4]), ulps(upper, e[5]))):
                w[i] = max(w[i], v)
        for region in sorted(worst):
            print("%-6s %-16s %12.1f %12.1f %12.1f %12.1f" % (("switch" if table == "switches" else table), region, *worst[region]))


if __name__ == "__main__":
    main()
