"""units= and patm=: the table tool's unit names and arithmetic, bit for bit."""
import collections
import re
import types

import numpy as np
import pandas as pd
import pytest

import gascalc
from support import assert_same_results, library

TYPICAL = dict(p=5.0, t=300.0, den=0.7, co2=1.0, n2=1.0)
RNG = np.random.default_rng(8)

# input, unit spelling, values in that unit: each computed as the library
# converts and computes it (its own tests pin the arithmetic).
UNITS = [
    ("p", "MPa", [0.1, 5, 12]),
    ("p", "kPa", [100, 4898.675, 12000.5]),
    ("p", "кПа", [100, 4898.675]),
    ("p", "Pa", [1e5, 4.9e6]),
    ("p", "bar", [1, 49.3, 120]),
    ("p", "kgf/cm2", [1.02, 51, 122.3]),
    ("p", "кгс/см²", [51]),
    ("p", "atm", [1, 49.3]),
    ("p", "mm Hg", [760, 37000]),
    ("p", "мм рт. ст.", [37000]),
    ("p", "psi", [14.7, 725]),
    ("p", "hPa", [50000, 1013.25]),
    ("p", "мбар", [49000]),
    ("p", "атм.", [49.3]),           # a final period
    ("p", "ата", [51]),              # kgf/cm2, absolute
    ("t", "K", [250, 300]),
    ("t", "C", [-23.15, 26.85, 66.85]),
    ("t", "°С", [26.85]),           # a Cyrillic С
    ("t", "degC", [5.3]),
    ("t", "oC", [26.85]),
    ("t", "F", [-10, 80.33, 152]),
    ("den", "kg/m3", [0.7, 1.05]),
    ("den", "кг/м³", [0.7]),
    ("co2", "%", [0, 1, 15]),
    ("n2", "mol%", [0, 1, 15]),
    ("co2", "доля", [0.01, 0.15]),
]
INPUTS = ("p", "t", "den", "co2", "n2")


@pytest.mark.parametrize("name,unit,values", UNITS, ids=lambda v: str(v)[:12])
def test_each_unit_is_the_librarys_conversion(name, unit, values):
    given = np.array(values, dtype=np.float64)
    got = gascalc.evaluate(**{**TYPICAL, name: given}, units={name: unit})
    rows = np.tile([TYPICAL[k] for k in INPUTS], (len(given), 1))
    rows[:, INPUTS.index(name)] = given
    # The library's plain unit for a spelling that also says absolute.
    assert_same_results(got, library(rows, {name: {"ата": "kgf/cm2"}.get(unit, unit)}))
    assert got["in_range"].any()


@pytest.mark.parametrize("name", ["co2", "n2"])
@pytest.mark.parametrize("unit", ["fraction", "д.е.", "mole fraction"])
def test_a_fraction_is_the_formulas_fraction_itself(name, unit):
    percent = np.array([0, 1, 7.3, 15, 15.01])
    fraction = percent / 100                    # what percent becomes inside
    got = gascalc.evaluate(**{**TYPICAL, name: fraction}, units={name: unit})
    assert_same_results(got, gascalc.evaluate(**{**TYPICAL, name: percent}))
    # Not divided again: a fraction of 1 (100 %) is outside the limits.
    assert gascalc.evaluate(**{**TYPICAL, name: 1.0}, units={name: unit})["limit"] == name


# patm, its unit (None: p's), p's unit (None: MPa); the library converts
# each and adds them.
GAUGE = [
    (0.101325, None, None),
    (101.325, None, "kPa"),
    (760.0, "mmHg", "kgf/cm2"),
    (np.linspace(0.095, 0.105, 6), "MPa", "bar"),
    (pd.Series(np.linspace(95, 105, 6)), "kPa", None),
]


