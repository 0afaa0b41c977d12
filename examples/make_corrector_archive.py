"""Writes examples/corrector-archive-cp1251.csv: a flow corrector's hourly
archive of two weeks, as its export program gives it (Windows-1251, ';',
decimal commas, CRLF, a title line), with the corrector's own K and Vc.

The corrector's K is gascalc's, from the logged P and T and the month's
analysis (den 0.6865 kg/m3, CO2 0.35 %, N2 1.20 %), rounded to its four
decimals; its Vc is V * P / 0.101325 * 293.15 / T / K with its unrounded K,
rounded to 0.01 m3. Planted deviations, for the comparison to find:
  day 5, 20:00  K 1.20 % high (and the Vc computed with it);
  day 9, 03:00  Vc 0.50 % high, K right;
  day 11, 14:00 and 15:00  no P and T (н/д), V logged;
  day 12, 06:00  T -51.3 °C, a sensor fault outside the method's limits.

Run with the module on the path, from the source tree:
    PYTHONPATH=build/python /usr/bin/python3 examples/make_corrector_archive.py
"""

import os
import random

import gascalc

DEN, CO2, N2 = 0.6865, 0.35, 1.20
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corrector-archive-cp1251.csv")


def comma(x, decimals):
    return f"{x:.{decimals}f}".replace(".", ",")


def main():
    rng = random.Random(2026)
    lines = ["Архив часовой. Корректор объема газа, зав. N 10427. Узел учета ГРС-3, декабрь 2026",
             "Дата;Время;P абс., МПа;T, °C;Vр, м3;Vс, м3;K"]
    for day in range(1, 15):
        for hour in range(24):
            p = round(0.5500 + 0.0300 * rng.random() - 0.004 * (hour in (7, 8, 19, 20)), 4)
            t = round(4.0 + 3.0 * rng.random() - 0.15 * day, 2)
            v = round(140 + 90 * rng.random() + 40 * (8 <= hour <= 21), 2)
            date = f"{day:02d}.12.2026"
            time = f"{hour:02d}:00"
            if day == 11 and hour in (14, 15):
                lines.append(f"{date};{time};н/д;н/д;{comma(v, 2)};;")
                continue
            if day == 12 and hour == 6:
                t = -51.3
            r = gascalc.evaluate(p, t + 273.15, DEN, CO2, N2)
            if not r["in_range"]:
                lines.append(f"{date};{time};{comma(p, 4)};{comma(t, 2)};{comma(v, 2)};;")
                continue
            k = float(r["k"])
            if day == 5 and hour == 20:
                k = k * 1.012
            vc = v * p / 0.101325 * 293.15 / (t + 273.15) / k
            if day == 9 and hour == 3:
                vc = vc * 1.005
            lines.append(f"{date};{time};{comma(p, 4)};{comma(t, 2)};{comma(v, 2)};"
                         f"{comma(vc, 2)};{comma(k, 4)}")
    with open(OUT, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    main()
