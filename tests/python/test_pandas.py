"""table() on pandas input: Series paired by label, frames by column name,
nullable integers, NA and NaN named by label, DataFrames out. The p-values
are checked against scipy's regularized incomplete beta function
(scipy.special.betainc, an implementation of its own), the tails being
    P(y' <= y | x) = I_p(x + 1, y + 1),  P(y' >= y | x) = I_(1-p)(y, x + 1),
p = n1 / (n1 + n2), to a relative 1e-9."""
import numpy as np
import pytest

import quorvel

pd = pytest.importorskip("pandas")
special = pytest.importorskip("scipy.special")


def by_scipy(x, y, n1, n2):
    x, y = np.asarray(x, dtype=float), np.asarray(y, dtype=float)
    p = n1 / (n1 + n2)
    lower = special.betainc(x + 1, y + 1, p)
    upper = np.where(y == 0, 1.0, special.betainc(np.maximum(y, 1), x + 1, 1 - p))
    return lower, upper


@pytest.fixture
def pair():
    """Two count files of the same genes, the second in another order (as
    two htseq-count runs may write them)."""
    rng = np.random.default_rng(7)
    genes = ["ENSG%05d" % i for i in range(400)]
    mean = 10 ** rng.uniform(0, 4, len(genes))
    ctrl = pd.Series(rng.poisson(mean), index=genes, name="ctrl")
    treat = pd.Series(rng.poisson(mean * rng.choice([0.25, 1, 4], len(genes))), index=genes,
                      name="treat")
    return ctrl, treat.sample(frac=1, random_state=3)


def test_series_are_paired_by_label_in_any_order(pair):
    ctrl, treat = pair
    assert not ctrl.index.equals(treat.index)
    t = quorvel.table(ctrl, treat, significance=0.01)
    assert isinstance(t, pd.DataFrame)
    assert list(t.index) == list(ctrl.index)
    assert (t.x == ctrl).all() and (t.y == treat[ctrl.index]).all()
    lower, upper = by_scipy(t.x, t.y, ctrl.sum(), treat.sum())
    assert t.p_lower.to_numpy() == pytest.approx(lower, rel=1e-9, abs=1e-300)
    assert t.p_upper.to_numpy() == pytest.approx(upper, rel=1e-9, abs=1e-300)
    # x in the other order: the same rows, in that order
    shuffled = ctrl.sample(frac=1, random_state=5)
    back = quorvel.table(shuffled, treat, significance=0.01)
    assert list(back.index) == list(shuffled.index)
    pd.testing.assert_frame_equal(back.loc[ctrl.index], t)
    # which pairing by position would not have given
    wrong = quorvel.table(ctrl.to_numpy(), treat.to_numpy(), significance=0.01)
    assert not np.array_equal(wrong["p_lower"], t.p_lower.to_numpy())
    assert t.attrs["n1"] == ctrl.sum() and t.attrs["n2"] == treat.sum()


def test_a_frame_and_two_column_names(pair):
    ctrl, treat = pair
    frame = pd.DataFrame({"ctrl": ctrl, "treat": treat})
    a = quorvel.table(frame, x="ctrl", y="treat", significance=0.01)
    b = quorvel.table(frame["ctrl"], frame["treat"], significance=0.01)
    pd.testing.assert_frame_equal(a, b)
    with pytest.raises(ValueError, match="x='control': the frame has no such column"):
        quorvel.table(frame, x="control", y="treat")


def test_labels_on_one_side_only(pair):
    ctrl, treat = pair
    short = treat.drop(["ENSG00007", "ENSG00300"])
    with pytest.raises(ValueError) as e:
        quorvel.table(ctrl, short)
    assert str(e.value).startswith("the label 'ENSG00007' is in x's index but not in y's")
    inner = quorvel.table(ctrl, short, join="inner")
    assert len(inner) == 398 and "ENSG00007" not in inner.index
    assert (inner.y == short[inner.index]).all()
    # outer counts a missing side as 0, as -join-missing zero does
    outer = quorvel.table(short, ctrl, join="outer")
    assert list(outer.index[-2:]) == ["ENSG00007", "ENSG00300"]
    filled = short.reindex(ctrl.index, fill_value=0)
    want = quorvel.table(filled, ctrl)
    assert outer.loc[want.index, "p_lower"].tolist() == want.p_lower.tolist()
    with pytest.raises(ValueError, match="more than once"):
        quorvel.table(pd.concat([ctrl, ctrl[:1]]), pd.concat([treat, treat[:1]]))


