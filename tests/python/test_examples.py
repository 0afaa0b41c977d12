"""The example scripts run on their sample data."""
import os
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd

from support import RESULTS, assert_same_doubles, library

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples")
ARCHIVE = os.path.join(EXAMPLES, "archive-cp1251.csv")
DIALECT = {"sep": ";", "decimal": ",", "encoding": "cp1251"}
INPUTS = ["Давление, кгс/см2", "Температура, °С", "Ратм, мм рт. ст."]


def run_example(*args):
    subprocess.run([sys.executable, os.path.join(EXAMPLES, args[0]), *map(str, args[1:])],
                   check=True, timeout=60)


def test_csv_archive_adds_the_results_in_the_archives_dialect(tmp_path):
    run_example("csv_archive.py", ARCHIVE, tmp_path / "out.csv", "--den", "0.72", "--co2", "1.4")
    given_lines = open(ARCHIVE, "rb").read().split(b"\r\n")
    lines = open(tmp_path / "out.csv", "rb").read().split(b"\r\n")
    assert lines[0] == given_lines[0] + ";in_range;limit;z;zc;k;r;u;w".encode("cp1251")
    assert len(lines) == len(given_lines) and lines[-1] == b""
    # The archive's own fields first, the verdict as 1 or 0 after them; a row
    # without data is a gap, as gascalc-batch writes it: nothing after them.
    for given, line in zip(given_lines[1:-1], lines[1:-1]):
        fields = line.split(b";")
        assert fields[:2] == given.split(b";")[:2]
        if given.endswith(b";;;"):
            assert fields[5:] == [b""] * 8
        else:
            assert fields[5] in (b"1", b"0")

    given = pd.read_csv(ARCHIVE, **DIALECT)
    table = pd.read_csv(tmp_path / "out.csv", **DIALECT, keep_default_na=False, na_values=[""],
                        float_precision="round_trip")
    pd.testing.assert_frame_equal(table[given.columns], given)
    # The library's conversion of the same rows, read back exactly.
    rows = np.column_stack([given[INPUTS[0]], given[INPUTS[1]], np.full(len(given), 0.72),
                            np.full(len(given), 1.4), np.full(len(given), 0.9), given[INPUTS[2]]])
    want = library(rows, {"p": "kgf/cm2", "t": "C", "patm": "mmHg"})
    gap = given[INPUTS].isna().all(axis=1).to_numpy()
    assert gap.sum() == 1
    assert table["limit"][gap].isna().all() and table["in_range"][gap].isna().all()
    assert list(table["limit"][~gap].fillna("")) == list(want["limit"][~gap])
    assert list(table["in_range"][~gap]) == [int(v == "") for v in want["limit"][~gap]]
    assert 0 < table["in_range"].sum() < len(table)
    for name in RESULTS:
        assert_same_doubles(table[name].to_numpy(np.float64), want[name], name)


def test_dask_archives_gives_each_archive_the_same_table(tmp_path):
    for name in ("a.csv", "b.csv"):
        shutil.copy(ARCHIVE, tmp_path / name)
    run_example("dask_archives.py", tmp_path / "*.csv", tmp_path / "out")
    run_example("csv_archive.py", ARCHIVE, tmp_path / "one.csv")
    one = open(tmp_path / "one.csv", "rb").read()
    assert sorted(os.listdir(tmp_path / "out")) == ["0.csv", "1.csv"]
    for name in ("0.csv", "1.csv"):
        assert open(tmp_path / "out" / name, "rb").read() == one


def test_figure_is_written(tmp_path):
    run_example("k_vs_pressure.py", tmp_path / "k.png")
    with open(tmp_path / "k.png", "rb") as png:
        assert png.read(8) == b"\x89PNG\r\n\x1a\n"


def test_the_method_archives_are_what_their_script_writes(tmp_path):
    # Each corrector's K is the module's by its method, rounded as it logs
    # it: the committed archives are the script's bytes.
    run_example("make_method_archives.py", tmp_path)
    for method in ("gross", "nx19"):
        name = f"corrector-archive-{method}-cp1251.csv"
        assert (tmp_path / name).read_bytes() == open(os.path.join(EXAMPLES, name), "rb").read()
