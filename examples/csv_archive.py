#!/usr/bin/env python3
"""Adds the gas properties to a CSV archive of metering data.

    python3 examples/csv_archive.py examples/archive.csv [out.csv]

The archive has a column per input quantity -- p (MPa), t (K), den (kg/m3),
co2 and n2 (mole percent) -- and any others (here a time stamp), which are
kept. The script adds the columns in_range, limit, z, zc, k, r, u and w and
writes the table to out.csv, or to standard output. A row outside the limits
of the method, or with an empty cell, keeps its place: in_range is False there,
limit names the quantity at fault, and the results are empty.
"""
import sys

import pandas as pd

import gascalc


def add_results(archive):
    """The archive with the result columns of gascalc.evaluate appended."""
    results = gascalc.evaluate(archive["p"], archive["t"], archive["den"], archive["co2"],
                               archive["n2"])
    return archive.join(pd.DataFrame(results, index=archive.index))


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    table = add_results(pd.read_csv(argv[1]))
    table.to_csv(argv[2] if len(argv) == 3 else sys.stdout, index=False)


if __name__ == "__main__":
    main(sys.argv)
