#!/usr/bin/python3
"""Draws the performance chart from the benchmarks' JSON output.

Usage: /usr/bin/python3 tools/plot_bench.py BENCH_JSON OUTPUT_SVG

BENCH_JSON is the file tools/join_bench.py makes of the outputs of window_scan_bench,
length_bench and threads_bench (run with --benchmark_out=FILE --benchmark_out_format=json).
Needs matplotlib from Debian's python3-matplotlib, hence Debian's own /usr/bin/python3.
An OUTPUT ending in .png draws a picture to look at instead.

Panels, from what a user sees to what a developer looks for, each drawn only when the JSON
has its rows:
- a whole run with one query, in each form, against the practised programmer's program and
  the process that only reads the input (rows "process/FORM/PROGRAM/SHAPE");
- what more queries add to a run (rows "whole/[SERIES/]QUERIES", less reading alone);
- the whole run against the length, at the default thread count and at one thread, beside
  the practised program (rows "length/whole/RUNNER/LENGTH");
- the whole run by thread count (rows of BM_ThreadsWholeRun, "NAME/LENGTH/THREADS");
- one query's pass over the values against the sweeps a programmer would write instead
  (rows "VARIANT/SHAPE/LENGTH/TOLERANCE/WINDOW");
- the grid of kinds of data and tolerances: time per value, and how many times as fast
  as the practised programmer's sweep (the same after "grid/");
- the program's own kernel variants, for processors without AVX-512.
Bars are medians of the repetitions; the whiskers run from the fastest to the slowest
repetition where the JSON holds them. Rows of other kinds are skipped.
"""

import json
import statistics
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend must be chosen first)

_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}

# One colour for the program in every panel, and one each for what it is compared with.
_PROGRAM = "#1f77b4"
_PRACTISED = "#ff7f0e"
_FLOOR = "#7f7f7f"
_TEXTBOOK = "#d62728"
_REFERENCE = "#9467bd"

_PROCESSES = [
    ("program", "stable_stretch", _PROGRAM),
    ("practised", "the practised programmer's program", _PRACTISED),
    ("read_only", "reading the file and nothing else (the floor)", _FLOOR),
]
_ALTERNATIVES = [
    ("scan", "stable_stretch", _PROGRAM),
    ("practised", "the practised programmer's sweep (two deques in fixed arrays)", _PRACTISED),
    ("deque", "the textbook sweep (two std::deque)", _TEXTBOOK),
    ("reference", "a step-by-step two-stack sweep", _REFERENCE),
]
_VARIANTS = [
    ("avx512", "AVX-512 (the one this processor runs)", _PROGRAM),
    ("avx2", "AVX2", "#17becf"),
    ("plain", "plain C++, no vector instructions", "#bcbd22"),
]
_WHOLE_SERIES = {"mixed": "all different", "repeated": "all the same"}
# The kinds of data in plain words, for the axes.
# The kinds of data by the names the tables give them, with plain words where the name
# does not say it, in the order the grid is drawn.
_SHAPES = {
    "uniform": "uniform (random)",
    "walk": "walk (random walk)",
    "drift": "drift (rising walk)",
    "sorted": "sorted",
    "sawtooth": "sawtooth",
    "sqrt": "sqrt (rising, flattening)",
    "square": "square (rising, steepening)",
    "constant": "constant",
}


class Figure:
    """A label's median and the fastest and slowest of its repetitions."""

    def __init__(self, median, low, high):
        self.median, self.low, self.high = median, low, high


def _figure(row, unit_ms):
    """A row's figure: ns per value for sweeps, ms for whole runs."""
    if "s_per_value" in row:
        return row["s_per_value"] * 1e9
    return row["real_time"] * unit_ms


def _collect(benchmarks):
    medians, runs = {}, {}
    for row in benchmarks:
        label = row.get("label")
        if not label or row.get("error_occurred"):
            continue
        unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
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
        figures[label] = (Figure(median, min(values, default=median),
                                 max(values, default=median)), row)
    return figures


