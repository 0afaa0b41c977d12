#!/usr/bin/env python3
"""Adds the gas properties to a metering archive as a Russian spreadsheet saves it.

    python3 examples/csv_archive.py examples/archive-cp1251.csv [out.csv]
                                    [--den 0.7123] [--co2 1.1] [--n2 0.9]

The archive is Windows-1251 text with ';' between fields, decimal commas and
CR LF line ends, one row an hour: a date, a time, the gauge pressure in
kgf/cm2, the temperature in °C and the atmospheric pressure in mm Hg, under
the header names in COLUMNS. The gas analysis -- standard density (kg/m3),
CO2 and N2 (mole percent) -- is the month's lab value, given on the command
line. gascalc converts the units itself, with gascalc-batch's arithmetic:
p + patm in MPa, t + 273.15.

The script adds the columns in_range (1 or 0, as gascalc-batch writes it),
limit, z, zc, k, r, u and w, and writes the table in the archive's own
dialect and encoding to out.csv, or to standard output. A row outside the
limits of the method, or with an empty cell, keeps its place: in_range is 0
there, limit names the quantity at fault, and the results are empty. A row
with every cell empty (an outage) has no data: all its result fields are
empty, as gascalc-batch writes a gap.
"""
import argparse
import sys

import pandas as pd

import gascalc

# Header name -> gascalc's input, and that input's unit.
COLUMNS = {"Давление, кгс/см2": "p", "Температура, °С": "t", "Ратм, мм рт. ст.": "patm"}
UNITS = {"p": "kgf/cm2", "t": "°С", "patm": "мм рт. ст."}
DIALECT = {"sep": ";", "decimal": ",", "encoding": "cp1251"}


def read_archive(path):
    """The archive as a DataFrame, numbers read with decimal commas."""
    return pd.read_csv(path, **DIALECT, dtype={"Дата": str, "Время": str})


def add_results(archive, den, co2, n2, threads=None):
    """The archive with the result columns of gascalc.evaluate appended."""
    inputs = {COLUMNS[name]: archive[name] for name in COLUMNS}
    results = gascalc.evaluate(inputs["p"], inputs["t"], den, co2, n2, patm=inputs["patm"],
                               units=UNITS, threads=threads)
    # 1 or 0; missing (an empty field) where the row has no data.
    results["in_range"] = results["in_range"].astype("Int8")
    return archive.join(results)


def write_archive(table, out):
    """The table in the archive's dialect; every result in full (shortest
    digits that read back exactly), an empty field for NaN."""
    table.to_csv(out, **DIALECT, index=False, lineterminator="\r\n")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("archive")
    parser.add_argument("out", nargs="?")
    parser.add_argument("--den", type=float, default=0.7123, help="kg/m3")
    parser.add_argument("--co2", type=float, default=1.1, help="mole percent")
    parser.add_argument("--n2", type=float, default=0.9, help="mole percent")
    args = parser.parse_args(argv[1:])
    table = add_results(read_archive(args.archive), args.den, args.co2, args.n2)
    if args.out is None:
        sys.stdout.flush()
        write_archive(table, sys.stdout.buffer)
    else:
        write_archive(table, args.out)


if __name__ == "__main__":
    main(sys.argv)
