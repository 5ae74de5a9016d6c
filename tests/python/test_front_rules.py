"""The rules every front end shares, as the module follows them: Series
paired by label in tails too; counting programs' summary lines left out
and featureCounts' annotation columns warned of (as quorvel-table does);
one column never both libraries; the threads the process may run on; and
the argument glue's refusals, each naming its argument. Expected values
come from the same items given in one order, or worked out by hand."""
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import quorvel

pd = pytest.importorskip("pandas")


@pytest.fixture
def pair():
    rng = np.random.default_rng(11)
    genes = ["g%03d" % i for i in range(60)]
    ctrl = pd.Series(rng.poisson(50, len(genes)), index=genes)
    treat = pd.Series(rng.poisson(80, len(genes)), index=genes)
    return ctrl, treat


def test_tails_pair_series_by_label(pair):
    ctrl, treat = pair
    shuffled = treat.sample(frac=1, random_state=5)
    assert not shuffled.index.equals(ctrl.index)
    lower, upper = quorvel.tails(ctrl, shuffled, 3, 5)
    want = quorvel.tails(ctrl.to_numpy(), treat.to_numpy(), 3, 5)
    assert lower.index.equals(ctrl.index) and upper.index.equals(ctrl.index)
    assert lower.tolist() == want[0].tolist() and upper.tolist() == want[1].tolist()
    # one Series against a scalar or an array: by position, on its index
    lower, _ = quorvel.tails(ctrl, 40, 3, 5)
    assert lower.index.equals(ctrl.index)
    assert lower.tolist() == quorvel.tails(ctrl.to_numpy(), 40, 3, 5)[0].tolist()
    with pytest.raises(ValueError, match=r"the label 'g000' is in x's index but not in y's"):
        quorvel.tails(ctrl, treat.drop("g000"), 3, 5)


SUMMARY = {"N_unmapped": 900000, "N_multimapping": 4000, "N_noFeature": 70000,
           "N_ambiguous": 300, "__no_feature": 80000, "__alignment_not_unique": 5000}


@pytest.mark.parametrize("layout", ["series", "frame", "arrays with a series"])
def test_summary_lines_are_left_out_with_a_warning(pair, layout):
    ctrl, treat = pair
    lines = pd.Series(SUMMARY)
    x, y = pd.concat([lines, ctrl]), pd.concat([lines * 2, treat])
    with pytest.warns(UserWarning, match=r"left out 6 summary lines of the counting program "
                      r"\(N_unmapped, N_multimapping, N_noFeature, N_ambiguous, __no_feature, "
                      r"__alignment_not_unique\)"):
        if layout == "series":
            t = quorvel.table(x, y, significance=0.05)
        elif layout == "frame":
            t = quorvel.table(pd.DataFrame({"a": x, "b": y}), x="a", y="b", significance=0.05)
        else:
            t = quorvel.table(x, y.to_numpy(), significance=0.05)
    want = quorvel.table(ctrl, treat, significance=0.05)
    pd.testing.assert_frame_equal(t, want)
    assert t.attrs["n1"] == ctrl.sum()


def test_ids_that_only_look_like_summary_lines_are_items():
    x = pd.Series([5, 1, 3, 4], index=["N_unmapped2", "__ambiguous_gene", "n_unmapped", 7])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert len(quorvel.table(x, x)) == 4


def test_featurecounts_annotation_columns_and_one_column_twice():
    frame = pd.DataFrame({"Length": [1500, 2200, 800], "s1": [5, 10, 0], "s2": [7, 3, 1]})
    with pytest.warns(UserWarning, match=r"library 1's column 'Length' is named as featureCounts "
                      r"names an annotation column, not counts"):
        quorvel.table(frame, x="Length", y="s2")
    with pytest.warns(UserWarning, match=r"library 2's column 'length'"):
        quorvel.table(frame.rename(columns={"Length": "length"}), x="s1", y="length")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quorvel.table(frame, x="s1", y="s2")
    with pytest.raises(ValueError, match=r"^x='s1', y='s1': library 1 and library 2 are the "
                       r"same column$"):
        quorvel.table(frame, x="s1", y="s1")


@pytest.mark.parametrize("call, kind, message", [
    (lambda: quorvel.table([1, 2], [3, 4], min_count=2 ** 70), ValueError,
     "min_count=1180591620717411303424: must be a whole number from 0 to 9223372036854775807"),
    (lambda: quorvel.table([1, 2], [3, 4], min_count=2 ** 63), ValueError,
     "min_count=9223372036854775808: must be a whole number from 0 to 9223372036854775807"),
    (lambda: quorvel.table(pd.DataFrame([[1, 2, 3]], columns=["a", "a", "b"]), x="a", y="b"),
     ValueError, "x='a': the frame has 2 columns of that name; give its columns names of their own"),
    (lambda: quorvel.table([1, 2], [3, 4], significance=np.array([0.05, 0.01])), TypeError,
     "significance: must be one number for all the items, not an array of shape (2,)"),
    (lambda: quorvel.table([1, 2], [3, 4], fdr=[0.05]), TypeError,
     "fdr: must be one number for all the items, not an array of shape (1,)"),
    (lambda: quorvel.table([1, 2], [3, 4], n1=[10, 20], n2=5), TypeError,
     "n1: must be one number for all the items, not an array of shape (2,)"),
    # every pair of sizes is checked, not the first alone
    (lambda: quorvel.tails(5, 5, [1, 2, 0], 1), ValueError,
     "library sizes n1 = 0, n2 = 1 (given): library 1 is empty"),
    (lambda: quorvel.tails([5, 6, 7], 5, 1, [2, 3, -1]), ValueError,
     "library sizes n1 = 1, n2 = -1 (given): a size is negative"),
    (lambda: quorvel.interval(5, 0.05, [[1, 2], [3, 4]], [[1, 1], [1, 0]]), ValueError,
     "library sizes n1 = 4, n2 = 0 (given): library 2 is empty"),
])
def test_argument_refusals_name_the_argument(call, kind, message):
    with pytest.raises(kind) as e:
        call()
    assert str(e.value) == message


def test_threads_default_to_what_the_process_may_run_on():
    # one CPU in the affinity mask: one thread, whatever os.cpu_count() says
    if not hasattr(os, "sched_setaffinity"):
        pytest.skip("no CPU affinity on this system")
    code = ("import os; os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]}); "
            "import quorvel; print(quorvel._threads(None), os.cpu_count())")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         check=True, env=dict(os.environ)).stdout.split()
    assert out[0] == "1"
    assert quorvel._threads(None) <= len(os.sched_getaffinity(0))
