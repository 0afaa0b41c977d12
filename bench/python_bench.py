#!/usr/bin/env python3
"""The Python module's array call against a plain C++ loop, in one process.

    PYTHONPATH=<build>/python python3 bench/python_bench.py <build>/bench/libgascalc_python_loop.so

Makes 10^6 rows over a box a little larger than the method's limits (about
85 in 100 inside them) and times, alternately on the same thread, the C++
loop (gascalc_plain_loop, loaded with ctypes: gascalc::evaluate over an array
of records into a new vector of results) and gascalc.evaluate on the same
rows as five contiguous float64 columns. Both times include allocating the
results, and the two checksums of the results must agree. The ratio is the
median of the rounds' ratios. Then the cost of one scalar call,
evaluate(5.0, 300.0, 0.7, 1.0, 1.0), next to that of one element of the array
call. Prints one figure a line, "name value"; ROUNDS (default 15) rounds.
"""
import ctypes
import os
import statistics
import sys
import time
import timeit

import numpy as np

import gascalc

N = 1_000_000


def rows(n):
    rng = np.random.default_rng(2026)
    low = np.array([0.1, 250, 0.66, 0, 0])
    high = np.array([12, 340, 1.05, 15, 15])
    span = high - low
    return rng.uniform(low - span / 60, high + span / 60, size=(n, 5))


def checksum(r):
    """Rows in range and the sum of the results' bit patterns, modulo 2^64."""
    total = 0
    for name in ("z", "zc", "k", "r", "u", "w"):
        total += int(r[name].view(np.uint64).sum(dtype=np.uint64))
    return int(np.count_nonzero(r["in_range"])), total % 2**64


def main(argv):
    lib = ctypes.CDLL(argv[1])
    plain_loop = lib.gascalc_plain_loop
    plain_loop.restype = ctypes.c_double
    u64 = ctypes.c_uint64
    plain_loop.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(u64),
                           ctypes.POINTER(u64)]
    rounds = int(os.environ.get("ROUNDS", "15"))

    data = np.ascontiguousarray(rows(N))
    columns = [np.ascontiguousarray(data[:, k]) for k in range(5)]
    in_range, total = u64(), u64()
    cxx_times, module_times = [], []
    for _ in range(rounds):
        cxx_times.append(plain_loop(data.ctypes.data, N, ctypes.byref(in_range),
                                    ctypes.byref(total)))
        start = time.perf_counter()
        r = gascalc.evaluate(*columns)
        module_times.append(time.perf_counter() - start)
        if checksum(r) != (in_range.value, total.value):
            sys.exit(f"python_bench.py: results differ: {checksum(r)}, "
                     f"{(in_range.value, total.value)}")
        del r
    ratio = statistics.median(m / c for m, c in zip(module_times, cxx_times))
    module = statistics.median(module_times)
    calls = 20000
    scalar = min(timeit.repeat(lambda: gascalc.evaluate(5.0, 300.0, 0.7, 1.0, 1.0),
                               number=calls, repeat=7)) / calls
    print(f"elements {N}")
    print(f"in_range {in_range.value}")
    print(f"module_s {module:.6f}")
    print(f"cxx_loop_s {statistics.median(cxx_times):.6f}")
    print(f"ratio {ratio:.3f}")
    print(f"scalar_call_us {scalar * 1e6:.3f}")
    print(f"array_element_us {module / N * 1e6:.4f}")


if __name__ == "__main__":
    main(sys.argv)
