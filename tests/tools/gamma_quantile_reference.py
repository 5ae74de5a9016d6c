"""The reference table of tests/data/gamma_quantile_reference.inc: the
gamma quantile t with ln P(a, t) = log_p (lower) or ln Q(a, t) = log_p
(upper), for log_p a double, solved by mpmath at 50 digits and printed with
17 significant digits. The points are those of the pseudo-counts' gamma
map: shapes from 0.05 to 1e4 and tails from far below the mean to far
above it, each on the smaller side; log_p is the tail at a + z sqrt(a)
rounded to a double, so that the quantile is exact for the double the
caller holds.

Usage: /usr/bin/python3 tests/tools/gamma_quantile_reference.py > tests/data/gamma_quantile_reference.inc
"""
import mpmath as mp

mp.mp.dps = 50
print("// Rows {a, log_p, lower, t} from mpmath %s at 50 digits, 17 significant digits" % mp.__version__)
for a in ["0.05", "0.3", "1", "2.5", "9.7", "40", "300", "1e4"]:
    a = mp.mpf(a)
    for z in [-8, -3, -1, -0.2, 0.2, 1, 3, 8, 20]:
        t0 = a + z * mp.sqrt(a)
        if t0 <= 0:
            t0 = a * mp.power(10, mp.mpf(z) / 3)
        lower_tail = mp.log(mp.gammainc(a, 0, t0, regularized=True))
        upper_tail = mp.log(mp.gammainc(a, t0, mp.inf, regularized=True))
        lower = lower_tail < upper_tail
        log_p = float(lower_tail if lower else upper_tail)
        if log_p < -700:
            continue
        target = mp.mpf(log_p)
        if lower:
            f = lambda t: mp.log(mp.gammainc(a, 0, t, regularized=True)) - target
        else:
            f = lambda t: mp.log(mp.gammainc(a, t, mp.inf, regularized=True)) - target
        t = mp.findroot(f, t0, tol=mp.mpf(10) ** -45)
        print("{%.17g, %.17g, %d, %s}," % (float(a), log_p, 1 if lower else 0, mp.nstr(t, 17, min_fixed=-1, max_fixed=-1)))
