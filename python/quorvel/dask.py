"""quorvel.table on a dask DataFrame: the table computed across its
partitions, with the q-values and the sizes of the whole table.

    import quorvel.dask
    result = quorvel.dask.table(ddf, x="ctrl", y="treat", fdr=0.05)

Each partition counts its distinct pairs (x, y); the pair tables are added
up by a tree reduction; the sizes (and for norm='tmm' its sums, which
follow the items' order, one partition after another), the tails and the
weighted Benjamini-Hochberg q-values are computed once on the whole table's
pairs; each partition then takes its rows from them. The result is
quorvel.table's on the whole frame to the bit, column by column, whatever
the partitions: one pass over the data for the pairs (two with norm='tmm'),
one more for the rows, and memory for the distinct pairs beside the
partitions.
"""
import numpy as np

from . import _Labels, _counts, _frame_columns, _probability
from . import pieces as _pairs

__all__ = ["table"]


def _piece_counts(part, x, y, round):
    labels = _Labels(part.index)
    return (_counts("x", part[x], labels, round).reshape(-1),
            _counts("y", part[y], labels, round).reshape(-1))


def _piece_pairs(part, x, y, round):
    from . import _core
    xa, ya = _piece_counts(part, x, y, round)
    return _pairs._as_pairs(*_core.count_pairs(xa, ya))


def _added(*tables):
    total = tables[0]
    for t in tables[1:]:
        total = _pairs.add_pairs(total, t)
    return total


def _tmm_piece(plan, part, x, y, round, sums):
    xa, ya = _piece_counts(part, x, y, round)
    return _pairs.tmm_add(plan, xa, ya, sums)


def _sizes(total, n1, n2, norm):
    return _pairs.table_sizes(total, n1=n1, n2=n2, norm=norm)


def _plan(total, n1, n2):
    return _pairs.tmm_plan(total, n1=n1, n2=n2)


def _stats(total, sizes, options):
    return _pairs.pair_table(total, sizes, **options)


def _piece_rows(part, stats, x, y, round, attrs):
    xa, ya = _piece_counts(part, x, y, round)
    frame = _pairs.items(stats, xa, ya, index=part.index)
    if attrs is not None:
        frame.attrs.update(_pairs._sizes_dict((attrs["n1"], attrs["n2"], attrs["size1"],
                                               attrs["size2"])))
    return frame


def table(ddf, x=None, y=None, *, significance=None, fdr=None, n1=None, n2=None, norm=None,
          min_count=0, round=False, threads=None, classic=False, split_every=8):
    """quorvel.table on the two columns of a dask DataFrame, computed across
    its partitions.

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        The table; x and y name its columns of counts in library 1 and 2
        (both may be left out where it has only two columns).
    x, y : str, optional
        The columns to compare.
    significance, fdr, n1, n2, norm, min_count, round, threads, classic
        As quorvel.table's. The sizes (the column totals, their scaling by
        norm='upper-quartile' or 'tmm') are the whole table's. threads is
        per task. With classic=True no ConvergenceWarning is given: the
        columns tails_failed and interval_failed say which items failed.
    split_every : int, optional
        How many pair tables one task of the reduction adds up (default 8).

    Returns
    -------
    dask.dataframe.DataFrame
        Lazy, on ddf's partitions and index, with quorvel.table's columns
        and dtypes: x, y, p_lower, p_upper, p_two_sided, q_value, (lower,
        upper, change), log2_fold_change, log2_mean_cpm, log10_p, left_out,
        tails_failed (, interval_failed). Its computed partitions carry
        n1, n2, size1 and size2 in their attrs. A refusal of the counts or
        the sizes (ValueError, with quorvel.table's message) comes when it
        is computed.

    Examples
    --------
    >>> import pandas as pd, dask.dataframe as dd, quorvel, quorvel.dask
    >>> frame = pd.DataFrame({"ctrl": [10, 3, 0, 7], "treat": [2, 3, 9, 7]})
    >>> ddf = dd.from_pandas(frame, npartitions=2)
    >>> result = quorvel.dask.table(ddf, x="ctrl", y="treat", fdr=0.1).compute()
    >>> result.equals(quorvel.table(frame, x="ctrl", y="treat", fdr=0.1))
    True
    """
    import dask

    xs, ys = _frame_columns(ddf._meta, x, y)
    x, y = xs.name, ys.name
    code = _pairs._norm_code(norm)
    n1, n2 = _pairs._given_sizes(n1, n2)
    if significance is not None:
        significance = float(_probability("significance", significance))
    if fdr is not None:
        fdr = float(_probability("fdr", fdr))
    if isinstance(min_count, (bool, np.bool_)) or not isinstance(min_count, (int, np.integer)) \
            or min_count < 0:
        raise ValueError("min_count=%r: must be a whole number, 0 or more" % (min_count,))
    if not isinstance(split_every, (int, np.integer)) or split_every < 2:
        raise ValueError("split_every=%r: must be a whole number, 2 or more" % (split_every,))
    options = {"significance": significance, "fdr": fdr, "norm": norm, "min_count": int(min_count),
               "threads": threads, "classic": bool(classic)}

    counts = ddf[[x, y]]
    parts = counts.to_delayed()
    delayed = dask.delayed
    level = [delayed(_piece_pairs)(p, x, y, round) for p in parts]
    while len(level) > 1:
        level = [delayed(_added)(*level[i:i + split_every])
                 for i in range(0, len(level), split_every)]
    total = level[0]
    if code == _pairs._NORMS["tmm"]:
        plan = delayed(_plan)(total, n1, n2)
        sums = (0.0, 0.0)
        for p in parts:  # in the table's order
            sums = delayed(_tmm_piece)(plan, p, x, y, round, sums)
        sizes = delayed(_pairs.tmm_sizes)(plan, sums)
    else:
        sizes = delayed(_sizes)(total, n1, n2, norm)
    stats = delayed(_stats)(total, sizes, options)

    # The frame's form: the rows of no items.
    example = _pairs.pair_table({"x": [1], "y": [1], "count": [1]},
                                {"n1": 1, "n2": 1, "size1": 1.0, "size2": 1.0}, **options)
    meta = _pairs.items(example, np.zeros(0, np.int64), np.zeros(0, np.int64),
                        index=counts._meta.index)
    return counts.map_partitions(_piece_rows, stats, x, y, round, sizes, meta=meta,
                                 align_dataframes=False)