def _split(figures):
    """Sorts the rows into processes {(form, program, shape): Figure}, whole runs
    {series: {queries: Figure}}, sweeps {(shape, length, tolerance, window): {variant:
    Figure}}, the grid {(shape, tolerance): {variant: Figure}}, the length axis {runner:
    {length: Figure}} and the thread axis {(name, length): {threads: Figure}}, the practised
    program as 0 threads."""
    processes, whole, sweeps, grid, lengths, threads = {}, {}, {}, {}, {}, {}
    for label, (figure, row) in sorted(figures.items()):
        parts = label.split("/")
        if row.get("run_name", row.get("name", "")).startswith("BM_ThreadsWholeRun") \
                and len(parts) == 3:
            count = 0 if parts[2] == "practised" else int(parts[2])
            threads.setdefault((parts[0], int(parts[1])), {})[count] = figure
        elif parts[0] == "length":
            if parts[1] == "whole" and len(parts) == 4:
                lengths.setdefault(parts[2], {})[int(parts[3])] = figure
        elif parts[0] == "process" and len(parts) in (3, 4):
            form = parts[1] if len(parts) == 4 else "e.in"
            processes[(form, parts[-2], parts[-1])] = figure
        elif parts[0] == "whole" and len(parts) >= 2 and parts[-1].isdigit():
            series = "/".join(parts[1:-1]) or "reading alone"
            whole.setdefault(series, {})[int(parts[-1])] = figure
        elif parts[0] == "grid" and len(parts) == 6 and "s_per_value" in row:
            _, variant, shape, _, tolerance, _ = parts
            grid.setdefault((shape, int(tolerance)), {})[variant] = figure
        elif "s_per_value" in row and len(parts) == 5 and parts[2].isdigit():
            variant, shape, length, tolerance, window = parts
            sweeps.setdefault((shape, int(length), int(tolerance), window), {})[variant] = figure
    return processes, whole, sweeps, grid, lengths, threads


def _power(number):
    """1000 as it is, 100000 as 10⁵ and 1500000000 as 1.5×10⁹: plain text with superscript
    digits, which any SVG viewer sets as it sets the rest."""
    if number < 10000:
        return str(number)
    exponent = len(str(number)) - 1
    mantissa = number / 10 ** exponent
    power = "10" + str(exponent).translate(str.maketrans("0123456789", "⁰¹²³⁴⁵⁶⁷⁸⁹"))
    return power if mantissa == 1 else f"{mantissa:g}×{power}"


def _grouped_bars(axes, groups, series, unit, digits, headroom=1.15):
    """Bars side by side for each group, each with its min-to-max whisker and its median
    written above; `groups` is [(tick label, {key: Figure})], `series` [(key, words,
    colour)]. Linear scale from 0, `headroom` times the highest whisker, room for a legend."""
    present = [s for s in series if any(s[0] in figures for _, figures in groups)]
    width = 0.8 / max(len(present), 1)
    top = 0.0
    for i, (key, words, colour) in enumerate(present):
        xs, ys, below, above = [], [], [], []
        for g, (_, figures) in enumerate(groups):
            figure = figures.get(key)
            if figure is None:
                continue
            xs.append(g + (i - (len(present) - 1) / 2) * width)
            ys.append(figure.median)
            # A median given apart from the repetitions stays inside its whisker.
            below.append(max(figure.median - figure.low, 0.0))
            above.append(max(figure.high - figure.median, 0.0))
            top = max(top, figure.high, figure.median)
        axes.bar(xs, ys, width * 0.95, label=words, color=colour, yerr=[below, above],
                 capsize=2, error_kw={"elinewidth": 0.7, "capthick": 0.7, "ecolor": "#333333"})
        for x, y, up in zip(xs, ys, above):
            axes.annotate(f"{y:.{digits}f}", (x, y + up), textcoords="offset points",
                          xytext=(0, 2), ha="center", va="bottom", fontsize=7)
    axes.set_ylim(0, top * headroom)
    axes.set_xticks(range(len(groups)))
    axes.set_xticklabels([words for words, _ in groups], fontsize=8)
    axes.set_ylabel(unit, fontsize=9)
    axes.grid(axis="y", alpha=0.3)
    axes.set_axisbelow(True)
    for side in ("top", "right"):
        axes.spines[side].set_visible(False)


