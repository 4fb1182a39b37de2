#!/usr/bin/env python3
"""The steps of a frame log ("UST MSC PIXELS SHOWN" a line, one per frame put on screen;
older logs have no SHOWN, which is then 256 x PIXELS).

    framesteps.py LOG SCROLL_MS [PERIOD_US]
    framesteps.py --each LOG SCROLL_MS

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

With --each the refreshes are those of a compositor whose refresh is no clock of a display
but its own cycle, which wanders (weston's X11 output: a repaint, 10 ms on a timer, the
next repaint its repaint window before a nominal refresh on): each line's UST is its own
refresh, R the time since the line before, and a gap of k typical gaps (their median, the
period_us printed) k refreshes, k - 1 of them missing. The step of each is checked against
floor(R/P) and ceil(R/P) of that R.
"""
import math
import sys


def main():
    each = sys.argv[1] == "--each"
    if each:
        del sys.argv[1]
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
    if each:
        refreshes, bad, missing, period, lo, hi = eachrefresh(rows, mscs, scroll)
        # From here on the lines are counted in order.
        rows = {k: rows[m] for k, m in enumerate(mscs)}
        mscs = list(range(len(mscs)))
        first, last = 0, len(mscs) - 1
    else:
        refreshes, bad, missing, period, lo, hi = counted(rows, first, last, scroll)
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


def counted(rows, first, last, scroll):
    """The steps of refreshes first+1..last-1 counted by MSC, against the mean refresh (or
    the one given)."""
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
    return last - first - 1, bad, missing, period, lo, hi


def eachrefresh(rows, mscs, scroll):
    """The steps of the lines in order but the first and the last, each against its own
    refresh: the time since the line before."""
    times = [rows[m][0] for m in mscs]
    gaps = sorted(b - a for a, b in zip(times, times[1:]))
    period = gaps[len(gaps) // 2]
    refreshes = bad = missing = 0
    lows, highs = [], []
    for k in range(1, len(mscs) - 1):
        gap = times[k] - times[k - 1]
        n = max(1, round(gap / period))
        refreshes += n
        missing += n - 1
        lo, hi = math.floor(gap / scroll), math.ceil(gap / scroll)
        lows.append(lo)
        highs.append(hi)
        bad += rows[mscs[k]][1] - rows[mscs[k - 1]][1] not in (lo, hi)
    return refreshes, bad + missing, missing, float(period), min(lows), max(highs)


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
