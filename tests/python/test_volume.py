"""evaluate(..., v=...): vc bit for bit against its formula as written, with
units and a gauge pressure, on scalars, arrays, masked arrays and Series."""

import math

import numpy as np
import pandas as pd

import gascalc


def vc_formula(v, p, t, k):
    # Python's floats are IEEE doubles, each operation rounded in this order.
    return v * p / 0.101325 * 293.15 / t / k


def test_vc_against_its_formula():
    rows = [  # p kPa gauge, patm kPa, t °C, v m3
        (450.0, 99.3, 5.5, 120.25),
        (1200.5, 101.35, -10.0, 3.0),
        (50.0, 97.46, 25.75, 0.0),
    ]
    p, patm, t, v = (np.array(c) for c in zip(*rows))
    r = gascalc.evaluate(p, t, 0.7, 1.2, 0.8, patm=patm, v=v, units={"p": "kPa", "t": "C"})
    for i, (pi, ai, ti, vi) in enumerate(rows):
        p_mpa = pi / 1000 + ai / 1000
        want = vc_formula(vi, p_mpa, ti + 273.15, float(r["k"][i]))
        assert float(r["vc"][i]).hex() == want.hex()
        one = gascalc.evaluate(pi, ti, 0.7, 1.2, 0.8, patm=ai, v=vi, units={"p": "kPa", "t": "C"})
        assert float(one["vc"]).hex() == want.hex()


def test_vc_outside_the_limits_masked_and_series():
    r = gascalc.evaluate([5, 20], 300, 0.7, 1, 1, v=[10, 10])
    assert math.isnan(r["vc"][1]) and not math.isnan(r["vc"][0])
    assert "vc" not in gascalc.evaluate(5, 300, 0.7, 1, 1)
    m = gascalc.evaluate(np.ma.array([5, 6], mask=[0, 0]), 300, 0.7, 1, 1,
                         v=np.ma.array([10, 10], mask=[0, 1]))
    assert list(m["vc"].mask) == [False, True]
    s = gascalc.evaluate(pd.Series([5.0, 6.0], index=["a", "b"]), 300, 0.7, 1, 1,
                         v=pd.Series([1.0, 2.0], index=["a", "b"]), threads=1)
    assert list(s.columns)[-1] == "vc"
    assert s["vc"]["a"] == vc_formula(1.0, 5.0, 300.0, s["k"]["a"])