def _draw_processes(axes, processes):
    # The practised program reads the e.in form only: the series form's values are the same,
    # so its run on them stands beside both.
    keys = sorted({(form, shape) for form, _, shape in processes},
                  key=lambda key: (key[0] != "e.in", key))
    groups = []
    for form, shape in keys:
        figures = {p: f for (f_, p, s), f in processes.items() if f_ == form and s == shape}
        if ("e.in", "practised", shape) in processes:
            figures["practised"] = processes[("e.in", "practised", shape)]
        groups.append((f"{form} form\n{_SHAPES.get(shape, shape)}", figures))
    _grouped_bars(axes, groups, _PROCESSES, "milliseconds, whole run", 1, headroom=1.7)
    axes.set_title("One query on 600010 values, from start to answer: the e.in form, and\n"
                   "the series form (the same values in hundredths, stable_stretch -t TOL FILE)",
                   fontsize=10)
    axes.legend(fontsize=8, loc="upper right", frameon=False)


def _style(axes):
    axes.grid(axis="y", alpha=0.3)
    axes.set_axisbelow(True)
    for side in ("top", "right"):
        axes.spines[side].set_visible(False)


def _draw_lengths(axes, lengths):
    runners = [("default", "stable_stretch (the default threads)", _PROGRAM, "o"),
               ("T1", "stable_stretch --threads=1", "#2ca02c", "s"),
               ("practised", "the practised programmer's program", _PRACTISED, "^")]
    offsets = {"default": 6, "T1": -12, "practised": 6}
    for key, words, colour, marker in runners:
        points = lengths.get(key)
        if not points:
            continue
        xs = sorted(points)
        ys = [points[x].median for x in xs]
        axes.plot(xs, ys, marker=marker, color=colour, label=words, markersize=4)
        # Figures from 10^6 up, where the lines part; below it every run is mostly start-up.
        for x, y in zip(xs, ys):
            if x >= 1000000:
                axes.annotate(f"{y:.1f}" if y >= 10 else f"{y:.2f}", (x, y),
                              textcoords="offset points", xytext=(-4, offsets[key]),
                              ha="right", fontsize=7, color=colour)
    axes.set_xscale("log")
    axes.set_yscale("log")
    axes.set_xlabel("values (the walk, one query at its typical tolerance)", fontsize=9)
    axes.set_ylabel("milliseconds, whole run", fontsize=9)
    axes.set_title("A whole run against the length", fontsize=10)
    _style(axes)
    axes.legend(fontsize=8, loc="upper left", frameon=False)


def _draw_threads(axes, threads):
    counts = sorted({t for times in threads.values() for t in times if t})
    colours = ["#2ca02c", _PROGRAM, "#17becf", "#9467bd", "#8c564b", "#e377c2", "#bcbd22",
               "#7f7f7f"]
    series = [(t, f"--threads={t}", colours[i % len(colours)]) for i, t in enumerate(counts)]
    series.append((0, "the practised programmer's program", _PRACTISED))
    def length(n):
        return str(n) if str(n)[1:].strip("0") else _power(n)

    groups = [(f"{name}\n{length(n)} values", times) for (name, n), times in
              sorted(threads.items(), key=lambda item: (not item[0][0].startswith("one"),
                                                        item[0]))]
    _grouped_bars(axes, groups, series, "milliseconds, whole run (log scale)", 1, headroom=1.0)
    axes.set_yscale("log")
    lowest = min(f.low for times in threads.values() for f in times.values())
    highest = max(f.high for times in threads.values() for f in times.values())
    axes.set_ylim(lowest / 2, highest * 6)
    axes.set_title("A whole run by thread count", fontsize=10)
    axes.tick_params(axis="x", labelsize=7)
    axes.legend(fontsize=8, loc="upper left", frameon=False, ncol=len(series))


