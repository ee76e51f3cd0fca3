#!/usr/bin/python3
"""Draws the performance chart from the sweep benchmark's JSON output.

Usage: /usr/bin/python3 tools/plot_bench.py BENCH_JSON OUTPUT_SVG

BENCH_JSON comes from
  build/bench/window_scan_bench --benchmark_out=BENCH_JSON --benchmark_out_format=json
Needs matplotlib from Debian's python3-matplotlib, hence Debian's own /usr/bin/python3.

Panels, each drawn only when the JSON has its rows:
- the program against the sweeps a user would write instead, per data shape;
- the program's own kernel variants, smaller;
- the grid of shapes and tolerances: the program's ns per value, and how many times as fast
  it is as the practised alternative;
- the whole program against the number of queries.
Bars and points are medians of the repetitions; the whiskers run from the fastest to the
slowest repetition where the JSON holds them. Rows are taken from their labels
("variant/shape/length/tolerance/window" for sweeps, the same after "grid/" for the
grid, "whole/[series/]queries" for whole runs); rows of other kinds are skipped.
"""

import json
import statistics
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend must be chosen first)

_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# What a user would pick instead of the program, in the order drawn, with the legend's words.
_ALTERNATIVES = [
    ("scan", "stable_stretch (dispatched kernel)"),
    ("practised", "monotonic deques in fixed arrays (practised)"),
    ("deque", "monotonic std::deque (textbook)"),
    ("reference", "step-by-step two-stack sweep (reference)"),
]
_VARIANTS = [
    ("avx512", "AVX-512 kernel"),
    ("avx2", "AVX2 kernel"),
    ("plain", "plain C++ kernel"),
    ("single", "one queue step at a time"),
]


def _figure(row, unit_ms):
    """A row's figure: ns per value for sweeps, ms for whole runs."""
    if "s_per_value" in row:
        return row["s_per_value"] * 1e9
    return row["real_time"] * unit_ms


class Figure:
    """A label's median and the fastest and slowest of its repetitions."""

    def __init__(self, median, low, high):
        self.median, self.low, self.high = median, low, high


def _collect(benchmarks):
    medians, runs, order = {}, {}, {}
    for row in benchmarks:
        label = row.get("label")
        if not label or row.get("error_occurred"):
            continue
        unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
        order.setdefault(label, (row.get("family_index", 0),
                                 row.get("per_family_instance_index", 0)))
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[label] = (_figure(row, unit), row)
        else:
            runs.setdefault(label, []).append((_figure(row, unit), row))
    figures = {}
    for label in set(medians) | set(runs):
        values = [v for v, _ in runs.get(label, [])]
        if label in medians:
            median, row = medians[label]
        else:
            median, row = statistics.median(values), runs[label][0][1]
        low = min(values) if values else median
        high = max(values) if values else median
        figures[label] = (Figure(median, low, high), row)
    # The rows come interleaved at random; put them back in the order the benchmark
    # registers them.
    return sorted(figures.items(), key=lambda item: order[item[0]])


def _split(rows):
    """Sorts the rows into sweeps {(shape, length, tolerance, window): {variant: Figure}},
    the grid {(shape, tolerance): {variant: Figure}} and whole runs
    {series: {queries: Figure}}."""
    sweeps, grid, whole = {}, {}, {}
    for label, (figure, row) in rows:
        parts = label.split("/")
        if parts[0] == "grid" and len(parts) == 6 and "s_per_value" in row:
            _, variant, shape, _, tolerance, _ = parts
            grid.setdefault((shape, int(tolerance)), {})[variant] = figure
        elif "s_per_value" in row and len(parts) == 5 and parts[2].isdigit():
            variant, shape, length, tolerance, window = parts
            key = (shape, int(length), tolerance, window)
            sweeps.setdefault(key, {})[variant] = figure
        elif parts[0] == "whole" and len(parts) >= 2 and parts[-1].isdigit():
            series = "/".join(parts[1:-1]) or "reading alone"
            whole.setdefault(series, {})[int(parts[-1])] = figure
        else:
            print(f"plot_bench: skipping row {label}", file=sys.stderr)
    return sweeps, grid, whole


def _bars(axes, cases, sweeps, series, title):
    """Grouped bars, one group per case, with min-to-max whiskers and the median written
    above each whisker, upright so that neighbours never overlap."""
    present = [(key, words) for key, words in series
               if any(key in sweeps[case] for case in cases)]
    width = 0.8 / max(len(present), 1)
    top = 0.0
    for i, (key, words) in enumerate(present):
        xs, ys, below, above = [], [], [], []
        for c, case in enumerate(cases):
            figure = sweeps[case].get(key)
            if figure is None:
                continue
            xs.append(c + (i - (len(present) - 1) / 2) * width)
            ys.append(figure.median)
            below.append(figure.median - figure.low)
            above.append(figure.high - figure.median)
            top = max(top, figure.high)
        axes.bar(xs, ys, width, label=words, yerr=[below, above], capsize=2,
                 error_kw={"elinewidth": 0.8, "capthick": 0.8})
        for x, y, up in zip(xs, ys, above):
            axes.annotate(f"{y:.2f}", (x, y + up), textcoords="offset points", xytext=(0, 2),
                          ha="center", va="bottom", rotation=90, fontsize=7)
    axes.set_yscale("log")
    # Room above the tallest whisker for its upright label.
    axes.set_ylim(top=top * 4)
    axes.set_xticks(range(len(cases)))
    axes.set_xticklabels([f"{shape}\nwindow {window}" for shape, _, _, window in cases],
                         fontsize=8)
    axes.set_ylabel("ns per value (log scale)")
    axes.set_title(title, fontsize=10)
    axes.grid(axis="y", which="both", alpha=0.25)
    axes.set_axisbelow(True)
    axes.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))


