"""evaluate and the interpreter around it: daemon threads in a call at exit,
subinterpreters, and elements that another thread replaces during a call."""
import subprocess
import sys
import threading
from fractions import Fraction

import numpy as np
import pytest

import gascalc


def children(scripts, timeout=120):
    """Each script in a fresh interpreter with the module on its path, all at
    once: [(status, stdout, stderr)]; fails when one outlives `timeout`."""
    runs = [subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True) for script in scripts]
    out = []
    for run in runs:
        try:
            stdout, stderr = run.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            for other in runs:
                other.kill()
                other.wait()
            pytest.fail("a child process hung")
        out.append((run.returncode, stdout, stderr))
    return out


# A daemon thread calling evaluate without end while the interpreter exits:
# Python ends it (pthread_exit) when it takes the GIL back, inside the call.
DAEMON_AT_EXIT = """
import threading, time, numpy as np, gascalc
p = np.full({n}, 5.0)
def loop():
    while True:
        gascalc.evaluate(p, 300.0, 0.7, 1.0, 1.0, threads={threads})
threading.Thread(target=loop, daemon=True).start()
time.sleep(0.3)
print("done")
"""
# Sizes: a small call (never without the GIL), one chunk on the calling
# thread, and several chunks (with a helper for threads=2).
EXITS = [(n, threads) for n in (500, 3000, 20_000) for threads in (1, 2)]


# AddressSanitizer leaves the frames that a forced unwind passes poisoned,
# and then reports its own runtime's writes there.
UNDER_ASAN = "libasan" in open("/proc/self/maps").read()


@pytest.mark.skipif(UNDER_ASAN, reason="AddressSanitizer cannot follow pthread_exit's unwind")
def test_the_interpreter_exits_cleanly_with_daemon_threads_in_calls():
    runs = children([DAEMON_AT_EXIT.format(n=n, threads=t) for n, t in EXITS])
    for (n, threads), (status, stdout, stderr) in zip(EXITS, runs):
        assert (status, stdout, stderr) == (0, "done\n", ""), (n, threads)


# An import in a subinterpreter: refused there at once, whichever interpreter
# imported the module first; the main interpreter's module works on.
SUBINTERPRETER = """
import _testcapi
{main_first}
_testcapi.run_in_subinterp('''
try:
    import gascalc
    print("imported")
except ImportError as e:
    print("refused:", e)
''')
import gascalc
print(gascalc.evaluate(5.0, 300.0, 0.7, 1.0, 1.0)["limit"] == "")
"""


def test_a_subinterpreter_is_refused_whoever_imported_first():
    _testcapi = pytest.importorskip("_testcapi")
    assert hasattr(_testcapi, "run_in_subinterp")
    runs = children([SUBINTERPRETER.format(main_first=first)
                     for first in ("", "import gascalc")], timeout=60)
    for status, stdout, stderr in runs:
        assert status == 0, stderr
        assert stdout == "refused: gascalc runs in the main interpreter only\nTrue\n"


def test_object_elements_replaced_by_another_thread_during_calls():
    # Reading a Fraction runs Python code (its isinstance, its __float__),
    # where the interpreter switches threads; the other thread drops the
    # array's element meanwhile. Each row reads one of the two values.
    n = 2000
    old = [Fraction(15 + k % 7, 3) for k in range(n)]
    new = [Fraction(16 + k % 5, 3) for k in range(n)]
    p = np.array(old, dtype=object)
    stop = threading.Event()

    def replace():
        k = 0
        while not stop.is_set():
            p[k % n] = Fraction(new[k % n].numerator, new[k % n].denominator)
            k += 1

    z_of = {}
    for value in set(old) | set(new):
        z_of[value] = gascalc.evaluate(float(value), 300.0, 0.7, 1.0, 1.0)["z"]
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    other = threading.Thread(target=replace)
    other.start()
    try:
        for _ in range(50):
            p[:] = [Fraction(v.numerator, v.denominator) for v in old]
            z = gascalc.evaluate(p, 300.0, 0.7, 1.0, 1.0, threads=1)["z"]
            either = [(z_of[a], z_of[b]) for a, b in zip(old, new)]
            assert all(got in pair for got, pair in zip(z, either))
    finally:
        stop.set()
        other.join()
        sys.setswitchinterval(interval)
