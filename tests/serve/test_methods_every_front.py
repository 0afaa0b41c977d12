"""One table of states, by each method, through every front: the library
(gascalc_eval_rows), gascalc-batch, the module (arrays and scalars), the
evaluate endpoint (GET and POST) and the table endpoint of gascalc-serve.
Each gives the same verdict and the same bits of the six results."""

import csv
import json
import math
import os
import subprocess
import urllib.parse
import urllib.request

import numpy as np
import pytest

import gascalc

BATCH = os.environ.get("GASCALC_BATCH_EXE", "build/batch/gascalc-batch")
EVAL_ROWS = os.environ.get("GASCALC_EVAL_ROWS", "build/tests/python/gascalc_eval_rows")
RESULTS = ("z", "zc", "k", "r", "u", "w")

# Inside both methods' limits, inside one only, outside both, and each of the
# gross method's refusals: lighter than methane, no characterisation, hs
# above its range, no density solution at the state.
STATES = [
    (5, 300, 0.7, 1, 1),
    (10, 270, 0.7, 1, 1),
    (0.5, 255, 0.9, 10, 5),
    (0.05, 300, 0.7, 1, 1),
    (5, 250, 0.7, 1, 1),
    (5, 300, 0.95, 20, 1),
    (6, 293.15, 0.663, 0, 20),
    (6, 293.15, 0.663, 30, 0),
    (6, 293.15, 1.083, 0, 0),
    (12, 250.15, 1.083, 0, 20),
    (5, 300, 1.2, 1, 1),
    (11.9, 338.15, 0.9, 14, 10),
]
METHODS = ["nx19", "gross"]


def bits(x):
    """A double's bits; every NaN alike, None (JSON's null) as NaN."""
    x = math.nan if x is None or x == "" else float(x)
    return "nan" if math.isnan(x) else x.hex()


def text(x):
    return repr(float(x))


def verdicts(limits, values):
    """[(limit, six results' bits)] of each row."""
    return [(limit, [bits(v) for v in row]) for limit, row in zip(limits, values)]


def library(method):
    rows = "".join(" ".join(float(v).hex() for v in s) + "\n" for s in STATES)
    out = subprocess.run([EVAL_ROWS, f"method={method}"], input=rows.encode(),
                         capture_output=True, check=True, timeout=30).stdout.decode()
    fields = [line.split() for line in out.splitlines()]
    return verdicts(["" if f[0] == "-" else f[0] for f in fields],
                    [[float.fromhex(v) for v in f[1:]] for f in fields])


def batch(method):
    table = "p,t,den,co2,n2\n" + "".join(",".join(map(text, s)) + "\n" for s in STATES)
    out = subprocess.run([BATCH, "-q", "--method", method], input=table.encode(),
                         capture_output=True, timeout=30).stdout.decode()
    return from_table(out)


def from_table(out):
    """The verdicts of gascalc-batch's output (a reason's comma quoted)."""
    limits, values = [], []
    for line in out.splitlines()[1:]:
        fields = next(csv.reader([line]))
        limits.append(fields[6])
        values.append(fields[7:13])
    return verdicts(limits, values)


def module(method):
    columns = [np.array([s[k] for s in STATES], dtype=float) for k in range(5)]
    r = gascalc.evaluate(*columns, method=method)
    arrays = verdicts(list(r["limit"]), np.column_stack([r[k] for k in RESULTS]))
    scalars = []
    for s in STATES:
        one = gascalc.evaluate(*s, method=method)
        scalars += verdicts([str(one["limit"])], [[one[k] for k in RESULTS]])
    assert scalars == arrays
    return arrays


def evaluate_get(server, method):
    got = []
    for s in STATES:
        query = urllib.parse.urlencode(dict(zip(("p", "t", "den", "co2", "n2"), map(text, s)),
                                            method=method))
        with urllib.request.urlopen(f"{server}/api/v1/evaluate?{query}", timeout=30) as r:
            a = json.loads(r.read())
        assert a["method"] == method
        got += verdicts([a["limit"]], [[a[k] for k in RESULTS]])
    return got


def evaluate_post(server, method):
    body = {name: [s[k] for s in STATES] for k, name in enumerate(("p", "t", "den", "co2", "n2"))}
    body["method"] = method
    request = urllib.request.Request(server + "/api/v1/evaluate", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as r:
        a = json.loads(r.read())
    assert a["method"] == method
    return verdicts(a["limit"], list(zip(*(a[k] for k in RESULTS))))


def table_endpoint(server, method):
    table = "p,t,den,co2,n2\n" + "".join(",".join(map(text, s)) + "\n" for s in STATES)
    request = urllib.request.Request(server + "/api/v1/table?method=" + method,
                                     data=table.encode(), headers={"Content-Type": "text/csv"})
    with urllib.request.urlopen(request, timeout=30) as r:
        return from_table(r.read().decode())


@pytest.mark.parametrize("method", METHODS)
def test_every_front_gives_the_librarys_bits(server, method):
    want = library(method)
    assert [limit for limit, _ in want].count("") >= 4  # some computed, some not
    fronts = {
        "gascalc-batch": batch(method),
        "module": module(method),
        "GET /api/v1/evaluate": evaluate_get(server, method),
        "POST /api/v1/evaluate": evaluate_post(server, method),
        "POST /api/v1/table": table_endpoint(server, method),
    }
    for front, got in fronts.items():
        assert got == want, front


def test_the_methods_differ_where_both_compute():
    nx19, gross = library("nx19"), library("gross")
    both = [i for i, (a, b) in enumerate(zip(nx19, gross)) if a[0] == b[0] == ""]
    assert len(both) >= 3
    for i in both:
        k_nx19, k_gross = float.fromhex(nx19[i][1][2]), float.fromhex(gross[i][1][2])
        assert k_nx19 != k_gross and abs(k_gross / k_nx19 - 1) < 0.01, STATES[i]
    # The gross method's refusals are its own, named.
    assert {gross[i][0] for i in range(6, 10)} == {"methane", "characterisation", "hs", "solution"}