def _draw_whole(axes, whole):
    alone = whole.get("reading alone", {}).get(0)
    if alone is None:
        return
    series = [name for name in sorted(whole) if name != "reading alone"]
    queries = sorted({q for name in series for q in whole[name]})
    positions = {q: i for i, q in enumerate(queries)}
    # The spread of reading alone, around its median: differences inside it are noise.
    axes.axhspan(alone.low - alone.median, alone.high - alone.median, color=_FLOOR, alpha=0.15,
                 label="spread of runs with no query")
    axes.axhline(0, color=_FLOOR, linewidth=0.8)
    colours = {"mixed": _PROGRAM, "repeated": "#2ca02c"}
    for n, name in enumerate(series):
        xs = sorted(whole[name])
        ys = [whole[name][q].median - alone.median for q in xs]
        axes.plot([positions[q] for q in xs], ys, marker="o", color=colours.get(name),
                  label=f"tolerances {_WHOLE_SERIES.get(name, name)}")
        # The first series' figures above its points, the next one's below.
        for q, y in zip(xs, ys):
            axes.annotate(f"{y:.1f}".replace("-0.0", "0.0"), (positions[q], y),
                          textcoords="offset points", xytext=(0, 5 if n == 0 else -11),
                          ha="center", fontsize=7, color=colours.get(name))
    axes.set_xticks(range(len(queries)))
    axes.set_xticklabels([str(q) for q in queries], fontsize=8)
    axes.set_xlabel("queries", fontsize=9)
    axes.set_ylabel("milliseconds added to reading", fontsize=9)
    axes.set_title("More queries on the same 600010 values", fontsize=10)
    axes.grid(axis="y", alpha=0.3)
    axes.set_axisbelow(True)
    for side in ("top", "right"):
        axes.spines[side].set_visible(False)
    axes.legend(fontsize=8, loc="upper left", frameon=False)


def _longest_cases(sweeps):
    length = max(key[1] for key in sweeps)
    return length, [key for key in sweeps if key[1] == length]


def _sweep_groups(sweeps, cases):
    return [(f"{_SHAPES.get(shape, shape)}\ntolerance {_power(tolerance)}\nwindow {window}",
             sweeps[(shape, length, tolerance, window)])
            for shape, length, tolerance, window in cases]


def _draw_alternatives(axes, sweeps):
    length, cases = _longest_cases(sweeps)
    _grouped_bars(axes, _sweep_groups(sweeps, cases), _ALTERNATIVES,
                  "nanoseconds per value", 2, headroom=1.25)
    axes.set_title(f"One query's pass over {length} values, by kind of data: stable_stretch "
                   "against the sweeps a programmer would write", fontsize=10)
    axes.legend(fontsize=8, loc="upper left", frameon=False)


def _draw_variants(axes, sweeps):
    _, cases = _longest_cases(sweeps)
    _grouped_bars(axes, _sweep_groups(sweeps, cases), _VARIANTS, "nanoseconds per value", 2,
                  headroom=1.6)
    axes.set_title("The same pass on processors without AVX-512: the program's AVX2 and "
                   "plain C++ versions", fontsize=10)
    axes.legend(fontsize=8, loc="upper left", frameon=False)


def _draw_heat(axes, grid, value, title, colour_map, fmt):
    tolerances = sorted({t for _, t in grid})
    present = {shape for shape, _ in grid}
    shapes = [shape for shape in _SHAPES if shape in present] + \
        sorted(present - set(_SHAPES))
    table = [[value(grid.get((shape, t), {})) for t in tolerances] for shape in shapes]
    image = axes.imshow(table, cmap=colour_map, aspect="auto")
    for r, line in enumerate(table):
        for c, cell in enumerate(line):
            if cell == cell:  # not NaN
                # White on the darkest cells, so that every figure stays readable.
                dark = image.norm(cell) > 0.6
                axes.text(c, r, fmt.format(cell), ha="center", va="center", fontsize=7,
                          color="white" if dark else "black")
    axes.set_xticks(range(len(tolerances)))
    axes.set_xticklabels([_power(t) for t in tolerances], fontsize=7)
    axes.set_yticks(range(len(shapes)))
    axes.set_yticklabels([_SHAPES.get(shape, shape) for shape in shapes], fontsize=8)
    axes.set_xlabel("tolerance", fontsize=9)
    axes.set_title(title, fontsize=10)


