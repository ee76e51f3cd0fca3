#!/usr/bin/python3
"""Prints the sweep benchmark's JSON output as the Markdown tables of docs/performance.md.

Usage: python3 tools/bench_tables.py BENCH_JSON [DOCUMENT]

With DOCUMENT, rewrites in place every block of it that lies between a line
"<!-- bench_tables: NAME -->" and the next "<!-- end -->" with the table NAME (run, goals,
process, whole, sweeps, grid, variants, read, reading, parsing or memory); without, prints
them all. So that every figure of the document's tables comes from one run, the one the
chart is drawn from, and none is copied by hand. Medians of the repetitions; ratios are of
medians of the same run.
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


def _table(header, rows, text_columns=1):
    """A Markdown table: the first `text_columns` columns, and any named shape or series,
    aligned left, the figures right."""
    lines = ["| " + " | ".join(header) + " |",
             "| " + " | ".join("---" if i < text_columns or h in ("shape", "series") else "---:"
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


def _whole_runs(medians):
    """Whole runs started by the benchmark's sandbox (rows "whole/[SERIES/]QUERIES"), wall ms:
    {series: {queries: ms}}, reading alone (0 queries) as the series "reading alone"."""
    series = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[0] == "whole" and len(parts) >= 2 and parts[-1].isdigit():
            name = "/".join(parts[1:-1]) or "reading alone"
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            series.setdefault(name, {})[int(parts[-1])] = row["real_time"] * unit
    return series


# The whole-run series as the tables and the chart name them.
WHOLE_SERIES = {"mixed": "all different (every kind, then random)",
                "repeated": "all the same tolerance"}


def whole_table(medians):
    """What the queries add to a run that only reads the input: each series' median less the
    median of reading alone, in the same run and through the same launcher, whose own cost
    (a fork of the benchmark process) thereby drops out."""
    series = _whole_runs(medians)
    alone = series.pop("reading alone", {}).get(0)
    if alone is None:
        return _table(["series"], [])
    queries = sorted({q for points in series.values() for q in points})
    def added(ms):
        text = f"{ms:+.1f}"
        return "0.0" if text in ("+0.0", "-0.0") else text

    rows = [[WHOLE_SERIES.get(name, name)] +
            [added(points[q] - alone) if q in points else "" for q in queries]
            for name, points in sorted(series.items())]
    return _table(["queries"] + [str(q) for q in queries], rows)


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


def _processes(medians):
    """Whole processes (rows "process/PROGRAM/SHAPE"), wall ms: {(program, shape): ms}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 3 and parts[0] == "process":
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            cells[(parts[1], parts[2])] = row["real_time"] * unit
    return cells


def process_table(medians):
    """Whole processes, wall ms, and the ratios that matter."""
    cells = _processes(medians)
    rows = []
    for shape in sorted({shape for _, shape in cells}):
        program = cells.get(("program", shape))
        practised = cells.get(("practised", shape))
        floor = cells.get(("read_only", shape))
        if None in (program, practised, floor):
            continue
        rows.append([shape, f"{program:.1f}", f"{practised:.1f}", f"{floor:.1f}",
                     f"{practised / program:.1f}", f"{program / floor:.1f}"])
    return _table(["shape", "stable_stretch ms", "practised program ms", "read-only floor ms",
                   "practised / stable_stretch", "stable_stretch / floor"], rows)


def _short_tolerance(tolerance):
    """10^8, 5 x 10^8, 1.5 x 10^9: a grid tolerance as the text writes it."""
    if tolerance < 10000:
        return str(tolerance)
    exponent = len(str(tolerance)) - 1
    mantissa = tolerance / 10 ** exponent
    return f"10^{exponent}" if mantissa == 1 else f"{mantissa:g} x 10^{exponent}"


