"""pandas Series in, a DataFrame with their index out; never aligned."""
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
    [pd.Series([], dtype=float), 300, 0.7, 1, 1],
]


@pytest.mark.parametrize("args", FRAMES, ids=range(len(FRAMES)))
def test_a_series_gives_a_dataframe_with_its_index(args):
    r = gascalc.evaluate(*args)
    assert isinstance(r, pd.DataFrame)
    assert list(r.columns) == COLUMNS
    series = next(a for a in args if isinstance(a, pd.Series))
    pd.testing.assert_index_equal(r.index, series.index)
    assert r["in_range"].dtype == bool and r["z"].dtype == np.float64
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