def _draw_grid(axes_pair, grid):
    def scan(cell):
        figure = cell.get("scan")
        return figure.median if figure else float("nan")

    def ratio(cell):
        if "scan" not in cell or "practised" not in cell:
            return float("nan")
        return cell["practised"].median / cell["scan"].median

    _draw_heat(axes_pair[0], grid, scan,
               "Every kind of data at every tolerance:\nstable_stretch, nanoseconds per value",
               "YlOrRd", "{:.2f}")
    _draw_heat(axes_pair[1], grid, ratio,
               "The same cells: how many times as fast\nas the practised programmer's sweep",
               "YlGn", "{:.0f}")
    axes_pair[1].set_yticklabels([])


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    processes, whole, sweeps, grid, lengths, threads = _split(
        _collect(report.get("benchmarks", [])))
    if not (processes or whole or sweeps or grid or lengths or threads):
        print(f"plot_bench: {argv[1]}: no process, whole-run, length, thread, sweep or grid rows",
              file=sys.stderr)
        return 1

    # The same JSON gives the same SVG byte for byte: no date, fixed element ids, text kept
    # as text.
    plt.rcParams["svg.hashsalt"] = "stable_stretch"
    plt.rcParams["svg.fonttype"] = "none"
    # Rows from the top: whole runs (one query in each form, more queries), against the
    # length and by threads, the pass against the alternatives, the grid, the kernel variants.
    rows = []
    if processes or whole:
        rows.append(("runs", 3.8))
    if lengths or threads:
        rows.append(("axes", 3.8))
    if sweeps:
        rows.append(("alternatives", 3.6))
    if grid:
        rows.append(("grid", 4.2))
    if sweeps:
        rows.append(("variants", 3.2))
    figure = plt.figure(figsize=(13, sum(h for _, h in rows) + 0.9))
    layout = figure.add_gridspec(len(rows), 2, height_ratios=[h for _, h in rows])
    for r, (kind, _) in enumerate(rows):
        if kind == "runs":
            if processes:
                _draw_processes(figure.add_subplot(layout[r, 0]), processes)
            if whole:
                _draw_whole(figure.add_subplot(layout[r, 1]), whole)
        elif kind == "axes":
            if lengths:
                _draw_lengths(figure.add_subplot(layout[r, 0]), lengths)
            if threads:
                _draw_threads(figure.add_subplot(layout[r, 1]), threads)
        elif kind == "grid":
            _draw_grid([figure.add_subplot(layout[r, 0]), figure.add_subplot(layout[r, 1])],
                       grid)
        elif kind == "alternatives":
            _draw_alternatives(figure.add_subplot(layout[r, :]), sweeps)
        else:
            _draw_variants(figure.add_subplot(layout[r, :]), sweeps)
    context = report.get("context", {})
    processor = context.get("processor", "processor not recorded")
    when = ", ".join(sorted({run.get("date", "")[:10] for run in context.get("runs", [])})) \
        or context.get("date", "")[:10]
    figure.suptitle(f"stable_stretch, runs of {when} on {processor} "
                    f"({context.get('variant', '?')} sweep, "
                    f"{context.get('reader_variant', '?')} reader)\nBars and figures are "
                    "medians of interleaved repetitions; whiskers run from the fastest "
                    "to the slowest", fontsize=10)
    # Room at the top for the title, clear of the first panel's own.
    figure.tight_layout(rect=(0, 0, 1, 0.965))
    if argv[2].endswith(".png"):
        figure.savefig(argv[2], format="png", dpi=80)
    else:
        figure.savefig(argv[2], format="svg", metadata={"Date": None})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
