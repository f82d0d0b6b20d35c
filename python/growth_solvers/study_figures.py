"""The study's figures: each method's accuracy against its time across the
grid sizes, and the Euler errors against nk (matplotlib, no display needed)."""

import math
import os

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

from .case_record import OK  # noqa: E402

ACCURACY_FIGURE = "accuracy_vs_time.png"
NK_FIGURE = "euler_errors_vs_nk.png"
_ERRORS = (("max_log10_euler", "largest log10 |Euler error| on the grid"),
           ("mean_log10_euler", "mean log10 |Euler error| on the simulated path"))


def _finite(*values):
    return all(isinstance(v, (int, float)) and math.isfinite(v) for v in values)


def _series(cases, records, varied):
    """Points of each program (and each value of the varied keys other than nk), by nk."""
    others = [key for key in varied if key != "nk"]
    series = {}
    for case in cases:
        record = records.get(case.name)
        if record is None or record["status"] != OK:
            continue
        nk = record["configuration"].get("nk", case.keys.get("nk"))
        label = ", ".join([case.program, *(f"{k} = {case.varied[k]}" for k in others)])
        series.setdefault(label, []).append((nk, record))
    return {label: sorted(points, key=lambda p: (p[0] is None, p[0] or 0)) for label, points in series.items()}


def _accuracy_figure(series, path):
    fig, axes = plt.subplots(1, 2, figsize=(12, 4.8))
    for ax, (column, title) in zip(axes, _ERRORS):
        for label, points in series.items():
            shown = [(r["elapsed_seconds"], r[column], nk) for nk, r in points
                     if _finite(r["elapsed_seconds"], r[column]) and r["elapsed_seconds"] > 0]
            if not shown:
                continue
            line, = ax.plot([p[0] for p in shown], [p[1] for p in shown], marker="o", label=label)
            for seconds, error, nk in shown:
                ax.annotate(f"{nk}", (seconds, error), textcoords="offset points", xytext=(4, 4), fontsize=7,
                            color=line.get_color())
        ax.set_xscale("log")
        ax.set_xlabel("elapsed seconds (log scale)")
        ax.set_ylabel(title)
        ax.grid(True, which="both", alpha=0.3)
    axes[0].legend(fontsize=8)
    fig.suptitle("Accuracy against time; points labelled with nk")
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def _nk_figure(series, path):
    fig, ax = plt.subplots(figsize=(7.5, 5))
    ticks = set()
    for label, points in series.items():
        colour = None
        for column, style in (("max_log10_euler", "-"), ("mean_log10_euler", "--")):
            shown = [(nk, r[column]) for nk, r in points if _finite(nk, r[column])]
            if not shown:
                continue
            ticks.update(nk for nk, _ in shown)
            line, = ax.plot([p[0] for p in shown], [p[1] for p in shown], style, marker="o", color=colour,
                            label=label if colour is None else None)
            colour = line.get_color()
    ax.set_xscale("log")
    if ticks:
        ax.set_xticks(sorted(ticks))
        ax.set_xticklabels([str(t) for t in sorted(ticks)])
        ax.minorticks_off()
    ax.set_xlabel("capital grid points nk (log scale)")
    ax.set_ylabel("log10 |Euler error|")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    ax.set_title("Euler errors against nk\nlargest on the grid (solid), mean on the simulated path (dashed)",
                 fontsize=10)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)


def draw_study_figures(folder, cases, records, varied):
    """Writes the figures into `folder`; returns their paths (none without a finished case)."""
    series = _series(cases, records, varied)
    if not series:
        return []
    os.makedirs(folder, exist_ok=True)
    paths = [os.path.join(folder, ACCURACY_FIGURE), os.path.join(folder, NK_FIGURE)]
    _accuracy_figure(series, paths[0])
    _nk_figure(series, paths[1])
    return paths
