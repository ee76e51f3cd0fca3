#!/usr/bin/python3
"""Draws the performance chart from the benchmark's JSON output.

Usage: /usr/bin/python3 tools/plot_bench.py BENCH_JSON OUTPUT_SVG

BENCH_JSON comes from
  build/bench/window_scan_bench --benchmark_out=BENCH_JSON --benchmark_out_format=json
Needs matplotlib from Debian's python3-matplotlib, hence Debian's own /usr/bin/python3.

Top: nanoseconds per value of every sweep variant on every data shape, at the longest
sequence length measured. Bottom: whole-program time against the number of queries.
Rows are taken from their labels ("variant/shape/length/tolerance/window" for sweeps,
"whole/[series/]queries" for whole runs), so variants, shapes and query counts that the
benchmark gains later appear without a change here; rows of other kinds are skipped.
"""

import json
import statistics
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend must be chosen first)

_TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def _median_rows(benchmarks):
    """One value row per label: the median aggregate, or the median of the plain runs
    when the benchmark ran without repetitions."""
    medians, runs = {}, {}
    for row in benchmarks:
        label = row.get("label")
        if not label or row.get("error_occurred"):
            continue
        if row.get("run_type") == "aggregate":
            if row.get("aggregate_name") == "median":
                medians[label] = row
        else:
            runs.setdefault(label, []).append(row)
    for label, rows in runs.items():
        if label not in medians:
            medians[label] = dict(rows[0])
            for key in ("real_time", "s_per_value"):
                if all(key in r for r in rows):
                    medians[label][key] = statistics.median(r[key] for r in rows)
    # The rows come interleaved at random; put them back in the order the benchmark
    # registers them.
    return sorted(medians.items(),
                  key=lambda item: (item[1].get("family_index", 0),
                                    item[1].get("per_family_instance_index", 0)))


def _split(rows):
    """Sorts the rows into sweeps {(shape, length, tolerance, window): {variant: ns}} and
    whole runs {series: {queries: ms}}."""
    sweeps, whole = {}, {}
    for label, row in rows:
        parts = label.split("/")
        if "s_per_value" in row and len(parts) == 5 and parts[2].isdigit():
            variant, shape, length, tolerance, window = parts
            key = (shape, int(length), tolerance, window)
            sweeps.setdefault(key, {})[variant] = row["s_per_value"] * 1e9
        elif parts[0] == "whole" and len(parts) >= 2 and parts[-1].isdigit():
            series = "/".join(parts[1:-1]) or "uniform input"
            unit = _TO_MS.get(row.get("time_unit", "ns"), 1e-6)
            whole.setdefault(series, {})[int(parts[-1])] = row["real_time"] * unit
        else:
            print(f"plot_bench: skipping row {label}", file=sys.stderr)
    return sweeps, whole


def _draw_sweeps(axes, sweeps):
    length = max(key[1] for key in sweeps)
    cases = [key for key in sweeps if key[1] == length]
    variants = []
    for key in cases:
        variants += [v for v in sweeps[key] if v not in variants]
    width = 0.8 / len(variants)
    for i, variant in enumerate(variants):
        xs = [c + (i - (len(variants) - 1) / 2) * width for c in range(len(cases))]
        ys = [sweeps[key].get(variant, float("nan")) for key in cases]
        bars = axes.bar(xs, ys, width, label=variant)
        axes.bar_label(bars, fmt="%.1f", fontsize=7, padding=1)
    axes.set_xticks(range(len(cases)))
    axes.set_xticklabels([f"{shape}\nwindow {window}" for shape, _, _, window in cases])
    axes.set_ylabel("ns per value (median)")
    axes.set_title(f"One query's sweep over {length} values")
    axes.grid(axis="y", alpha=0.3)
    axes.set_axisbelow(True)
    # Outside the plot, so that any number of variants fits beside it.
    axes.legend(title="sweep", fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))


def _draw_whole(axes, whole):
    queries = set()
    for series, points in whole.items():
        xs = sorted(points)
        ys = [points[x] for x in xs]
        axes.plot(xs, ys, marker="o", label=series)
        for x, y in zip(xs, ys):
            axes.annotate(f"{y:.0f}", (x, y), textcoords="offset points", xytext=(0, 6),
                          ha="center", fontsize=8)
        queries.update(xs)
    # Logarithmic past 1 query, linear below it, so that 0 (reading alone) has a place.
    axes.set_xscale("symlog", linthresh=1)
    axes.set_xticks(sorted(queries))
    axes.set_xticklabels([str(q) for q in sorted(queries)])
    axes.set_ylim(bottom=0, top=max(max(p.values()) for p in whole.values()) * 1.15)
    axes.set_xlabel("queries (0: reading the input alone; linear scale to 1, logarithmic above)",
                    fontsize=9)
    axes.set_ylabel("ms per run (median)")
    axes.set_title("The whole program on a full-capacity input")
    axes.grid(alpha=0.3)
    if len(whole) > 1:
        axes.legend(fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as file:
        report = json.load(file)
    sweeps, whole = _split(_median_rows(report.get("benchmarks", [])))
    panels = [p for p in ((_draw_sweeps, sweeps), (_draw_whole, whole)) if p[1]]
    if not panels:
        print(f"plot_bench: {argv[1]}: no sweep or whole-run rows", file=sys.stderr)
        return 1

    # The same JSON gives the same SVG byte for byte: no date, fixed element ids, text kept
    # as text.
    plt.rcParams["svg.hashsalt"] = "stable_stretch"
    plt.rcParams["svg.fonttype"] = "none"
    figure, axes = plt.subplots(len(panels), 1, figsize=(9, 4.2 * len(panels)), squeeze=False)
    for (draw, data), ax in zip(panels, axes[:, 0]):
        draw(ax, data)
    when = report.get("context", {}).get("date", "")
    figure.suptitle(f"window_scan_bench, medians of interleaved repetitions ({when})",
                    fontsize=10)
    figure.tight_layout()
    figure.savefig(argv[2], format="svg", metadata={"Date": None})
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
