"""method=: every path of the call (scalars, the one-element call, arrays on
one thread and on several, masked arrays, Series) gives the library's bits by
the method chosen, the gross method's refusals named in full, and a bad
method refused."""
import numpy as np
import pandas as pd
import pytest

import gascalc
from support import RESULTS, assert_same_doubles, library

# States inside and outside both methods' limits, each gross refusal among
# them: lighter than methane, no characterisation, hs, no density solution.
STATES = np.array([
    [5, 300, 0.7, 1, 1],
    [10, 270, 0.7, 1, 1],
    [0.05, 300, 0.7, 1, 1],
    [5, 250, 0.7, 1, 1],
    [5, 300, 0.95, 20, 1],
    [6, 293.15, 0.663, 0, 20],
    [6, 293.15, 0.663, 30, 0],
    [6, 293.15, 1.083, 0, 0],
    [12, 250.15, 1.083, 0, 20],
    [5, 300, 1.2, 1, 1],
    [11.9, 338.15, 0.9, 14, 10],
])


def runs_of_states(repeat):
    """Each state `repeat` times in a row: the analysis stays, then changes."""
    return np.repeat(STATES, repeat, axis=0)


def assert_library(got, rows, method):
    want = library(rows, method=method)
    np.testing.assert_array_equal(got["limit"], want["limit"])
    np.testing.assert_array_equal(got["in_range"], want["limit"] == "")
    for name in RESULTS:
        assert_same_doubles(got[name], want[name], name)


@pytest.mark.parametrize("method", ["nx19", "gross"])
def test_every_path_gives_the_librarys_bits(method):
    # One element at a time: scalars, and one-element arrays.
    for row in STATES:
        one = gascalc.evaluate(*row, method=method)
        assert_library({k: np.array([v]) for k, v in one.items()}, row[None, :], method)
        arrays = gascalc.evaluate(*(np.array([v]) for v in row), method=method)
        assert_library(arrays, row[None, :], method)
    # Arrays through the iterator, on one thread and on several: the
    # threads' evaluators meet each analysis inside a chunk and at its start.
    rows = runs_of_states(3000)
    for threads in (1, 4):
        got = gascalc.evaluate(*rows.T, method=method, threads=threads)
        assert_library(got, rows, method)
    # A masked element is not computed; the others are the library's.
    masked = np.ma.masked_array(STATES[:, 0], mask=np.arange(len(STATES)) % 3 == 0)
    got = gascalc.evaluate(masked, *STATES[:, 1:].T, method=method)
    shown = ~np.ma.getmaskarray(got["k"])
    assert_same_doubles(got["k"].data[shown], library(STATES, method=method)["k"][shown])


def test_the_gross_methods_refusals_are_named_in_full():
    r = gascalc.evaluate(*STATES.T, method="gross")
    assert r["limit"].dtype == np.dtype("<U16")
    assert list(r["limit"][5:9]) == ["methane", "characterisation", "hs", "solution"]
    assert gascalc.evaluate(*STATES[6], method="gross")["limit"] == "characterisation"
    frame = gascalc.evaluate(pd.Series(STATES[:, 0]), *STATES[:, 1:].T, method="gross")
    assert list(frame["limit"][5:9]) == ["methane", "characterisation", "hs", "solution"]
    assert frame["k"].isna().tolist() == (r["limit"] != "").tolist()
    # NX19 mod's names stay in '<U3'.
    assert gascalc.evaluate(*STATES.T)["limit"].dtype == np.dtype("<U3")


@pytest.mark.parametrize("value, error, words", [
    ("aga8", ValueError, "unknown method 'aga8'; the methods are nx19, gross"),
    ("GROSS", ValueError, "unknown method 'GROSS'"),
    (1, TypeError, "method must be None or one of nx19, gross, got int"),
    (b"gross", TypeError, "got bytes"),
])
def test_a_bad_method_is_refused(value, error, words):
    with pytest.raises(error, match=words):
        gascalc.evaluate(5, 300, 0.7, 1, 1, method=value)
    with pytest.raises(error, match=words):
        gascalc.evaluate(np.array([5.0]), 300, 0.7, 1, 1, method=value)


def test_none_is_nx19():
    plain = gascalc.evaluate(*STATES.T)
    named = gascalc.evaluate(*STATES.T, method=None)
    for name in RESULTS:
        assert_same_doubles(named[name], plain[name], name)
    np.testing.assert_array_equal(named["limit"], plain["limit"])
