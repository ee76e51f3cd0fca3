#!/usr/bin/python3
"""Writes a thermometer's readings as the series form takes them, and the same values as an
e.in, for timing both forms on the same data.

Usage: python3 tools/make_series.py COUNT SEED SERIES [E_IN TOLERANCE...]

SERIES gets COUNT readings, one a line with two digits after the point: a random walk in
hundredths of a degree, from 15.00, each step -0.02 to +0.02, kept within -40.00 and 45.00
(a reading a second for a year is 31536000). E_IN, if named, gets the same values scaled by
100, one a line, as integers: the count, the values, the number of tolerances, and each
TOLERANCE (given in hundredths too: 50 for -t 0.5).
"""

import random
import sys

_CHUNK = 1 << 16


def _readings(count, seed):
    """The walk, in hundredths, a chunk at a time."""
    draw = random.Random(seed)
    value, done = 1500, 0
    while done < count:
        chunk = []
        for _ in range(min(_CHUNK, count - done)):
            value = min(4500, max(-4000, value + draw.randint(-2, 2)))
            chunk.append(value)
        done += len(chunk)
        yield chunk


def _decimal(value):
    size = abs(value)
    return f"{'-' if value < 0 else ''}{size // 100}.{size % 100:02d}"


def main(argv):
    if len(argv) < 4 or not argv[1].isdigit() or not argv[2].isdigit():
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    count, seed = int(argv[1]), int(argv[2])
    tolerances = [int(t) for t in argv[5:]]
    with open(argv[3], "w", encoding="ascii") as series:
        e_in = open(argv[4], "w", encoding="ascii") if len(argv) > 4 else None
        if e_in:
            e_in.write(f"{count}\n")
        for chunk in _readings(count, seed):
            series.write("".join(_decimal(v) + "\n" for v in chunk))
            if e_in:
                e_in.write("".join(f"{v}\n" for v in chunk))
        if e_in:
            e_in.write(f"{len(tolerances)}\n" + "".join(f"{t}\n" for t in tolerances))
            e_in.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
