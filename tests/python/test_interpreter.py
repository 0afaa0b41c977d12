"""evaluate and the interpreter around it: elements that another thread
replaces during a call."""
import sys
import threading
from fractions import Fraction

import numpy as np

import gascalc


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
