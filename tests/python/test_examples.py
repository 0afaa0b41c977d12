"""The example scripts run on their sample data."""
import os
import subprocess
import sys

import numpy as np
import pandas as pd

import gascalc
from support import RESULTS, assert_same_doubles

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")


def run_example(*args):
    subprocess.run([sys.executable, os.path.join(EXAMPLES, args[0]), *args[1:]], check=True,
                   timeout=60)


def test_csv_archive_adds_the_result_columns(tmp_path):
    archive = os.path.join(EXAMPLES, "archive.csv")
    run_example("csv_archive.py", archive, tmp_path / "out.csv")
    given = pd.read_csv(archive)
    table = pd.read_csv(tmp_path / "out.csv", keep_default_na=False, na_values=[""],
                        float_precision="round_trip")
    assert list(table.columns) == list(given.columns) + ["in_range", "limit", *RESULTS]
    pd.testing.assert_frame_equal(table[given.columns], given)
    want = gascalc.evaluate(*(given[c] for c in ["p", "t", "den", "co2", "n2"]))
    assert list(table["limit"].fillna("")) == list(want["limit"])
    assert list(table["in_range"]) == list(want["in_range"])
    assert 0 < table["in_range"].sum() < len(table)
    for name in RESULTS:  # written in full, read back exactly
        assert_same_doubles(table[name].to_numpy(np.float64), want[name], name)


def test_figure_is_written(tmp_path):
    run_example("k_vs_pressure.py", tmp_path / "k.png")
    with open(tmp_path / "k.png", "rb") as png:
        assert png.read(8) == b"\x89PNG\r\n\x1a\n"
