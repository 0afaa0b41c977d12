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
    (np.True_, TypeError), (np.array(True), TypeError), (np.float64(2), TypeError),
    (np.array(2.0), TypeError), (np.array([2]), TypeError),
])
def test_a_bad_thread_count_is_an_error(threads, error):
    with pytest.raises(error, match="threads must be None or an integer >= 1"):
        gascalc.evaluate([5, 6], 300, 0.7, 1, 1, threads=threads)
    with pytest.raises(error, match="threads must be None or an integer >= 1"):
        gascalc.evaluate(5, 300, 0.7, 1, 1, threads=threads)


def run_fresh(script, *args, timeout=120):
    """`script` in a fresh interpreter with the module on its path: its
    standard output; fails when it fails or outlives `timeout` seconds."""
    run = subprocess.run([sys.executable, "-c", script, *map(str, args)], capture_output=True,
                         text=True, timeout=timeout)
    assert run.returncode == 0, run.stderr
    return run.stdout


# The pool's threads (named gascalc) after calls of each size and count.
POOL_GROWTH = """
import os, sys, numpy as np, gascalc
cpus = sorted(os.sched_getaffinity(0))[:int(sys.argv[1])]
os.sched_setaffinity(0, cpus)
def tasks():
    names = [open(f"/proc/self/task/{t}/comm").read() for t in os.listdir("/proc/self/task")]
    return names.count("gascalc\\n")
counts = []
for n, threads in ((1000, None), (40_000, None), (40_000, 4), (400_000, 10**6), (2000, 10**6)):
    gascalc.evaluate(np.full(n, 5.0), 300, 0.7, 1, 1, threads=threads)
    counts.append(tasks())
print(len(cpus), *counts)
"""


@pytest.mark.skipif(len(os.sched_getaffinity(0)) < 2, reason="needs two processors")
def test_the_pool_follows_the_affinity_mask_and_never_exceeds_it():
    # A call of one small chunk stays on the caller; None is every
    # processor; no count makes more threads than processors (the caller and
    # one helper on two), and the helpers stay.
    assert run_fresh(POOL_GROWTH, 2).split() == ["2", "0", "1", "1", "1", "1"]
    cpus, *counts = map(int, run_fresh(POOL_GROWTH, 64).split())
    assert counts[0] == 0 and max(counts) == counts[-1] == cpus - 1, (cpus, counts)


# 8 threads make their first calls at once, the interpreter switching
# between them as often as it can: no lock of the module may wait for the
# GIL while a thread holding the GIL waits for it.
FIRST_CALLS = """
import sys, threading, numpy as np
sys.setswitchinterval(1e-6)
import gascalc
p = np.full(40_000, 5.0)
start = threading.Barrier(8)
results = []
def call(k):
    start.wait()
    results.append(gascalc.evaluate(p, 300, 0.7, [1.0] if k % 2 else 1, 1)["z"][-1])
threads = [threading.Thread(target=call, args=(k,)) for k in range(8)]
for t in threads: t.start()
for t in threads: t.join()
print(len(results), len(set(results)))
"""


def test_eight_threads_making_their_first_calls_at_once_do_not_hang():
    for _ in range(4):
        runs = [subprocess.Popen([sys.executable, "-c", FIRST_CALLS], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True) for _ in range(5)]
        for run in runs:
            try:
                out, err = run.communicate(timeout=120)
            except subprocess.TimeoutExpired:
                for other in runs:
                    other.kill()
                    other.wait()
                pytest.fail("a process hung on its first calls")
            assert run.returncode == 0, err
            assert out.split() == ["8", "1"]


# A signal handler that calls evaluate, its timer firing every millisecond
# through the process's first array call: the first signals arrive while p is
# converted (no handler can run there), so that the handler runs at the first
# point where the call lets Python run, then between its chunks.
HANDLER_CALLS = """
import signal, numpy as np, gascalc
inner = []
def handler(signum, frame):
    inner.append(gascalc.evaluate(np.full(3, 5.0), 300, 0.7, 1, 1)["z"][0])
signal.signal(signal.SIGALRM, handler)
p = np.full(3_000_000, 5.0, dtype=np.float32)
signal.setitimer(signal.ITIMER_REAL, 1e-3, 1e-3)
z = gascalc.evaluate(p, 300, 0.7, 1, 1, threads=2)["z"]
signal.setitimer(signal.ITIMER_REAL, 0)
print(len(inner) > 0, set(inner) == {z[0]}, bool((z == z[0]).all()))
"""


def test_a_signal_handler_may_call_evaluate_during_the_first_call():
    assert run_fresh(HANDLER_CALLS).split() == ["True", "True", "True"]


def long_call_size(threads):
    """Elements for about half a second of work at this machine's speed."""
    probe = np.full(100_000, 5.0)
    start = time.perf_counter()
    gascalc.evaluate(probe, 300, 0.7, 1, 1, threads=threads)
    per_element = (time.perf_counter() - start) / probe.size
    return int(min(max(0.5 / per_element, 200_000), 4_000_000))


@pytest.mark.parametrize("threads", [1, None])
def test_ctrl_c_interrupts_a_long_call(threads):
    p = np.full(long_call_size(threads), 5.0)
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


# Ctrl-C in a child forked from a thread that is not the parent's main one:
# that thread is the child's main thread, where Python runs its handlers.
FORK_CTRL_C = """
import os, signal, sys, threading, time, numpy as np, gascalc
p = np.full(int(sys.argv[1]), 5.0)
gascalc.evaluate(p[:100_000], 300, 0.7, 1, 1)
def child():
    start = time.perf_counter()
    gascalc.evaluate(p, 300, 0.7, 1, 1, threads=1)
    whole = time.perf_counter() - start
    sent = []
    def interrupt():
        time.sleep(whole / 4)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)
    killer = threading.Thread(target=interrupt)
    start = time.perf_counter()
    killer.start()
    try:
        gascalc.evaluate(p, 300, 0.7, 1, 1, threads=1)
        time.sleep(5)
        print("not interrupted")
    except KeyboardInterrupt:
        raised = time.perf_counter()
        killer.join()
        print(raised - start, whole, raised - sent[0])
def fork():
    pid = os.fork()
    if pid == 0:
        try:
            child()
        finally:
            sys.stdout.flush()
            os._exit(0)
    os.waitpid(pid, 0)
forker = threading.Thread(target=fork)
forker.start()
forker.join()
"""


@pytest.mark.skipif(UNDER_TSAN, reason="ThreadSanitizer does not support threads after fork")
def test_ctrl_c_reaches_a_child_forked_from_another_thread():
    out = run_fresh(FORK_CTRL_C, long_call_size(1))
    raised, whole, after_signal = map(float, out.split())
    assert raised < 0.8 * whole and after_signal < 0.25, out
