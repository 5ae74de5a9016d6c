"""quorvel: is an item over- or under-expressed in library 2, given its
count in library 1?

With library sizes n1 and n2, the count y' of an item in library 2, given
its count x in library 1, has the tails P(y' <= y | x) and P(y' >= y | x),
computed exactly (regularized incomplete beta functions) as the
quorvel-table command computes them, on all the processors the process
may run on.

    tails(x, y, n1, n2)                  -> (lower, upper)
    interval(x, significance, n1, n2)    -> (lower, upper)
    table(x, y, ...)                     -> DataFrame (pandas input) or dict
    table(frame, x="ctrl", y="treat")    -> DataFrame

Library sizes: tails and interval take n1 and n2 as they are given (there
is no table to count them from); table takes them too, or the column
totals when neither is given, and scales them by `norm` (as they are by
default). No function assumes sizes of its own.

Counts are integers from 0 to 2147483647: integer arrays, floats with whole
values (round=True rounds the others, ties to even), pandas' nullable
integers without NA. tails and interval broadcast like numpy's functions
(scalars in, scalars out; masked arrays in, masked arrays out). table aligns
pandas Series on their index. Refusals raise ValueError (TypeError for a
wrong kind of value) naming the argument, the position or label and the
value. A lack of memory raises MemoryError; threads that cannot be started
leave their share of the work to the calling thread (the same results,
more slowly). Ctrl-C interrupts any call at once (table's computation, which
cannot stop half-way, then ends on its threads in the background).
"""
import sys
import warnings

import numpy as np

from . import _core

__all__ = ["tails", "interval", "table", "ConvergenceWarning", "pairs", "add_pairs", "bh_qvalues",
           "table_sizes", "pair_table"]

#: The library's version (the one the quorvel programs print with --version).
__version__ = _core.__version__

_COUNT_MAX = 2147483647
_SIZE_MAX = 2 ** 62
_CHANGES = np.array(["NA", "none", "up", "down"])
_NORMS = {"total": 0, "upper-quartile": 1, "upper_quartile": 1, "tmm": 2}


class ConvergenceWarning(RuntimeWarning):
    """Some items of a table(classic=True) have no results: the continued
    fraction stopped at 500 iterations without converging. The columns
    tails_failed and interval_failed say which."""


def _pandas():
    # pandas objects can only come from a pandas already imported.
    return sys.modules.get("pandas")


def _is_series(value):
    pd = _pandas()
    return pd is not None and isinstance(value, pd.Series)


def _is_frame(value):
    pd = _pandas()
    return pd is not None and isinstance(value, pd.DataFrame)


def _place(name, labels, shape, flat_index):
    """How an error names an element: x['ENSG1'], x[3], x[1, 2] or x."""
    if labels is not None:
        return "%s[%r]" % (name, labels[flat_index])
    if shape == ():
        return name
    where = np.unravel_index(flat_index, shape)
    return "%s[%s]" % (name, ", ".join(str(int(k)) for k in where))


class _Labels:
    """An index's labels as errors name them, each converted when it is named."""

    def __init__(self, index):
        self._index = index

    def __getitem__(self, i):
        return np.asarray(self._index[i:i + 1], dtype=object)[0]


def _first(mask):
    return int(np.flatnonzero(mask)[0])


def _first_failure(failed, mask):
    """The first item that failed and is not masked, or None."""
    if mask is not None:
        failed = failed & ~mask.reshape(-1)
    return _first(failed) if failed.any() else None


def _plain_array(name, value, labels):
    """value as a numpy array of a numeric dtype, without pandas' NA."""
    pd = _pandas()
    if pd is not None and isinstance(value, (pd.Series, pd.Index, pd.api.extensions.ExtensionArray)):
        dtype = value.dtype
        if isinstance(dtype, pd.api.extensions.ExtensionDtype) and not isinstance(dtype, np.dtype):
            if dtype.kind == "b":
                raise TypeError("%s: must be whole numbers (integers, or floats with whole "
                                "values), not %s" % (name, dtype))
            na = np.asarray(pd.isna(value))
            if na.any():
                raise ValueError("%s is NA" % _place(name, labels, na.shape, _first(na)))
            if dtype.kind in "iu":
                return np.asarray(value.to_numpy(dtype=np.int64))
            if dtype.kind == "f":
                return np.asarray(value.to_numpy(dtype=np.float64))
        value = value.to_numpy()
    a = np.asarray(value)
    if a.dtype == object:
        a = _from_objects(name, a, labels)
    return a


