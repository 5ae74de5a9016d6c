#!/usr/bin/env python3
"""Independent reference for the command-line tests.

For whole-number arguments the regularized incomplete beta function is a
binomial sum:  I_p(a, b) = P(Bin(a + b - 1, p) >= a).  This script evaluates
those sums exactly with rational arithmetic at the double-precision ratio
the program uses, finds the interval bounds by the same rule (last k with
L(k) < s/2 up to the first k with U(k) < s/2), and prints the lines the
program should write, formatted with %g.  It flags values whose seventh
significant digit lies so close to a rounding tie that a last-digit
difference could change the printed text; such cases are not used.

For tables it prints the rows quorvel-table should write for the items on
standard input (identifier, x, y, tab-separated): p_lower = L(y), p_upper =
P(y' >= y) = U(y - 1) (1 for y = 0), the two-sided p-value, the
Benjamini-Hochberg q-value (NA, and not counted, for x = y = 0) and, given a
significance, the bounds and call, all from the exact values (the program's
own doubles may differ in the last bits, which %g does not show except near
a tie); then log2_fold_change and log2_mean_cpm (a zero count as 1/2) from
the exact shares, and log10_p from the exact two-sided p-value in 60-digit
decimal arithmetic, with %.10g.

Usage: expected_tails.py prob x y [n1 n2]
       expected_tails.py interval x significance [n1 n2]
       expected_tails.py table n1 n2 [significance] < items
"""
import sys
from decimal import Decimal, getcontext
from fractions import Fraction
from math import comb

getcontext().prec = 60


def upper_binomial(n, p, a):
    """P(Bin(n, p) >= a), exactly."""
    q = 1 - p
    return sum(comb(n, j) * p**j * q ** (n - j) for j in range(max(a, 0), n + 1))


def ibeta(a, b, p):
    if b == 0:
        return Fraction(0)
    return upper_binomial(a + b - 1, p, a)


def g(v):
    text = "%g" % float(v)
    d = Decimal(v.numerator) / Decimal(v.denominator)
    if d != 0:
        # distance of the digits below the sixth from a tie, in units of the sixth
        e = d.adjusted()
        scaled = abs(d).scaleb(5 - e)
        frac = scaled - int(scaled)
        if abs(frac - Decimal("0.5")) < Decimal("1e-6"):
            text += "  <-- near a rounding tie, do not use"
    return text


def ratios(n1, n2):
    p = n1 / (n1 + n2)
    return Fraction(p), Fraction(1 - p)


def interval(x, p, q, significance):
    L = lambda k: ibeta(x + 1, k + 1, p)
    U = lambda k: ibeta(k + 1, x + 1, q)
    t = Fraction(significance / 2.0)
    lower, k = -1, 0
    while True:
        if t > L(k):
            lower = k
        if t > U(k):
            return lower, k
        k += 1


def table():
    n1, n2 = int(sys.argv[2]), int(sys.argv[3])
    sig = float(sys.argv[4]) if len(sys.argv) > 4 else None
    p, q = ratios(n1, n2)
    rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
    out = []
    for ident, xs, ys in rows:
        x, y = int(xs), int(ys)
        lo = ibeta(x + 1, y + 1, p)
        up = Fraction(1) if y == 0 else ibeta(y, x + 1, q)
        out.append([ident, x, y, lo, up, min(Fraction(1), 2 * min(lo, up))])
    tested = [i for i in range(len(out)) if out[i][1] + out[i][2] > 0]
    order = sorted(tested, key=lambda i: out[i][5])
    m, running = len(order), Fraction(1)
    for row in out:
        row.append(None)
    for rank in range(m, 0, -1):
        i = order[rank - 1]
        running = min(running, m * out[i][5] / rank)
        out[i][6] = running
    header = "id\tx\ty\tp_lower\tp_upper\tp_two_sided\tq_value"
    print(header + ("\tlower\tupper\tchange" if sig is not None else "") +
          "\tlog2_fold_change\tlog2_mean_cpm\tlog10_p")
    for ident, x, y, lo, up, two, qv in out:
        fields = [ident, str(x), str(y)] + [g(v) for v in (lo, up, two)]
        fields.append("NA" if qv is None else g(qv))
        if sig is not None:
            lower, upper = interval(x, p, q, sig)
            change = "down" if lower >= 0 and y <= lower else "up" if y > upper else "none"
            fields += ["NA" if lower < 0 else str(lower), str(upper), change]
        share1 = (Fraction(x) if x else Fraction(1, 2)) / n1
        share2 = (Fraction(y) if y else Fraction(1, 2)) / n2
        fields.append(g(Fraction(log2_decimal(share2 / share1))))
        fields.append(g(Fraction(log2_decimal(share1 * share2 * 10**12) / 2)))
        d = Decimal(two.numerator) / Decimal(two.denominator)
        fields.append("%.10g" % float(d.log10()))
        print("\t".join(fields))


def log2_decimal(v):
    """log2 of a positive fraction, to 60 digits."""
    return (Decimal(v.numerator).ln() - Decimal(v.denominator).ln()) / Decimal(2).ln()


def main():
    if sys.argv[1] == "table":
        return table()
    mode, x = sys.argv[1], int(sys.argv[2])
    n1, n2 = (int(sys.argv[4]), int(sys.argv[5])) if len(sys.argv) > 4 else (1, 1)
    p, q = ratios(n1, n2)
    L = lambda k: ibeta(x + 1, k + 1, p)
    U = lambda k: ibeta(k + 1, x + 1, q)
    if mode == "prob":
        y = int(sys.argv[3])
        print("P( y <= %d | x = %d ) = %s " % (y, x, g(L(y))))
        print("P( y >= %d | x = %d ) = %s " % (y, x, g(U(y))))
        return
    t = Fraction(float(sys.argv[3]) / 2.0)
    lower, k = -1, 0
    while True:
        if t > L(k):
            lower = k
        if t > U(k):
            break
        k += 1
    print("stderr: P( y <= %d | x = %d ) = %s " % (lower, x, g(L(lower))))
    print("stderr: P( y >= %d | x = %d ) = %s " % (k, x, g(U(k))))
    print("stdout: %d %s--%d" % (x, "*" if lower == -1 else str(lower), k))


main()
