"""table(frame, groups=...): against the table tool's -groups on the same
files (every column as it prints them, byte for byte) and against edgeR's
values stored in tests/data/dispersion (made by
tests/tools/edger_dispersion.R: estimateCommonDisp, estimateTagwiseDisp
and exactTest of Debian's edgeR, printed to 17 digits)."""
import os
import subprocess

import numpy as np
import pytest

import quorvel

pd = pytest.importorskip("pandas")

TABLE = os.environ.get("QUORVEL_TABLE_BINARY", "quorvel-table")
DATA = os.path.join(os.path.dirname(__file__), "..", "data", "dispersion")


def read_case(name):
    """The counts (a frame on the ids), edgeR's values, its groups' columns
    and the meta lines."""
    t = pd.read_csv(os.path.join(DATA, name + ".tsv"), sep="\t", index_col=0)
    meta = {}
    with open(os.path.join(DATA, name + ".meta")) as f:
        for line in f:
            key, _, rest = line.rstrip("\n").partition(" ")
            meta[key] = rest
    counts = t[[c for c in t.columns if not c.startswith(("pseudo_", "tagwise", "p_"))]]
    group = meta["groups"].split()
    groups = tuple([c for c, g in zip(counts.columns, group) if g == k] for k in ("1", "2"))
    return counts, t, groups, meta


def as_the_tool_writes(column, values):
    if values.dtype.kind in "iu":
        return [str(v) for v in values]
    if values.dtype.kind == "f":
        form = "%.10g" if column == "log10_p" else "%g"
        return ["NA" if v != v else form % v for v in values]
    return ["NA" if v != v else str(v) for v in values.astype(object)]


@pytest.mark.parametrize("name, args, kw", [
    ("three_three", [], {}),
    ("three_three", ["-dispersion", "common", "-fdr", "0.1"], {"dispersion": "common", "fdr": 0.1}),
    ("two_four", ["-dispersion", "0.2", "-min-count", "10"], {"dispersion": 0.2, "min_count": 10}),
    ("three_three_tmm", ["-norm", "tmm", "-fdr", "0.05"], {"norm": "tmm", "fdr": 0.05}),
    ("three_three_uq", ["-norm", "upper-quartile"], {"norm": "upper-quartile"}),
])
def test_groups_equal_the_table_tool(tmp_path, name, args, kw):
    counts, _, groups, _ = read_case(name)
    path = tmp_path / "counts.tsv"
    counts.to_csv(path, sep="\t")
    out = subprocess.run([TABLE, "-groups", ",".join(groups[0]), ",".join(groups[1])] + args
                         + [str(path)], check=True, capture_output=True, text=True)
    rows = [line.split("\t") for line in out.stdout.splitlines()]
    header, rows = rows[0], rows[1:]
    t = quorvel.table(counts, groups=groups, threads=3, **kw)
    assert list(t.index) == [r[0] for r in rows]
    assert [c for c in t if c != "left_out"] == header[1:]
    for at, column in enumerate(header[1:], 1):
        assert as_the_tool_writes(column, t[column]) == [r[at] for r in rows], column
    assert t["left_out"].tolist() == [r[header.index("q_value")] == "NA" for r in rows]
    common = t.attrs["common_dispersion"]
    if isinstance(kw.get("dispersion", "tagwise"), str):
        assert "common dispersion %g (BCV %.4g)" % (common, common ** 0.5) in out.stderr
    else:
        assert np.isnan(common) and (t["dispersion"] == kw["dispersion"]).all()


def relative(got, want):
    got, want = np.asarray(got, dtype=float), np.asarray(want, dtype=float)
    return np.where(got == want, 0, np.abs(got - want) / np.abs(want))


# edgeR's common dispersion (within 3.3e-10 measured), tagwise ones, sizes,
# and p-values where its exactTest enumerates (group sums up to 900) and
# doubles the tail our smaller tail is on (within 1.4e-9 measured).
@pytest.mark.parametrize("name, norm", [("three_three", None), ("two_four", None),
                                        ("three_three_tmm", "tmm"),
                                        ("three_three_uq", "upper-quartile"),
                                        ("shallow", None)])
