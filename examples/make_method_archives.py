"""Writes examples/corrector-archive-gross-cp1251.csv and
examples/corrector-archive-nx19-cp1251.csv: one week of the same station's
inlet, hourly, as two flow correctors would log it, one computing K by the
gross method (the AGA 8 gross method 2 / SGERG-88 virial equation, as
Russian correctors run it at 20 °C), the other by NX19 mod; in the export
format of corrector-archive-cp1251.csv (Windows-1251, ';', decimal commas,
CRLF, a title line).

The same logged P (absolute, 4.8 to 6.9 MPa), T (-3 to +8 °C) and working
volume V in both; the month's analysis den 0.6865 kg/m3, CO2 0.35 %, N2
1.20 %. Each corrector's K is gascalc's by its method, rounded to its four
decimals; its Vc is V * P / 0.101325 * 293.15 / T / K with its unrounded K,
rounded to 0.01 m3. At these pressures the methods' K are 0.05 % to 0.2 %
apart: verified against the other method, a corrector's hours look off by
an offset of that size; against its own, every hour is within the
tolerance.

Run with the module on the path, from the source tree (a directory to
write them to instead of examples/ as an argument):
    PYTHONPATH=build/python /usr/bin/python3 examples/make_method_archives.py
"""

import os
import random
import sys

import gascalc

DEN, CO2, N2 = 0.6865, 0.35, 1.20
HERE = os.path.dirname(os.path.abspath(__file__))


def comma(x, decimals):
    return f"{x:.{decimals}f}".replace(".", ",")


def hours():
    """The week's logged P (MPa), T (°C) and V (m3), hour by hour."""
    rng = random.Random(2027)
    for day in range(1, 8):
        for hour in range(24):
            day_load = 1 if 7 <= hour <= 22 else 0
            p = round(6.9 - 1.6 * day_load - 0.5 * rng.random(), 4)
            t = round(-3 + 6 * rng.random() + 5 * day_load * rng.random(), 2)
            v = round(900 + 700 * day_load + 250 * rng.random(), 2)
            yield f"{day:02d}.02.2027", f"{hour:02d}:00", p, t, v


def write(method, path):
    lines = [f"Архив часовой. Корректор объема газа, зав. N 20{'83' if method == 'gross' else '61'}4."
             " Узел учета ГРС-7, вход, февраль 2027",
             "Дата;Время;P абс., МПа;T, °C;Vр, м3;Vс, м3;K"]
    for date, time, p, t, v in hours():
        r = gascalc.evaluate(p, t + 273.15, DEN, CO2, N2, method=method)
        assert r["in_range"], (date, time, p, t)
        k = float(r["k"])
        vc = v * p / 0.101325 * 293.15 / (t + 273.15) / k
        lines.append(f"{date};{time};{comma(p, 4)};{comma(t, 2)};{comma(v, 2)};"
                     f"{comma(vc, 2)};{comma(k, 4)}")
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


def main(argv):
    out = argv[1] if len(argv) > 1 else HERE
    write("gross", os.path.join(out, "corrector-archive-gross-cp1251.csv"))
    write("nx19", os.path.join(out, "corrector-archive-nx19-cp1251.csv"))


if __name__ == "__main__":
    main(sys.argv)
