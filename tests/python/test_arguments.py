"""What evaluate accepts: broadcasting, dtypes, NaN and infinity, and the
exceptions for what it does not."""
import doctest
import os
import threading
import time
import tracemalloc
from decimal import Decimal
from fractions import Fraction

import numpy as np
import pandas as pd
import pytest

import gascalc
from support import RESULTS, assert_same_doubles, assert_same_results

TYPICAL = (5.0, 300.0, 0.7, 1.0, 1.0)
NAN, INF = float("nan"), float("inf")


def reference(*args):
    """evaluate on the arguments broadcast to float64 arrays by NumPy."""
    return gascalc.evaluate(*np.broadcast_arrays(*(np.asarray(a, np.float64) for a in args)))


# Scalar arguments of each kind -> NumPy scalars, as a ufunc returns them.
SCALARS = [
    TYPICAL,
    (5, 300, 0.7, 1, 1),                                             # Python ints
    (np.float32(5), np.int64(300), np.float64(0.7), np.uint8(1), True),
    (np.longdouble(5), np.uint64(300), 0.7, np.bool_(True), np.False_),
    (np.array(5.0), 300, 0.7, 1, 1),                                  # a 0-d array, as np.add
    (2**70, 300, 0.7, 1, 1),                                          # an int past every double
]


@pytest.mark.parametrize("args", SCALARS, ids=repr)
def test_scalars_give_numpy_scalars_and_a_str(args):
    r = gascalc.evaluate(*args)
    assert list(r) == ["in_range", "limit", *RESULTS]
    assert type(r["in_range"]) is np.bool_ and type(r["limit"]) is str
    assert all(type(r[n]) is np.float64 for n in RESULTS)
    assert_same_results(r, reference(*args))


def test_the_typical_scalar_call():
    r = gascalc.evaluate(*TYPICAL)
    assert r["in_range"] and r["limit"] == ""
    assert f"{r['z']:.9g}" == "0.914734865"
    assert r["k"] * r["zc"] == pytest.approx(r["z"], rel=1e-15)
    assert gascalc.evaluate(20, 300, 0.7, 1, 1)["limit"] == "p"


# Argument shapes -> the broadcast shape.
SHAPES = [
    ([(4,), (), (), (), ()], (4,)),                 # an archive of p, one gas
    ([(4,), (4,), (), (), ()], (4,)),
    ([(3, 1), (1, 4), (), (), ()], (3, 4)),         # 2-D: p down, t across
    ([(2, 3, 1), (4,), (3, 1), (), (1, 1, 1, 1)], (1, 2, 3, 4)),
    ([(0,), (), (), (), ()], (0,)),
    ([(0, 3), (3,), (), (), ()], (0, 3)),
]


@pytest.mark.parametrize("shapes,expected", SHAPES)
def test_broadcasting(shapes, expected):
    rng = np.random.default_rng(1)
    centre = np.array(TYPICAL)
    args = [centre[k] * rng.uniform(0.8, 1.2, size=s) for k, s in enumerate(shapes)]
    r = gascalc.evaluate(*args)
    assert all(v.shape == expected for v in r.values())
    # Each element is the one of its own row of the five.
    full = np.broadcast_arrays(*args)
    for index in np.ndindex(*expected):
        one = gascalc.evaluate(*(a[index] for a in full))
        assert_same_results({k: v[index] for k, v in r.items()}, one)


def test_strided_and_reversed_float64_inputs():
    base = np.linspace(0.05, 12.5, 60).reshape(6, 10)
    t = np.linspace(245, 345, 60).reshape(6, 10)
    views = [base[::2, ::3], base.T, base[::-1, ::-1], np.asfortranarray(base)]
    t_views = [t[::2, ::3], t.T, t[::-1, ::-1], np.asfortranarray(t)]
    for p, tv in zip(views, t_views):
        assert_same_results(gascalc.evaluate(p, tv, 0.8, 2, 3),
                            gascalc.evaluate(p.copy(), tv.copy(), 0.8, 2, 3))


