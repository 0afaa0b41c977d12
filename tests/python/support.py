"""Other paths to the same numbers: the console program and the library itself.

The built executables come from the environment that CTest sets:
GASCALC_EXE (the console program) and GASCALC_EVAL_ROWS (the library's
results for rows of input, in hexadecimal).
"""
import os
import re
import subprocess

import numpy as np

RESULTS = ("z", "zc", "k", "r", "u", "w")
# The console program's labels of the six results, in its order.
LABELS = {"Z": "z", "ZC": "zc", "K": "k", "R": "r", "U": "u", "W": "w"}
ACCEPTED = " Метод работает".encode("cp866")
REJECTED = " Метод не работает".encode("cp866")


def console_report(p, t, den, co2, n2):
    """The console program's report on one row: None when it rejects the row,
    else {result name: printed text}."""
    line = " ".join(repr(float(v)) for v in (p, t, den, co2, n2)) + "\n"
    run = subprocess.run([os.environ["GASCALC_EXE"]], input=line.encode(),
                         capture_output=True, check=True, timeout=10)
    lines = run.stdout.split(b"\n")
    assert lines[-1] == b"", run.stdout
    if lines[0] == REJECTED:
        assert lines[1:] == [b""], run.stdout
        return None
    assert lines[0] == ACCEPTED, run.stdout
    report = {}
    for raw in lines[1:-1]:
        label, value = raw.decode("ascii").split("=")
        report[LABELS[label.strip()]] = value.strip()
    return report


def console_text(value):
    """A double as the console program prints it: nine significant digits,
    a three-digit exponent, INF and NAN."""
    text = "%.9G" % value
    return re.sub(r"E([+-])(\d\d)$", r"E\g<1>0\2", text)


def library(rows, units=None, method="nx19"):
    """The library's evaluation of rows (an array of shape (n, 5): p, t, den,
    co2, n2; (n, 6) with patm when units names patm's unit) by `method`,
    converted from `units` ({input name: unit}) when given: {"limit": array
    of str, result name: float64 array}."""
    units = units or {}
    rows = np.asarray(rows, dtype=np.float64).reshape(-1, 6 if "patm" in units else 5)
    text = "".join(" ".join(float(v).hex() for v in row) + "\n" for row in rows)
    command = [os.environ["GASCALC_EVAL_ROWS"], f"method={method}",
               *(f"{k}={u}" for k, u in units.items())]
    run = subprocess.run(command, input=text.encode(),
                         capture_output=True, check=True, timeout=60)
    fields = [line.split() for line in run.stdout.decode().splitlines()]
    assert len(fields) == len(rows)
    out = {"limit": np.array(["" if f[0] == "-" else f[0] for f in fields],
                             dtype="<U3" if method == "nx19" else "<U16")}
    for i, name in enumerate(RESULTS):
        out[name] = np.array([float.fromhex(f[i + 1]) for f in fields])
    return out


def assert_same_doubles(got, want, what=""):
    """Equal bit for bit, except that any NaN equals any NaN."""
    got = np.asarray(got, dtype=np.float64)
    want = np.asarray(want, dtype=np.float64)
    assert got.shape == want.shape, what
    nan = np.isnan(want)
    assert np.array_equal(np.isnan(got), nan), f"{what}: NaN at other places"
    bad = np.flatnonzero(got[~nan].view(np.uint64) != want[~nan].view(np.uint64))
    assert bad.size == 0, (f"{what}: {bad.size} differ, first {got[~nan][bad[0]]!r} "
                           f"instead of {want[~nan][bad[0]]!r}")


def assert_same_results(got, want):
    """Two dicts of evaluate's results equal: limits and doubles bit for bit."""
    np.testing.assert_array_equal(got["limit"], want["limit"])
    for name in RESULTS:
        assert_same_doubles(got[name], want[name], name)
