"""Tables in pieces: the pair tables, the weighted q-values, the sizes and
the pairs' statistics against quorvel.table on the whole table."""
import numpy as np
import pytest

import quorvel
from quorvel import pieces


def test_weighted_qvalues_worked_by_hand():
    # As items: 0.01 (x2), 0.02, 0.04 (x3), 0.5; m = 7. Ranks of the last
    # items: 2, 3, 6, 7; m p / rank: 0.035, 0.04667, 0.04667, 0.5; the running
    # minimum from above: 0.035, 0.04667, 0.04667, 0.5. A record of weight 0
    # gets NaN and is not counted.
    p = [0.04, 0.01, 0.5, 0.02, 0.001]
    w = [3, 2, 1, 1, 0]
    q = quorvel.bh_qvalues(p, w)
    assert q[1] == 7 * 0.01 / 2
    assert q[0] == q[3] == 7 * 0.04 / 6
    assert q[2] == 0.5
    assert np.isnan(q[4])
    with pytest.raises(ValueError, match="below 0"):
        quorvel.bh_qvalues([0.1], [-1])


def test_pairs_add_up():
    x, y = [4, 0, 4, 1, 0], [1, 0, 1, 2, 0]
    whole = quorvel.pairs(x, y)
    assert whole["x"].tolist() == [0, 1, 4] and whole["y"].tolist() == [0, 2, 1]
    assert whole["count"].tolist() == [2, 1, 2]
    both = quorvel.add_pairs(quorvel.pairs(x[:2], y[:2]), quorvel.pairs(x[2:], y[2:]))
    for c in ("x", "y", "count"):
        assert both[c].tolist() == whole[c].tolist()
    with pytest.raises(ValueError, match="not distinct and ascending"):
        quorvel.add_pairs(whole, {"x": [2, 1], "y": [0, 0], "count": [1, 1]})


@pytest.mark.parametrize("options", [dict(), dict(norm="tmm", fdr=0.05), dict(norm="upper-quartile",
                                                                           significance=0.01)])
def test_pieces_give_the_table(options):
    rng = np.random.default_rng(3)
    x, y = rng.geometric(0.1, 5000) - 1, rng.geometric(0.12, 5000) - 1
    cuts = [0, 1000, 1001, 5000]
    parts = [(x[a:b], y[a:b]) for a, b in zip(cuts, cuts[1:])]
    total = quorvel.pairs(*parts[0])
    for px, py in parts[1:]:
        total = quorvel.add_pairs(total, quorvel.pairs(px, py))
    norm = options.get("norm")
    sizes = quorvel.table_sizes(total, norm=norm, pieces=parts if norm == "tmm" else None)
    stats = quorvel.pair_table(total, sizes, **options)
    want = quorvel.table(x, y, **options)
    rows = [pieces.items(stats, px, py) for px, py in parts]
    for c in want:
        got = np.concatenate([r[c] for r in rows])
        if got.dtype.kind == "f":
            assert np.array_equal(got.view(np.int64), want[c].view(np.int64)), c
        else:
            assert np.array_equal(got, want[c]), c
    assert stats["left_out_items"] == want["left_out"].sum()
    if norm == "tmm":
        with pytest.raises(ValueError, match="give the pieces"):
            quorvel.table_sizes(total, norm="tmm")


@pytest.mark.parametrize("x, y", [([1, 2, 3], [1, 2]), ([1, 2], [1, 2, 3]), ([[1, 2]], [1, 2, 3, 4])])
def test_pairs_of_unequal_lengths_refused(x, y):
    # counted by their numbers of items, whichever is the longer
    with pytest.raises(ValueError, match="^x and y differ in length: %d and %d$"
                       % (np.size(x), np.size(y))):
        pieces.pairs(x, y)