def goals_table(medians):
    """Each goal the chart's run measures, the run's figure for it, and whether it is met."""
    rows = []

    def goal(words, figure, met):
        rows.append([words, figure, "met" if met else "**not met**"])

    processes = _processes(medians)
    shapes = sorted({shape for _, shape in processes})
    faster = {s: processes[("practised", s)] / processes[("program", s)] for s in shapes
              if ("practised", s) in processes and ("program", s) in processes}
    floor = {s: processes[("program", s)] / processes[("read_only", s)] for s in shapes
             if ("read_only", s) in processes and ("program", s) in processes}
    if faster:
        goal("whole one-query run: at least 4 times as fast as the practised program",
             ", ".join(f"{faster[s]:.1f} times ({s})" for s in faster), min(faster.values()) >= 4)
    if floor:
        goal("whole one-query run: at most 2.5 times the read-only floor",
             ", ".join(f"{floor[s]:.1f} times ({s})" for s in floor), max(floor.values()) <= 2.5)
    grid = _grid(medians)
    for words, variant, limit in (("sweep", "scan", 1.0), ("plain C++ kernel", "plain", 2.0)):
        times = {key: cell[variant] for key, cell in grid.items() if variant in cell}
        if times:
            worst = max(times, key=times.get)
            goal(f"{words}: every grid cell at most {limit:.1f} ns a value",
                 f"worst {times[worst]:.2f} ({worst[0]} at {_short_tolerance(worst[1])})",
                 times[worst] <= limit)
    scan = {key: cell["scan"] for key, cell in grid.items() if "scan" in cell}
    if scan:
        median = statistics.median(scan.values())
        goal("sweep: the median grid cell at most 0.6 ns a value", f"{median:.2f}", median <= 0.6)
        ratios = {key: grid[key]["practised"] / scan[key] for key in scan
                  if "practised" in grid[key]}
        least = min(ratios, key=ratios.get)
        goal("sweep: at least 3 times as fast as the practised deques in every cell",
             f"{sum(1 for r in ratios.values() if r >= 3)} of {len(ratios)} cells, least "
             f"{ratios[least]:.2f} times ({least[0]} at {_short_tolerance(least[1])})",
             min(ratios.values()) >= 3)
        slower = sum(1 for key in scan if "plain" in grid[key] and scan[key] > grid[key]["plain"])
        goal("sweep: never slower than the plain C++ kernel", f"slower in {slower} cells",
             slower == 0)
    reads = _reads(medians)
    for reader, limits in (("avx512vbmi2", {"uniform": 2.0, "walk": 1.6}),
                           ("avx2", {"uniform": 3.5, "walk": 3.5})):
        found = {shape: reads[(reader, shape)] for shape in limits if (reader, shape) in reads}
        if found:
            bounds = sorted({limits[s] for s in found})
            goal(f"reading, {reader} reader: at most " +
                 (f"{bounds[0]:.1f}" if len(bounds) == 1 else
                  " and ".join(f"{limits[s]:.1f} ({s})" for s in found)) + " ns a number",
                 ", ".join(f"{found[s]:.2f} ({s})" for s in found),
                 all(found[s] <= limits[s] for s in found))
    return _table(["goal", "the chart's run", ""], rows, text_columns=3)


def read_table(medians):
    """Reading a full-capacity uniform input one number at a time (rows "read/WAY"), CPU ns
    per number: the reader alone, through the locator as a file and as a pipe, and scanf."""
    ways = [("reader", "the reader"), ("located", "the reader and the locator, a file"),
            ("located_as_pipe", "the reader and the locator, a pipe"), ("scanf", "fscanf(\"%d\")")]
    rows = [[words, f"{medians['read/' + way]['s_per_value'] * 1e9:.2f}"]
            for way, words in ways if "read/" + way in medians]
    return _table(["one number at a time, read(2) into 64 KiB", "ns per number"], rows)


def memory_table(peaks):
    """Peak resident memory of the runs that report it (counter peak_MiB), MiB."""
    words = {"BM_PeakMemory": "one query whose window holds all 600010 values but one",
             "BM_PeakMemoryLongDigitRun": "one query, the query count written after 10^8 zeros"}
    rows = [[words.get(name, name), f"{peak:.1f}"] for name, peak in peaks.items()]
    return _table(["full-capacity run", "peak MiB"], rows)


def _peaks(benchmarks):
    peaks = {}
    for row in benchmarks:
        if "peak_MiB" in row and not row.get("error_occurred"):
            peaks[row["name"].split("/")[0]] = row["peak_MiB"]
    return peaks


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
    peaks = _peaks(report.get("benchmarks", []))
    context = report.get("context", {})
    tables = {
        "run": f"Run of {context.get('date', '?')[:16].replace('T', ' ')} UTC on "
               f"{context.get('processor', '?')}, {context.get('variant', '?')} sweep kernel, "
               f"{context.get('reader_variant', '?')} reader.",
        "goals": goals_table(medians),
        "process": process_table(medians),
        "whole": whole_table(medians),
        "sweeps": sweeps_table(medians),
        "grid": grid_table(medians),
        "variants": grid_summary(medians),
        "read": read_table(medians),
        "reading": reading_table(medians),
        "parsing": parsing_table(medians),
        "memory": memory_table(peaks),
    }
    if len(argv) == 3:
        return _splice(argv[2], tables)
    for name, table in tables.items():
        print(f"{name}:\n\n{table}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