@pytest.mark.parametrize("patm,patm_unit,p_unit", GAUGE, ids=range(len(GAUGE)))
def test_gauge_pressure_is_p_plus_patm_each_converted(patm, patm_unit, p_unit):
    p = RNG.uniform(0.05, 12, 6) * {None: 1, "kPa": 1000, "kgf/cm2": 10.2, "bar": 10}[p_unit]
    units = {k: u for k, u in (("p", p_unit), ("patm", patm_unit)) if u is not None}
    got = gascalc.evaluate(p, 300, 0.7, 1, 1, patm=patm, units=units)
    patm_column = np.broadcast_to(np.asarray(patm, dtype=np.float64), p.shape)
    rows = np.column_stack([p, np.full_like(p, 300), np.full_like(p, 0.7), np.ones_like(p),
                            np.ones_like(p), patm_column])
    assert_same_results(got, library(rows, {"p": p_unit or "MPa",
                                            "patm": patm_unit or p_unit or "MPa"}))
    assert isinstance(got, pd.DataFrame) == isinstance(patm, pd.Series)


# A unit of p that says its kind, as the table tool reads it: gauge with
# patm, absolute without, each the plain unit's arithmetic.
@pytest.mark.parametrize("said,plain,patm", [
    ("barg", "bar", 1.01325),
    ("kPa(g)", "kPa", 101.325),
    ("ати", "kgf/cm2", 1.033),
    ("psia", "psi", None),
    ("MPa(a)", "MPa", None),
])
def test_a_unit_that_says_the_kind_of_pressure(said, plain, patm):
    p = np.array([0.5, 5, 11]) * {"bar": 10, "kPa": 1000, "kgf/cm2": 10.2, "psi": 145,
                                  "MPa": 1}[plain]
    units = {"p": said} if patm is None else {"p": said, "patm": plain}
    got = gascalc.evaluate(p, 300, 0.7, 1, 1, patm=patm, units=units)
    plain_units = {"p": plain} if patm is None else {"p": plain, "patm": plain}
    assert_same_results(got, gascalc.evaluate(p, 300, 0.7, 1, 1, patm=patm, units=plain_units))
    assert got["in_range"].all()


def test_units_are_the_librarys_conversion_bit_for_bit():
    n = 3000
    rows = np.column_stack([RNG.uniform(-5, 125, n), RNG.uniform(-25, 70, n),
                            RNG.uniform(0.64, 1.07, n), RNG.uniform(0, 0.16, n),
                            RNG.uniform(-0.5, 16, n), RNG.uniform(0.9, 1.1, n)])
    units = {"p": "bar", "t": "°C", "co2": "fraction", "patm": "atm"}
    got = gascalc.evaluate(*rows[:, :5].T, patm=rows[:, 5], units=units)
    assert 0.2 < got["in_range"].mean() < 0.9
    assert_same_results(got, library(rows, units))
    no_patm = {k: v for k, v in units.items() if k != "patm"}
    assert_same_results(gascalc.evaluate(*rows[:, :5].T, units=no_patm),
                        library(rows[:, :5], no_patm))


def test_patm_broadcasts_and_none_is_absolute():
    r = gascalc.evaluate(4.9, 300, 0.7, 1, 1, patm=[[0.1], [0.1013]], units={})
    assert r["z"].shape == (2, 1)
    assert_same_results(gascalc.evaluate(5, 300, 0.7, 1, 1, patm=None),
                        gascalc.evaluate(5, 300, 0.7, 1, 1))


