#!/usr/bin/env python3
"""Adds the gas properties to many metering archives at once, with Dask.

    python3 examples/dask_archives.py 'archives/*.csv' out-dir
                                      [--den 0.7123] [--co2 1.1] [--n2 0.9]

Every archive is one in csv_archive.py's format (Windows-1251, ';', decimal
commas, gauge pressure in kgf/cm2, °C); each becomes a partition, and Dask
computes the partitions on its worker threads. Each of those calls gascalc
with threads=1: Dask's workers are the parallelism already, and a call on
every processor from every worker would only multiply the threads. The
results go to out-dir, one file per archive, in the archives' dialect.
"""
import argparse
import os
import sys

import dask.dataframe as dd
from dask.dataframe.utils import make_meta

from csv_archive import DIALECT, add_results


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("archives", help="a glob pattern of archive files")
    parser.add_argument("out_dir")
    parser.add_argument("--den", type=float, default=0.7123, help="kg/m3")
    parser.add_argument("--co2", type=float, default=1.1, help="mole percent")
    parser.add_argument("--n2", type=float, default=0.9, help="mole percent")
    args = parser.parse_args(argv[1:])
    archives = dd.read_csv(args.archives, **DIALECT, dtype={"Дата": str, "Время": str},
                           blocksize=None)  # a partition per file
    # The results' columns from an archive of no rows: Dask would otherwise
    # guess them by calling add_results on made-up values (an atmospheric
    # pressure of 1 mmHg, which gascalc refuses).
    meta = add_results(make_meta(archives), args.den, args.co2, args.n2)
    tables = archives.map_partitions(add_results, args.den, args.co2, args.n2, threads=1,
                                     meta=meta)
    os.makedirs(args.out_dir, exist_ok=True)
    tables.to_csv(os.path.join(args.out_dir, "*.csv"), **DIALECT, index=False,
                  lineterminator="\r\n", compute_kwargs={"scheduler": "threads"})


if __name__ == "__main__":
    main(sys.argv)