@pytest.mark.parametrize("dispersion", ["tagwise", "common"])
def test_groups_agree_with_edger(name, norm, dispersion):
    counts, want, groups, meta = read_case(name)
    t = quorvel.table(counts, groups=groups, norm=norm, dispersion=dispersion)
    assert relative(t.attrs["common_dispersion"], float(meta["common_dispersion"])) <= 1e-8
    assert relative(t.attrs["common_size"], float(meta["common_size"])) <= 1e-12
    assert relative(list(t.attrs["sizes"].values()),
                    [float(v) for v in meta["sizes"].split()]).max() <= 1e-12
    if dispersion == "tagwise":
        assert relative(t["dispersion"], want["tagwise"]).max() <= 1e-6
    else:
        assert (t["dispersion"] == t.attrs["common_dispersion"]).all()
    m1, m = len(groups[0]), len(groups[0]) + len(groups[1])
    s = t["x"] + t["y"]
    edger_lower = t["x"] <= s * m1 / m
    same_side = (edger_lower == (t["p_upper"] < t["p_lower"])) | (t["p_upper"] == t["p_lower"])
    enumerated = (s <= 900) & same_side
    assert enumerated.sum() > len(t) / 2
    p = want["p_" + dispersion]
    assert relative(t["p_two_sided"][enumerated], p[enumerated]).max() <= 1e-8
    # elsewhere near p = 1 (groups of unequal sizes), where edgeR says 1
    assert (p[(s <= 900) & ~same_side] == 1).all()


def test_group_refusals():
    counts, _, groups, _ = read_case("three_three")
    with pytest.raises(ValueError, match="'a1' is in both groups"):
        quorvel.table(counts, groups=(["a1", "a2"], ["a1", "b4"]))
    with pytest.raises(ValueError, match="group 2's 'zz': the frame has no such column"):
        quorvel.table(counts, groups=(["a1", "a2"], ["zz"]))
    with pytest.raises(ValueError, match="group 1 has one library.*give a dispersion"):
        quorvel.table(counts, groups=(["a1"], ["b4", "b5"]))
    one = quorvel.table(counts, groups=(["a1"], ["b4"]), dispersion=0.1)
    assert (one["x"] + one["y"] > 0).any()
    empty = counts.assign(b5=0)
    with pytest.raises(ValueError, match="library 'b5' counts nothing"):
        quorvel.table(empty, groups=(["a1", "a2"], ["b4", "b5"]))
    with pytest.raises(ValueError, match="dispersion='trended'"):
        quorvel.table(counts, groups=groups, dispersion="trended")
    with pytest.raises(TypeError, match="significance: does not apply to groups"):
        quorvel.table(counts, groups=groups, significance=0.01)


def test_groups_leave_out_summary_lines(tmp_path):
    # htseq-count's and STAR's summary lines count reads, not items: left
    # out with the warning table() gives, as quorvel-table -groups does.
    counts, _, groups, _ = read_case("three_three")
    summary = pd.DataFrame(1000, columns=counts.columns,
                           index=pd.Index(["__no_feature", "N_unmapped", "__ambiguous"],
                                          name=counts.index.name))
    with_summary = pd.concat([counts.iloc[:5], summary.iloc[:2], counts.iloc[5:], summary.iloc[2:]])
    path = tmp_path / "counts.tsv"
    with_summary.to_csv(path, sep="\t")
    out = subprocess.run([TABLE, "-groups", ",".join(groups[0]), ",".join(groups[1]), str(path)],
                         check=True, capture_output=True, text=True)
    assert "left out 3 summary lines" in out.stderr
    with pytest.warns(UserWarning, match=r"left out 3 summary lines of the counting program "
                      r"\(__no_feature, N_unmapped, __ambiguous\)") as seen:
        t = quorvel.table(with_summary, groups=groups)
    assert seen[0].filename == __file__
    assert list(t.index) == [line.split("\t")[0] for line in out.stdout.splitlines()[1:]]
    pd.testing.assert_frame_equal(t, quorvel.table(counts, groups=groups))