# Inputs of other types -> the same results as their float64 values.
DTYPES = [
    [5, 300, 1, 1, 1],                                       # Python ints (den 1)
    [np.arange(1, 7), 300, 0.7, 1, 1],                       # int64 array
    [np.arange(1, 7, dtype=np.int32), np.uint16(300), 0.7, np.int8(1), 1],
    [np.float32([0.1, 5, 12]), np.float32(300), np.float32(0.7), np.float32(1), 1],
    [np.float16(5), 300, 0.7, 1, 1],
    [5, 300, 0.7, np.array([False, True]), True],            # bool: 0 and 1
    [np.array([5.0, 6.0], dtype=">f8"), 300, 0.7, 1, 1],     # big-endian float64
    [[0.1, 5, 12], (290, 300, 310), 0.7, 1, 1],              # lists and tuples
    [pd.Series([0.5, 5, 12]), pd.Series([260.0, 300, 330]), 0.7, 1, 1],
    [pd.Series([1, 5], dtype="int32"), 300, 0.7, 1, 1],
]


@pytest.mark.parametrize("args", DTYPES, ids=range(len(DTYPES)))
def test_real_dtypes_give_the_results_of_their_float64_values(args):
    r = gascalc.evaluate(*args)
    assert_same_results(r, reference(*args))
    assert r["z"].dtype == np.float64


def test_pandas_nullable_columns_read_na_as_nan():
    p = pd.Series([5.0, None, 6.0], dtype="Float64")
    co2 = pd.Series([1, 1, pd.NA], dtype="Int64")
    r = gascalc.evaluate(p, 300, 0.7, co2, 1)
    assert list(r["limit"]) == ["", "p", "co2"]
    assert_same_results(r, reference([5, np.nan, 6], 300, 0.7, [1, 1, np.nan], 1))


def test_dataframe_of_the_results():
    frame = pd.DataFrame(gascalc.evaluate([0.05, 5, 5], 300, [0.7, 0.7, 0.65], 1, 1))
    assert list(frame.columns) == ["in_range", "limit", *RESULTS]
    assert list(frame["limit"]) == ["p", "", "den"]
    assert frame["in_range"].dtype == bool



# A NaN or an infinity in each argument of a row with data -> the limit that
# names it.
@pytest.mark.parametrize("position,value,limit", [
    (0, NAN, "p"), (0, INF, "p"), (0, -INF, "p"),
    (1, NAN, "t"), (1, INF, "t"),
    (2, NAN, "den"), (2, -INF, "den"),
    (3, NAN, "co2"), (3, INF, "co2"),
    (4, NAN, "n2"), (4, -INF, "n2"),
])
def test_nan_and_infinity_are_out_of_range_and_named(position, value, limit):
    args = [np.full(2, v) for v in TYPICAL]
    args[position] = np.array([value, TYPICAL[position]])
    r = gascalc.evaluate(*args)
    assert list(r["limit"]) == [limit, ""]
    assert list(r["in_range"]) == [False, True]
    assert all(np.isnan(r[n][0]) and np.isfinite(r[n][1]) for n in RESULTS)


@pytest.mark.parametrize("bad", [
    "5", ["5", "6"], b"5", None, object(), {}, [1, "2"], 1 + 2j, np.array([1j]),
    np.datetime64("2026-12-30"), np.array([1, 2j], dtype=object), [1, pd.NaT],
    pd.Series(["5", "6"]), np.ma.array(["5"]),
], ids=repr)
def test_what_is_not_real_numbers_is_a_type_error(bad):
    for position, name in enumerate(["p", "t", "den", "co2", "n2"]):
        args = list(TYPICAL)
        args[position] = bad
        with pytest.raises(TypeError, match=f"gascalc.evaluate: {name} must be real numbers"):
            gascalc.evaluate(*args)


def test_shapes_that_do_not_broadcast_are_a_value_error_naming_them():
    with pytest.raises(ValueError) as caught:
        gascalc.evaluate(np.ones(3), np.ones(4), np.ones((2, 3)), 1, [1])
    assert str(caught.value) == ("gascalc.evaluate: the arguments' shapes do not broadcast "
                                 "together: p (3,), t (4,), den (2, 3), co2 (), n2 (1,)")
    with pytest.raises(ValueError, match=r"t \(2, 1\), den \(3,\)"):
        gascalc.evaluate(1, np.ones((2, 1)), np.ones(3), np.ones((3, 2)), 1)
    with pytest.raises(ValueError):          # ragged: NumPy's own message
        gascalc.evaluate([[1, 2], [3]], 300, 0.7, 1, 1)


