"""Tables in pieces: the distinct pairs (x, y) of a table, each with the
number of items that have it.

An item's statistics depend on its own pair and on the whole table only
through the library sizes and the ranks of the q-values, both of which the
table's pairs determine. Pieces of a table (files, partitions, jobs) each
count their pairs; the pair tables add up; the statistics of the whole
table's pairs, given to each item by its pair, are quorvel.table's on the
whole table, to the bit.

    p = pairs(x, y)                      # a piece's pairs
    p = add_pairs(p, pairs(x2, y2))      # the pieces added up
    s = table_sizes(p)                   # n1, n2, size1, size2
    stats = pair_table(p, s, fdr=0.05)   # one row per pair
    rows = items(stats, x, y)            # a piece's rows, as table() has them

norm='tmm' sums over the items in the table's order: table_sizes takes
the pieces (an iterable of (x, y), in order) for it.
"""
import numpy as np

from . import _core
from . import _NORMS, _counts, _probability, _sizes, _threads

__all__ = ["pairs", "add_pairs", "bh_qvalues", "table_sizes", "pair_table", "items"]


def _pair_arrays(p):
    try:
        x, y, count = p["x"], p["y"], p["count"]
    except (KeyError, TypeError, IndexError):
        raise TypeError("a pair table has the columns x, y and count (as pairs() gives them)")
    return (np.ascontiguousarray(x, dtype=np.int32), np.ascontiguousarray(y, dtype=np.int32),
            np.ascontiguousarray(count, dtype=np.uint64))


def _as_pairs(x, y, count):
    return {"x": x, "y": y, "count": count}


def pairs(x, y, *, round=False):
    """The distinct pairs of the counts x (library 1) and y (library 2).

    Parameters
    ----------
    x, y : array_like of whole numbers from 0 to 2147483647, of one length
        The counts of the items, as table() takes them (round=True rounds
        floats that are not whole, ties to even).

    Returns
    -------
    dict
        x and y (int32), the distinct pairs ascending by (x, y), and count
        (uint64), how many items have each. pandas.DataFrame(result) makes
        a frame of it.
    """
    xa, ya = _counts("x", x, None, round), _counts("y", y, None, round)
    xa, ya = xa.reshape(-1), ya.reshape(-1)
    if xa.shape != ya.shape:
        raise ValueError("x and y differ in length: %d and %d" % (xa.size, ya.size))
    return _as_pairs(*_core.count_pairs(xa, ya))


def add_pairs(first, second):
    """The pair table of two pieces together: the union of their pairs, the
    counts added.

    Parameters
    ----------
    first, second : dict or DataFrame with columns x, y and count
        Pair tables, as pairs() gives them.

    Returns
    -------
    dict
        The pair table of both pieces.
    """
    return _as_pairs(*_core.add_pairs(*_pair_arrays(first), *_pair_arrays(second)))


def bh_qvalues(p, weights, *, threads=None):
    """Benjamini-Hochberg q-values of records, each standing for several
    items of one p-value.

    Parameters
    ----------
    p : array_like of float
        The p-values of the records.
    weights : array_like of whole numbers, 0 or more
        How many items each record stands for; a record of weight 0 is left
        out (its q-value NaN) and does not count in m.
    threads : int, optional
        Threads to sort on (default: all cores).

    Returns
    -------
    numpy.ndarray of float64
        For each record, the q-value each of its items gets among all the
        items listed one by one (m the sum of the weights), to the bit.
    """
    pa = np.ascontiguousarray(p, dtype=np.float64).reshape(-1)
    w = np.asarray(weights)
    if w.dtype == np.bool_ or w.dtype.kind not in "iu":
        raise TypeError("weights: must be whole numbers, not %s" % w.dtype)
    if w.size and w.min() < 0:
        raise ValueError("weights: a weight is below 0")
    w = np.ascontiguousarray(w, dtype=np.uint64).reshape(-1)
    if w.shape != pa.shape:
        raise ValueError("p and weights differ in length: %d and %d" % (pa.size, w.size))
    return _core.bh_qvalues(pa, w, _threads(threads))


