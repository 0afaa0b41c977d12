#!/usr/bin/env python3
"""Draws the correction factor K = Z / ZC against pressure for the typical gas.

    python3 examples/k_vs_pressure.py [out.png]     (default: docs/k_vs_pressure.png)

The gas: standard density 0.7 kg/m3, 1 % CO2, 1 % N2; one curve for each of
several temperatures across the method's range, 250 to 340 K. The pressure
axis runs past the method's limits (0.1 to 12 MPa); outside them evaluate
gives NaN, so the curves stop there, and the shaded bands mark where the
method does not apply.
"""
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import gascalc  # noqa: E402

P_LOW, P_HIGH = 0.1, 12.0  # MPa, the method's pressure limits
TEMPERATURES = [250, 265, 280, 295, 310, 325, 340]  # K


def draw(path):
    p = np.linspace(0, 13, 1301)
    t = np.array(TEMPERATURES, dtype=float)[:, np.newaxis]
    # One call for the whole grid: pressures across, temperatures down.
    k = gascalc.evaluate(p, t, 0.7, 1, 1)["k"]

    fig, ax = plt.subplots(figsize=(8, 5.2), dpi=110)
    colours = plt.cm.viridis(np.linspace(0, 0.9, len(TEMPERATURES)))
    for row, temperature, colour in zip(k, TEMPERATURES, colours):
        ax.plot(p, row, color=colour, lw=1.8, label=f"{temperature} K")
    for low, high in [(p[0], P_LOW), (P_HIGH, p[-1])]:
        ax.axvspan(low, high, color="0.85", zorder=0)
    ax.text(12.5, 0.72, "method does\nnot apply", ha="center", va="center", rotation=90,
            color="0.35", fontsize=9)
    ax.annotate("method does not apply below 0.1 MPa", xy=(0.06, 1.035), xytext=(0.7, 1.035),
                va="center", fontsize=9, color="0.35",
                arrowprops={"arrowstyle": "->", "color": "0.5"})
    ax.set_xlim(p[0], p[-1])
    ax.set_ylim(0.6, 1.05)
    ax.set_xlabel("absolute pressure p, MPa")
    ax.set_ylabel("K = Z / ZC")
    ax.set_title("Correction factor K, modified NX19\n"
                 "standard density 0.7 kg/m³, 1 % CO₂, 1 % N₂", fontsize=11)
    ax.grid(True, color="0.9", lw=0.6)
    ax.legend(title="temperature", loc="lower left", fontsize=9, title_fontsize=9, ncols=2)
    fig.tight_layout()
    fig.savefig(path)
    plt.close(fig)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, "..", "docs", "k_vs_pressure.png")
    draw(path)
    print(path)


if __name__ == "__main__":
    main(sys.argv)
