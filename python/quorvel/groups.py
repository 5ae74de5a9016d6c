"""Replicate groups: table(frame, groups=(...)) compares two groups of a
frame's columns, with the dispersion estimated from their replicates as
edgeR's classic pipeline estimates it (see table())."""
import numpy as np

from . import _core
from . import _Labels, _NORMS, _counts, _is_frame, _one, _probability, _summary_rows, _threads

_DISPERSIONS = {"tagwise": 0, "common": 1}


def _group_columns(frame, groups):
    if not isinstance(groups, (tuple, list)) or len(groups) != 2 or \
            any(isinstance(g, str) or not np.iterable(g) for g in groups):
        raise ValueError("groups: two lists of the frame's columns, as "
                         "groups=(['a1', 'a2'], ['b1', 'b2'])")
    seen = {}
    names = []
    for k, group in enumerate(groups):
        group = list(group)
        if not group:
            raise ValueError("groups: group %d has no columns" % (k + 1))
        for column in group:
            if column not in frame.columns:
                raise ValueError("groups: group %d's %r: the frame has no such column (its "
                                 "columns: %s)" % (k + 1, column,
                                                   ", ".join(map(repr, frame.columns))))
            if int((frame.columns == column).sum()) > 1:
                raise ValueError("groups: %r: the frame has more than one column of that name"
                                 % (column,))
            if column in seen:
                raise ValueError("groups: %r is in both groups" % (column,) if seen[column] != k
                                 else "groups: %r is twice in group %d" % (column, k + 1))
            seen[column] = k
        names.append(group)
    return names


def group_table(frame, groups, dispersion, fdr, norm, min_count, round, threads):
    """table(frame, groups=...): see table()."""
    if not _is_frame(frame):
        raise TypeError("groups= compares columns of a pandas DataFrame: "
                        "table(frame, groups=(['a1', 'a2'], ['b1', 'b2']))")
    names = _group_columns(frame, groups)
    given = 0.0
    if dispersion is None:
        dispersion = "tagwise"
    if isinstance(dispersion, str):
        if dispersion not in _DISPERSIONS:
            raise ValueError("dispersion=%r: with groups 'tagwise', 'common' or a number above 0"
                             % (dispersion,))
        code = _DISPERSIONS[dispersion]
        for k, group in enumerate(names):
            if len(group) == 1:
                raise ValueError("groups: group %d has one library, so its variation cannot be "
                                 "estimated: give a dispersion, as dispersion=0.16 (edgeR's "
                                 "guide suggests a BCV of 0.4 for human samples, 0.1 for "
                                 "genetically identical organisms)" % (k + 1))
    else:
        given = float(_one("dispersion", dispersion, lambda name, v: v))
        if not (given > 0):
            raise ValueError("dispersion=%r: the group test needs a dispersion above 0"
                             % (dispersion,))
        code = 2
    norm_code = 0
    if norm is not None:
        if norm not in _NORMS:
            raise ValueError("norm=%r: must be 'total', 'upper-quartile' or 'tmm'" % (norm,))
        norm_code = _NORMS[norm]
    fdr_value = 0.0 if fdr is None else float(_one("fdr", fdr, _probability))
    if isinstance(min_count, (bool, np.bool_)) or not isinstance(min_count, (int, np.integer)) \
            or not 0 <= min_count < 2 ** 63:
        raise ValueError("min_count=%r: must be a whole number from 0 to %d"
                         % (min_count, 2 ** 63 - 1))
    columns = [c for group in names for c in group]
    keep = _summary_rows(frame.index)
    if keep is not None:
        frame = frame[keep]
    labels = _Labels(frame.index)
    counts = np.stack([_counts(repr(c), frame[c], labels, round) for c in columns]) \
        if len(frame.index) else np.zeros((len(columns), 0), dtype=np.int64)
    group = np.array([k for k, g in enumerate(names) for _ in g], dtype=np.int32)
    try:
        d = _core.group_table(counts, group, norm_code, code, given, fdr_value, int(min_count),
                              _threads(threads))
    except ValueError as e:
        text = str(e)
        if text.startswith("empty library "):
            raise ValueError("groups: library %r counts nothing"
                             % (columns[int(text.split()[-1])],)) from None
        raise ValueError("groups: " + text) from None
    return _frame(d, frame.index, columns)


def _frame(d, index, columns):
    import pandas as pd
    attrs = {"sizes": dict(zip(columns, d.pop("sizes").tolist()))}
    for key in ("common_size", "common_dispersion", "size1", "size2"):
        attrs[key] = d.pop(key)
    out = {}
    for key, values in d.items():
        if key == "change":
            values = pd.Categorical.from_codes(values, dtype=pd.CategoricalDtype(
                ["none", "up", "down"]))
        elif key in ("x", "y"):
            values = values.astype(np.int64)
        out[key] = values
    frame = pd.DataFrame(out, index=index, copy=False)
    frame.attrs.update(attrs)
    return frame
