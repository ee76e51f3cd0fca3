#!/usr/bin/python3
"""Joins the JSON outputs of the benchmark binaries into the one file the tables and the chart
are drawn from.

Usage: python3 tools/join_bench.py OUTPUT BENCH_JSON...

Each BENCH_JSON is a --benchmark_out file of window_scan_bench, length_bench or threads_bench.
OUTPUT keeps the first one's context, with "runs" added: each file's binary, date, processor
and kernel variants, so that every figure can be traced to its run; every row is kept as it
is, with "executable" (the binary's name) added.
"""

import json
import os
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip().splitlines()[3], file=sys.stderr)
        return 2
    joined = {"context": {}, "benchmarks": []}
    runs = []
    for path in argv[2:]:
        with open(path, encoding="utf-8") as file:
            report = json.load(file)
        context = report.get("context", {})
        executable = os.path.basename(context.get("executable", path))
        if not joined["context"]:
            joined["context"] = dict(context)
        runs.append({key: context.get(key, "?") for key in
                     ("date", "processor", "variant", "reader_variant", "num_cpus")}
                    | {"executable": executable})
        for row in report.get("benchmarks", []):
            joined["benchmarks"].append(dict(row, executable=executable))
    joined["context"]["runs"] = runs
    with open(argv[1], "w", encoding="utf-8") as file:
        json.dump(joined, file, indent=1)
        file.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