def test_shapes_too_large_to_broadcast_are_a_value_error_with_numpys_reason():
    huge = 2**40
    with pytest.raises(ValueError) as caught:
        gascalc.evaluate(np.broadcast_to(5.0, (huge, 1)), np.broadcast_to(300.0, (huge,)), 0.7,
                         1, 1)
    assert str(caught.value) == (
        f"gascalc.evaluate: the arguments' shapes p ({huge}, 1), t ({huge},), den (), co2 (), "
        f"n2 () broadcast to ({huge}, {huge}), which NumPy refuses: iterator is too large")


def test_arguments_by_keyword_and_missing_ones():
    assert_same_results(gascalc.evaluate(n2=1, co2=1, den=0.7, t=300, p=5),
                        gascalc.evaluate(*TYPICAL))
    with pytest.raises(TypeError):
        gascalc.evaluate(5, 300, 0.7, 1)


@pytest.mark.parametrize("dtype,copies", [(np.float64, 0), (np.float32, 5)])
def test_float64_inputs_are_not_copied(dtype, copies):
    n = 200_000
    args = [np.full(n, v, dtype=dtype) for v in TYPICAL]
    tracemalloc.start()
    try:
        r = gascalc.evaluate(*args)
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    outputs = sum(a.nbytes for a in r.values())
    extra = peak - outputs
    assert copies * n * 8 <= extra < copies * n * 8 + 100_000


def test_the_loop_releases_the_gil():
    args = [np.full(1_000_000, v) for v in TYPICAL]
    started = threading.Event()
    times = {}

    def work():
        started.set()
        gascalc.evaluate(*args, threads=1)
        times["end"] = time.perf_counter()

    worker = threading.Thread(target=work)
    worker.start()
    started.wait()
    # This thread runs on while the worker is in the loop only if the loop let
    # go of the GIL; else it wakes when the call has returned.
    time.sleep(0.01)
    woke = time.perf_counter()
    worker.join()
    assert times["end"] - woke > 0.05


def test_version_and_the_examples_in_the_docstrings():
    assert gascalc.__version__ == os.environ["GASCALC_VERSION"]
    examples = doctest.testmod(gascalc, extraglobs={"gascalc": gascalc})
    assert examples.attempted >= 4 and examples.failed == 0


# Object arrays and Series of numbers -> the float64 values they read as.
OBJECTS = [
    ([5, None, 6.0], [5, NAN, 6]),
    (np.array([5, 2**64, -2**64, 2**2000, -2**2000], dtype=object),
     [5, 2.0**64, -2.0**64, INF, -INF]),
    (np.array([np.float32(0.1), np.int64(7), np.uint64(2**63), True, np.nan], dtype=object),
     [np.float64(np.float32(0.1)), 7, 2.0**63, 1, NAN]),
    (pd.Series([5, pd.NA, 6.5]).to_numpy(), [5, NAN, 6.5]),
    (np.array([Fraction(1, 3), 5], dtype=object), [1 / 3, 5]),
    # A database's NUMERIC column: float() of each, correctly rounded.
    (pd.Series([Decimal("4.9000000000000000000001"), Decimal("-0"), Decimal("NaN"),
                Decimal("1E+400"), None]).to_numpy(), [4.9, -0.0, NAN, INF, NAN]),
    (np.array([[5, None], [7, 8]], dtype=object)[:, ::-1], [[NAN, 5], [8, 7]]),
]


@pytest.mark.parametrize("given,values", OBJECTS, ids=range(len(OBJECTS)))
def test_object_arrays_read_as_their_float64_values(given, values):
    for position in range(5):
        # The others arrays too, so that a row with a None still has data.
        args = [np.full(np.shape(values), v) for v in TYPICAL]
        args[position] = given
        want = list(args)
        want[position] = np.array(values, dtype=np.float64)
        assert_same_results(gascalc.evaluate(*args), reference(*want))


def test_a_series_of_objects_keeps_its_index():
    r = gascalc.evaluate(pd.Series([5, pd.NA, None], index=[3, 1, 2]), 300, 0.7, [1, 1, 1], 1)
    assert list(r.index) == [3, 1, 2] and list(r["limit"]) == ["", "p", "p"]


