#!/usr/bin/env python3
"""The gross method's states of tests/gross_test.cpp, computed apart from the C++.

The same equations (AGA 8 gross method 2 / SGERG-88) in another
formulation, so that a fault of grouping, order or iteration in the C++ shows
as a difference larger than rounding:
  - the mixture's B and C as full sums over a symmetric matrix and tensor
    (every i, j, k), not as sums over i <= j <= k with multiplicities;
  - the cube roots by math.cbrt, not pow(x, 1/3);
  - the characterisation iterated until Z no longer changes at all;
  - the density as the root of D + B D^2 + C D^3 = P / (R T) by Newton's
    method on D itself from the ideal gas, until D no longer changes, and
    none where P lies above the first maximum of the isotherm (found as the
    smaller zero of its derivative), so that the root continues from the
    ideal gas.
The limits and refusals are checked as the method states them.

Run once, and its output pasted into gross_test.cpp's table:
    /usr/bin/python3 tests/gross_reference.py
(Python 3.11 or later, for math.cbrt; plain floats.)
"""

import math

R = 8.31451
M_N2, M_CO2, M_AIR = 28.0135, 44.01, 28.9625
TD, PD = 293.15, 101.325
G1, G2 = -2.709328, 0.021062199

PURE = {  # a0, a1, a2 of the N2 (2) and CO2 (3) coefficients
    (2, 2): (-0.1446, 0.00074091, -0.00000091195),
    (2, 3): (-0.339693, 0.00161176, -0.00000204429),
    (3, 3): (-0.86834, 0.0040376, -0.0000051657),
    (2, 2, 2): (0.0078498, -0.000039895, 0.000000061187),
    (2, 2, 3): (0.00552066, -0.0000168609, 0.0000000157169),
    (2, 3, 3): (0.00358783, 0.00000806674, -0.0000000325798),
    (3, 3, 3): (0.0020513, 0.000034888, -0.000000083703),
}
B_H = ((-0.425468, 0.002865, -0.00000462073),
       (0.000877118, -0.00000556281, 0.0000000088151),
       (-0.000000824747, 0.00000000431436, -6.08319e-12))
C_H = ((-0.302488, 0.00195861, -0.00000316302),
       (0.000646422, -0.00000422876, 0.00000000688157),
       (-0.000000332805, 0.0000000022316, -3.67713e-12))


class Refused(Exception):
    pass


def poly(a, t):
    return a[0] + t * (a[1] + t * a[2])


def coefficients(t, h):
    """The symmetric B matrix and C tensor of (CH, N2, CO2) at t, for h."""
    b11 = sum(poly(B_H[i], t) * h ** i for i in range(3))
    c111 = sum(poly(C_H[i], t) * h ** i for i in range(3))
    if b11 * poly(PURE[(3, 3)], t) < 0 or c111 < 0:
        raise Refused("coefficients")
    b = {(1, 1): b11}
    for key, a in PURE.items():
        (b if len(key) == 2 else {})[key] = poly(a, t)
    b[(1, 2)] = (0.72 + 1.875e-5 * (320 - t) ** 2) * (b11 + b[(2, 2)]) / 2
    b[(1, 3)] = -0.865 * math.sqrt(b11 * b[(3, 3)])
    c = {(1, 1, 1): c111}
    for key, a in PURE.items():
        if len(key) == 3:
            c[key] = poly(a, t)
    c222, c333, f = c[(2, 2, 2)], c[(3, 3, 3)], 0.92 + 0.0013 * (t - 270)
    c[(1, 1, 2)] = f * math.cbrt(c111 ** 2 * c222)
    c[(1, 2, 2)] = f * math.cbrt(c222 ** 2 * c111)
    c[(1, 1, 3)] = 0.92 * math.cbrt(c111 ** 2 * c333)
    c[(1, 3, 3)] = 0.92 * math.cbrt(c333 ** 2 * c111)
    c[(1, 2, 3)] = 1.1 * math.cbrt(c111 * c222 * c333)
    return b, c


def mixture_bc(t, h, x):
    b, c = coefficients(t, h)
    n = (1, 2, 3)
    bm = sum(x[i] * x[j] * b[tuple(sorted((i, j)))] for i in n for j in n)
    cm = sum(x[i] * x[j] * x[k] * c[tuple(sorted((i, j, k)))] for i in n for j in n for k in n)
    return bm, cm


