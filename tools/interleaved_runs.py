#!/usr/bin/python3
"""Whole runs of programs on one input, interleaved, for comparisons on a busy machine.

Usage: python3 tools/interleaved_runs.py REPETITIONS INPUT LABEL=COMMAND...

Each repetition runs every COMMAND once, in a random order, with INPUT and an output file
after its words ("LABEL=build/stable_stretch -T 2"), and times the whole process. Prints for
each the median wall time, its quartiles, the first one's median over its median, and the
median of the per-repetition ratios to the first (paired: both from the same repetition, so
that the machine's slow spells fall on both).
"""

import random
import statistics
import subprocess
import sys
import tempfile
import time


def main():
    if len(sys.argv) < 4 or "=" not in "".join(sys.argv[3:]):
        sys.exit(__doc__)
    repetitions = int(sys.argv[1])
    path = sys.argv[2]
    commands = [argument.split("=", 1) for argument in sys.argv[3:]]
    times = {label: [] for label, _ in commands}
    with tempfile.TemporaryDirectory() as directory:
        output = directory + "/out"
        for _ in range(repetitions):
            order = list(commands)
            random.shuffle(order)
            for label, command in order:
                start = time.perf_counter()
                subprocess.run(command.split() + [path, output], check=True)
                times[label].append(time.perf_counter() - start)
    first = commands[0][0]
    for label, _ in commands:
        median = statistics.median(times[label])
        low, _, high = statistics.quantiles(times[label], n=4)
        paired = statistics.median(b / t for b, t in zip(times[first], times[label]))
        ratio = statistics.median(times[first]) / median
        print(f"{label}: median {median * 1e3:.1f} ms (quartiles {low * 1e3:.1f} to "
              f"{high * 1e3:.1f}), {first} / {label} {ratio:.2f}, paired {paired:.2f}")


if __name__ == "__main__":
    main()