def _given_sizes(n1, n2):
    if (n1 is None) != (n2 is None):
        raise ValueError("give both library sizes n1 and n2, or neither")
    if n1 is None:
        return None, None
    return int(_sizes("n1", n1)), int(_sizes("n2", n2))


def _norm_code(norm):
    if norm is None:
        return 0
    if norm not in _NORMS:
        raise ValueError("norm=%r: must be 'total', 'upper-quartile' or 'tmm'" % (norm,))
    return _NORMS[norm]


def _sizes_dict(t):
    return {"n1": int(t[0]), "n2": int(t[1]), "size1": float(t[2]), "size2": float(t[3])}


def tmm_plan(p, *, n1=None, n2=None):
    """What the trimmed mean of M values keeps of a table, from its pairs.

    TMM's weighted mean sums over the items in the table's order, so that
    its last bits follow that order: the plan says which pairs the trims
    keep; tmm_add then sums over the pieces in order, and tmm_sizes gives
    the sizes (table_sizes(..., norm='tmm', pieces=...) does all three).

    Parameters
    ----------
    p : dict or DataFrame with columns x, y and count
        The whole table's pairs.
    n1, n2 : int, optional
        The library sizes (default: the column totals).

    Returns
    -------
    tuple
        The plan, for tmm_add and tmm_sizes (it pickles, for other processes).
    """
    n1, n2 = _given_sizes(n1, n2)
    return _core.tmm_plan(*_pair_arrays(p), n1, n2)


def tmm_add(plan, x, y, sums=(0.0, 0.0)):
    """TMM's running sums after the next piece of the table.

    Parameters
    ----------
    plan : tuple
        tmm_plan() of the whole table.
    x, y : array_like of int
        The piece's counts, in the table's order.
    sums : tuple of two floats, optional
        The sums after the pieces before it (default: none before it).

    Returns
    -------
    tuple of two floats
        The sums after this piece.
    """
    xa = np.ascontiguousarray(x, dtype=np.int64).reshape(-1)
    ya = np.ascontiguousarray(y, dtype=np.int64).reshape(-1)
    return _core.tmm_add(plan, xa, ya, float(sums[0]), float(sums[1]))


def tmm_sizes(plan, sums):
    """The sizes from TMM's sums over the whole table.

    Parameters
    ----------
    plan : tuple
        tmm_plan() of the whole table.
    sums : tuple of two floats
        tmm_add()'s sums after the table's last piece.

    Returns
    -------
    dict
        n1, n2, size1 and size2, as table_sizes() gives them.
    """
    return _sizes_dict(_core.tmm_sizes(plan, float(sums[0]), float(sums[1])))


def table_sizes(p, *, n1=None, n2=None, norm=None, pieces=None):
    """The library sizes of a table, from its pairs, as table() finds them.

    Parameters
    ----------
    p : dict or DataFrame with columns x, y and count
        The whole table's pairs.
    n1, n2 : int, optional
        The library sizes (default: the column totals).
    norm : {'total', 'upper-quartile', 'tmm'}, optional
        As table()'s norm.
    pieces : iterable of (x, y), optional
        For norm='tmm', whose weighted mean sums over the items in the
        table's order: the table's pieces in that order.

    Returns
    -------
    dict
        n1, n2 and the sizes the tails use, size1 and size2.
    """
    code = _norm_code(norm)
    n1, n2 = _given_sizes(n1, n2)
    if code != _NORMS["tmm"]:
        return _sizes_dict(_core.pair_sizes(*_pair_arrays(p), n1, n2, code))
    if pieces is None:
        raise ValueError("norm='tmm' sums over the items in their order: give the pieces")
    plan = _core.tmm_plan(*_pair_arrays(p), n1, n2)
    sums = (0.0, 0.0)
    for x, y in pieces:
        sums = tmm_add(plan, x, y, sums)
    return tmm_sizes(plan, sums)


