"""evaluate on several threads: the same bits for every count, several
callers at once, the affinity mask, Ctrl-C, fork. Runs on its own too:
PYTHONPATH=<build>/python python3 -m pytest tests/python/test_threads.py"""
import multiprocessing
import os
import signal
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import gascalc

RESULTS = ("z", "zc", "k", "r", "u", "w")


def same(got, want):
    """Equal limits, verdicts and masks, and the doubles bit for bit."""
    for name in ("in_range", "limit"):
        np.testing.assert_array_equal(got[name], want[name])
    for name in ("in_range", "limit") + RESULTS:
        np.testing.assert_array_equal(np.ma.getmask(got[name]), np.ma.getmask(want[name]))
    for name in RESULTS:
        a = np.ascontiguousarray(np.ma.getdata(got[name]))
        b = np.ascontiguousarray(np.ma.getdata(want[name]))
        assert a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64)), name


def rows(n, seed):
    rng = np.random.default_rng(seed)
    low = np.array([0.05, 245, 0.64, -0.5, -0.5])
    high = np.array([12.5, 345, 1.07, 15.5, 15.5])
    return list(rng.uniform(low, high, size=(n, 5)).T)


def grid():
    rng = np.random.default_rng(2)
    return [rng.uniform(0.05, 12.5, (400, 1)), rng.uniform(245, 345, 300)[::-1], 0.8, 1, 2], {}


def masked():
    args = rows(70_000, 3)
    args[0] = np.ma.masked_greater(args[0], 11)
    args[4] = np.ma.masked_less(args[4], 1)
    return args, {}


def gauge():
    args = rows(70_000, 4)
    args[0] = args[0] * 1000 - 101.325
    return args, {"patm": np.linspace(95, 105, 70_000), "units": {"p": "kPa", "t": "C"}}


# Inputs -> the same results for every thread count.
CASES = {"rows": lambda: (rows(100_000, 1), {}), "2-D broadcast, reversed": grid,
         "masked": masked, "gauge, kPa, C": gauge}


@pytest.mark.parametrize("case", CASES)
def test_the_same_bits_for_every_thread_count(case):
    args, options = CASES[case]()
    want = gascalc.evaluate(*args, **options, threads=1)
    for threads in (2, 3, 8, None, np.int64(16), 2**80):
        same(gascalc.evaluate(*args, **options, threads=threads), want)


@pytest.mark.parametrize("threads", [1, None])
def test_a_broadcast_grid_equals_its_contiguous_copies(threads):
    # Walked through the iterator's buffers, chunk by chunk.
    args, _ = grid()
    copies = [np.ascontiguousarray(a) for a in np.broadcast_arrays(*args)]
    same(gascalc.evaluate(*args, threads=threads), gascalc.evaluate(*copies, threads=1))


def test_several_callers_at_once():
    inputs = [rows(30_000 + 7_000 * k, 10 + k) for k in range(6)]
    want = [gascalc.evaluate(*a, threads=1) for a in inputs]
    counts = [None, 1, 2, 5, None, 3]
    with ThreadPoolExecutor(len(inputs)) as pool:
        calls = [(k, pool.submit(gascalc.evaluate, *inputs[k], threads=counts[k]))
                 for _ in range(3) for k in range(len(inputs))]
        for k, call in calls:
            same(call.result(), want[k])


@pytest.mark.parametrize("threads,error", [
    (0, ValueError), (-2, ValueError), (-2**80, ValueError),
    (1.0, TypeError), ("4", TypeError), (True, TypeError), ([2], TypeError),
])
def test_a_bad_thread_count_is_an_error(threads, error):
    with pytest.raises(error, match="threads must be None or an integer >= 1"):
        gascalc.evaluate([5, 6], 300, 0.7, 1, 1, threads=threads)
    with pytest.raises(error, match="threads must be None or an integer >= 1"):
        gascalc.evaluate(5, 300, 0.7, 1, 1, threads=threads)


# In a fresh process on two processors: the pool's threads (named gascalc)
# after each call.
POOL_GROWTH = """
import os, numpy as np, gascalc
os.sched_setaffinity(0, sorted(os.sched_getaffinity(0))[:2])
def tasks():
    names = [open(f"/proc/self/task/{t}/comm").read() for t in os.listdir("/proc/self/task")]
    return names.count("gascalc\\n")
start = tasks()
big = np.full(100_000, 5.0)
gascalc.evaluate(np.full(5000, 5.0), 300, 0.7, 1, 1)
small = tasks() - start
gascalc.evaluate(big, 300, 0.7, 1, 1)
default = tasks() - start
gascalc.evaluate(big, 300, 0.7, 1, 1, threads=4)
four = tasks() - start
gascalc.evaluate(big, 300, 0.7, 1, 1)
print(small, default, four, tasks() - start)
"""


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two processors")
def test_default_threads_follow_the_affinity_mask_and_the_pool_lasts():
    run = subprocess.run([sys.executable, "-c", POOL_GROWTH], capture_output=True, text=True,
                         check=True, timeout=60)
    # A small call stays on the caller; None is the two processors (one
    # helper); four threads add two more, and they stay.
    assert run.stdout.split() == ["0", "1", "3", "3"]


@pytest.mark.parametrize("threads", [1, None])
def test_ctrl_c_interrupts_a_long_call(threads):
    # About half a second of work at this machine's speed.
    probe = np.full(100_000, 5.0)
    start = time.perf_counter()
    gascalc.evaluate(probe, 300, 0.7, 1, 1, threads=threads)
    per_element = (time.perf_counter() - start) / probe.size
    n = int(min(max(0.5 / per_element, 200_000), 4_000_000))
    p = np.full(n, 5.0)
    start = time.perf_counter()
    gascalc.evaluate(p, 300, 0.7, 1, 1, threads=threads)
    whole = time.perf_counter() - start

    main = threading.get_ident()
    sent = {}

    def interrupt():
        time.sleep(whole / 4)
        sent["at"] = time.perf_counter()
        signal.pthread_kill(main, signal.SIGINT)

    killer = threading.Thread(target=interrupt)
    start = time.perf_counter()
    killer.start()
    with pytest.raises(KeyboardInterrupt):
        gascalc.evaluate(p, 300, 0.7, 1, 1, threads=threads)
        time.sleep(5)  # the call ended first: the signal lands here
    raised = time.perf_counter()
    killer.join()
    assert raised - start < 0.8 * whole, (raised - start, whole)
    assert raised - sent["at"] < 0.25


def evaluate_in_child(n):
    r = gascalc.evaluate(np.full(n, 5.0), 300, 0.7, 1, 1)
    return int(r["in_range"].sum())


# ThreadSanitizer cannot follow a process that starts threads after a fork.
UNDER_TSAN = "libtsan" in open("/proc/self/maps").read()


@pytest.mark.skipif(UNDER_TSAN, reason="ThreadSanitizer does not support threads after fork")
def test_a_forked_child_has_a_pool_of_its_own():
    gascalc.evaluate(np.full(100_000, 5.0), 300, 0.7, 1, 1)  # the parent's pool runs
    with multiprocessing.get_context("fork").Pool(1) as children:
        assert children.apply_async(evaluate_in_child, (100_000,)).get(timeout=60) == 100_000
