"""The Python module against the table tool and against values worked out
by hand. Run by CTest (python test) with PYTHONPATH at the built module and
QUORVEL_TABLE_BINARY at the table tool."""
import os
import subprocess

import numpy as np
import pytest

import quorvel

TABLE = os.environ.get("QUORVEL_TABLE_BINARY", "quorvel-table")


def run_table(x, y, args, tmp_path):
    path = tmp_path / "items.tsv"
    path.write_text("".join("i%d\t%d\t%d\n" % (i, a, b) for i, (a, b) in enumerate(zip(x, y))))
    out = subprocess.run([TABLE, "-no-header"] + args + [str(path)], check=True,
                         capture_output=True, text=True).stdout
    rows = [line.split("\t") for line in out.splitlines()]
    return rows[0], rows[1:]


def random_counts(n, seed):
    rng = np.random.default_rng(seed)
    mean = 10 ** rng.uniform(-1, 5, n)
    return rng.poisson(mean).astype(np.int64), rng.poisson(mean * 1.3).astype(np.int64)


def as_the_tool_writes(column, values):
    if values.dtype.kind in "iu":
        return [str(v) if v >= 0 else "NA" for v in values]
    if values.dtype.kind == "f":
        form = "%.10g" if column == "log10_p" else "%g"
        # NaN: an item left out of the correction (x = y = 0), NA in the table
        return ["NA" if v != v else form % v for v in values]
    return [str(v) for v in values]


# Every column is the table tool's, byte for byte as it prints them, with
# the same options in Python's words.
@pytest.mark.parametrize("args, kw", [
    (["-sig", "0.01"], {"significance": 0.01}),
    (["-sig", "0.01", "-diff", "3", "7"], {"significance": 0.01, "n1": 3, "n2": 7}),
    (["-fdr", "0.05", "-norm", "tmm"], {"fdr": 0.05, "norm": "tmm"}),
    (["-sig", "0.01", "-fdr", "0.1", "-norm", "upper-quartile", "-min-count", "20"],
     {"significance": 0.01, "fdr": 0.1, "norm": "upper-quartile", "min_count": 20}),
    (["-sig", "0.01", "-test", "binomial", "-diff", "3", "7"],
     {"significance": 0.01, "test": "binomial", "n1": 3, "n2": 7}),
    (["-fdr", "0.05", "-dispersion", "0.1"], {"fdr": 0.05, "dispersion": 0.1}),
])
def test_table_equals_the_table_tool(tmp_path, args, kw):
    x, y = random_counts(3000, 1)
    header, rows = run_table(x, y, args, tmp_path)
    t = quorvel.table(x, y, threads=4, **kw)
    assert [c for c in t if c not in ("left_out", "tails_failed", "interval_failed")] == header[1:]
    for at, column in enumerate(header[1:], 1):
        assert as_the_tool_writes(column, t[column]) == [r[at] for r in rows], column
    assert t["left_out"].tolist() == [r[header.index("q_value")] == "NA" for r in rows]
    if "norm" not in kw:
        lower, upper = quorvel.tails(x, y, kw.get("n1", x.sum()), kw.get("n2", y.sum()),
                                     test=kw.get("test"), dispersion=kw.get("dispersion"))
        assert ["%g" % v for v in lower] == [r[header.index("p_lower")] for r in rows]
        assert ["%g" % v for v in upper] == [r[header.index("p_upper")] for r in rows]


# The sizes in use, as the tool's notice gives them (%.10g).
def test_normalised_sizes_are_the_tools(tmp_path):
    pd = pytest.importorskip("pandas")
    x, y = random_counts(3000, 3)
    path = tmp_path / "items.tsv"
    path.write_text("".join("i%d\t%d\t%d\n" % (i, a, b) for i, (a, b) in enumerate(zip(x, y))))
    err = subprocess.run([TABLE, "-no-header", "-norm", "tmm", str(path)], check=True,
                         capture_output=True, text=True).stderr
    t = quorvel.table(pd.Series(x), pd.Series(y), norm="tmm")
    assert "effective sizes size1 = %.10g, size2 = %.10g (-norm tmm)" % (
        t.attrs["size1"], t.attrs["size2"]) in err
    assert (t.attrs["n1"], t.attrs["n2"]) == (x.sum(), y.sum())


