#!/usr/bin/python3
"""Prints the benchmarks' JSON output as the Markdown tables of docs/performance.md.

Usage: python3 tools/bench_tables.py BENCH_JSON [DOCUMENT]

BENCH_JSON is the file tools/join_bench.py makes of the benchmark binaries' outputs (one
binary's own output serves for its tables). With DOCUMENT, rewrites in place every block of
it that lies between a line "<!-- bench_tables: NAME -->" and the next "<!-- end -->" with
the table NAME (run, goals, process, whole, sweeps, grid, variants, read, reading, parsing,
series, memory, lengths, length_sweep, length_read or threads); without, prints them all. So
that every figure of the document's tables comes from the runs the chart is drawn from, and
none is copied by hand. Medians of the repetitions; ratios are of medians of the same run.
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
    """Every cell: the program's sweep and the variants a processor without AVX-512 runs, and
    the practised sweep's time over the program's (the avx512 variant is the program's)."""
    grid = _grid(medians)
    columns = [c for c in ("scan", "plain", "avx2") if any(c in cell for cell in grid.values())]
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
    """Whole processes (rows "process/FORM/PROGRAM/SHAPE", or "process/PROGRAM/SHAPE" for the
    e.in form), wall ms: {(form, program, shape): ms}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[0] == "process" and len(parts) in (3, 4):
            form = parts[1] if len(parts) == 4 else "e.in"
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            cells[(form, parts[-2], parts[-1])] = row["real_time"] * unit
    return cells


def _process_ratios(cells):
    """{(form, shape): (practised / program, program / floor)}; the practised program reads
    only the e.in form, so the series form is held against its run on the same values."""
    ratios = {}
    for form, program, shape in cells:
        ours = cells.get((form, "program", shape))
        practised = cells.get(("e.in", "practised", shape))
        floor = cells.get((form, "read_only", shape))
        if program == "program" and None not in (ours, practised, floor):
            ratios[(form, shape)] = (practised / ours, ours / floor)
    return ratios


def process_table(medians):
    """Whole processes, wall ms, and the ratios that matter."""
    cells = _processes(medians)
    ratios = _process_ratios(cells)
    rows = []
    for form, shape in sorted(ratios, key=lambda key: (key[0] != "e.in", key)):
        rows.append([f"{form}, {shape}", f"{cells[(form, 'program', shape)]:.1f}",
                     f"{cells[('e.in', 'practised', shape)]:.1f}",
                     f"{cells[(form, 'read_only', shape)]:.1f}",
                     f"{ratios[(form, shape)][0]:.1f}", f"{ratios[(form, shape)][1]:.1f}"])
    return _table(["form, values", "stable_stretch ms", "practised program ms",
                   "read-only floor ms", "practised / stable_stretch", "stable_stretch / floor"],
                  rows)


def _short_tolerance(tolerance):
    """10^8, 5 x 10^8, 1.5 x 10^9: a grid tolerance as the text writes it."""
    if tolerance < 10000:
        return str(tolerance)
    exponent = len(str(tolerance)) - 1
    mantissa = tolerance / 10 ** exponent
    return f"10^{exponent}" if mantissa == 1 else f"{mantissa:g} x 10^{exponent}"


def _short_length(length):
    """10^7 and 3 x 10^7 for a digit and zeros from 10^4 up, else the digits: 600010, 1000."""
    text = str(length)
    if length >= 10000 and text[1:] == "0" * (len(text) - 1):
        power = f"10^{len(text) - 1}"
        return power if text[0] == "1" else f"{text[0]} x {power}"
    return text


def goals_table(medians):
    """Each goal the chart's run measures, the run's figure for it, and whether it is met."""
    rows = []

    def goal(words, figure, met):
        rows.append([words, figure, "met" if met else "**not met**"])

    ratios = _process_ratios(_processes(medians))
    if ratios:
        faster = {key: r[0] for key, r in ratios.items()}
        floor = {key: r[1] for key, r in ratios.items()}
        goal("whole one-query run: at least 4 times as fast as the practised program",
             ", ".join(f"{faster[k]:.1f} ({k[0]}, {k[1]})" for k in sorted(faster)),
             min(faster.values()) >= 4)
        goal("whole one-query run: at most 2.5 times the read-only floor",
             ", ".join(f"{floor[k]:.1f} ({k[0]}, {k[1]})" for k in sorted(floor)),
             max(floor.values()) <= 2.5)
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
    series = _series_reads(medians)
    reader = _context.get("reader_variant")
    found = {shape: cell["decimals"] / cell["integers"] for (way, name, shape), cell
             in series.items() if way == "whole" and name == reader
             and "decimals" in cell and "integers" in cell}
    if found:
        goal("series form: reading 10^7 readings with two decimals at most 1.5 times reading "
             f"the same integers in the e.in form ({reader} reader)",
             ", ".join(f"{r:.2f} ({shape})" for shape, r in sorted(found.items())),
             max(found.values()) <= 1.5)
    sweep, reads = _length_sweeps(medians), _length_reads(medians)
    ratios = {key: cells[10000000] / cells[600010] for key, cells in sweep.items()
              if 600010 in cells and 10000000 in cells}
    if ratios:
        worst = max(ratios, key=ratios.get)
        within = sum(1 for r in ratios.values() if r <= 1.25)
        goal("any length: every sweep cell at 10^7 values within 1.25 times its ns a value at "
             "600010", f"{within} of {len(ratios)} cells; worst {ratios[worst]:.2f} "
             f"({worst[0]} at {_short_tolerance(worst[1])}), median "
             f"{statistics.median(ratios.values()):.2f}", within == len(ratios))
    found = {shape: cells[100000000] / cells[600010] for shape, cells in reads.items()
             if 600010 in cells and 100000000 in cells}
    if found:
        goal("any length: reading at 10^8 values within 1.1 times its ns a number at 600010",
             ", ".join(f"{r:.2f} ({shape})" for shape, r in sorted(found.items())),
             max(found.values()) <= 1.1)
    whole, peaks = _length_wholes(medians), _length_peaks(_benchmarks)
    lengths = [n for n in sorted(whole) if n >= 1000000 and n in peaks]
    over = {n: peaks[n].get("default", 0) - peaks[n].get("practised", 0) for n in lengths
            if "default" in peaks[n] and "practised" in peaks[n]}
    if over:
        goal("any length: peak resident memory of a one-query run at most the practised "
             "program's plus 32 MiB",
             ", ".join(f"{peaks[n]['default']:.0f} against {peaks[n]['practised']:.0f} MiB at "
                       f"{_short_length(n)}" for n in over), max(over.values()) <= 32)
    threads = _threads(medians)
    most = max((t for cells in threads.values() for t in cells if t), default=0)
    if most >= 2:
        one_query = {n: cells for (name, n), cells in threads.items()
                     if name.startswith("one query") and n >= 30000000}
        if one_query:
            faster = {n: cells[0] / cells[most] for n, cells in one_query.items()
                      if 0 in cells and most in cells}
            goal(f"any length: a one-query whole run at 3 x 10^7 and 10^8 values at {most} "
                 "threads (the default here) at least 10 times as fast as the practised program",
                 ", ".join(f"{r:.1f} times at {_short_length(n)}"
                           for n, r in sorted(faster.items())), min(faster.values()) >= 10)
        for words, prefix in (("a one-query whole run at 3 x 10^7 and 10^8 values", "one query"),
                              ("200 distinct tolerances on sorted values", "200 distinct")):
            gains = {n: cells[1] / cells[2] for (name, n), cells in threads.items()
                     if name.startswith(prefix) and 1 in cells and 2 in cells
                     and (prefix != "one query" or n >= 30000000)}
            if gains:
                goal(f"threads: {words} at two threads at least 1.6 times as fast as at one",
                     ", ".join(f"{r:.2f} at {_short_length(n)}"
                               for n, r in sorted(gains.items())), min(gains.values()) >= 1.6)
    return _table(["goal", "the chart's runs", ""], rows, text_columns=3)


def _series_reads(medians):
    """Reading the series benchmark's readings (rows "series/FORM/READER/SHAPE" and "series
    parse alone/FORM/READER/SHAPE"), CPU ns a number: {(way, reader, shape): {form: ns}}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if len(parts) == 4 and parts[0] in ("series", "series parse alone") \
                and "ns_per_number" in row:
            way = "whole" if parts[0] == "series" else "parse alone"
            cells.setdefault((way, parts[2], parts[3]), {})[parts[1]] = row["ns_per_number"]
    return cells


def series_table(medians):
    """Decimals against the same readings' integers, by way of reading and reader."""
    order = ["avx512vbmi2", "avx512", "avx2", "plain", "one at a time"]
    cells = _series_reads(medians)
    rows = []
    for (way, reader, shape), cell in sorted(
            cells.items(), key=lambda item: (item[0][0] != "whole",
                                             order.index(item[0][1]) if item[0][1] in order
                                             else len(order), item[0][2])):
        # The program never reads with the plain block parse, and of the parses alone only
        # the one this processor runs is shown.
        if reader == "plain" or (way != "whole" and reader != _context.get("reader_variant")):
            continue
        if "decimals" in cell and "integers" in cell:
            rows.append([f"{way}, {reader}", shape, f"{cell['decimals']:.2f}",
                         f"{cell['integers']:.2f}", f"{cell['decimals'] / cell['integers']:.2f}"])
    return _table(["read", "shape", "decimals ns", "integers ns", "decimals / integers"], rows,
                  text_columns=2)


def _length_sweeps(medians):
    """Rows "length/sweep/SHAPE/TOLERANCE/LENGTH", ns a value: {(shape, tolerance): {n: ns}}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[:2] == ["length", "sweep"] and len(parts) == 5 and "s_per_value" in row:
            cells.setdefault((parts[2], int(parts[3])), {})[int(parts[4])] = \
                row["s_per_value"] * 1e9
    return cells


def _length_reads(medians):
    """Rows "length/read/SHAPE/LENGTH", ns a number: {shape: {n: ns}}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[:2] == ["length", "read"] and len(parts) == 4 and "s_per_value" in row:
            cells.setdefault(parts[2], {})[int(parts[3])] = row["s_per_value"] * 1e9
    return cells


def _length_wholes(medians):
    """Rows "length/whole/RUNNER/LENGTH", wall ms: {n: {runner: ms}}."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if parts[:2] == ["length", "whole"] and len(parts) == 4:
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            cells.setdefault(int(parts[3]), {})[parts[2]] = row["real_time"] * unit
    return cells


def _length_peaks(benchmarks):
    """Rows "length/peak/RUNNER/LENGTH", peak MiB: {n: {runner: MiB}}."""
    cells = {}
    for row in benchmarks:
        parts = row.get("label", "").split("/")
        if parts[:2] == ["length", "peak"] and len(parts) == 4 and "peak_MiB" in row \
                and not row.get("error_occurred"):
            cells.setdefault(int(parts[3]), {})[parts[2]] = row["peak_MiB"]
    return cells


def lengths_table(medians):
    """The one-query whole run by length: time and peak memory of each runner."""
    whole, peaks = _length_wholes(medians), _length_peaks(_benchmarks)
    runners = ["default", "T1", "practised"]
    rows = []
    for n in sorted(whole):
        ms = whole[n]
        ratio = f"{ms['practised'] / ms['default']:.1f}" if "practised" in ms and \
            "default" in ms else ""
        rows.append([_short_length(n)] +
                    [f"{ms[r]:.{1 if ms[r] >= 10 else 2}f}" if r in ms else "" for r in runners] +
                    [ratio] + [f"{peaks.get(n, {})[r]:.1f}" if r in peaks.get(n, {}) else ""
                               for r in runners])
    return _table(["values", "stable_stretch ms", "--threads=1 ms", "practised ms",
                   "practised / stable_stretch", "stable_stretch MiB", "--threads=1 MiB",
                   "practised MiB"], rows)


def length_sweep_table(medians):
    """Per shape, the least and the most ns a value among its tolerances at each length, and
    the worst ratio of a longer length's cell to the same cell at 600010."""
    cells = _length_sweeps(medians)
    lengths = sorted({n for times in cells.values() for n in times})
    shapes = []
    for shape, _ in cells:
        shapes += [shape] if shape not in shapes else []
    rows = []
    for shape in shapes:
        mine = {t: times for (s, t), times in cells.items() if s == shape}
        row = [shape]
        for n in lengths:
            at = [times[n] for times in mine.values() if n in times]
            row.append(f"{min(at):.3f} to {max(at):.3f}" if at else "")
        for n in lengths[1:]:
            ratios = {t: times[n] / times[lengths[0]] for t, times in mine.items()
                      if n in times and lengths[0] in times}
            worst = max(ratios, key=ratios.get) if ratios else None
            row.append(f"{ratios[worst]:.2f} ({_short_tolerance(worst)})" if ratios else "")
        rows.append(row)
    return _table(["shape"] + [_short_length(n) for n in lengths] +
                  [f"worst {_short_length(n)} / {_short_length(lengths[0])}"
                   for n in lengths[1:]], rows)


def length_read_table(medians):
    reads = _length_reads(medians)
    lengths = sorted({n for cells in reads.values() for n in cells})
    rows = [[shape] + [f"{cells[n]:.2f}" if n in cells else "" for n in lengths] +
            [f"{cells[lengths[-1]] / cells[lengths[0]]:.2f}"
             if lengths and lengths[0] in cells and lengths[-1] in cells else ""]
            for shape, cells in sorted(reads.items())]
    return _table(["shape"] + [_short_length(n) for n in lengths] +
                  [f"{_short_length(lengths[-1])} / {_short_length(lengths[0])}"
                   if lengths else ""], rows)


def _threads(medians):
    """The thread axis (rows of BM_ThreadsWholeRun, "NAME/LENGTH/THREADS", "practised" for
    the practised program), wall ms: {(name, n): {threads: ms}}, the practised program as 0
    threads."""
    cells = {}
    for label, row in medians.items():
        parts = label.split("/")
        if row.get("run_name", "").startswith("BM_ThreadsWholeRun") and len(parts) == 3:
            threads = 0 if parts[2] == "practised" else int(parts[2])
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            cells.setdefault((parts[0], int(parts[1])), {})[threads] = row["real_time"] * unit
    return cells


def threads_table(medians):
    cells = _threads(medians)
    counts = sorted({t for times in cells.values() for t in times if t})
    most = counts[-1] if counts else 0
    rows = []
    for (name, n), times in sorted(cells.items(),
                                   key=lambda item: (item[0][0] != "one query, walk", item[0])):
        rows.append([name, _short_length(n)] +
                    [f"{times[t]:.1f}" if t in times else "" for t in counts] +
                    [f"{times[1] / times[most]:.2f}" if 1 in times and most in times else "",
                     f"{times[0]:.1f}" if 0 in times else "",
                     f"{times[0] / times[most]:.1f}" if 0 in times and most in times else ""])
    return _table(["run", "values"] + [f"-T {t} ms" for t in counts] +
                  [f"-T 1 / -T {most}", "practised ms", f"practised / -T {most}"], rows,
                  text_columns=2)


def read_table(medians):
    """Reading a full-capacity uniform input one number at a time (rows "read/WAY"), CPU ns
    per number: the reader alone, through the locator as a file and as a pipe, and scanf."""
    ways = [("reader", "the reader"), ("located", "the reader and the locator, a file"),
            ("located_as_pipe", "the reader and the locator, a pipe"), ("scanf", "fscanf(\"%d\")")]
    rows = [[words, f"{medians['read/' + way]['s_per_value'] * 1e9:.2f}"]
            for way, words in ways if "read/" + way in medians]
    return _table(["one number at a time, read(2) into 64 KiB", "ns per number"], rows)


def memory_table(peaks):
    """Peak resident memory of the runs that report it (counter peak_MiB), MiB, but the
    length axis's."""
    words = {"BM_PeakMemory": "one query whose window holds all 600010 values but one",
             "query count after 10^8 zeros": "one query, the query count written after 10^8 "
                                             "zeros"}
    forms = {"e.in": "e.in form", "series": "series form"}
    rows = []
    for name, peak in peaks.items():
        parts = name.split("/")
        if parts[0] == "peak" and len(parts) == 4:
            threads = "the default threads" if parts[2] == "default" else \
                f"--threads={parts[2][1:]}"
            text = f"one query, {parts[3]} values, {forms.get(parts[1], parts[1])}, {threads}"
        else:
            text = words.get(name, name)
        rows.append([text, f"{peak:.1f}"])
    return _table(["run of 600010 values", "peak MiB"], sorted(rows))


def _peaks(benchmarks):
    """Peak MiB by label, or by benchmark name where the row has no label; not the length
    axis's, which have a table of their own."""
    peaks = {}
    for row in benchmarks:
        if "peak_MiB" in row and not row.get("error_occurred") and \
                not row.get("label", "").startswith("length/"):
            peaks[row.get("label") or row["name"].split("/")[0]] = row["peak_MiB"]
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


_context = {}
_benchmarks = []


def _run_line(context):
    """Where the figures come from: each binary's run, its date, and the machine."""
    runs = context.get("runs") or [dict(context, executable="window_scan_bench")]
    dates = "; ".join(f"{run.get('executable', '?')} {run.get('date', '?')[:16].replace('T', ' ')}"
                      for run in runs)
    return (f"Runs of {dates} UTC, on {context.get('processor', '?')}, "
            f"{context.get('variant', '?')} sweep kernel, "
            f"{context.get('reader_variant', '?')} reader.")


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    _benchmarks[:] = report.get("benchmarks", [])
    _context.clear()
    _context.update(report.get("context", {}))
    medians = _medians(_benchmarks)
    peaks = _peaks(_benchmarks)
    tables = {
        "run": _run_line(_context),
        "goals": goals_table(medians),
        "process": process_table(medians),
        "whole": whole_table(medians),
        "sweeps": sweeps_table(medians),
        "grid": grid_table(medians),
        "variants": grid_summary(medians),
        "read": read_table(medians),
        "reading": reading_table(medians),
        "parsing": parsing_table(medians),
        "series": series_table(medians),
        "memory": memory_table(peaks),
        "lengths": lengths_table(medians),
        "length_sweep": length_sweep_table(medians),
        "length_read": length_read_table(medians),
        "threads": threads_table(medians),
    }
    if len(argv) == 3:
        return _splice(argv[2], tables)
    for name, table in tables.items():
        print(f"{name}:\n\n{table}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
