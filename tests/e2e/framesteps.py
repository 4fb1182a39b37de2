#!/usr/bin/env python3
"""The steps of a frame log ("UST MSC PIXELS SHOWN" a line, one per frame put on screen;
older logs have no SHOWN, which is then 256 x PIXELS).

    framesteps.py LOG SCROLL_MS [PERIOD_US]

A refresh's step is the difference of PIXELS between it and the refresh before; a refresh
with no line repeats the last PIXELS. With the refresh period R (PERIOD_US, or the log's
own: UST over MSC from its first line to its last) and the scroll period P, every step
should be floor(R/P) or ceil(R/P); the last refresh, in which the text stopped, is left
out. A refresh is missing when it has no line though every
refresh should move the text (floor(R/P) >= 1). Prints one line of "key=value" fields:
refreshes, lines, lo, hi, bad, missing, badpct, period_us, msperpx (the on-screen rate:
the time of each new PIXELS value fitted over its value), and the steadiness: one straight
line fitted to (UST, SHOWN) over every refresh but the last (a refresh without a line at the
time the refreshes' line gives it, repeating the last SHOWN), steady = the percentage of
refreshes within 1/8 pixel (32) of it, worst = the largest distance in pixels.
"""
import math
import sys


def main():
    path, scroll = sys.argv[1], float(sys.argv[2]) * 1000
    rows = {}
    for line in open(path):
        parts = line.split()
        if len(parts) in (3, 4):
            ust, msc, pixels = map(int, parts[:3])
            shown = int(parts[3]) if len(parts) == 4 else 256 * pixels
            rows[msc] = (ust, pixels, shown)
    if len(rows) < 2:
        print(f"refreshes=0 lines={len(rows)} lo=0 hi=0 bad=0 missing=0 badpct=nan "
              "period_us=nan msperpx=nan steady=nan worst=nan")
        return
    mscs = sorted(rows)
    first, last = mscs[0], mscs[-1]
    if len(sys.argv) > 3:
        period = float(sys.argv[3])
    else:
        period = (rows[last][0] - rows[first][0]) / (last - first)
    lo, hi = math.floor(period / scroll), math.ceil(period / scroll)
    bad = missing = 0
    pixels = rows[first][1]
    for msc in range(first + 1, last):
        if msc in rows:
            now = rows[msc][1]
        else:
            now = pixels
            missing += lo >= 1
        step = now - pixels
        bad += step not in (lo, hi)
        pixels = now
    refreshes = last - first - 1
    # The on-screen rate: the first time each PIXELS value is shown, fitted over the value.
    seen = {}
    for msc in mscs:
        ust, value = rows[msc][:2]
        seen.setdefault(value, ust)
    xs = sorted(seen)
    rate = float("nan")
    if len(xs) >= 2:
        mx = sum(xs) / len(xs)
        my = sum(seen[x] for x in xs) / len(xs)
        sxx = sum((x - mx) ** 2 for x in xs)
        rate = sum((x - mx) * (seen[x] - my) for x in xs) / sxx / 1000
    steady, worst = steadiness(rows, first, last, period)
    print(f"refreshes={refreshes} lines={len(rows)} lo={lo} hi={hi} bad={bad} "
          f"missing={missing} badpct={bad / refreshes * 100:.3f} period_us={period:.1f} "
          f"msperpx={rate:.4f} steady={steady:.2f} worst={worst:.3f}")


def steadiness(rows, first, last, period):
    """The percentage of refreshes first..last-1 within 1/8 px of the line through (UST,
    SHOWN), and the largest distance in pixels."""
    points = []
    shown = rows[first][2]
    for msc in range(first, last):
        if msc in rows:
            ust, _, shown = rows[msc]
        else:
            ust = rows[first][0] + period * (msc - first)
        points.append((float(ust), float(shown)))
    n = len(points)
    if n < 2:
        return float("nan"), float("nan")
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    slope = sum((p[0] - mx) * (p[1] - my) for p in points) / sxx if sxx else 0.0
    off = [abs(p[1] - (my + slope * (p[0] - mx))) for p in points]
    within = sum(d <= 32 for d in off)
    return within / n * 100, max(off) / 256


main()
