"""The figure of a grid series (tools/grid_series_figure.py): cost, time and
memory against the grid size, log-log, one line per program and thread
count. Needs matplotlib; no display."""

import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.ticker import FixedLocator, FuncFormatter, NullFormatter, NullLocator  # noqa: E402

DPI = 90
PROGRAM_COLOURS = {"egm_nolabor": "tab:blue", "vfi_nolabor": "tab:green",
                   "egm_labor": "tab:orange", "vfi_labor": "tab:red"}
PANELS = [("s_per_point_iteration", "solve seconds per point-iteration"),
          ("wall_s", "wall seconds of the run"),
          ("peak_mb", "peak resident memory, MB")]
THREAD_STYLES = ["-", "--", "-.", ":"]


def read_series(path):
    """{(program, build, threads): [(nk, row), ...]} of the completed runs, by nk."""
    lines = {}
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.DictReader(f):
            if row.get("status") != "ok":
                continue
            key = (row["program"], row["build"], int(row["threads"]))
            lines.setdefault(key, []).append((int(row["nk"]), row))
    for points in lines.values():
        points.sort(key=lambda point: point[0])
    return lines


def label(program, build, threads):
    return f"{program}, {threads} thread{'s' if threads > 1 else ''}" + (" (release)" if build == "release" else "")


def line_styles(keys):
    """One style per (build, threads): fewest threads solid."""
    configs = sorted({(build != "release", threads) for _, build, threads in keys})
    return {config: THREAD_STYLES[i % len(THREAD_STYLES)] for i, config in enumerate(configs)}


def draw(axes, lines, styles, pale):
    for (program, build, threads), points in sorted(lines.items()):
        for ax, (column, _) in zip(axes, PANELS):
            xy = [(nk, float(row[column])) for nk, row in points if row.get(column)]
            if not xy:
                continue
            ax.plot([x for x, _ in xy], [y for _, y in xy],
                    color=PROGRAM_COLOURS.get(program, "tab:gray"),
                    linestyle=styles[(build != "release", threads)],
                    marker="" if pale else "o", markersize=3.5,
                    linewidth=0.8 if pale else 1.6, alpha=0.35 if pale else 1.0,
                    label=None if pale else label(program, build, threads))


def plain_ticks(ax, sizes):
    """The grid sizes on the x axis; numbers as written, not powers of ten, on
    the y axis, its minor ticks labelled too when it spans less than a decade."""
    plain = FuncFormatter(lambda value, _: f"{value:g}")
    ax.xaxis.set_major_locator(FixedLocator(sizes))
    ax.xaxis.set_major_formatter(plain)
    ax.xaxis.set_minor_locator(NullLocator())
    ax.yaxis.set_major_formatter(plain)
    low, high = ax.get_ylim()
    ax.yaxis.set_minor_formatter(plain if high < 10 * low else NullFormatter())


def figure(csv_path, png_path, before_path=None):
    lines = read_series(csv_path)
    if not lines:
        raise ValueError(f"{csv_path}: no completed run to draw")
    before = read_series(before_path) if before_path else {}
    styles = line_styles(list(lines) + list(before))
    fig, axes = plt.subplots(1, len(PANELS), figsize=(14, 5))
    if before:
        draw(axes, before, styles, pale=True)
    draw(axes, lines, styles, pale=False)
    sizes = sorted({nk for points in list(lines.values()) + list(before.values()) for nk, _ in points})
    for ax, (_, title) in zip(axes, PANELS):
        ax.set_xscale("log")
        ax.set_yscale("log")
        plain_ticks(ax, sizes)
        ax.set_xlabel("capital grid points nk")
        ax.set_title(title, fontsize=10)
        ax.grid(True, which="both", linewidth=0.3, alpha=0.6)
    handles, labels = axes[0].get_legend_handles_labels()
    rows = -(-len(labels) // 4)
    fig.legend(handles, labels, loc="lower center", ncol=4, fontsize=8, frameon=False)
    if before:
        fig.text(0.99, 0.005, "pale thin lines: the earlier series (" + before_path + ")",
                 ha="right", fontsize=7)
    fig.tight_layout(rect=(0, 0.045 * rows + 0.01, 1, 1))
    fig.savefig(png_path, dpi=DPI)
    plt.close(fig)


def main(argv, usage):
    """The command line tools/grid_series_figure.py: `argv` without the command's name, `usage` its help."""
    before = None
    if len(argv) >= 2 and argv[0] == "--before":
        before, argv = argv[1], argv[2:]
    if len(argv) != 2 or argv[0].startswith("-"):
        sys.stderr.write(usage)
        return 2
    try:
        figure(argv[0], argv[1], before)
    except (OSError, ValueError, KeyError) as error:
        print(f"grid_series_figure: {error}", file=sys.stderr)
        return 1
    return 0
