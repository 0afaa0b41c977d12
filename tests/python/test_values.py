"""The module's numbers against the console program's digits and the
library's doubles."""
import re

import numpy as np
import pytest

import gascalc
from support import (RESULTS, assert_same_doubles, assert_same_results, console_report,
                     console_text, library)

# p (MPa), t (K), den (kg/m3), co2 and n2 (%) -> the first limit that fails.
ROWS = [
    (5, 300, 0.7, 1, 1, ""),                  # the typical input, region 1
    (0.1, 293.15, 0.7, 0, 0, ""),             # region 2, low-pressure viscosity
    (12, 340, 1.0, 0, 0, ""),                 # region 3
    (7.5, 280, 0.75, 2, 3, ""),               # region 2
    (3, 260, 1.0, 0, 0, ""),                  # no region
    (0.5, 300, 0.7, 1, 1, ""),                # corrected viscosity from 0.5 on
    (0.4999, 300, 0.7, 1, 1, ""),             # low-pressure viscosity below
    (5, 250.4932125, 1.05, 0, 0, ""),         # t == tk: U infinite
    (5, 250, 1.05, 0, 0, ""),                 # just below tk: U NaN
    (0.1, 250, 0.66, 0, 0, ""),               # every lower bound
    (12, 340, 1.05, 15, 15, ""),              # every upper bound
    (5, 300, 0.6599999, 1, 1, "den"),
    (5, 300, 1.0500001, 1, 1, "den"),
    (5, 300, 0.7, 1, 15.000001, "n2"),
    (5, 300, 0.7, 1, -1e-9, "n2"),
    (5, 300, 0.7, 15.000001, 1, "co2"),
    (5, 300, 0.7, -1e-9, 1, "co2"),
    (5, 249.9999, 0.7, 1, 1, "t"),
    (5, 340.0001, 0.7, 1, 1, "t"),
    (0.0999999, 300, 0.7, 1, 1, "p"),
    (12.000001, 300, 0.7, 1, 1, "p"),
    (20, 400, 0.5, 20, 20, "den"),            # all out: den is checked first,
    (20, 400, 0.7, 20, 20, "n2"),             # then n2,
    (20, 400, 0.7, 20, 1, "co2"),             # co2,
    (20, 400, 0.7, 1, 1, "t"),                # t, and p last
]


@pytest.mark.parametrize("row", ROWS, ids=lambda r: " ".join(map(str, r)))
def test_values_are_the_console_programs(row):
    *inputs, limit = row
    got = gascalc.evaluate(*inputs)
    report = console_report(*inputs)
    assert str(got["limit"]) == limit
    assert bool(got["in_range"]) == (report is not None)
    if report is None:
        assert all(np.isnan(got[name]) for name in RESULTS)
    else:
        assert {name: console_text(got[name]) for name in RESULTS} == report
    assert_same_results({k: np.reshape(v, 1) for k, v in got.items()}, library([inputs]))


def test_infinite_viscosity_and_nan_viscosity_inside_the_limits():
    r = gascalc.evaluate(5, [250.4932125, 250], 1.05, 0, 0)
    assert r["in_range"].all()
    assert np.isposinf(r["u"][0]) and np.isnan(r["u"][1])
    assert np.isfinite(r["z"]).all()


def random_rows(n, seed):
    """Rows over a box a little larger than the limits, bounds included."""
    rng = np.random.default_rng(seed)
    low = np.array([0.05, 245, 0.64, -0.5, -0.5])
    high = np.array([12.5, 345, 1.07, 15.5, 15.5])
    rows = rng.uniform(low, high, size=(n, 5))
    bounds = np.array([[0.1, 250, 0.66, 0, 0], [12, 340, 1.05, 15, 15]])
    pick = rng.integers(0, 2, size=(n // 10, 5))
    rows[: n // 10] = np.where(rng.random((n // 10, 5)) < 0.5, bounds[pick, range(5)],
                               rows[: n // 10])
    return rows


def test_random_rows_are_the_librarys_bit_for_bit():
    rows = random_rows(20000, seed=11)
    got = gascalc.evaluate(*rows.T)
    assert 0.3 < got["in_range"].mean() < 0.9
    assert_same_results(got, library(rows))
    np.testing.assert_array_equal(got["in_range"], got["limit"] == "")


def test_large_array_equals_element_by_element_calls():
    rows = random_rows(10000, seed=12).reshape(100, 100, 5)
    whole = gascalc.evaluate(*np.moveaxis(rows, -1, 0))
    for name in ("in_range", "limit") + RESULTS:
        one_by_one = np.array([gascalc.evaluate(*row)[name] for row in rows.reshape(-1, 5)])
        if name in RESULTS:
            assert_same_doubles(whole[name].ravel(), one_by_one, name)
        else:
            np.testing.assert_array_equal(whole[name].ravel(), one_by_one)


def test_the_limits_in_the_docstring_are_where_the_module_draws_them():
    lines = re.findall(r"^    (nx19|gross|    ) +(\w+) +(?:over )?([\d.]+) to ([\d.]+) "
                       r"(kg/m3|mole percent|K|MPa)$", gascalc.evaluate.__doc__, re.M)
    methods = []
    for method, name, lower, upper, _ in lines:
        if method.strip():
            methods.append((method, []))
        methods[-1][1].append((name, float(lower), float(upper)))
    assert [(m, [name for name, *_ in rows]) for m, rows in methods] == [
        ("nx19", ["den", "n2", "co2", "t", "p"]), ("gross", ["p", "t", "den", "co2", "n2"])]
    typical = {"p": 5, "t": 300, "den": 0.7, "co2": 1, "n2": 1}
    for name, lower, upper in methods[0][1]:
        for value, inside in [(lower, True), (upper, True), (upper * 1.001, False)]:
            r = gascalc.evaluate(**{**typical, name: value})
            assert bool(r["in_range"]) is inside and r["limit"] == ("" if inside else name), \
                (name, value)
    # The gross method's bounds are written to six digits: just beyond them
    # the limit is named, whatever the analysis.
    for name, lower, upper in methods[1][1]:
        for value in [upper * 1.001] + ([lower * 0.999] if lower > 0 else []):
            r = gascalc.evaluate(**{**typical, name: value}, method="gross")
            assert not r["in_range"] and r["limit"] == name, (name, value)