def test_nullable_integers_and_missing_values(pair):
    ctrl, treat = pair
    want = quorvel.table(ctrl, treat)
    got = quorvel.table(ctrl.astype("Int64"), treat.astype("Int64"))
    pd.testing.assert_frame_equal(got, want)
    with_na = treat.astype("Int64")
    with_na["ENSG00042"] = pd.NA
    with pytest.raises(ValueError) as e:
        quorvel.table(ctrl, with_na)
    assert str(e.value) == "y['ENSG00042'] is NA"
    # a NaN from a join of float columns
    joined = pd.DataFrame({"ctrl": ctrl}).join(treat.drop("ENSG00013").astype(float))
    with pytest.raises(ValueError) as e:
        quorvel.table(joined, x="ctrl", y="treat")
    assert str(e.value) == "y['ENSG00013'] is NaN"
    # object columns of Python numbers are counts too
    assert quorvel.table(ctrl.astype(object), treat).p_lower.tolist() == want.p_lower.tolist()
    with pytest.raises(TypeError, match=r"x\['ENSG00000'\] = 'seven'"):
        quorvel.table(pd.Series(["seven"], index=["ENSG00000"]), pd.Series([1], index=["ENSG00000"]))


def test_missing_bounds_are_na_and_calls_a_category():
    # x = 0 has no lower bound (P(y' <= 0 | 0) = 1/2 at equal sizes); the bounds of
    # x = 7 by scipy: I_0.5(8, 2) = 0.0195 < 0.025 < I_0.5(8, 3), I_0.5(18, 8) = 0.0216 < 0.025
    t = quorvel.table(pd.Series([0, 10, 7], index=list("abc")), pd.Series([0, 2, 30], index=list("abc")),
                      significance=0.05, n1=1, n2=1)
    assert t.lower.dtype == "Int64" and t.upper.dtype == "Int64"
    assert t.lower.isna().tolist() == [True, False, False]
    assert t.lower.tolist()[1:] == [2, 1] and t.upper.tolist() == [5, 22, 17]
    assert list(t.change.cat.categories) == ["none", "up", "down"]
    assert t.change.tolist() == ["none", "down", "up"]
    d = quorvel.table([0, 10, 7], [0, 2, 30], significance=0.05, n1=1, n2=1)
    assert d["lower"].tolist() == [-1, 2, 1] and d["change"].tolist() == ["none", "down", "up"]


def test_classic_failures_are_flagged_and_warned():
    x = pd.Series([1000000, 5], index=["big", "small"])
    y = pd.Series([1000000, 3], index=["big", "small"])
    with pytest.warns(quorvel.ConvergenceWarning, match=r"1 item \(the first: x\['big'\]"):
        t = quorvel.table(x, y, significance=0.05, classic=True)
    assert t.tails_failed.tolist() == [True, False] and t.interval_failed.tolist() == [True, False]
    assert np.isnan(t.p_lower["big"]) and t.lower.isna()["big"] and t.change.isna()["big"]
    assert t.p_lower["small"] == quorvel.tails(5, 3, t.attrs["n1"], t.attrs["n2"], classic=True)[0]


def test_the_frame_keeps_its_own_counts():
    # The frame takes its columns without copying them: its counts must still
    # not be the caller's arrays.
    x = pd.Series(np.array([5, 3], dtype=np.int64), index=["a", "b"])
    y = pd.Series(np.array([1, 2], dtype=np.int64), index=["a", "b"])
    t = quorvel.table(x, y)
    x.iloc[0] = 99
    y.iloc[1] = 99
    assert t.x.tolist() == [5, 3] and t.y.tolist() == [1, 2]
    assert t.x.dtype == np.int64 and t.y.dtype == np.int64
