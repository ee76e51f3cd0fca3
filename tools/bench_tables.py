#!/usr/bin/python3
"""Prints the sweep benchmark's JSON output as the Markdown tables of docs/performance.md.

Usage: python3 tools/bench_tables.py BENCH_JSON

So that every figure of the document's sweep, grid and whole-run tables comes from one run,
the one the chart is drawn from, and none is copied by hand. Medians of the repetitions;
ratios are of medians of the same run.
"""

import json
import statistics
import sys

_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
_SWEEP_COLUMNS = ["scan", "plain", "avx2", "avx512", "single", "practised", "deque", "reference"]
_GRID_COLUMNS = ["scan", "plain", "avx2", "avx512", "practised"]


def _medians(benchmarks):
    medians = {}
    for row in benchmarks:
        if row.get("run_type") == "aggregate" and row.get("aggregate_name") == "median" \
                and row.get("label") and not row.get("error_occurred"):
            medians[row["label"]] = row
    return medians


def _table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "| " + " | ".join("---" if i == 0 or h in ("shape", "series") else "---:"
                               for i, h in enumerate(header)) + " |"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def sweeps_table(medians):
    cases = {}
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 5 and parts[2].isdigit() and "s_per_value" in row:
            variant, shape, length, tolerance, window = parts
            cases.setdefault((shape, length, tolerance, window), {})[variant] = \
                row["s_per_value"] * 1e9
    columns = [c for c in _SWEEP_COLUMNS if any(c in v for v in cases.values())]
    rows = []
    for (shape, length, tolerance, window), times in sorted(
            cases.items(), key=lambda item: (-int(item[0][1]), item[0][0], int(item[0][2]))):
        cells = [f"{times[c]:.2f}" if c in times else "" for c in columns]
        ratios = [f"{times[c] / times['scan']:.1f}" if c in times and "scan" in times else ""
                  for c in ("practised", "deque", "reference")]
        rows.append([shape, length, tolerance, window] + cells + ratios)
    return _table(["shape", "length", "tolerance", "window"] + columns +
                  ["practised / scan", "deque / scan", "reference / scan"], rows)


def _grid(medians):
    grid = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[0] == "grid" and len(parts) == 6 and "s_per_value" in row:
            _, variant, shape, _, tolerance, window = parts
            cell = grid.setdefault((shape, int(tolerance)), {"window": window})
            cell[variant] = row["s_per_value"] * 1e9
    return grid


def grid_table(medians):
    grid = _grid(medians)
    columns = [c for c in _GRID_COLUMNS if any(c in cell for cell in grid.values())]
    shapes = []
    for shape, _ in grid:
        if shape not in shapes:
            shapes.append(shape)
    rows = []
    for shape in shapes:
        for tolerance in sorted(t for s, t in grid if s == shape):
            cell = grid[(shape, tolerance)]
            ratio = cell["practised"] / cell["scan"] if "practised" in cell and "scan" in cell \
                else float("nan")
            rows.append([shape, str(tolerance), cell["window"]] +
                        [f"{cell[c]:.2f}" if c in cell else "" for c in columns] +
                        [f"{ratio:.1f}"])
    return _table(["shape", "tolerance", "window"] + columns + ["practised / scan"], rows)


def grid_summary(medians):
    grid = _grid(medians)
    rows = []
    for variant in [c for c in _GRID_COLUMNS if c != "practised"]:
        cells = [cell for cell in grid.values() if variant in cell]
        if not cells:
            continue
        times = [cell[variant] for cell in cells]
        worst = max(cells, key=lambda cell: cell[variant])
        worst_key = next(k for k, v in grid.items() if v is worst)
        ratios = [cell["practised"] / cell[variant] for cell in cells if "practised" in cell]
        below3 = sum(1 for r in ratios if r < 3)
        slower = sum(1 for cell in cells if "plain" in cell and cell[variant] > cell["plain"])
        rows.append([variant, f"{max(times):.2f} ({worst_key[0]}, {worst_key[1]})",
                     f"{statistics.median(times):.2f}", f"{min(ratios):.2f}",
                     f"{len(ratios) - below3} of {len(ratios)}",
                     "" if variant == "plain" else str(slower)])
    return _table(["variant", "worst cell", "median cell", "least practised / variant",
                   "cells at least 3x practised", "cells slower than plain"], rows)


def whole_table(medians):
    series = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[0] == "whole" and len(parts) >= 2 and parts[-1].isdigit():
            name = "/".join(parts[1:-1]) or "reading alone"
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            series.setdefault(name, {})[int(parts[-1])] = row["real_time"] * unit
    queries = sorted({q for points in series.values() for q in points})
    rows = [[name] + [f"{points[q]:.1f}" if q in points else "" for q in queries]
            for name, points in series.items()]
    return _table(["series"] + [str(q) for q in queries], rows)


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    medians = _medians(report.get("benchmarks", []))
    context = report.get("context", {})
    print(f"Run of {context.get('date', '?')} on {context.get('processor', '?')}, "
          f"{context.get('variant', '?')} kernel.\n")
    for title, table in (("Sweeps, ns per value", sweeps_table(medians)),
                         ("Grid, 600010 values, ns per value", grid_table(medians)),
                         ("Grid per variant", grid_summary(medians)),
                         ("Whole runs, ms, by number of queries", whole_table(medians))):
        print(f"### {title}\n\n{table}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
