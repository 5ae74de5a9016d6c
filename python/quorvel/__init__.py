"""quorvel: is an item over- or under-expressed in library 2, given its
count in library 1?

With library sizes n1 and n2, the count y' of an item in library 2, given
its count x in library 1, has the tails P(y' <= y | x) and P(y' >= y | x),
computed exactly (regularized incomplete beta functions) as the
quorvel-table command computes them, on all cores.

    tails(x, y, n1=1, n2=1)          -> (lower, upper)
    interval(x, significance, n1=1, n2=1) -> (lower, upper)
    table(x, y, significance=None, n1=None, n2=None, threads=None)
                                     -> dict of columns

Arguments broadcast like numpy's own functions; scalars in, scalars out.
Counts are integers (or floats with whole values) from 0 to 2147483647.
Every refusal raises ValueError with quorvel-table's message.
"""
import os

import numpy as np

from . import _core

__all__ = ["tails", "interval", "table"]

_COUNT_MAX = 2147483647
_CHANGES = np.array(["NA", "none", "up", "down"])


def _whole(name, value, low, high, what):
    a = np.asarray(value)
    if a.dtype == np.bool_ or a.dtype.kind not in "iuf":
        raise TypeError("%s: %s must be integers (or floats with whole values), not %s"
                        % (name, what, a.dtype))
    if a.dtype.kind == "f":
        if not np.all(np.isfinite(a)) or not np.all(a == np.floor(a)):
            raise ValueError("%s: %s must be whole numbers" % (name, what))
    if a.size and (a.min() < low or a.max() > high):
        raise ValueError("%s: %s must be whole numbers from %d to %d" % (name, what, low, high))
    return a


def _counts(name, value):
    return _whole(name, value, 0, _COUNT_MAX, "counts")


def _sizes(name, value):
    return _whole(name, value, -(2 ** 62), 2 ** 62, "library sizes")


def _threads(threads):
    if threads is None:
        return os.cpu_count() or 1
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, (int, np.integer)):
        raise TypeError("threads must be a whole number")
    if not 1 <= threads <= 1024:
        raise ValueError("threads must be from 1 to 1024")
    return int(threads)


def _flat(a, shape, dtype):
    return np.ascontiguousarray(np.broadcast_to(a, shape), dtype=dtype).reshape(-1)


def _sizes_flat(n1, n2, shape):
    # One pair of sizes for all items stays one pair (the fast path).
    if n1.size == 1 and n2.size == 1:
        return n1.astype(np.int64).reshape(1), n2.astype(np.int64).reshape(1)
    return _flat(n1, shape, np.int64), _flat(n2, shape, np.int64)


def _shaped(a, shape):
    a = a.reshape(shape)
    return a[()] if shape == () else a


def tails(x, y, n1=1, n2=1, *, threads=None, classic=False):
    """The tails (lower, upper) of the count y given x: lower = P(y' <= y | x),
    upper = P(y' >= y | x) (1 for y = 0), as float64 arrays of the broadcast
    shape. classic=True stops the continued fraction at 500 iterations, as the
    quorvel command does (ValueError where it does not converge)."""
    x, y, n1, n2 = _counts("x", x), _counts("y", y), _sizes("n1", n1), _sizes("n2", n2)
    shape = np.broadcast_shapes(x.shape, y.shape, n1.shape, n2.shape)
    s1, s2 = _sizes_flat(n1, n2, shape)
    lower, upper = _core.tails(_flat(x, shape, np.int32), _flat(y, shape, np.int32), s1, s2,
                               bool(classic), _threads(threads))
    return _shaped(lower, shape), _shaped(upper, shape)


def interval(x, significance, n1=1, n2=1, *, threads=None, classic=False):
    """The counts of library 2 that are not significant given x: (lower, upper)
    as int64 arrays, lower the last count with P(y' <= lower) below
    significance / 2 (-1 where there is none), upper the first count with
    P(y' > upper) below it (-1 where there is none up to 2147483647): counts
    from lower + 1 to upper are not significant."""
    x, n1, n2 = _counts("x", x), _sizes("n1", n1), _sizes("n2", n2)
    sig = np.asarray(significance, dtype=np.float64)
    shape = np.broadcast_shapes(x.shape, sig.shape, n1.shape, n2.shape)
    s1, s2 = _sizes_flat(n1, n2, shape)
    sig_flat = sig.reshape(1) if sig.size == 1 else _flat(sig, shape, np.float64)
    lower, upper = _core.interval(_flat(x, shape, np.int32), sig_flat, s1, s2, bool(classic),
                                  _threads(threads))
    return _shaped(lower, shape), _shaped(upper, shape)


def table(x, y, significance=None, n1=None, n2=None, threads=None, *, classic=False):
    """quorvel-table's columns for the items (x[i], y[i]), as a dict of numpy
    arrays: x, y, p_lower, p_upper, p_two_sided, q_value and, with a
    significance, lower, upper (-1 where quorvel-table writes NA) and change
    ("down", "up", "none"; "NA" where the scan failed). The library sizes are
    the column totals unless n1 and n2 are given. pandas.DataFrame(table(...))
    makes a data frame of it."""
    x, y = _counts("x", x), _counts("y", y)
    if x.ndim != 1 or y.shape != x.shape:
        raise ValueError("x and y must be one-dimensional and of the same length")
    if (n1 is None) != (n2 is None):
        raise ValueError("give both library sizes n1 and n2, or neither")
    if n1 is not None:
        n1, n2 = int(_sizes("n1", n1)), int(_sizes("n2", n2))
    if significance is not None:
        significance = float(significance)
    d = _core.table(np.ascontiguousarray(x, dtype=np.int32), np.ascontiguousarray(y, dtype=np.int32),
                    significance, n1, n2, _threads(threads), bool(classic))
    d.pop("n1")
    d.pop("n2")
    if "change" in d:
        d["change"] = _CHANGES[d["change"]]
    return d
