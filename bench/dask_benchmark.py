#!/usr/bin/env python3
"""quorvel.dask.table on a distributed LocalCluster of 1, 2 and 4 worker
processes (loopback, one thread each, and each task's kernels on one
thread) against quorvel.table on the same frame in memory (on one thread
and on all cores), for a generated k-mer-like table (mostly small counts, a
tail of large ones); and whether each result is the in-memory one to the
bit. Prints figures; asserts nothing.

Usage: PYTHONPATH=build/python /usr/bin/python3 bench/dask_benchmark.py [rows, default 1e7] [partitions, default 16]
"""
import sys
import time

import numpy as np
import pandas as pd
import dask.dataframe as dd
import distributed

import quorvel
import quorvel.dask

def main():
    rows = int(float(sys.argv[1])) if len(sys.argv) > 1 else 10 ** 7
    parts = int(sys.argv[2]) if len(sys.argv) > 2 else 16

    rng = np.random.default_rng(1)
    x, y = rng.geometric(0.35, rows) - 1, rng.geometric(0.35, rows) - 1
    big = rng.random(rows) < 0.02
    x[big] = rng.geometric(0.001, big.sum())
    y[big] = rng.geometric(0.001, big.sum())
    frame = pd.DataFrame({"ctrl": x, "treat": y})
    ddf = dd.from_pandas(frame, npartitions=parts)
    whole = ddf.compute()


    def same(a, b):
        for c in b.columns:
            u, v = a[c], b[c]
            if v.dtype.kind == "f":
                if not np.array_equal(u.to_numpy().view(np.int64), v.to_numpy().view(np.int64)):
                    return False
            elif not u.equals(v):
                return False
        return list(a.columns) == list(b.columns) and a.index.equals(b.index)


    def best(fn, times=3):
        out, least = None, float("inf")
        for _ in range(times):
            start = time.perf_counter()
            out = fn()
            least = min(least, time.perf_counter() - start)
        return out, least


    options = dict(fdr=0.05, norm="tmm")
    print("rows %d, partitions %d, distinct pairs %d, options %s"
          % (rows, parts, len(quorvel.pairs(x, y)["x"]), options))
    want, t1 = best(lambda: quorvel.table(whole, x="ctrl", y="treat", threads=1, **options))
    print("quorvel.table in memory, 1 thread:   %6.2f s  %5.2f M rows/s" % (t1, rows / t1 / 1e6))
    _, tn = best(lambda: quorvel.table(whole, x="ctrl", y="treat", **options))
    print("quorvel.table in memory, all cores:  %6.2f s  %5.2f M rows/s" % (tn, rows / tn / 1e6))
    for workers in (1, 2, 4):
        with distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                      host="127.0.0.1", dashboard_address=None) as cluster, \
                distributed.Client(cluster) as client:
            source = client.persist(ddf)  # the partitions on the workers, as a real table's are
            distributed.wait(source)

            def on_workers():
                result = client.persist(quorvel.dask.table(source, x="ctrl", y="treat", threads=1,
                                                           **options))
                distributed.wait(result)
                return result

            result, t = best(on_workers)
            got, tc = best(lambda: result.compute(), 1)
            print("quorvel.dask.table, %d worker%s:     %6.2f s  %5.2f M rows/s  %.2fx the 1-thread run "
                  "(the rows left on the workers; %.2f s more to gather them), bit-identical: %s"
                  % (workers, " " if workers == 1 else "s", t, rows / t / 1e6, t1 / t, tc,
                     same(got, want)))


if __name__ == "__main__":
    main()
