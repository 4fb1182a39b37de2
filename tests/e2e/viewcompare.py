#!/usr/bin/python3
"""viewcompare.py - screenshots of the guide and the mirror against the plain screen.

  viewcompare.py flip SHOWN PLAIN MODE X Y W H
      SHOWN is PLAIN flipped (MODE horizontal or both), compared in the rectangle of SHOWN.
  viewcompare.py guide SHOWN PLAIN TOP DIM R G B X Y W H
      In the rectangle, the rows from TOP for as long as SHOWN equals PLAIN are the band; every
      other row is PLAIN dimmed by DIM percent towards R G B. Prints the band's height.
Screenshots are read through ImageMagick's convert as binary PPM. Exit 1 when they differ.
"""
import subprocess
import sys


def read(path):
    data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                          stdout=subprocess.PIPE).stdout
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    assert fields[0] == b"P6" and fields[3] == b"255", fields
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[at:at + w * h * 3]


def pixel(img, x, y):
    w, _, px = img
    i = (y * w + x) * 3
    return px[i], px[i + 1], px[i + 2]


def row(img, y, x, width):
    w, _, px = img
    i = (y * w + x) * 3
    return px[i:i + width * 3]


def flip(shown, plain, mode, x, y, w, h):
    sw, sh, _ = shown
    bad = 0
    for yy in range(y, y + h):
        fy = sh - 1 - yy if mode == "both" else yy
        got = row(shown, yy, x, w)
        # The plain row from the other side, read right to left.
        src = row(plain, fy, sw - x - w, w)
        want = b"".join(src[i:i + 3] for i in range(len(src) - 3, -1, -3))
        if got != want:
            bad += 1
    if bad:
        print(f"{bad} rows differ from the plain screen flipped ({mode})")
        return 1
    return 0


def dimmed(plain, y, x, w, dim, bg):
    out = bytearray(row(plain, y, x, w))
    for i in range(len(out)):
        out[i] = (out[i] * (100 - dim) + bg[i % 3] * dim + 50) // 100
    return bytes(out)


def guide(shown, plain, top, dim, bg, x, y, w, h):
    band = 0
    bad = []
    for yy in range(y, y + h):
        got = row(shown, yy, x, w)
        if yy >= top and band == yy - top and got == row(plain, yy, x, w):
            band += 1
            continue
        if got != dimmed(plain, yy, x, w, dim, bg):
            bad.append(yy)
    print(band)
    if bad:
        print(f"{len(bad)} rows are neither the plain rows in the band nor dimmed: {bad[:10]}")
        return 1
    return 0


def main(argv):
    kind = argv[1]
    shown, plain = read(argv[2]), read(argv[3])
    if kind == "flip":
        x, y, w, h = map(int, argv[5:9])
        return flip(shown, plain, argv[4], x, y, w, h)
    top, dim, r, g, b, x, y, w, h = map(int, argv[4:13])
    return guide(shown, plain, top, dim, (r, g, b), x, y, w, h)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