# Worked by hand at n1 = n2 = 1: for x = 0, P(y' <= y) = 1 - 2^-(y+1) and
# P(y' >= y) = 2^-y (to the Lanczos series' 1e-10 or so); x = 10 has the
# interval 2--22, x = 0 none below and 5 above.
def test_values_by_hand():
    lower, upper = quorvel.tails(0, np.arange(5), 1, 1)
    assert list(lower) == pytest.approx([1 - 2.0 ** -(k + 1) for k in range(5)], rel=1e-9)
    assert list(upper) == pytest.approx([2.0 ** -k for k in range(5)], rel=1e-9)
    assert upper[0] == 1.0


def test_interval_by_hand():
    lower, upper = quorvel.interval(np.array([10, 0]), 0.05, 1, 1)
    assert lower.tolist() == [2, -1] and upper.tolist() == [22, 5]
    assert lower.dtype == np.int64


def test_broadcasting():
    x = np.array([[0], [5], [40]])
    y = np.array([0, 3, 12, 50])
    n1 = np.array([1, 2, 3, 4])
    lower, upper = quorvel.tails(x, y, n1, 5)
    assert lower.shape == upper.shape == (3, 4)
    for i in range(3):
        for j in range(4):
            lo, up = quorvel.tails(int(x[i, 0]), int(y[j]), int(n1[j]), 5)
            assert (lower[i, j], upper[i, j]) == (lo, up)
    lo, up = quorvel.tails(5, 12, 1, 1)
    assert np.ndim(lo) == 0 and np.ndim(up) == 0
    lower, upper = quorvel.interval([[3], [30]], [0.05, 0.01], 1, 1)
    assert lower.shape == (2, 2)
    assert (lower[1, 1], upper[1, 1]) == quorvel.interval(30, 0.01, 1, 1)


@pytest.mark.parametrize("dtype", [np.int64, np.int32, np.uint16, np.float64, np.float32])
def test_dtypes_give_the_same_values(dtype):
    x = np.array([0, 5, 10, 100]).astype(dtype)
    y = np.array([0, 12, 2, 140]).astype(dtype)
    assert [a.tolist() for a in quorvel.tails(x, y, 1, 1)] == \
        [a.tolist() for a in quorvel.tails([0, 5, 10, 100], [0, 12, 2, 140], 1, 1)]


@pytest.mark.parametrize("bad, error", [
    (np.array([1.5]), ValueError),
    (np.array([np.nan]), ValueError),
    (np.array([-1]), ValueError),
    (np.array([2 ** 31]), ValueError),
    (np.array(["5"]), TypeError),
    (np.array([True]), TypeError),
    (np.array([1 + 2j]), TypeError),
])
def test_bad_counts_are_refused(bad, error):
    with pytest.raises(error):
        quorvel.tails(bad, 3, 1, 1)
    with pytest.raises(error):
        quorvel.table(np.concatenate([[1], bad]) if bad.dtype.kind in "iuf" else bad, [1] * len(bad))


