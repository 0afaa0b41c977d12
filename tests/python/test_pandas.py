"""pandas Series in, a DataFrame with their index out; never aligned."""
import tracemalloc
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import gascalc
from support import RESULTS, assert_same_results

COLUMNS = ["in_range", "limit", *RESULTS]
INDEX = pd.DatetimeIndex(["2026-12-01 00:00", "2026-12-01 01:00", "2026-12-01 02:00"],
                         name="time")
P = pd.Series([5.0, 20.0, 6.0], index=INDEX)
T = pd.Series([300.0, 300.0, 260.0], index=INDEX)


# Arguments with a Series -> a DataFrame on the Series' index.
FRAMES = [
    [P, 300, 0.7, 1, 1],
    [P, T, 0.7, 1, 1],
    [P.to_numpy(), T, 0.7, [1, 1, 1], 1],                                  # an array beside
    [P, pd.Series([300, 300, 260], index=INDEX.copy(), dtype="Int64"), 0.7, 1, 1],
    [P.astype(object), T, 0.7, pd.Series([1, pd.NA, 1], index=INDEX), 1],
    [pd.Series([Decimal("5"), Decimal("20.000"), None], index=INDEX), T, 0.7, 1, 1],  # NUMERIC
    [pd.Series([], dtype=float), 300, 0.7, 1, 1],
]


@pytest.mark.parametrize("args", FRAMES, ids=range(len(FRAMES)))
def test_a_series_gives_a_dataframe_with_its_index(args):
    r = gascalc.evaluate(*args)
    assert isinstance(r, pd.DataFrame)
    assert list(r.columns) == COLUMNS
    series = next(a for a in args if isinstance(a, pd.Series))
    pd.testing.assert_index_equal(r.index, series.index)
    assert r["in_range"].dtype == "boolean" and r["z"].dtype == np.float64
    assert r["limit"].dtype == object
    plain = gascalc.evaluate(*(np.array([np.nan if v is pd.NA else v for v in a], dtype=float)
                               if isinstance(a, pd.Series) else a for a in args))
    assert_same_results(r, plain)


def test_the_columns_join_the_archive():
    archive = pd.DataFrame({"p": P, "t": T})
    table = archive.join(gascalc.evaluate(archive.p, archive.t, 0.7, 1, 1))
    assert list(table.columns) == ["p", "t", *COLUMNS]
    assert list(table["limit"]) == ["", "p", ""]


@pytest.mark.parametrize("args,message", [
    ([P, T.reset_index(drop=True), 0.7, 1, 1], "p and t are Series with different indexes"),
    ([P, T.iloc[::-1], 0.7, 1, 1], "p and t are Series with different indexes"),
    ([P, 300, pd.Series([0.7, 0.7]), 1, 1], "p and den are Series with different indexes"),
    ([P, 300, 0.7, 1, 1, pd.Series([0.1] * 3)], "p and patm are Series with different indexes"),
    ([P, np.full((2, 1), 300.0), 0.7, 1, 1],
     r"a DataFrame of its 3 rows, but the arguments broadcast to shape \(2, 3\)"),
])
def test_series_that_do_not_line_up_are_a_value_error(args, message):
    *data, patm = args if len(args) == 6 else (*args, None)
    with pytest.raises(ValueError, match=message):
        gascalc.evaluate(*data, patm=patm)


def test_without_a_series_the_result_is_a_dict():
    assert type(gascalc.evaluate([5, 6], 300, 0.7, 1, 1)) is dict
    assert type(gascalc.evaluate(P.to_numpy(), 300, 0.7, 1, 1)) is dict


# Series with masked arrays and rows without data -> rows without a verdict:
# in_range and limit pandas.NA, the results NaN.
MISSING = [
    ([P, np.ma.array([300, 300, 260.0], mask=[0, 1, 0]), 0.7, 1, 1], [0, 1, 0]),
    ([np.ma.array([5, 6, 7.0], mask=[1, 0, 0]), T, 0.7, 1, 1], [1, 0, 0]),
    ([P, T, np.ma.array(0.7, mask=True), 1, 1], [1, 1, 1]),                 # a masked scalar
    ([pd.Series([5, np.nan, np.nan], index=INDEX), pd.Series([300, np.nan, 260], index=INDEX),
      0.7, 1, 1], [0, 1, 0]),                                               # an outage
    ([pd.Series([5, None, 6], index=INDEX, dtype="Float64"), 300, 0.7, 1, 1], [0, 1, 0]),
]


@pytest.mark.parametrize("args,missing", MISSING, ids=range(len(MISSING)))
def test_masked_rows_and_rows_without_data_have_no_verdict(args, missing):
    r = gascalc.evaluate(*args)
    missing = np.array(missing, dtype=bool)
    assert list(r["in_range"].isna()) == list(missing)
    assert list(r["limit"].isna()) == list(missing)
    assert r[list(RESULTS)][missing].isna().all(axis=None)
    assert r["in_range"].dtype == "boolean"
    # The other rows as computed without the missing ones.
    plain = gascalc.evaluate(*(np.ma.getdata(a.to_numpy(np.float64, na_value=np.nan)
                                             if isinstance(a, pd.Series) else a)
                               for a in args))
    keep = ~missing
    got = {k: r[k].to_numpy()[keep] for k in ["in_range", "limit", *RESULTS]}
    want = {k: np.broadcast_to(plain[k], missing.shape)[keep] for k in got}
    np.testing.assert_array_equal(got["in_range"].astype(bool), want["in_range"])
    assert_same_results(got, want)
    # Selecting by the verdict leaves the rows without one out.
    verdict = r["in_range"].fillna(False).to_numpy(bool)
    assert not verdict[missing].any()
    assert list(r[r["in_range"]].index) == list(r.index[verdict])


def test_a_dataframe_holds_no_more_than_its_results():
    n = 1_000_000
    p = pd.Series(np.linspace(0.05, 13, n))
    tracemalloc.start()
    try:
        r = gascalc.evaluate(p, 300, 0.7, 1, 1)
        now, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    results = r.memory_usage(index=False, deep=False).sum()
    assert results == n * (2 + 8 + 6 * 8)
    assert peak <= 1.1 * results, peak / results
    # Every limit name is one shared object.
    assert len({id(v) for v in r["limit"]}) == 2