def _from_objects(name, a, labels):
    # Python numbers in an object array (a pandas column of mixed ints,
    # None or pd.NA from a join); anything else is refused where it is.
    flat = a.reshape(-1)
    out = np.empty(flat.shape, dtype=np.float64)
    for i, v in enumerate(flat):
        if v is None or (_pandas() is not None and v is _pandas().NA):
            raise ValueError("%s is NA" % _place(name, labels, a.shape, i))
        if isinstance(v, (bool, np.bool_)) or not isinstance(v, (int, float, np.integer, np.floating)):
            raise TypeError("%s = %r: must be a whole number (an integer, or a float with a "
                            "whole value)"
                            % (_place(name, labels, a.shape, i), v))
        if isinstance(v, (int, np.integer)) and not -2 ** 63 <= v < 2 ** 63:
            raise ValueError("%s = %d is not a count from 0 to %d"
                             % (_place(name, labels, a.shape, i), v, _COUNT_MAX))
        out[i] = v
    if all(isinstance(v, (int, np.integer)) for v in flat):
        out = flat.astype(np.int64)
    return out.reshape(a.shape)


def _whole(name, value, low, high, what, labels=None, round=False):
    """value as an int64 array of whole numbers from low to high."""
    a = _plain_array(name, value, labels)
    if a.dtype == np.bool_ or a.dtype.kind not in "iuf":
        raise TypeError("%s: must be whole numbers (integers, or floats with whole values), "
                        "not %s" % (name, a.dtype))
    if a.dtype.kind == "f":
        if round:
            a = np.rint(a)  # ties to even (NaN stays NaN)
        if a.size and a.min() >= low and a.max() <= high and np.array_equal(a, np.floor(a)):
            return a.astype(np.int64, copy=False)  # (NaN fails the comparisons)
        bad = np.isnan(a)
        if bad.any():
            raise ValueError("%s is NaN" % _place(name, labels, a.shape, _first(bad)))
        bad = ~np.isfinite(a) | (a != np.floor(a))
        if bad.any():
            i = _first(bad)
            raise ValueError("%s = %r is not a whole number%s"
                             % (_place(name, labels, a.shape, i), float(a.reshape(-1)[i]),
                                " (round=True rounds it)" if np.isfinite(a.reshape(-1)[i]) else ""))
    if a.size and (a.min() < low or a.max() > high):
        bad = (a < low) | (a > high)
        if bad.any():
            i = _first(bad)
            v = a.reshape(-1)[i]
            raise ValueError("%s = %s is not %s from %d to %d"
                             % (_place(name, labels, a.shape, i), "%d" % v if a.dtype.kind in "iu"
                                else "%r" % float(v), what, low, high))
    return a.astype(np.int64, copy=False)


def _counts(name, value, labels=None, round=False):
    return _whole(name, value, 0, _COUNT_MAX, "a count", labels, round)


def _sizes(name, value):
    return _whole(name, value, -_SIZE_MAX, _SIZE_MAX, "a library size")