@pytest.mark.parametrize("units,patm,error,message", [
    ({"p": "furlong"}, None, ValueError, "unknown unit 'furlong' for p; p takes MPa, "
                                         "kPa, hPa, Pa, bar, mbar, kgf/cm2, atm, mmHg, psi"),
    ({"p": "barg"}, None, ValueError, "p's unit 'barg' says gauge pressure, which needs patm"),
    ({"p": "psia"}, 0.1, ValueError, "p's unit 'psia' says absolute pressure, but patm is "
                                     "given"),
    ({"patm": "mbarg"}, 0.1, ValueError, "'mbarg' says gauge pressure, but only p is absolute "
                                         "or gauge"),
    ({"t": "kPa"}, None, ValueError, "kPa is not a temperature unit; t takes K, C, F"),
    ({"den": "g/l"}, None, ValueError, "unknown unit 'g/l' for den; den takes kg/m3"),
    ({"co2": "ppm"}, None, ValueError, "unknown unit 'ppm' for co2; co2 takes %, "
                                       "fraction"),
    ({"pressure": "kPa"}, None, ValueError, "units names an unknown input 'pressure'; the "
                                            "inputs are p, t, den, co2, n2, patm, v"),
    ({"P": "kPa"}, None, ValueError, "units names an unknown input 'P'"),
    ({"patm": "kPa"}, None, ValueError, "units gives a unit for patm, but patm is not given"),
    ({"patm": "C"}, 0.1, ValueError, "C is not a pressure unit; patm takes MPa"),
    ({"p": 1000}, None, TypeError, "units must map input names to unit names"),
    ("kPa", None, TypeError, "units must be a dict"),
    ([("p", "kPa")], None, TypeError, "units must be a dict"),
    (pd.Series({"p": "kPa"}), None, TypeError, "units must be a dict (or another "
                                               "collections.abc.Mapping)"),
    # Shown as Python shows them, not with the NUL or newline as '?'.
    ({"p": "kPa\0"}, None, ValueError, "unknown unit 'kPa\\x00' for p"),
    ({"p\n": "kPa"}, None, ValueError, "units names an unknown input 'p\\n'"),
    ({"t": "°" * 50}, None, ValueError, "unknown unit '" + "°" * 40 + "'... for t"),
])
def test_bad_units_are_errors_that_name_them(units, patm, error, message):
    for p in (5.0, [5.0, 6.0]):
        with pytest.raises(error, match="gascalc.evaluate: " + re.escape(message)):
            gascalc.evaluate(p, 300, 0.7, 1, 1, patm=patm, units=units)


# What the library refuses in an element (a patm that is no atmospheric
# pressure, a negative v) is a ValueError for the call, in the library's
# words with the fix as units= spells it; an array's first such element is
# named, however many threads compute.
@pytest.mark.parametrize("patm,units,v,message", [
    (1, None, None, "1 MPa is not an atmospheric pressure (0.05 to 0.115 MPa); in bar? "
                    "units={'patm': 'bar'}"),
    (750, {"p": "kgf/cm2"}, None, "750 kgf/cm2 is not an atmospheric pressure (0.05 to "
                                  "0.115 MPa); in mmHg? units={'patm': 'mmHg'}"),
    (0.0125, None, None, "0.0125 MPa is not an atmospheric pressure (0.05 to 0.115 MPa)"),
    # Of many elements, chunks on several threads: the first refused.
    (np.where(np.isin(np.arange(5000), [1200, 4000]), [1] * 2500 + [750] * 2500, 0.1), None,
     None, "1 MPa is not an atmospheric pressure"),
    (None, None, -3, "-3 is no volume: a working volume is not negative"),
])
def test_refused_elements_are_errors_that_say_the_fix(patm, units, v, message):
    for p in (4.0, np.full(np.shape(patm) or 3, 4.0)):
        for threads in (1, 2):
            with pytest.raises(ValueError, match=re.escape("gascalc.evaluate: " + message)):
                gascalc.evaluate(p, 300, 0.7, 1, 1, patm=patm, v=v, units=units, threads=threads)
    # An atmospheric pressure in the unit said is computed.
    ok = gascalc.evaluate(40, 300, 0.7, 1, 1, patm=750, units={"p": "kgf/cm2", "patm": "mmHg"})
    assert ok["in_range"]


class Units(collections.abc.Mapping):
    """A mapping that is no dict: its items through keys() and []."""

    def __init__(self, items):
        self.items_ = dict(items)

    def __getitem__(self, name):
        return self.items_[name]

    def __iter__(self):
        return iter(self.items_)

    def __len__(self):
        return len(self.items_)


# Any collections.abc.Mapping -> the results of the dict of its items.
MAPPINGS = [Units, types.MappingProxyType, collections.OrderedDict,
            lambda items: collections.ChainMap({"p": "bar"}, dict(items))]


@pytest.mark.parametrize("mapping", MAPPINGS, ids=range(len(MAPPINGS)))
def test_any_mapping_is_read_as_the_dict_of_its_items(mapping):
    units = {"p": "bar", "t": "C", "patm": "kPa"}
    for p in (49.0, [49.0, 20.0]):
        assert_same_results(gascalc.evaluate(p, 26.85, 0.7, 1, 1, patm=101.325,
                                             units=mapping(units)),
                            gascalc.evaluate(p, 26.85, 0.7, 1, 1, patm=101.325, units=units))