def _longest_cases(sweeps):
    length = max(key[1] for key in sweeps)
    return length, [key for key in sweeps if key[1] == length]


def _draw_alternatives(axes, sweeps):
    length, cases = _longest_cases(sweeps)
    _bars(axes, cases, sweeps, _ALTERNATIVES,
          f"One query over {length} values: the program against what a user would write")


def _draw_variants(axes, sweeps):
    length, cases = _longest_cases(sweeps)
    _bars(axes, cases, sweeps, _VARIANTS,
          "The program's own kernel variants on the same rows")


def _short_number(number):
    """1000 as it is, 1500000000 as 1.5e9: the grid's tolerances in a cell's width."""
    if abs(number) < 10000:
        return str(number)
    exponent = len(str(abs(number))) - 1
    return f"{number / 10 ** exponent:g}e{exponent}"


def _draw_heat(axes, grid, value, title, colour_map, fmt):
    shapes, tolerances = [], []
    for shape, tolerance in grid:
        if shape not in shapes:
            shapes.append(shape)
        if tolerance not in tolerances:
            tolerances.append(tolerance)
    tolerances.sort()
    table = [[value(grid.get((shape, t), {})) for t in tolerances] for shape in shapes]
    image = axes.imshow(table, cmap=colour_map, aspect="auto")
    for r, line in enumerate(table):
        for c, cell in enumerate(line):
            if cell == cell:  # not NaN
                # White on the darkest cells, so that every figure stays readable.
                dark = image.norm(cell) > 0.65
                axes.text(c, r, fmt.format(cell), ha="center", va="center", fontsize=7,
                          color="white" if dark else "black")
    axes.set_xticks(range(len(tolerances)))
    axes.set_xticklabels([_short_number(t) for t in tolerances], fontsize=7)
    axes.set_yticks(range(len(shapes)))
    axes.set_yticklabels(shapes, fontsize=8)
    axes.set_xlabel("tolerance", fontsize=8)
    axes.set_title(title, fontsize=10)
    plt.colorbar(image, ax=axes, fraction=0.046, pad=0.02)


def _draw_grid(axes_pair, grid):
    def scan(cell):
        figure = cell.get("scan")
        return figure.median if figure else float("nan")

    def ratio(cell):
        if "scan" not in cell or "practised" not in cell:
            return float("nan")
        return cell["practised"].median / cell["scan"].median

    _draw_heat(axes_pair[0], grid, scan, "Grid: the program, ns per value", "YlOrRd",
               "{:.2f}")
    _draw_heat(axes_pair[1], grid, ratio, "Grid: times as fast as the practised deques",
               "YlGn", "{:.1f}")


def _draw_whole(axes, whole):
    queries = set()
    for series, points in whole.items():
        xs = sorted(points)
        ys = [points[x].median for x in xs]
        below = [points[x].median - points[x].low for x in xs]
        above = [points[x].high - points[x].median for x in xs]
        axes.errorbar(xs, ys, yerr=[below, above], marker="o", capsize=2, label=series)
        queries.update(xs)
    # Logarithmic past 1 query, linear below it, so that 0 (reading alone) has a place.
    axes.set_xscale("symlog", linthresh=1)
    axes.set_yscale("log")
    axes.set_xticks(sorted(queries))
    axes.set_xticklabels([str(q) for q in sorted(queries)])
    axes.set_xlabel("queries (0: reading the input alone)", fontsize=9)
    axes.set_ylabel("ms per run (log scale)")
    axes.set_title("The whole program on a full-capacity input", fontsize=10)
    axes.grid(which="both", alpha=0.25)
    axes.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    sweeps, grid, whole = _split(_collect(report.get("benchmarks", [])))
    if not (sweeps or grid or whole):
        print(f"plot_bench: {argv[1]}: no sweep, grid or whole-run rows", file=sys.stderr)
        return 1

    # The same JSON gives the same SVG byte for byte: no date, fixed element ids, text kept
    # as text.
    plt.rcParams["svg.hashsalt"] = "stable_stretch"
    plt.rcParams["svg.fonttype"] = "none"
    # Heights: the comparison large, the variants smaller, the grid, then whole runs.
    rows = []
    if sweeps:
        rows += [("alternatives", 4.6), ("variants", 2.8)]
    if grid:
        rows.append(("grid", 4.4))
    if whole:
        rows.append(("whole", 3.4))
    figure = plt.figure(figsize=(13, sum(h for _, h in rows) + 0.8))
    layout = figure.add_gridspec(len(rows), 2, height_ratios=[h for _, h in rows])
    for r, (kind, _) in enumerate(rows):
        if kind == "grid":
            _draw_grid([figure.add_subplot(layout[r, 0]), figure.add_subplot(layout[r, 1])],
                       grid)
            continue
        axes = figure.add_subplot(layout[r, :])
        {"alternatives": _draw_alternatives, "variants": _draw_variants}.get(
            kind, lambda a, _: _draw_whole(a, whole))(axes, sweeps)
    context = report.get("context", {})
    processor = context.get("processor", "processor not recorded")
    variant = context.get("variant", "?")
    reader = context.get("reader_variant", "?")
    when = context.get("date", "")[:10]
    figure.suptitle(f"{processor}, {variant} sweep, {reader} reader; run of {when}. Medians of "
                    "interleaved repetitions; whiskers from the fastest to the slowest",
                    fontsize=10)
    # Room at the top for the title, clear of the first panel's own.
    figure.tight_layout(rect=(0, 0, 1, 0.975))
    # A .png output is for looking at the chart before committing the SVG.
    if argv[2].endswith(".png"):
        figure.savefig(argv[2], format="png", dpi=80)
    else:
        figure.savefig(argv[2], format="svg", metadata={"Date": None})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
