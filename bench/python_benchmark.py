#!/usr/bin/env python3
"""quorvel.tails and quorvel.table (the whole table: tails, q-values, fold
changes; a dictionary of arrays) on 1,000,000 pairs against
scipy.special.betainc computing the same two tails, and against
quorvel-table on the same data through a file. Counts: sums of 100 coin flips (about 50), as bench/table_benchmark.sh;
pass "deep" for the counts of bench/deep_table.py's kind, or "spread" for
means log-uniform from 0.1 to 10^4 with log2 fold changes of sd 1.5
between the libraries. Each run in turn with the others, five times over;
the best of the five.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/python_benchmark.py [deep|spread] [table-binary]
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

import quorvel

try:
    from scipy.special import betainc
except ImportError:
    betainc = None

deep = "deep" in sys.argv[1:]
spread = "spread" in sys.argv[1:]
binary = next((a for a in sys.argv[1:] if a not in ("deep", "spread")), "build/quorvel-table")
n = 1000000
rng = np.random.default_rng(1)
if deep:
    mean = 10 ** rng.uniform(-1, 7, n)
    x, y = rng.poisson(mean), rng.poisson(mean)
elif spread:
    mean = 10 ** rng.uniform(-1, 4, n)
    x, y = rng.poisson(mean), rng.poisson(mean * 2 ** rng.normal(0, 1.5, n))
else:
    x, y = rng.binomial(100, 0.5, n), rng.binomial(100, 0.5, n)
n1, n2 = int(x.sum()), int(y.sum())
p = n1 / (n1 + n2)


ROUNDS = 5


def race(runs):
    """Runs each (name, function) of runs in turn, ROUNDS times over: a
    slow minute of a shared machine then falls on all of them alike. The
    best wall time and the best processor time of the process (all its
    threads; on a loaded machine the fairer measure of one-thread work) of
    each, by name."""
    wall = {name: [] for name, _ in runs}
    cpu = {name: [] for name, _ in runs}
    for _ in range(ROUNDS):
        for name, f in runs:
            start, start_cpu = time.perf_counter(), time.process_time()
            f()
            wall[name].append(time.perf_counter() - start)
            cpu[name].append(time.process_time() - start_cpu)
    return ({k: min(v) for k, v in wall.items()}, {k: min(v) for k, v in cpu.items()})


def scipy_tails():
    lower = betainc(x + 1.0, y + 1.0, p)
    upper = np.where(y == 0, 1.0, betainc(np.maximum(y, 1).astype(float), x + 1.0, 1 - p))
    return lower, upper


print("%d pairs (%s counts), sizes %d and %d"
      % (n, "deep" if deep else "spread" if spread else "realistic", n1, n2))
sizes1, sizes2 = np.full(n, n1, dtype=np.int64), np.full(n, n2, dtype=np.int64)
runs = [("tails", lambda: quorvel.tails(x, y, n1, n2, threads=1)),
        ("tails_sizes", lambda: quorvel.tails(x, y, sizes1, sizes2, threads=1)),
        ("tails8", lambda: quorvel.tails(x, y, n1, n2, threads=8)),
        ("table", lambda: quorvel.table(x, y, threads=1))]
if betainc is not None:
    runs.append(("scipy", scipy_tails))
wall, cpu = race(runs)
t1, t8, tt1 = wall["tails"], wall["tails8"], wall["table"]
print("quorvel.tails, 1 thread:   %8.3f s" % t1)
print("quorvel.tails, 8 threads:  %8.3f s" % t8)
print("quorvel.tails, a pair of sizes an item, 1 thread: %8.3f s (%.2f times the one pair's)"
      % (wall["tails_sizes"], wall["tails_sizes"] / t1))
print("quorvel.table, 1 thread:   %8.3f s" % tt1)
if betainc is not None:
    ts = wall["scipy"]
    print("scipy.special.betainc:     %8.3f s  (quorvel.tails %.1f times as fast on 1 thread, %.1f on 8;"
          " quorvel.table %.2f times on 1 thread)" % (ts, ts / t1, ts / t8, ts / tt1))
    print("processor time, best of %d: quorvel.tails %.3f s, quorvel.table %.3f s, betainc %.3f s"
          " (betainc / tails %.2f, betainc / table %.2f)"
          % (ROUNDS, cpu["tails"], cpu["table"], cpu["scipy"], cpu["scipy"] / cpu["tails"],
             cpu["scipy"] / cpu["table"]))
else:
    print("scipy not found: betainc skipped")
if os.path.exists(binary):
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as f:
        f.write("".join("i%d\t%d\t%d\n" % (i, a, b) for i, (a, b) in enumerate(zip(x, y))))
    tt = race([("tool", lambda: subprocess.run([binary, "-threads", "8", f.name], check=True,
                                               stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))])[0]["tool"]
    os.unlink(f.name)
    print("quorvel-table through a file, 8 threads: %8.3f s" % tt)