# Masked inputs -> the union of their masks, broadcast; masked elements are
# not computed (in_range False, limit '', NaN).
MASKED = [
    ([np.ma.array([5, 6, 7.0], mask=[0, 1, 0]), 300, 0.7, 1, 1], [0, 1, 0]),
    ([np.ma.array([5, 6, 7.0], mask=[0, 1, 0]), np.ma.array([300, 300, 500.0], mask=[1, 0, 0]),
      0.7, 1, 1], [1, 1, 0]),
    ([np.ma.array([5, 6.0]), 300, 0.7, 1, 1], [0, 0]),                       # nomask
    ([np.ma.array([[5.0], [6.0]], mask=[[1], [0]]), [300, 310], 0.7, 1, 1],  # broadcast
     [[1, 1], [0, 0]]),
    ([5, 300, 0.7, np.ma.masked_invalid([1, np.nan]), 1], [0, 1]),
    ([np.ma.array(5.0, mask=True), 300, 0.7, 1, 1], True),                  # 0-d
]


@pytest.mark.parametrize("args,mask", MASKED, ids=range(len(MASKED)))
def test_masked_arrays_give_masked_results_with_the_union_mask(args, mask):
    r = gascalc.evaluate(*args)
    mask = np.array(mask, dtype=bool)
    plain = reference(*(np.ma.getdata(a) for a in args))
    for name in ["in_range", "limit", *RESULTS]:
        assert isinstance(r[name], np.ma.MaskedArray), name
        np.testing.assert_array_equal(np.ma.getmaskarray(r[name]), mask, name)
    # Every result has a mask of its own.
    r["z"].mask = False
    assert np.array_equal(np.ma.getmaskarray(r["k"]), mask)
    # Unmasked elements as computed; masked ones not computed.
    keep = ~mask
    assert_same_results({k: np.asarray(v.data)[keep] for k, v in r.items()},
                        {k: np.asarray(v)[keep] for k, v in plain.items()})
    assert not r["in_range"].data[mask].any() and (r["limit"].data[mask] == "").all()
    assert np.isnan(r["u"].data[mask]).all()


# One value alone and in arrays -> the same answer: the same results, or a
# TypeError from all three, as a ufunc gives.
TYPES = [
    (np.float16(5), True), (np.int8(5), True), (np.uint64(5), True), (np.longdouble(5), True),
    (True, True), (np.True_, True), (Fraction(5), True), (2**70, True), (Decimal("5.1"), True),
    (np.timedelta64(5, "s"), False), (np.datetime64("2026-12-30"), False),
    (1 + 0j, False), (np.complex128(5), False), ("5", False), (np.str_("5"), False),
    (b"5", False),
]


@pytest.mark.parametrize("value,real", TYPES, ids=repr)
def test_a_value_means_the_same_alone_and_in_an_array(value, real):
    for position, name in enumerate(["p", "t", "den", "co2", "n2"]):
        calls = []
        for given in (value, [value], np.array([value], dtype=object)):
            args = [np.full(np.shape(given), v) for v in TYPICAL]
            args[position] = given
            calls.append(args)
        if not real:
            for args in calls:
                with pytest.raises(TypeError, match=f"{name} must be real numbers"):
                    gascalc.evaluate(*args)
            continue
        want = list(TYPICAL)
        want[position] = float(value)
        want = gascalc.evaluate(*want)
        for args in calls:
            got = gascalc.evaluate(*args)
            assert_same_results({k: np.reshape(v, -1) for k, v in got.items()},
                                {k: np.reshape(v, -1) for k, v in want.items()})


# Rows whose inputs given row by row (not as one number for every row) are
# all missing -> no data: no verdict (in_range False, limit '') and NaN, as
# gascalc-batch writes a gap; masked when the results are masked arrays.
NO_DATA = [
    ([[5, NAN], 300, 0.7, 1, 1], {}, [True, False], ["", ""]),
    ([[5, NAN, 5], [NAN, NAN, 300], 0.7, 1, 1], {}, [False, False, True], ["t", "", ""]),
    ([[NAN], 300, 0.7, 1, [1]], {}, [False], ["p"]),                   # n2 is given
    ([[NAN, 5], [NAN, 300], 0.7, 1, 1], {"patm": [0.1, 0.1]}, [False, True], ["t", ""]),
    ([[NAN, 4.9], 300, 0.7, 1, 1], {"patm": [NAN, 0.1]}, [False, True], ["", ""]),
    ([NAN, NAN, NAN, NAN, NAN], {}, [False], [""]),                     # all single numbers
    ([np.array(NAN), None, pd.NA, NAN, NAN], {}, [False], [""]),
    ([np.array([None, 5], dtype=object), 300, 0.7, 1, 1], {}, [False, True], ["", ""]),
]