def pair_table(p, sizes, *, significance=None, fdr=None, norm=None, min_count=0, threads=None,
               classic=False):
    """The statistics of a table's pairs, one row per pair, as table() gives
    them to each item with that pair.

    Parameters
    ----------
    p : dict or DataFrame with columns x, y and count
        The whole table's pairs.
    sizes : dict
        n1, n2, size1 and size2, as table_sizes() gives them (with the same
        norm).
    significance, fdr, norm, min_count, threads, classic
        As table()'s.

    Returns
    -------
    dict
        x, y, count, and table()'s columns for arrays (bounds -1 for none,
        change 'NA', 'none', 'up' or 'down'), then left_out, tails_failed
        (and with significance interval_failed) as booleans; left_out_items
        counts the items left out of the correction.
    """
    x, y, count = _pair_arrays(p)
    code = _norm_code(norm)
    if significance is not None:
        significance = float(_probability("significance", significance))
    fdr_value = 0.0 if fdr is None else float(_probability("fdr", fdr))
    if isinstance(min_count, (bool, np.bool_)) or not isinstance(min_count, (int, np.integer)) \
            or min_count < 0:
        raise ValueError("min_count=%r: must be a whole number, 0 or more" % (min_count,))
    t = (int(sizes["n1"]), int(sizes["n2"]), float(sizes["size1"]), float(sizes["size2"]))
    d = _core.pair_table(x, y, count, t, significance, fdr_value, code, int(min_count),
                         _threads(threads), bool(classic))
    flags = d.pop("flags")
    out = {"x": x, "y": y, "count": count}
    out.update(d)
    out["left_out"] = (flags & _core.LEFT_OUT) != 0
    out["tails_failed"] = (flags & _core.TAILS_FAILED) != 0
    if significance is not None:
        out["interval_failed"] = (flags & _core.INTERVAL_FAILED) != 0
    return out


_COLUMNS = ("p_lower", "p_upper", "p_two_sided", "q_value", "lower", "upper", "change",
            "log2_fold_change", "log2_mean_cpm", "log10_p", "left_out", "tails_failed",
            "interval_failed")


def _keys(x, y):
    return (np.asarray(x, dtype=np.int64) << 32) | np.asarray(y, dtype=np.int64)


def items(stats, x, y, *, index=None):
    """The rows of a piece's items from its table's pair statistics.

    Parameters
    ----------
    stats : dict
        pair_table() of the whole table.
    x, y : array_like of int
        The piece's counts (each pair among the table's).
    index : pandas Index, optional
        With an index, a DataFrame on it with table()'s columns and dtypes
        for pandas input; without, a dict as table() gives for arrays.
    """
    xa = np.asarray(x, dtype=np.int64).reshape(-1)
    ya = np.asarray(y, dtype=np.int64).reshape(-1)
    keys = _keys(stats["x"], stats["y"])
    at = np.searchsorted(keys, _keys(xa, ya))
    if at.size and (at.max() >= keys.size or not np.array_equal(keys[at], _keys(xa, ya))):
        raise ValueError("an item's pair is not among the table's pairs")
    d = {"x": xa.copy(), "y": ya.copy()}
    for name in _COLUMNS:
        if name in stats:
            d[name] = stats[name][at]
    if index is None:
        if "change" in d:
            from . import _CHANGES
            d["change"] = _CHANGES[d["change"]]
        return d
    import pandas as pd
    columns = {}
    for name, values in d.items():
        if name in ("lower", "upper"):
            values = pd.arrays.IntegerArray(np.where(values < 0, 0, values).astype(np.int64), values < 0)
        elif name == "change":
            values = pd.Categorical.from_codes(values.astype(np.int8) - 1,
                                               dtype=pd.CategoricalDtype(["none", "up", "down"]))
        columns[name] = values
    return pd.DataFrame(columns, index=index, copy=False)