def density(bm, cm, t, p):
    """The root on the branch of the ideal gas, where D + B D^2 + C D^3 rises
    from 0; none when P is above that branch's maximum."""
    target = p / (R * t)
    disc = bm * bm - 3 * cm
    if cm > 0 and bm < 0 and disc >= 0:
        d_max = (-bm - math.sqrt(disc)) / (3 * cm)  # the first maximum of P(D)
        if d_max + bm * d_max ** 2 + cm * d_max ** 3 <= target:
            raise Refused("solution")
    d, seen = target, set()
    for _ in range(200):
        f = d + bm * d * d + cm * d ** 3 - target
        step = f / (1 + 2 * bm * d + 3 * cm * d * d)
        if not 0 < d - step < 1e3:
            raise Refused("solution")
        # Converged once D repeats (it may swing between two neighbours).
        if d - step in seen:
            return d - step
        seen.add(d)
        d -= step
    raise Refused("solution")


def z_at(t, p, h, x):
    bm, cm = mixture_bc(t, h, x)
    d = density(bm, cm, t, p)
    return 1 + bm * d + cm * d * d


def state(p_mpa, t, den, co2, n2):
    """(limit, z, zc, k) of a record as typed (percent)."""
    b_air = -0.12527 + 5.91e-4 * TD - 6.62e-7 * TD ** 2
    z_air = 1 + b_air * PD / (R * TD)
    g = den / (PD * M_AIR / (z_air * R * TD))
    xn, xc = n2 / 100, co2 / 100
    for name, ok in (("p", 0 < p_mpa <= 12), ("t", 250.15 <= t <= 338.15),
                     ("den", 0.55 <= g <= 0.90), ("co2", 0 <= xc <= 0.30),
                     ("n2", 0 <= xn <= 0.20)):
        if not ok:
            return name, None, None, None
    x = {1: 1 - xn - xc, 2: xn, 3: xc}
    z, seen = 1.0, set()
    try:
        for _ in range(200):
            m_ch = (g * z * M_AIR / z_air - xn * M_N2 - xc * M_CO2) / x[1]
            h = (m_ch - G1) / G2
            z_next = 1 + mixture_bc(TD, h, x)[0] * PD / (R * TD)
            if z_next == z or z_next in seen:
                break
            seen.add(z)
            z = z_next
        else:
            return "characterisation", None, None, None
    except Refused:
        return "characterisation", None, None, None
    z0 = 1 + mixture_bc(273.15, h, x)[0] * PD / (R * 273.15)
    hs = h * x[1] * PD / (z0 * R * 273.15)
    if not 20 <= hs <= 48:
        return "hs", None, None, None
    if m_ch < 15.7:
        return "methane", None, None, None
    try:
        zc = z_at(TD, PD, h, x)
        zw = z_at(t, 1000 * p_mpa, h, x)
    except Refused:
        return "solution", None, None, None
    return "", zw, zc, zw / zc


# Corner to corner of the limits: the analyses at the corners of den (near
# G 0.55 and 0.90), co2 (0, 30 %) and n2 (0, 20 %), the middle and a typical
# one, each at the four (p, t) corners and the middle; then some between.
ANALYSES = [(den, co2, n2) for den in (0.663, 1.083) for co2 in (0, 30) for n2 in (0, 20)]
ANALYSES += [(0.7, 1, 1), (0.87, 15, 10), (0.75, 5, 3), (0.68, 0.5, 8), (1.0, 2, 1),
             (1.05, 20, 0), (0.8, 25, 15)]
STATES = [(0.1, 250.15), (12, 250.15), (0.1, 338.15), (12, 338.15), (6, 293.15)]
EXTRA = [(1e-6, 300, 0.7, 1, 1), (0.101325, 293.15, 0.7, 1, 1), (5, 300, 0.7, 1, 1),
         (10, 270, 0.7, 1, 1), (10, 270, 0.9, 3, 2), (8, 260, 1.0, 0.5, 0.5),
         (12, 250.15, 0.9, 0, 0), (5.6, 254, 1.05, 5, 10), (5.3, 254, 1.05, 5, 10),
         (3, 320, 0.75, 29.9, 0.1), (7, 280, 0.72, 0.2, 19.8)]


def main():
    rows = [(p, t, den, co2, n2) for den, co2, n2 in ANALYSES for p, t in STATES] + EXTRA
    for p, t, den, co2, n2 in rows:
        limit, z, zc, k = state(p, t, den, co2, n2)
        if limit:
            print(f'    {{{p!r}, {t!r}, {den!r}, {co2!r}, {n2!r}, "{limit}", 0, 0, 0}},')
        else:
            print(f'    {{{p!r}, {t!r}, {den!r}, {co2!r}, {n2!r}, "", {z!r}, {zc!r}, {k!r}}},')


if __name__ == "__main__":
    main()
