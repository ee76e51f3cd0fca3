#!/usr/bin/python3
"""Prints the sweep benchmark's JSON output as the Markdown tables of docs/performance.md.

Usage: python3 tools/bench_tables.py BENCH_JSON [DOCUMENT]

With DOCUMENT, rewrites in place every block of it that lies between a line
"<!-- bench_tables: NAME -->" and the next "<!-- end -->" with the table NAME (run, sweeps,
grid, variants, whole, reading, parsing or process); without, prints them all. So that every
figure of the document's tables comes from one run, the one the chart is drawn from, and
none is copied by hand. Medians of the repetitions;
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


def _reads(medians):
    """ns per number of each whole read, by (reader, shape): rows "READER/SHAPE"."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 2 and "ns_per_number" in row and parts[0] != "read":
            cells[(parts[0], parts[1])] = row["ns_per_number"]
    return cells


def reading_table(medians):
    """ns per number by reader and input shape (rows "READER/SHAPE" with ns_per_number)."""
    cells = _reads(medians)
    readers, shapes = [], []
    for reader, shape in cells:
        readers += [reader] if reader not in readers else []
        shapes += [shape] if shape not in shapes else []
    order = ["read(2) only", "one at a time", "plain", "avx2", "avx512", "avx512vbmi2"]
    readers.sort(key=lambda r: order.index(r) if r in order else len(order))
    rows = [[shape] + [f"{cells[(r, shape)]:.2f}" if (r, shape) in cells else "" for r in readers]
            for shape in shapes]
    return _table(["shape"] + readers, rows)


def parsing_table(medians):
    """The block parse alone (rows "parse alone/VARIANT/SHAPE") beside the whole read of the
    same shape by the same variant (rows "VARIANT/SHAPE"), ns per number."""
    variants, shapes, alone, read = [], [], {}, _reads(medians)
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 3 and parts[0] == "parse alone" and "ns_per_number" in row:
            variants += [parts[1]] if parts[1] not in variants else []
            shapes += [parts[2]] if parts[2] not in shapes else []
            alone[(parts[1], parts[2])] = row["ns_per_number"]
    order = ["avx2", "avx512", "avx512vbmi2"]
    variants.sort(key=lambda v: order.index(v) if v in order else len(order))
    cell = lambda table, key: f"{table[key]:.2f}" if key in table else ""
    rows = [[shape] + [c for v in variants
                       for c in (cell(alone, (v, shape)), cell(read, (v, shape)))]
            for shape in shapes]
    return _table(["shape"] + [f"{v} {what}" for v in variants for what in ("parse", "read")],
                  rows)


def process_table(medians):
    """Whole processes (rows "process/PROGRAM/SHAPE"), wall ms, and the ratios that matter."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 3 and parts[0] == "process":
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            cells[(parts[1], parts[2])] = row["real_time"] * unit
    rows = []
    for shape in sorted({shape for _, shape in cells}):
        program = cells.get(("program", shape))
        practised = cells.get(("practised", shape))
        floor = cells.get(("read_only", shape))
        if None in (program, practised, floor):
            continue
        rows.append([shape, f"{program:.1f}", f"{practised:.1f}", f"{floor:.1f}",
                     f"{practised / program:.1f}", f"{program / floor:.1f}"])
    return _table(["shape", "program ms", "practised ms", "read(2) only ms",
                   "practised / program", "program / read(2) only"], rows)


def _splice(path, tables):
    with open(path, encoding="utf-8") as file:
        lines = file.read().split("\n")
    out, skipping = [], False
    for line in lines:
        if skipping:
            if line.strip() == "<!-- end -->":
                out.append(line)
                skipping = False
            continue
        out.append(line)
        marker = line.strip()
        if marker.startswith("<!-- bench_tables:") and marker.endswith("-->"):
            name = marker[len("<!-- bench_tables:"):-len("-->")].strip()
            if name not in tables:
                print(f"bench_tables: {path}: no table named {name}", file=sys.stderr)
                return 1
            out.append(tables[name])
            skipping = True
    with open(path, "w", encoding="utf-8") as file:
        file.write("\n".join(out))
    return 0


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    medians = _medians(report.get("benchmarks", []))
    context = report.get("context", {})
    tables = {
        "run": f"Run of {context.get('date', '?')[:16].replace('T', ' ')} UTC on "
               f"{context.get('processor', '?')}, {context.get('variant', '?')} sweep kernel, "
               f"{context.get('reader_variant', '?')} reader.",
        "sweeps": sweeps_table(medians),
        "grid": grid_table(medians),
        "variants": grid_summary(medians),
        "whole": whole_table(medians),
        "reading": reading_table(medians),
        "parsing": parsing_table(medians),
        "process": process_table(medians),
    }
    if len(argv) == 3:
        return _splice(argv[2], tables)
    for name, table in tables.items():
        print(f"{name}:\n\n{table}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