def _probability(name, value):
    """A float array of numbers greater than 0 and less than 1."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s=%r: must be a number greater than 0 and less than 1" % (name, value))
    a = np.asarray(value)
    if a.dtype.kind not in "iuf":  # (not strings, which numpy would convert)
        raise TypeError("%s=%r: must be a number greater than 0 and less than 1" % (name, value))
    a = a.astype(np.float64)
    bad = ~((a > 0) & (a < 1))
    if bad.any():
        i = _first(bad)
        raise ValueError("%s=%s: must be a number greater than 0 and less than 1"
                         % (_place(name, None, a.shape, i) if a.shape else name,
                            "%g" % a.reshape(-1)[i]))
    bad = a / 2 == 0
    if bad.any():
        raise ValueError("%s=%g: so small that half of it is 0"
                         % (name, a.reshape(-1)[_first(bad)]))
    return a


def _threads(threads):
    if threads is None:
        return _core.default_threads()  # the CPU affinity and the cgroup's quota
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, (int, np.integer)):
        raise TypeError("threads=%r: must be a whole number from 1 to 1024" % (threads,))
    if not 1 <= threads <= 1024:
        raise ValueError("threads=%d: must be a whole number from 1 to 1024" % threads)
    return int(threads)


def _flat(a, shape, dtype):
    return np.ascontiguousarray(np.broadcast_to(a, shape), dtype=dtype).reshape(-1)


def _sizes_flat(n1, n2, shape):
    # One pair of sizes for all items stays one pair (the fast path).
    if n1.size == 1 and n2.size == 1:
        return n1.astype(np.int64).reshape(1), n2.astype(np.int64).reshape(1)
    return _flat(n1, shape, np.int64), _flat(n2, shape, np.int64)


def _unmasked(value, fill=0):
    """(the data, its mask or None): a masked element is computed as `fill`
    (a value every argument of its kind accepts) and masked in the results."""
    if isinstance(value, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(value)
        return value.filled(fill), (mask if mask.any() else None)
    return value, None


def _shaped(a, shape, mask):
    a = a.reshape(shape)
    if mask is not None:
        return np.ma.masked_array(a, mask=mask)
    return a[()] if shape == () else a


def _joint_mask(masks, shape):
    masks = [np.broadcast_to(m, shape) for m in masks if m is not None]
    return np.logical_or.reduce(masks) if masks else None


_TESTS = {"predictive": 0, "binomial": 1}


def _test_code(test, dispersion, classic):
    """The test's code for the core (0 predictive, 1 binomial, 2 negative
    binomial) and its dispersion; a dispersion implies the conditional test."""
    if test is not None and test not in _TESTS:
        raise ValueError("test=%r: must be 'predictive' or 'binomial'" % (test,))
    code = _TESTS.get(test, 0)
    d = 0.0
    if dispersion is not None:
        if test == "predictive":
            raise ValueError("dispersion=%r: the predictive test has no dispersion" % (dispersion,))
        if isinstance(dispersion, (bool, np.bool_)):
            raise ValueError("dispersion=%r: must be a number" % (dispersion,))
        d = float(dispersion)
        code = 2
    if classic and code != 0:
        raise ValueError("classic=True: the classic iterations are those of the predictive test only")
    return code, d


def tails(x, y, n1, n2, *, threads=None, classic=False, test=None, dispersion=None):
    """The tails of the count y in library 2 given the count x in library 1.

    Parameters
    ----------
    x, y : array_like of int
        The counts in library 1 and library 2: whole numbers from 0 to
        2147483647 (floats with whole values, pandas' nullable integers
        without NA). The arguments broadcast like numpy's functions. Two
        pandas Series are paired by label, as table() pairs them (y taken in
        x's order; labels in one and not in the other are refused).
    n1, n2 : array_like of int
        The library sizes, whole numbers above 0, required: for sizes
        computed from a table's counts use table(). Every pair of sizes is
        checked.
    threads : int, optional
        Threads to run on, 1 to 1024. By default the processors the process
        may run on: its CPU affinity, or fewer where its cgroup's quota
        allows fewer.
    classic : bool, optional
        Stop the continued fraction at 500 iterations, as the quorvel
        command does.

    test : {'predictive', 'binomial'}, optional
        The test. 'predictive' (the default): the tails of y' given x, which
        depend on which library is library 1. 'binomial': the exact test
        conditional on s = x + y, x' ~ Binomial(s, n1 / (n1 + n2)), lower =
        P(x' >= x | s), upper = P(x' <= x | s), as R's binom.test; swapping
        the libraries swaps the tails. The predictive upper tail is the
        binomial test's; its lower tail is that test's at x + 1.
    dispersion : float, optional
        The negative-binomial test conditional on s at dispersion D (0 is the
        binomial test): each count gamma-Poisson with gamma shapes a_i =
        (n_i / sqrt(n1 n2)) / D, so that x' | s ~ BetaBinomial(s, a_1, a_2);
        at equal sizes a_1 = a_2 = 1 / D, edgeR's exactTest at that
        dispersion.

    Returns
    -------
    lower : ndarray of float64, or float, or pandas.Series
        P(y' <= y | x), of the broadcast shape of x, y, n1, n2: a float for
        scalars, a masked array where an argument is masked, a Series on
        x's index (on y's where x is not one) where x or y is a Series.
    upper : ndarray of float64, or float, or pandas.Series
        P(y' >= y | x) (1 for y = 0), likewise.

    Raises
    ------
    ValueError
        For a count or size outside its range, naming the argument, the
        position or label and the value; with classic=True, naming the
        first item where the fraction does not converge.
    TypeError
        For a value that is not a number.
    """
    x, y, index = _series_paired(x, y)
    (x, mx), (y, my) = _unmasked(x), _unmasked(y)
    (n1, m1), (n2, m2) = _unmasked(n1, 1), _unmasked(n2, 1)
    x, y, n1, n2 = _counts("x", x), _counts("y", y), _sizes("n1", n1), _sizes("n2", n2)
    shape = np.broadcast_shapes(x.shape, y.shape, n1.shape, n2.shape)
    mask = _joint_mask([mx, my, m1, m2], shape)
    s1, s2 = _sizes_flat(n1, n2, shape)
    xf, yf = _flat(x, shape, np.int32), _flat(y, shape, np.int32)
    code, d = _test_code(test, dispersion, classic)
    lower, upper, failed = _core.tails(xf, yf, s1, s2, bool(classic), _threads(threads), code, d)
    i = _first_failure(failed, mask)
    if i is not None:
        raise ValueError("%s = %d, %s = %d: the continued fraction does not converge "
                         "(classic=True; the default has no such limit)"
                         % (_place("x", None, shape, i), xf[i], _place("y", None, shape, i), yf[i]))
    lower, upper = _shaped(lower, shape, mask), _shaped(upper, shape, mask)
    if index is not None and shape == (len(index),):
        pd = _pandas()
        return pd.Series(lower, index=index, name="lower"), pd.Series(upper, index=index, name="upper")
    return lower, upper


def _series_paired(x, y):
    """x and y with two Series paired by label, and the index of the Series
    among them (None without one)."""
    if _is_series(x) and _is_series(y):
        return _aligned(x, y, None)
    for value in (x, y):
        if _is_series(value):
            return x, y, value.index
    return x, y, None


def interval(x, significance, n1, n2, *, threads=None, classic=False, test=None,
             dispersion=None):
    """The counts of library 2 that are not significant given x.

    Parameters
    ----------
    x : array_like of int
        The counts in library 1, as for tails().
    significance : array_like of float
        Greater than 0 and less than 1 (may broadcast too).
    n1, n2 : array_like of int
        The library sizes, required, as for tails().
    threads : int, optional
        Threads to run on, as for tails().
    classic : bool, optional
        The quorvel command's 500 iterations, as for tails().
    test, dispersion : optional
        The test, as for tails(); its tails are the ones compared with
        significance / 2.

    Returns
    -------
    lower : ndarray of int64, or int
        Of the broadcast shape: the last count with P(y' <= lower) below
        significance / 2 (-1 where there is none). A count y <= lower is
        called down.
    upper : ndarray of int64, or int
        The first count with P(y' > upper) below significance / 2 (-1 where
        there is none up to 2147483647). Counts from lower + 1 to upper are
        not significant; a count y > upper is called up.

    Raises
    ------
    ValueError
        For refused arguments, naming them, as tails() does.
    """
    (x, mx), (n1, m1), (n2, m2) = _unmasked(x), _unmasked(n1, 1), _unmasked(n2, 1)
    significance, ms = _unmasked(significance, 0.5)
    x, n1, n2 = _counts("x", x), _sizes("n1", n1), _sizes("n2", n2)
    sig = _probability("significance", significance)
    shape = np.broadcast_shapes(x.shape, sig.shape, n1.shape, n2.shape)
    mask = _joint_mask([mx, m1, m2, ms], shape)
    s1, s2 = _sizes_flat(n1, n2, shape)
    sig_flat = sig.reshape(1) if sig.size == 1 else _flat(sig, shape, np.float64)
    xf = _flat(x, shape, np.int32)
    code, d = _test_code(test, dispersion, classic)
    lower, upper, failed = _core.interval(xf, sig_flat, s1, s2, bool(classic), _threads(threads),
                                          code, d)
    i = _first_failure(failed, mask)
    if i is not None:
        raise ValueError("%s = %d: the continued fraction does not converge in the scan "
                         "(classic=True; the default has no such limit)"
                         % (_place("x", None, shape, i), xf[i]))
    return _shaped(lower, shape, mask), _shaped(upper, shape, mask)


def _refuse_masks(name, value):
    if isinstance(value, np.ma.MaskedArray):
        mask = np.ma.getmaskarray(value)
        if mask.any():
            raise ValueError("%s is masked (the first masked item: %s): table() computes every "
                             "item it is given; pass %s[~%s.mask] or %s.filled(0)"
                             % (name, _place(name, None, mask.shape, _first(mask)), name, name, name))
        return value.data
    return value


def _duplicate(index):
    return index[index.duplicated()][0]


def _aligned(x, y, join):
    """x and y paired item by item, and their labels (None for arrays)."""
    if join not in (None, "inner", "outer"):
        raise ValueError("join=%r: must be 'inner' or 'outer' (or None: the same labels "
                         "on both sides)" % (join,))
    sx, sy = _is_series(x), _is_series(y)
    if sx and sy:
        ix, iy = x.index, y.index
        for name, index in (("x", ix), ("y", iy)):
            if not index.is_unique:
                raise ValueError("%s's index has the label %r more than once"
                                 % (name, _duplicate(index)))
        if ix.equals(iy):
            return x, y, ix
        if join is None:
            for name, a, other, b in (("x", ix, "y", iy), ("y", iy, "x", ix)):
                only = a.difference(b, sort=False)
                if len(only):
                    raise ValueError("the label %r is in %s's index but not in %s's "
                                     "(join='inner' leaves such labels out, join='outer' "
                                     "counts them 0 where they are missing)"
                                     % (only[0], name, other))
            index = ix
        elif join == "inner":
            index = ix.intersection(iy, sort=False)
        else:
            index = ix.union(iy, sort=False)
        fill = 0 if join == "outer" else None
        return x.reindex(index, fill_value=fill), y.reindex(index, fill_value=fill), index
    if join is not None:
        raise ValueError("join=%r: joins pair pandas Series by their index; x and y are not "
                         "both Series" % (join,))
    nx, ny = np.shape(x), np.shape(y)
    if len(nx) != 1 or len(ny) != 1 or nx != ny:
        raise ValueError("x and y must be one-dimensional and of the same length (x: %s, y: %s)"
                         % (nx, ny))
    if sx:
        return x, y, x.index
    if sy:
        return x, y, y.index
    return x, y, None


def _frame_columns(frame, x, y):
    if x is None and y is None:
        if frame.shape[1] != 2:
            raise ValueError("the frame has %d columns: name the two to compare, as "
                             "table(frame, x='ctrl', y='treat')" % frame.shape[1])
        x, y = frame.columns
    for name, column in (("x", x), ("y", y)):
        if column is None:
            raise ValueError("name both columns to compare, as table(frame, x='ctrl', y='treat')")
        if column not in frame.columns:
            raise ValueError("%s=%r: the frame has no such column (its columns: %s)"
                             % (name, column, ", ".join(map(repr, frame.columns))))
        times = int((frame.columns == column).sum())
        if times > 1:
            raise ValueError("%s=%r: the frame has %d columns of that name; give its columns "
                             "names of their own" % (name, column, times))
    if x == y:
        raise ValueError("x=%r, y=%r: library 1 and library 2 are the same column" % (x, y))
    for library, column in ((1, x), (2, y)):
        if isinstance(column, str) and column.lower() in _ANNOTATION_NAMES:
            warnings.warn("library %d's column %r is named as featureCounts names an "
                          "annotation column, not counts" % (library, column), stacklevel=4)
    return frame[x], frame[y]


# featureCounts' annotation columns, which hold numbers but no counts.
_ANNOTATION_NAMES = ("chr", "start", "end", "strand", "length")


def _one(name, value, check):
    """A single number for all items, checked by check(name, value)."""
    if np.ndim(value) != 0:
        raise TypeError("%s: must be one number for all the items, not an array of shape %s"
                        % (name, np.shape(value)))
    return check(name, value)


def _summary_rows(index):
    """Which rows of index are items (None: all of them), leaving out a
    counting program's summary lines (htseq-count's __no_feature, ...,
    STAR's N_unmapped, ...), which count reads, not items; a warning to
    table()'s caller names those left out."""
    if index is None or index.dtype.kind not in "OSU" and str(index.dtype) != "string":
        return None
    flags = _core.summary_ids(np.asarray(index, dtype=object))
    if not flags.any():
        return None
    names = list(dict.fromkeys(index[flags]))
    warnings.warn("left out %d summary line%s of the counting program (%s): they count "
                  "reads, not items" % (flags.sum(), "" if flags.sum() == 1 else "s",
                                        ", ".join(names)), stacklevel=4)
    return ~flags


def _without_summary_lines(xs, ys, index):
    """The items without the summary lines (see _summary_rows)."""
    keep = _summary_rows(index)
    if keep is None:
        return xs, ys, index

    def kept(v):
        return v[keep] if _is_series(v) else np.asarray(v)[keep]
    return kept(xs), kept(ys), index[keep]


def table(first=None, second=None, /, *, x=None, y=None, significance=None, fdr=None,
          n1=None, n2=None, norm=None, min_count=0, round=False, join=None, threads=None,
          classic=False, test=None, dispersion=None, groups=None):
    """The statistics of every item of a table, as quorvel-table computes them.

    Called as table(x, y, ...), with x and y the counts of library 1 and
    library 2 (pandas Series are paired by their index; arrays and lists by
    position), or as table(frame, x='ctrl', y='treat', ...), with two
    columns of a DataFrame (two different ones; a column named as
    featureCounts names its annotation columns, Chr, Start, End, Strand or
    Length, is taken with a warning). Items labelled as a counting
    program's summary lines (htseq-count's __no_feature, __ambiguous, ...;
    STAR's N_unmapped, N_multimapping, N_noFeature, N_ambiguous) count
    reads, not items: they are left out, with a warning, as quorvel-table
    leaves them out.

    Called as table(frame, groups=(['a1', 'a2', 'a3'], ['b1', 'b2', 'b3']),
    ...), it compares two groups of replicate libraries (columns of the
    frame), as quorvel-table -groups: the sizes (column totals, or norm
    over all the libraries together), every library moved to the common
    size (the geometric mean of the sizes) by quantile-adjusted
    pseudo-counts, the dispersion estimated from them (the common one, and
    with 'tagwise' each item's own, as edgeR's estimateCommonDisp and
    estimateTagwiseDisp with their defaults), and the negative-binomial
    exact test of the two groups' sums of pseudo-counts (x and y) at each
    item's dispersion. significance, n1, n2, x, y, join, classic and test
    do not apply then.

    Parameters
    ----------
    first, second : array_like of int, pandas.Series or pandas.DataFrame
        Positional: the counts x and y, or the frame alone.
    x, y : array_like of int, or pandas.Series, or column labels
        The counts of library 1 and library 2 (whole numbers from 0 to
        2147483647), or the labels of a frame's two columns.
    significance : float, optional
        Add the columns lower, upper (counts y from lower + 1 to upper are
        not significant) and change (down: y <= lower, up: y > upper, or
        none), at this significance (0 < significance < 1): one number for
        all the items.
    fdr : float, optional
        Call change by q_value <= fdr instead (0 < fdr < 1).
    n1, n2 : int, optional
        The library sizes, one pair for all the items, 0 or more (default:
        the column totals).
    norm : {'total', 'upper-quartile', 'tmm'}, optional
        How the sizes are scaled into the sizes the tails use: 'total' (as
        they are, the default), 'upper-quartile' or 'tmm' (trimmed mean of M
        values, as edgeR's calcNormFactors), as quorvel-table's -norm.
    min_count : int, optional
        Items with x + y below it (0 to 2^63 - 1) are left out of the
        correction (q_value NaN, left_out True), as items with x = y = 0
        always are.
    round : bool, optional
        Round counts that are not whole numbers (ties to even) instead of
        refusing them.
    join : {None, 'inner', 'outer'}, optional
        For two Series whose labels differ: 'inner' keeps the labels of
        both, 'outer' all of them, counting 0 where one side has none.
        Without join the two indexes must have the same labels (in any
        order).
    threads : int, optional
        Threads to run on, 1 to 1024. By default the processors the process
        may run on: its CPU affinity, or fewer where its cgroup's quota
        allows fewer.
    classic : bool, optional
        Stop the continued fraction at 500 iterations, as the quorvel
        command does: items where it does not converge get NaN p-values
        (tails_failed) or no bounds and no call (interval_failed), and a
        ConvergenceWarning says how many there are (predictive test only).
    test : {'predictive', 'binomial'}, optional
        'predictive' (the default: y' given x, which depends on which
        library is library 1) or 'binomial' (conditional on x + y, as
        binom.test), as quorvel-table's -test (see tails() for the models).
    dispersion : float, or {'tagwise', 'common'} with groups, optional
        D for the negative-binomial exact test conditional on x + y (0 is
        the binomial test), as quorvel-table's -dispersion. With groups:
        'tagwise' (the default), 'common', or one D above 0 for every item
        (needed where a group has one library).
    groups : pair of lists of column labels, optional
        The libraries of group 1 and of group 2 (each one column or more,
        none in both): compares the groups (see above).

    Returns
    -------
    pandas.DataFrame or dict of ndarray
        With pandas input (a Series or a frame) a DataFrame on the input's
        index (x's order) with quorvel-table's columns: x, y, p_lower,
        p_upper, p_two_sided, q_value (NaN where left out), with
        significance lower and upper (nullable Int64, NA for no bound), with
        significance or fdr change (a categorical of none, up, down; NA
        where the scan failed), then log2_fold_change, log2_mean_cpm,
        log10_p (finite where p_two_sided underflows to 0); then the
        booleans left_out (not in the correction), tails_failed and (with
        bounds) interval_failed. Its attrs hold n1, n2 and the sizes the
        tails use (size1, size2). With arrays or lists a dict of numpy
        arrays with the same keys, -1 for no bound and 'NA' for no call,
        whether pandas is installed or not: pandas.DataFrame(result) makes a
        frame of it.
        With groups a DataFrame on the frame's index with x and y (the
        groups' sums of pseudo-counts, rounded), p_lower, p_upper,
        p_two_sided, q_value, with fdr change, then log2_fold_change,
        log2_mean_cpm, log10_p, dispersion (the one each item was tested
        at) and left_out; its attrs hold sizes (each library's, by column),
        common_size, common_dispersion (NaN with a dispersion given), size1
        and size2.

    Raises
    ------
    ValueError
        For refused counts, sizes or options, naming the argument (and the
        label or position and the value); for the same column given for
        both libraries, or a frame with two columns of the label asked for.
    TypeError
        For a value of the wrong kind, or an array where one number is
        asked for (significance, fdr, n1, n2).

    Warns
    -----
    UserWarning
        For summary lines left out, and for an annotation column taken.
    ConvergenceWarning
        With classic=True, for items where the fraction does not converge.
    """
    if groups is not None:
        for name, value in (("second", second), ("x", x), ("y", y), ("significance", significance),
                            ("n1", n1), ("n2", n2), ("join", join), ("test", test)):
            if value is not None:
                raise TypeError("%s: does not apply to groups" % name)
        if classic:
            raise TypeError("classic: does not apply to groups")
        return _group_table(first, groups, dispersion, fdr, norm, min_count, round, threads)
    if _is_frame(first):
        if second is not None:
            raise TypeError("table(frame, x='ctrl', y='treat') takes the columns by name")
        xs, ys = _frame_columns(first, x, y)
    elif first is not None or second is not None:
        if x is not None or y is not None:
            raise TypeError("give the counts as table(x, y) or table(x=..., y=...), not both")
        if first is None or second is None:
            raise TypeError("table() needs the counts of both libraries, x and y")
        xs, ys = first, second
    else:
        if x is None or y is None:
            raise TypeError("table() needs the counts of both libraries, x and y")
        xs, ys = x, y
    pandas_in = _is_series(xs) or _is_series(ys)
    xs, ys = _refuse_masks("x", xs), _refuse_masks("y", ys)
    xs, ys, index = _aligned(xs, ys, join)
    xs, ys, index = _without_summary_lines(xs, ys, index)
    labels = None if index is None else _Labels(index)
    xa, ya = _counts("x", xs, labels, round), _counts("y", ys, labels, round)

    if (n1 is None) != (n2 is None):
        raise ValueError("give both library sizes n1 and n2, or neither")
    if n1 is not None:
        n1, n2 = int(_one("n1", n1, _sizes)), int(_one("n2", n2, _sizes))
    norm_code = 0
    if norm is not None:
        if norm not in _NORMS:
            raise ValueError("norm=%r: must be 'total', 'upper-quartile' or 'tmm'" % (norm,))
        norm_code = _NORMS[norm]
    if significance is not None:
        significance = float(_one("significance", significance, _probability))
    fdr_value = 0.0
    if fdr is not None:
        fdr_value = float(_one("fdr", fdr, _probability))
    if isinstance(min_count, (bool, np.bool_)) or not isinstance(min_count, (int, np.integer)) \
            or not 0 <= min_count < 2 ** 63:
        raise ValueError("min_count=%r: must be a whole number from 0 to %d"
                         % (min_count, 2 ** 63 - 1))

    code, disp = _test_code(test, dispersion, classic)
    d = _core.table(xa, ya, significance, fdr_value, n1, n2, norm_code, int(min_count),
                    _threads(threads), bool(classic), pandas_in, code, disp)
    sizes = {k: d.pop(k) for k in ("n1", "n2", "size1", "size2")}
    failures, first_failure = d.pop("failures"), d.pop("first_failure")
    if failures:
        _warn_failures(failures, first_failure, labels, xa, ya)
    if not pandas_in:
        if "change" in d:
            d["change"] = _CHANGES[d["change"]]
        return d
    return _frame(d, index, sizes, xa, ya)


def _warn_failures(failures, i, labels, xa, ya):
    warnings.warn("classic=True: the continued fraction does not converge for %d item%s "
                  "(the first: %s = %d, %s = %d): NaN p-values where tails_failed, no "
                  "bounds where interval_failed"
                  % (failures, "" if failures == 1 else "s",
                     _place("x", labels, xa.shape, i), xa[i],
                     _place("y", labels, ya.shape, i), ya[i]),
                  ConvergenceWarning, stacklevel=3)


def _frame(d, index, sizes, xa, ya):
    # The columns as they come (no copies): x and y from the checked int64
    # counts (copied: they may be the caller's), the bounds from their values
    # and masks, the calls from codes.
    pd = _pandas()
    columns = {}
    for key, values in d.items():
        if key in ("lower", "upper"):
            values = pd.arrays.IntegerArray(*values)
        elif key == "change":
            values = pd.Categorical.from_codes(values, dtype=_change_dtype(pd))
        elif key == "x":
            values = np.array(xa, dtype=np.int64)
        elif key == "y":
            values = np.array(ya, dtype=np.int64)
        columns[key] = values
    frame = pd.DataFrame(columns, index=index, copy=False)
    frame.attrs.update(sizes)
    return frame


def _change_dtype(pd):
    return pd.CategoricalDtype(["none", "up", "down"])


# Tables in pieces (after the helpers they use): see quorvel.pieces.
from .pieces import add_pairs, bh_qvalues, pair_table, pairs, table_sizes  # noqa: E402
from .groups import group_table as _group_table  # noqa: E402