@pytest.mark.parametrize("args,options,in_range,limit", NO_DATA, ids=range(len(NO_DATA)))
def test_rows_without_data_have_no_verdict(args, options, in_range, limit):
    args = [np.array([NAN], dtype=object) if a is None else a for a in args]
    r = gascalc.evaluate(*args, **options)
    assert list(np.reshape(r["in_range"], -1)) == in_range
    assert list(np.reshape(r["limit"], -1)) == limit
    no_data = [not v and not n for v, n in zip(in_range, limit)]
    assert np.isnan(np.reshape(r["z"], -1)[no_data]).all()
    # Masked results mask them.
    masked = gascalc.evaluate(np.ma.asarray(np.asarray(args[0], dtype=float)), *args[1:],
                              **options)
    assert list(np.ma.getmaskarray(masked["in_range"]).reshape(-1)) == no_data


def test_a_small_call_gives_the_iterators_results_in_arrays_of_its_own():
    # Contiguous arrays of up to 1024 elements are computed without NumPy's
    # iterator; strided views of the same numbers go through it.
    rows = np.random.default_rng(5).uniform([0.05, 245, 0.64, -0.5, -0.5],
                                            [12.5, 345, 1.07, 15.5, 15.5], size=(1000, 5))
    small = gascalc.evaluate(*(np.ascontiguousarray(c) for c in rows.T), units={"t": "K"})
    doubled = np.repeat(rows, 2, axis=0)
    assert_same_results(small, gascalc.evaluate(*(c[::2] for c in doubled.T), units={"t": "K"}))
    small["z"][:] = 0
    assert (small["k"] != 0).all() and small["limit"].flags.writeable
    assert all(a.base is None and a.flags.owndata for a in small.values())


def f8(values, dtype=np.float64):
    return np.array(values, dtype=dtype)


def unaligned(values):
    raw = np.zeros(len(values) * 8 + 1, np.uint8)[1:].view(np.float64)
    raw[:] = values
    return raw


class Subclass(np.ndarray):
    pass


# Five positional arguments of every kind, some that the entry for plain
# small float64 arrays and Python numbers takes and some that it must leave to
# the general path.
ENTRY_KINDS = [
    [f8([5.0]), f8([300.0]), f8([0.7]), f8([1.0]), f8([1.0])],       # one element
    [f8([5.0, 20, 0.05]), f8(300.0), f8([0.7, 0.7, 1.2]), f8(1.0), f8([1.0, 1, 1])],
    [f8(5.0), f8(300.0), f8(0.7), f8(1.0), f8(1.0)],                  # all 0-d: scalars
    [f8([[5.0, 6], [7, 8]]), f8([[300.0, 301], [302, 303]]), f8(0.7), f8(1.0), f8(2.0)],
    [f8([NAN, 5]), f8([NAN, 300]), f8(0.7), f8(1.0), f8(1.0)],        # a row without data
    [f8([NAN, NAN]), f8([NAN, 300]), f8([NAN, 0.7]), f8([NAN, 1]), f8([NAN, 1])],
    [f8([INF, -INF]), f8([300.0, 300]), f8(0.7), f8(1.0), f8(1.0)],
    [f8([]), f8(300.0), f8(0.7), f8(1.0), f8(1.0)],                   # empty
    [f8([5.0, 6]), f8([300.0]), f8(0.7), f8(1.0), f8(1.0)],           # shapes that broadcast
    [f8([5.0, 6, 7, 8])[::2], f8(300.0), f8(0.7), f8(1.0), f8(1.0)],  # strided
    [unaligned([5.0, 6]), f8(300.0), f8(0.7), f8(1.0), f8(1.0)],
    [f8([5.0], ">f8"), f8([300.0]), f8([0.7]), f8([1.0]), f8([1.0])],
    [f8([5.0], np.float32), f8([300.0]), f8([0.7]), f8([1.0]), f8([1.0])],
    [f8([5.0]).view(Subclass), f8([300.0]), f8([0.7]), f8([1.0]), f8([1.0])],
    [np.ma.array([5.0, 6], mask=[0, 1]), f8([300.0, 300]), f8(0.7), f8(1.0), f8(1.0)],
    [f8([5.0]), 300.0, f8([0.7]), 1, f8([1.0])],                      # numbers with arrays
    [f8([5.0, 6]), 300, 0.7, 2**63 + 1, -(2**70)],
    [f8([5.0, 6]), 300.0, 0.7, 10**400, 1.0],                         # an int past the doubles
    [f8([5.0, 6]), 300.0, 0.7, True, np.float64(1)],
    [f8([5.0, 6]), 300.0, 0.7, NAN, INF],
    [f8([NAN]), NAN, 0.7, 1.0, 1.0],                                  # no data in a row
    [np.linspace(1, 10, 1024), f8(300.0), f8(0.7), f8(1.0), f8(1.0)],  # the largest small call
    [np.linspace(1, 10, 1025), f8(300.0), f8(0.7), f8(1.0), f8(1.0)],  # over one chunk
]


