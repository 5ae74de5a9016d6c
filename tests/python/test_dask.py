"""quorvel.dask.table on a distributed cluster of 4 worker processes (on
loopback) against quorvel.table on the same frame computed whole: every
column to the bit, its dtype, the index and the sizes."""
import numpy as np
import pytest

pd = pytest.importorskip("pandas")
dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")

import quorvel  # noqa: E402
import quorvel.dask  # noqa: E402


@pytest.fixture(scope="module")
def client():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                       host="127.0.0.1", dashboard_address=None)
    c = distributed.Client(cluster)
    yield c
    c.close()
    cluster.close()


def kmer_like(n, wide, seed):
    """Mostly small counts and some large ones (few distinct pairs), or
    large counts throughout (nearly every pair distinct)."""
    rng = np.random.default_rng(seed)
    if wide:
        x, y = rng.geometric(0.0005, n), rng.geometric(0.0005, n)
    else:
        x, y = rng.geometric(0.4, n) - 1, rng.geometric(0.4, n) - 1
        big = rng.random(n) < 0.03
        x[big] = rng.geometric(0.002, big.sum())
        y[big] = 2 * x[big] + rng.integers(0, 3, big.sum())
    return pd.DataFrame({"id": ["k%06d" % i for i in range(n)], "ctrl": x, "treat": y}).set_index("id")


def assert_same(got, want):
    assert list(got.columns) == list(want.columns)
    assert got.dtypes.equals(want.dtypes)
    assert got.index.equals(want.index)
    for c in want.columns:
        a, b = got[c], want[c]
        if b.dtype.kind == "f":
            assert np.array_equal(a.to_numpy().view(np.int64), b.to_numpy().view(np.int64)), c
        else:
            assert a.equals(b), c


CASES = [
    dict(),
    dict(fdr=0.05, min_count=3),
    dict(significance=0.01, norm="upper-quartile"),
    dict(significance=0.05, fdr=0.1, norm="tmm"),
    dict(n1=10 ** 7, n2=2 * 10 ** 7, fdr=0.01),
]


@pytest.mark.parametrize("wide", [False, True], ids=["few-pairs", "many-pairs"])
@pytest.mark.parametrize("options", CASES, ids=lambda o: ",".join(o) or "default")
def test_bit_identical_on_the_cluster(client, wide, options):
    frame = kmer_like(20000 if wide else 60000, wide, 5)
    ddf = dd.from_pandas(frame, npartitions=9)
    got = quorvel.dask.table(ddf, x="ctrl", y="treat", **options).compute()
    want = quorvel.table(ddf.compute(), x="ctrl", y="treat", **options)
    assert_same(got, want)
    assert got.attrs == want.attrs
    assert len(client.scheduler_info()["workers"]) == 4


def test_rounding_and_two_columns(client):
    frame = pd.DataFrame({"a": [1.5, 2.0, 2.5, 0.0, 7.0, 3.0], "b": [3.0, 0.0, 1.0, 0.0, 2.0, 5.5]})
    ddf = dd.from_pandas(frame, npartitions=3)
    assert_same(quorvel.dask.table(ddf, round=True).compute(), quorvel.table(frame, round=True))


def test_refusals_name_the_item(client):
    frame = pd.DataFrame({"a": [1, 2, 3, 4], "b": [5, -6, 7, 8]}, index=list("pqrs"))
    ddf = dd.from_pandas(frame, npartitions=2)
    with pytest.raises(ValueError) as want:
        quorvel.table(frame)
    with pytest.raises(ValueError) as got:
        quorvel.dask.table(ddf).compute()
    assert str(got.value) == str(want.value)
    empty = pd.DataFrame({"a": [0, 0], "b": [1, 2]})
    with pytest.raises(ValueError, match="library 1 is empty"):
        quorvel.dask.table(dd.from_pandas(empty, npartitions=2)).compute()
    with pytest.raises(ValueError, match="no such column"):
        quorvel.dask.table(ddf, x="a", y="c")
    with pytest.raises(ValueError, match="norm="):
        quorvel.dask.table(ddf, norm="median")
