"""The figures of solved runs (tools/figures.py): each program folder's value,
policies and Euler errors, and the two methods of a model compared, drawn
from the text result files (solution.read_result_folder). Needs numpy and
matplotlib; no display."""

import os
import sys
import warnings

import matplotlib
import numpy as np

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib.lines import Line2D  # noqa: E402

from .result_files import ResultFileError  # noqa: E402
from .solution import is_result_folder, read_result_folder  # noqa: E402

DPI = 110
# Euler errors are printed with 10 decimals: a smaller error reads as zero.
EULER_FILE_RESOLUTION = 5e-11
METHOD_STYLE = {"vfi": "-", "egm": "--"}
SHOCK_COLOURS = ("tab:blue", "tab:green", "tab:red")


def shown_shocks(nz):
    """Lowest, middle and highest shock, 0-based."""
    return sorted({0, (nz - 1) // 2, nz - 1})


def shock_label(solution, j):
    if solution.z is not None:
        return f"z{j + 1} = {solution.z[j]:+.4f}"
    return f"shock {j + 1}"


def log10_magnitude(errors):
    """log10 |error| with zeros (below the file's resolution) and missing values masked."""
    with np.errstate(divide="ignore", invalid="ignore"):
        logs = np.log10(np.abs(errors))
    return np.ma.masked_invalid(logs)


def _save(fig, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    fig.savefig(path, dpi=DPI)
    plt.close(fig)
    return path


def _value_label(scaled):
    return "(1-β)·V" if scaled else "V"


def plot_value(solution, path):
    fig, ax = plt.subplots(figsize=(7, 4.5), layout="constrained")
    for colour, j in zip(SHOCK_COLOURS, shown_shocks(solution.nz)):
        ax.plot(solution.grid, solution.value[:, j], color=colour, label=shock_label(solution, j))
    ax.set_xlabel("capital k")
    ax.set_ylabel(_value_label(solution.value_scaled) + " (value.txt)")
    ax.set_title(f"{solution.name}: value function")
    ax.legend()
    ax.grid(alpha=0.3)
    return _save(fig, path)


def _policy_panels(solution):
    panels = []
    if solution.g_k is not None:
        panels.append(("k' − k (next capital minus capital)", solution.g_k - solution.grid[:, None]))
    if solution.g_c is not None:
        panels.append(("consumption c", solution.g_c))
    if solution.g_l is not None:
        panels.append(("labor l", solution.g_l))
    return panels


def plot_policies(solution, path):
    panels = _policy_panels(solution)
    fig, axes = plt.subplots(1, len(panels), figsize=(5 * len(panels), 4.2), layout="constrained", squeeze=False)
    for ax, (title, table) in zip(axes[0], panels):
        for colour, j in zip(SHOCK_COLOURS, shown_shocks(solution.nz)):
            ax.plot(solution.grid, table[:, j], color=colour, label=shock_label(solution, j))
        if title.startswith("k'"):
            ax.axhline(0.0, color="black", linewidth=0.8)
        ax.set_title(title)
        ax.set_xlabel("capital k")
        ax.grid(alpha=0.3)
    axes[0][0].legend()
    fig.suptitle(f"{solution.name}: policies")
    return _save(fig, path)


def _shock_axis(solution):
    """Cell edges along the shock axis: the states z if known, else the index."""
    if solution.z is not None and solution.nz > 1:
        z = solution.z
        mid = (z[1:] + z[:-1]) / 2
        return np.concatenate(([z[0] - (z[1] - z[0]) / 2], mid, [z[-1] + (z[-1] - z[-2]) / 2])), "log productivity z"
    return np.arange(solution.nz + 1) + 0.5, "shock index j"


def _capital_edges(k):
    mid = (k[1:] + k[:-1]) / 2
    return np.concatenate(([k[0] - (k[1] - k[0]) / 2], mid, [k[-1] + (k[-1] - k[-2]) / 2]))


def _euler_heatmap(ax, solution, logs, vmin, vmax):
    y_edges, y_label = _shock_axis(solution)
    cmap = plt.get_cmap("viridis").copy()
    cmap.set_bad("lightgrey")
    mesh = ax.pcolormesh(_capital_edges(solution.grid), y_edges, logs.T, cmap=cmap, vmin=vmin, vmax=vmax,
                         shading="flat")
    ax.set_xlabel("capital k")
    ax.set_ylabel(y_label)
    return mesh


def _euler_note(logs):
    hidden = int(np.ma.count_masked(logs))
    if hidden == 0:
        return ""
    return (f"grey: {hidden} cell(s) zero in the file (|error| < {EULER_FILE_RESOLUTION:g}) "
            f"or not a number")


def _colour_range(*tables):
    """Colour limits: the largest error, and the 1st percentile rather than the
    smallest, since the error's sign changes dip to minus infinity and would
    squeeze the rest of the scale."""
    values = np.concatenate([t.compressed() for t in tables])
    if values.size == 0:
        return -1.0, 0.0, "neither"
    low, high = float(np.percentile(values, 1)), float(values.max())
    if low >= high:
        low = high - 1.0
    return low, high, "min" if values.min() < low else "neither"


def plot_euler_errors(solution, path):
    logs = log10_magnitude(solution.euler_errors)
    fig, (left, right) = plt.subplots(1, 2, figsize=(13, 4.8), layout="constrained")
    vmin, vmax, extend = _colour_range(logs)
    mesh = _euler_heatmap(left, solution, logs, vmin, vmax)
    fig.colorbar(mesh, ax=left, label="log10 |Euler error|", extend=extend)
    title = "log10 |Euler error| on the grid"
    if logs.count():
        title += f" (max {logs.max():.2f})"
    left.set_title(title)
    for colour, j in zip(SHOCK_COLOURS, shown_shocks(solution.nz)):
        right.plot(solution.grid, logs[:, j], color=colour, label=shock_label(solution, j))
    if solution.mean_euler_error is not None and np.isfinite(solution.mean_euler_error):
        right.axhline(solution.mean_euler_error, color="black", linestyle=":",
                      label=f"mean on simulated path {solution.mean_euler_error:.2f}")
    right.set_xlabel("capital k")
    right.set_ylabel("log10 |Euler error|")
    right.set_title("against capital")
    right.grid(alpha=0.3)
    right.legend()
    note = _euler_note(logs)
    fig.suptitle(f"{solution.name}: Euler-equation errors" + (f"\n{note}" if note else ""))
    return _save(fig, path)


def draw_program(solution):
    out = os.path.join(solution.folder, "figures")
    written = []
    if solution.value is not None:
        written.append(plot_value(solution, os.path.join(out, "value.png")))
    else:
        warnings.warn(f"{solution.folder}: no value.txt")
    if _policy_panels(solution):
        written.append(plot_policies(solution, os.path.join(out, "policies.png")))
    else:
        warnings.warn(f"{solution.folder}: no policy files")
    if solution.euler_errors is not None:
        written.append(plot_euler_errors(solution, os.path.join(out, "euler_errors.png")))
    else:
        warnings.warn(f"{solution.folder}: no euler_errors.txt")
    return written


def on_grid(source, target, table):
    """The columns of `table` (on source.grid) at the capital points of `target`."""
    if source.nk == target.nk and np.allclose(source.grid, target.grid, rtol=0, atol=1e-9):
        return table
    return np.column_stack([np.interp(target.grid, source.grid, table[:, j]) for j in range(table.shape[1])])


def _value_row(vfi, egm):
    """Both values as (1 - beta) V; None, with a warning, where a run's beta is not known."""
    if vfi.value is None or egm.value is None:
        return None
    unknown = [s.folder for s in (vfi, egm) if s.scaled_value() is None]
    if unknown:
        warnings.warn(f"{unknown[0]}: no summary.json or solution.h5 gives the run's beta; the comparison "
                      "leaves out the value")
        return None
    return ("value (1-β)·V", vfi.scaled_value(), egm.scaled_value())


def _compare_rows(vfi, egm):
    rows = []
    value = _value_row(vfi, egm)
    if value is not None:
        rows.append(value)
    if vfi.g_k is not None and egm.g_k is not None:
        rows.append(("k' − k", vfi.g_k - vfi.grid[:, None], egm.g_k - egm.grid[:, None]))
    if vfi.g_c is not None and egm.g_c is not None:
        rows.append(("consumption c", vfi.g_c, egm.g_c))
    if vfi.g_l is not None and egm.g_l is not None:
        rows.append(("labor l", vfi.g_l, egm.g_l))
    return rows


def plot_comparison(vfi, egm, path):
    rows = _compare_rows(vfi, egm)
    if not rows:
        return None
    fig, axes = plt.subplots(len(rows), 2, figsize=(12, 3.2 * len(rows)), layout="constrained", squeeze=False)
    shocks = shown_shocks(min(vfi.nz, egm.nz))
    for (title, a, b), (overlay, difference) in zip(rows, axes):
        b_on_a = on_grid(egm, vfi, b)
        for colour, j in zip(SHOCK_COLOURS, shocks):
            overlay.plot(vfi.grid, a[:, j], color=colour, linestyle=METHOD_STYLE["vfi"])
            overlay.plot(egm.grid, b[:, j], color=colour, linestyle=METHOD_STYLE["egm"])
            difference.plot(vfi.grid, b_on_a[:, j] - a[:, j], color=colour, label=shock_label(vfi, j))
        overlay.set_title(title + ": both methods")
        difference.set_title(f"{title}: {egm.name} − {vfi.name}")
        difference.axhline(0.0, color="black", linewidth=0.8)
        for ax in (overlay, difference):
            ax.grid(alpha=0.3)
            ax.set_xlabel("capital k")
    handles = [Line2D([], [], color=c, label=shock_label(vfi, j)) for c, j in zip(SHOCK_COLOURS, shocks)]
    handles += [Line2D([], [], color="black", linestyle=METHOD_STYLE[s.method], label=s.name) for s in (vfi, egm)]
    axes[0][0].legend(handles=handles, fontsize="small", ncol=2)
    axes[0][1].legend(fontsize="small")
    fig.suptitle(f"{vfi.name} (solid) and {egm.name} (dashed)")
    return _save(fig, path)


def plot_euler_comparison(vfi, egm, path):
    if vfi.euler_errors is None or egm.euler_errors is None:
        return None
    logs = [log10_magnitude(s.euler_errors) for s in (vfi, egm)]
    vmin, vmax, extend = _colour_range(*logs)
    fig, axes = plt.subplots(1, 2, figsize=(13, 4.8), layout="constrained")
    for ax, solution, table in zip(axes, (vfi, egm), logs):
        mesh = _euler_heatmap(ax, solution, table, vmin, vmax)
        title = solution.name
        if table.count():
            title += f": max {table.max():.2f}"
        if solution.mean_euler_error is not None and np.isfinite(solution.mean_euler_error):
            title += f", mean on path {solution.mean_euler_error:.2f}"
        ax.set_title(title)
    fig.colorbar(mesh, ax=list(axes), label="log10 |Euler error|", extend=extend)
    fig.suptitle("Euler-equation errors of both methods, one colour scale")
    return _save(fig, path)


def draw_comparisons(results, solutions):
    written = []
    for model in ("nolabor", "labor"):
        vfi = [s for s in solutions if s.model == model and s.method == "vfi"]
        egm = [s for s in solutions if s.model == model and s.method == "egm"]
        out = os.path.join(results, "figures")
        if not vfi or not egm:
            # A comparison left from an earlier run would no longer match the folders.
            for stale in (f"compare_{model}.png", f"compare_{model}_euler.png"):
                if os.path.isfile(os.path.join(out, stale)):
                    os.remove(os.path.join(out, stale))
            continue
        # Prefer the programs' own folders over suffixed ones (egm_nolabor_nk200).
        vfi.sort(key=lambda s: (s.name != f"vfi_{model}", s.name))
        egm.sort(key=lambda s: (s.name != f"egm_{model}", s.name))
        for path in (plot_comparison(vfi[0], egm[0], os.path.join(out, f"compare_{model}.png")),
                     plot_euler_comparison(vfi[0], egm[0], os.path.join(out, f"compare_{model}_euler.png"))):
            if path:
                written.append(path)
    return written


def program_folders(path):
    if is_result_folder(path):
        return [path], None
    folders = [os.path.join(path, e) for e in sorted(os.listdir(path))
               if is_result_folder(os.path.join(path, e))]
    return folders, path


def _show_warning(message, category, filename, lineno, file=None, line=None):
    print(f"figures.py: warning: {message}", file=sys.stderr)


def draw(path):
    """Draws everything under one PATH; returns (written files, failed folders)."""
    folders, results = program_folders(path)
    if not folders:
        print(f"figures.py: {path}: no program folder (none holds grid_k.txt)", file=sys.stderr)
        return [], [path]
    written, failed, solutions = [], [], []
    for folder in folders:
        try:
            solution = read_result_folder(folder)
            written += draw_program(solution)
            solutions.append(solution)
        except (OSError, ResultFileError, ValueError) as e:
            print(f"figures.py: {folder}: {e}", file=sys.stderr)
            failed.append(folder)
    if results:
        written += draw_comparisons(results, solutions)
    return written, failed


def main(argv, usage):
    """The command line tools/figures.py: `argv` as sys.argv, `usage` its help."""
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(usage.strip())
        return 0 if len(argv) >= 2 else 2
    warnings.showwarning = _show_warning
    all_failed = []
    for path in argv[1:]:
        if not os.path.isdir(path):
            print(f"figures.py: {path}: no such folder", file=sys.stderr)
            all_failed.append(path)
            continue
        written, failed = draw(path)
        for w in written:
            print(w)
        all_failed += failed
    return 1 if all_failed else 0
