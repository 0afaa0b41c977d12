#!/usr/bin/env python3
"""The Python module against a plain C++ loop, against itself on one thread,
and its scalar call against a NumPy ufunc's, all in one process.

    PYTHONPATH=<build>/python python3 bench/python_bench.py <build>/bench/libgascalc_python_loop.so

Makes 4*10^6 rows over a box a little larger than the method's limits (about
85 in 100 inside them) and times, round after round on the same rows:
  - the C++ loop (gascalc_plain_loop, loaded with ctypes: gascalc::evaluate
    over an array of records into a new vector of results);
  - gascalc.evaluate(..., threads=1) on the rows as five float64 columns;
  - gascalc.evaluate(...) with the default threads (the affinity mask's
    processors).
Every time includes allocating the results, and the three checksums of the
results must agree. A ratio is the median of the rounds' ratios. Then, each
pair timed in alternating repeats:
  - 32,768 elements (two of the largest chunks) with the default threads
    against threads=1, the median of the ratios of 41 pairs of calls: a call
    of a few tens of thousands of elements is spread over the processors;
  - the one-element array call (five float64 arrays of one element) against
    np.hypot on two, the best of each: what a call costs besides its work;
    and the same with p alone an array, the others Python numbers (the
    archive call with one gas), shown only; and with each keyword (threads=,
    units=, patm=, a scalar value each) against it positional;
  - evaluate(5.0, 300.0, 0.7, 1.0, 1.0) against np.divmod(5.0, 2.0), the
    best of each.

Prints one figure a line as bench/run.sh reads it, "figure|ours|floor|ratio|
target". ROUNDS (default 7) rounds.
"""
import ctypes
import os
import statistics
import sys
import time
import timeit

import numpy as np

import gascalc

N = 4_000_000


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


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def main(argv):
    lib = ctypes.CDLL(argv[1])
    plain_loop = lib.gascalc_plain_loop
    plain_loop.restype = ctypes.c_double
    u64 = ctypes.c_uint64
    plain_loop.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(u64),
                           ctypes.POINTER(u64)]
    rounds = int(os.environ.get("ROUNDS", "7"))
    processors = len(os.sched_getaffinity(0))

    data = np.ascontiguousarray(rows(N))
    columns = [np.ascontiguousarray(data[:, k]) for k in range(5)]
    in_range, total = u64(), u64()
    cxx, one, default = [], [], []
    for _ in range(rounds):
        cxx.append(plain_loop(data.ctypes.data, N, ctypes.byref(in_range), ctypes.byref(total)))
        for times, threads in ((one, 1), (default, None)):
            took, r = timed(lambda: gascalc.evaluate(*columns, threads=threads))
            times.append(took)
            if checksum(r) != (in_range.value, total.value):
                sys.exit(f"python_bench.py: results differ with threads={threads}: "
                         f"{checksum(r)}, {(in_range.value, total.value)}")
            del r

    def row(figure, ours, floor, ratio, target):
        print(f"{figure}|{ours}|{floor}|{ratio:.3f}|{target}")

    row("evaluate, 4*10^6, threads=1 vs C++ loop", ms(statistics.median(one)),
        ms(statistics.median(cxx)), statistics.median(o / c for o, c in zip(one, cxx)), "<= 1.1")
    row(f"  threads=1 vs default ({processors} CPUs), speed-up", ms(statistics.median(one)),
        ms(statistics.median(default)), statistics.median(o / d for o, d in zip(one, default)),
        f">= {0.7 * min(8, processors):.2f}")

    small = [np.ascontiguousarray(c[:32768]) for c in columns]
    gascalc.evaluate(*small)  # the pool's threads started
    one, default = [], []
    for _ in range(41):
        one.append(timed(lambda: gascalc.evaluate(*small, threads=1))[0])
        default.append(timed(lambda: gascalc.evaluate(*small))[0])
    target = 3.0 if processors >= 8 else 0.35 * processors
    row(f"evaluate, 32768, default ({processors} CPUs) vs threads=1, speed-up",
        ms(statistics.median(default)), ms(statistics.median(one)),
        statistics.median(o / d for o, d in zip(one, default)), f">= {target:.2f}")

    calls = 20000
    elements = [np.array([v]) for v in (5.0, 300.0, 0.7, 1.0, 1.0)]
    single, numbers, hypot = [], [], []
    for _ in range(9):
        single.append(timeit.timeit(lambda: gascalc.evaluate(*elements), number=calls) / calls)
        numbers.append(timeit.timeit(lambda: gascalc.evaluate(elements[0], 300.0, 0.7, 1, 1),
                                     number=calls) / calls)
        hypot.append(timeit.timeit(lambda: np.hypot(elements[0], elements[1]), number=calls)
                     / calls)
    row("evaluate(1 element) vs np.hypot(1 element)", f"{min(single) * 1e6:.3f} us",
        f"{min(hypot) * 1e6:.3f} us", min(single) / min(hypot), "<= 2")
    row("  the same, p an array and four numbers", f"{min(numbers) * 1e6:.3f} us",
        f"{min(hypot) * 1e6:.3f} us", min(numbers) / min(hypot), "(shown only)")

    # Each keyword with a scalar value, on the same one-element call (the
    # inputs in the keyword's units), against the positional call.
    keyword_calls = [
        ("threads=1", elements, {"threads": 1}),
        ("units={'p': 'kPa', 't': 'C'}", [np.array([5000.0]), np.array([26.85])] + elements[2:],
         {"units": {"p": "kPa", "t": "C"}}),
        ("patm=0.101325", [np.array([4.898675])] + elements[1:], {"patm": 0.101325}),
    ]
    for name, args, keywords in keyword_calls:
        plain, keyword = [], []
        for _ in range(9):
            plain.append(timeit.timeit(lambda: gascalc.evaluate(*elements), number=calls) / calls)
            keyword.append(timeit.timeit(lambda: gascalc.evaluate(*args, **keywords),
                                         number=calls) / calls)
        row(f"  {name} vs positional", f"{min(keyword) * 1e6:.3f} us",
            f"{min(plain) * 1e6:.3f} us", min(keyword) / min(plain), "<= 1.2")

    scalar, ufunc = [], []
    for _ in range(9):
        scalar.append(timeit.timeit(lambda: gascalc.evaluate(5.0, 300.0, 0.7, 1.0, 1.0),
                                    number=calls) / calls)
        ufunc.append(timeit.timeit(lambda: np.divmod(5.0, 2.0), number=calls) / calls)
    row("evaluate(5.0, ...) vs np.divmod(5.0, 2.0)", f"{min(scalar) * 1e6:.3f} us",
        f"{min(ufunc) * 1e6:.3f} us", min(scalar) / min(ufunc), "<= 1.5")


if __name__ == "__main__":
    main(sys.argv)