def strided(a):
    """The same values in a strided copy, which no fast path takes."""
    if not isinstance(a, np.ndarray) or a.ndim == 0 or type(a) is not np.ndarray:
        return a
    return np.repeat(a, 2, axis=-1)[..., ::2]


def subclassed(a):
    """The same values as a subclass, which the general reading of arguments
    takes (and then the small evaluation, when the call is small)."""
    return a.view(Subclass) if type(a) is np.ndarray else a


@pytest.mark.parametrize("args", ENTRY_KINDS, ids=range(len(ENTRY_KINDS)))
def test_every_entry_gives_the_same_results_and_types(args):
    # Positional arguments alone, with keywords that change nothing, through
    # the general reading of arguments, and strided (NumPy's iterator, for
    # more than one element): the same dict.
    plain = gascalc.evaluate(*args)
    for other in (gascalc.evaluate(*args, threads=1, units={"t": "K"}, patm=None),
                  gascalc.evaluate(*(subclassed(a) for a in args)),
                  gascalc.evaluate(*(strided(a) for a in args), threads=None)):
        assert list(plain) == list(other)
        for name in plain:
            got, want = plain[name], other[name]
            assert type(got) is type(want), name
            assert np.shape(got) == np.shape(want), name
            assert np.asarray(got).dtype == np.asarray(want).dtype, name
            if isinstance(got, np.ndarray):
                assert got.flags.writeable and got.flags.c_contiguous == want.flags.c_contiguous
            np.testing.assert_array_equal(np.ma.getmaskarray(got), np.ma.getmaskarray(want))
        assert_same_results(plain, other)
    # Each array owns its data, as a ufunc's result does: no two share memory,
    # and one outlives the others and the dict, holding nothing of theirs, and
    # resizes, with the check of references and without.
    arrays = [a for a in plain.values() if type(a) is np.ndarray]
    for a in arrays:
        assert a.base is None and a.flags.owndata
        assert not any(np.shares_memory(a, b) for b in arrays if b is not a)
    z, k = plain["z"], plain["k"]
    del plain, other, arrays
    gascalc.evaluate(*args)
    assert_same_doubles(z, gascalc.evaluate(*args, threads=1)["z"], "z")
    if type(z) is np.ndarray:
        size = z.size
        z.resize(size + 3)
        k.resize(2 * size + 1, refcheck=False)
        want = gascalc.evaluate(*args)
        assert_same_doubles(z[:size], want["z"].reshape(-1), "z resized")
        assert_same_doubles(k[:size], want["k"].reshape(-1), "k resized")
        assert not z[size:].any() and not k[size:].any()  # NumPy zeroes what it adds


def test_every_entry_refuses_the_same_way():
    for bad in (np.array(["5"]), np.array([5j]), np.array([1], "m8[s]")):
        args = (bad, f8([300.0]), f8([0.7]), f8([1.0]), f8([1.0]))
        messages = []
        for call in (lambda: gascalc.evaluate(*args), lambda: gascalc.evaluate(*args, threads=1)):
            with pytest.raises(TypeError) as error:
                call()
            messages.append(str(error.value))
        assert messages[0] == messages[1] and "p must be real numbers" in messages[0]
