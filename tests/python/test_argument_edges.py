"""The Python functions at the edges of their arguments: each refusal with
its message, and the last value a range takes."""
import numpy as np
import pandas as pd
import pytest

import quorvel
from quorvel import pieces


def _pairs():
    return quorvel.pairs([1, 2, 3], [4, 5, 6])


REFUSALS = [
    (lambda: quorvel.bh_qvalues([0.1, 0.2], [1, -1]), "weights: a weight is below 0"),
    (lambda: pieces.items(quorvel.pair_table(_pairs(), quorvel.table_sizes(_pairs())), [1, 2], [4, 6]),
     "an item's pair is not among the table's pairs"),
    (lambda: quorvel.pair_table(_pairs(), quorvel.table_sizes(_pairs()), min_count=True),
     "min_count=True: must be a whole number, 0 or more"),
    (lambda: quorvel.tails(1, 2, 3, 4, classic=True, dispersion=0.1),
     "classic=True: the classic iterations are those of the predictive test only"),
    (lambda: quorvel.table_sizes(_pairs(), n1=5), "give both library sizes n1 and n2, or neither"),
    (lambda: quorvel.table_sizes(_pairs(), n2=5), "give both library sizes n1 and n2, or neither"),
    (lambda: quorvel.interval(1, 0.0, 3, 4), "significance=0: must be a number greater than 0 and less than 1"),
    (lambda: quorvel.tails(1, 2, 3, 4, threads=1025), "threads=1025: must be a whole number from 1 to 1024"),
    # a label is named as Python writes it: a string in quotes
    (lambda: quorvel.table(pd.Series([1, -1], index=["g1", "g2"]), pd.Series([1, 2], index=["g1", "g2"])),
     "x['g2'] = -1 is not a count from 0 to 2147483647"),
]


@pytest.mark.parametrize("call,message", REFUSALS)
def test_refusals_name_the_argument(call, message):
    with pytest.raises(ValueError) as e:
        call()
    assert str(e.value) == message


def test_a_thousand_and_twenty_four_threads():
    # x = 1, y = 2, n1 = n2 = 1, p = 1/2, by hand: upper = P(x' <= 1 | s = 3)
    # = 4/8, lower = P(x' >= 2 | s = 4) = 11/16.
    lower, upper = quorvel.tails(1, 2, 1, 1, threads=1024)
    assert lower == pytest.approx(11 / 16, rel=1e-15) and upper == pytest.approx(4 / 8, rel=1e-15)