# The library's words for the sizes; Python's for the arguments, naming the
# argument, the position or label, and the value.
@pytest.mark.parametrize("call, message", [
    (lambda: quorvel.tails(5, 12, 0, 4),
     "library sizes n1 = 0, n2 = 4 (given): library 1 is empty"),
    (lambda: quorvel.tails(5, 12, -1, 4),
     "library sizes n1 = -1, n2 = 4 (given): a size is negative"),
    (lambda: quorvel.interval(5, 1.5, 1, 1),
     "significance=1.5: must be a number greater than 0 and less than 1"),
    (lambda: quorvel.interval(5, [0.05, 0], 1, 1),
     "significance[1]=0: must be a number greater than 0 and less than 1"),
    (lambda: quorvel.interval(5, 5e-324, 1, 1),
     "significance=4.94066e-324: so small that half of it is 0"),
    (lambda: quorvel.table([1, 2], [0, 0]),
     "library sizes n1 = 3, n2 = 0 (column totals): library 2 is empty"),
    (lambda: quorvel.table([1, 2], [3, 4], significance=5),
     "significance=5: must be a number greater than 0 and less than 1"),
    (lambda: quorvel.table([1, 2], [3, 4], fdr=1),
     "fdr=1: must be a number greater than 0 and less than 1"),
    (lambda: quorvel.table([1, 2], [3, 4], min_count=-1),
     "min_count=-1: must be a whole number, 0 or more"),
    (lambda: quorvel.table([1, 2], [3, 4], norm="median"),
     "norm='median': must be 'total', 'upper-quartile' or 'tmm'"),
    (lambda: quorvel.table([1, 2], [3, 4], n1=5),
     "give both library sizes n1 and n2, or neither"),
    (lambda: quorvel.table([1, 2], [3, 4, 5]),
     "x and y must be one-dimensional and of the same length (x: (2,), y: (3,))"),
    (lambda: quorvel.table([1, 2], [3, 4.5]), "y[1] = 4.5 is not a whole number (round=True rounds it)"),
    (lambda: quorvel.table([1, np.nan], [3, 4]), "x[1] is NaN"),
    (lambda: quorvel.table([1, 2], [3, -4]), "y[1] = -4 is not a count from 0 to 2147483647"),
    (lambda: quorvel.tails([[1, 2], [3, 2 ** 31]], 0, 1, 1),
     "x[1, 1] = 2147483648 is not a count from 0 to 2147483647"),
    (lambda: quorvel.tails(5, 12, 1.5, 1), "n1 = 1.5 is not a whole number (round=True rounds it)"),
    (lambda: quorvel.tails([5, 1000000], 1000000, 1, 1, classic=True),
     "x[1] = 1000000, y[1] = 1000000: the continued fraction does not converge "
     "(classic=True; the default has no such limit)"),
    (lambda: quorvel.tails(5, 12, 1, 1, threads=0), "threads=0: must be a whole number from 1 to 1024"),
])
def test_refusals_name_the_argument_and_the_value(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


def test_sizes_are_required_where_there_is_no_table():
    with pytest.raises(TypeError):
        quorvel.tails(5, 12)
    with pytest.raises(TypeError):
        quorvel.interval(5, 0.05)


def test_round_rounds_ties_to_even():
    # 2.5 -> 2, 3.5 -> 4, 0.5 -> 0: the same as the whole counts
    got = quorvel.table([2.5, 3.5, 7.0], [0.5, 1.0, 3.0], round=True)
    want = quorvel.table([2, 4, 7], [0, 1, 3])
    assert [got[k].tolist() for k in want] == [want[k].tolist() for k in want]


def test_threads_give_the_same_results():
    x, y = random_counts(300000, 2)
    one = quorvel.table(x, y, significance=0.01, threads=1)
    many = quorvel.table(x, y, significance=0.01, threads=8)
    assert one.keys() == many.keys()
    for k in one:
        assert np.array_equal(one[k], many[k], equal_nan=one[k].dtype.kind == "f"), k


def test_a_data_frame():
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(quorvel.table([5, 10, 0], [12, 2, 0], significance=0.05))
    assert list(frame.columns) == ["x", "y", "p_lower", "p_upper", "p_two_sided", "q_value",
                                   "lower", "upper", "change", "log2_fold_change",
                                   "log2_mean_cpm", "log10_p", "left_out", "tails_failed",
                                   "interval_failed"]
    assert len(frame) == 3


# No upper bound up to 2^31 - 1 is no failure: upper is -1 (quorvel-table's
# NA) and lower is kept; at 1:10^9 every count lies far below the mean.
def test_missing_upper_bound_is_minus_one():
    assert [a.tolist() for a in quorvel.interval(10, 0.05, 1, 10 ** 9)] == [2147483647, -1]
    lower, upper = quorvel.interval([10, 10], 0.05, 1, [10 ** 9, 1])
    assert lower.tolist() == [2147483647, 2] and upper.tolist() == [-1, 22]


# A size below 0 is refused, never taken for "the column totals".
@pytest.mark.parametrize("n1, n2", [(-5, -5), (-5, 10), (10, -5)])
def test_table_refuses_negative_sizes(n1, n2):
    with pytest.raises(ValueError) as e:
        quorvel.table([1, 2], [3, 4], n1=n1, n2=n2)
    assert str(e.value) == "library sizes n1 = %d, n2 = %d (given): a size is negative" % (n1, n2)


# An item that fails (classic rule) has NaN p-values and q-value; the
# others are corrected without it (alone, its p-value is its q-value).
def test_failed_items_have_nan():
    with pytest.warns(quorvel.ConvergenceWarning):
        d = quorvel.table([5, 1000000], [12, 1000000], n1=1, n2=1, classic=True)
    assert np.isnan(d["p_two_sided"][1]) and np.isnan(d["q_value"][1])
    assert d["q_value"][0] == d["p_two_sided"][0] == pytest.approx(0.143463, abs=1e-6)


# No items: the columns asked for, empty (change only with significance or
# fdr). A significance given as text is refused, not converted.
def test_no_items_and_a_significance_as_text():
    d = quorvel.table([], [], n1=1, n2=1)
    assert "change" not in d and "lower" not in d and d["p_lower"].size == 0
    d = quorvel.table([], [], n1=1, n2=1, significance=0.05)
    assert d["change"].size == 0 and d["lower"].size == 0
    for call in (lambda: quorvel.table([1], [2], significance="0.05"),
                 lambda: quorvel.interval(5, "0.05", 1, 1)):
        with pytest.raises(TypeError, match=r"significance='0.05': must be a number"):
            call()


# The conditional tests against scipy's binomial and beta-binomial
# distributions (independent code): binomial, P(x' >= x | s) and P(x' <= x |
# s); negative binomial at equal sizes, x' | s ~ BetaBinomial(s, 1/D, 1/D).
def test_conditional_tests_against_scipy():
    stats = pytest.importorskip("scipy.stats")
    x = np.array([0, 3, 10, 32, 20, 77, 400])
    y = np.array([5, 10, 3, 20, 32, 50, 380])
    s = x + y
    lower, upper = quorvel.tails(x, y, 3, 7, test="binomial")
    np.testing.assert_allclose(lower, stats.binom.sf(x - 1, s, 0.3), rtol=1e-12)
    np.testing.assert_allclose(upper, stats.binom.cdf(x, s, 0.3), rtol=1e-12)
    lower, upper = quorvel.tails(x, y, 1000, 1000, dispersion=0.25)
    np.testing.assert_allclose(lower, stats.betabinom.sf(x - 1, s, 4, 4), rtol=1e-10)
    np.testing.assert_allclose(upper, stats.betabinom.cdf(x, s, 4, 4), rtol=1e-10)
    # swapping the libraries swaps the tails exactly
    l2, u2 = quorvel.tails(y, x, 1000, 1000, dispersion=0.25)
    assert (l2 == upper).all() and (u2 == lower).all()


@pytest.mark.parametrize("kw, message", [
    ({"test": "exact"}, "must be 'predictive' or 'binomial'"),
    ({"test": "predictive", "dispersion": 0.1}, "the predictive test has no dispersion"),
    ({"dispersion": -0.5}, "the dispersion is not 0 or a number from 1e-10 to 1e10"),
    ({"test": "binomial", "classic": True}, "the predictive test only"),
])
def test_test_refusals(kw, message):
    with pytest.raises(ValueError, match=message):
        quorvel.table([1, 2], [3, 4], **kw)
