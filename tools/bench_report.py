#!/usr/bin/python3
"""The summary of make bench: a verdict line for every target and a plot.

Reads package_decryptor.json and startup.json from FIGURES_DIR and draws the
throughput of every round, per frame size, of decryption beside its crypto
limit and its copy limit, a copy flushed to the disk, and the same copy
without its flush (MB = 10^6 bytes).

Usage: bench_report.py FIGURES_DIR [PNG]   (PNG: FIGURES_DIR/decryptor_throughput.png)
"""

import json
import sys
from pathlib import Path

MIB = 1 << 20


def fail(message):
    sys.exit(f"bench: {message}")


def load(path):
    try:
        return json.loads(path.read_text())
    except FileNotFoundError:
        fail(f"no figures in {path}: the benchmark did not write them")
    except json.JSONDecodeError as error:
        fail(f"{path} is not JSON ({error})")


def size_text(count):
    for unit, size in (("GiB", 1 << 30), ("MiB", MIB), ("KiB", 1 << 10)):
        if count >= size and count % size == 0:
            return f"{count // size} {unit}"
    return f"{count} B"


def verdict(passed):
    return "PASS" if passed else "FAIL"


def run_name(run):
    """One frame size can be measured on more than one package size."""
    return f"{size_text(run['package_bytes'])} package of {size_text(run['frame_bytes'])} frames"


def spread_text(run):
    """How far apart the rounds were: where each round's own ratio lies."""
    ratios = run["round_ratios"]
    return (f"{len(run['rounds'])} rounds' own ratios: median {ratios['median']:.2f}, "
            f"middle half {ratios['quarter']:.2f} to {ratios['three_quarters']:.2f}, "
            f"all {ratios['lowest']:.2f} to {ratios['highest']:.2f}")


def print_verdicts(decryptor, startup):
    print("ratio: the best decryption round over the best crypto and flushed copy rounds, "
          "each its own best")
    lines = []
    for run in decryptor["runs"]:
        lines.append((run["pass"], f"decryption of a {run_name(run)}: "
                      f"{run['ratio']:.2f} x (crypto + flushed copy), target <= {run['target']:.2f}\n"
                      f"      {run['ratio_to_unflushed_copy']:.2f} x over a copy without its flush; {spread_text(run)}"))
    memory = decryptor["memory"]
    peaks = ", ".join(f"{peak['peak_bytes'] / MIB:.1f} MiB for {size_text(peak['package_bytes'])}"
                      for peak in memory["peaks"])
    lines.append((memory["pass"], f"peak memory: {peaks}; grows {memory['growth_bytes'] / MIB:.1f} MiB, "
                  f"target <= {memory['target_bytes'] / MIB:.0f} MiB"))
    for passed, text in lines:
        print(f"{verdict(passed)}  {text}")
    print(f"{sum(passed for passed, _ in lines)} of {len(lines)} targets met")

    programs = {program["name"]: program["median_s"] for program in startup["programs"]}
    print(f"start-up (no target): launcher {programs['launcher'] * 1000:.0f} ms, "
          f"empty window {programs['empty window'] * 1000:.0f} ms (medians)")


def mark(axis, passed, text):
    """The verdict in the panel's top band, green for a pass and red for a fail."""
    axis.text(0.97, 0.97, f"{verdict(passed)}  {text}", transform=axis.transAxes, ha="right", va="top",
              fontsize=10, fontweight="bold", color="white",
              bbox={"boxstyle": "round", "facecolor": "#2a7d2e" if passed else "#c62828", "edgecolor": "none"})


def plot(decryptor, png):
    try:
        import matplotlib
    except ImportError:
        fail("the plot needs matplotlib, which is not installed: apt-get install python3-matplotlib "
             "(make bench installs it)")

    matplotlib.use("Agg")
    import matplotlib.pyplot as pyplot
    from matplotlib.ticker import MaxNLocator

    # Larger packages first, then larger frames: the order of the benchmark.
    runs = sorted(decryptor["runs"], key=lambda run: (-run["package_bytes"], -run["frame_bytes"]))
    figure, axes = pyplot.subplots(1, len(runs), sharey=True, figsize=(3.2 * len(runs) + 1, 4.2), squeeze=False)
    highest = 0
    for axis, run in zip(axes[0], runs):
        megabytes = run["package_bytes"] / 1e6
        rounds = range(1, len(run["rounds"]) + 1)
        for seconds, label, style, look in (
                (lambda one: one["decrypt_s"], "DecryptPackageFile", "o-", {}),
                (lambda one: one["crypto_s"], "crypto limit (CNG in memory)", "s--", {}),
                (lambda one: one["copy_s"] + one["flush_s"], "copy limit (file copy, flushed)", "^:", {}),
                (lambda one: one["copy_s"], "the same copy without its flush", "v:",
                 {"color": "gray", "alpha": 0.6})):
            throughputs = [megabytes / seconds(one) for one in run["rounds"]]
            axis.plot(rounds, throughputs, style, label=label, markersize=4, **look)
            highest = max(highest, *throughputs)
        best = run["best"]
        target = megabytes / (run["target"] * (best["crypto_s"] + best["copy_and_flush_s"]))
        highest = max(highest, target)
        axis.axhline(target, color="gray", linestyle="-.", linewidth=1,
                     label="target: the best DecryptPackageFile round must reach this line to pass "
                           "(ratio x (crypto + flushed copy), best rounds)")
        mark(axis, run["pass"], f"ratio {run['ratio']:.2f} {'≤' if run['pass'] else '>'} {run['target']:.2f}")
        ratios = run["round_ratios"]
        axis.set_title(f"{run_name(run)}\ntarget ratio {run['target']:.2f}; rounds' own ratios\n"
                       f"{ratios['quarter']:.2f} to {ratios['three_quarters']:.2f} (middle half), "
                       f"median {ratios['median']:.2f}", fontsize=10)
        axis.set_xlabel("round")
        axis.xaxis.set_major_locator(MaxNLocator(integer=True))
        axis.set_xlim(0.5, len(run["rounds"]) + 0.5)
        axis.grid(alpha=0.3)
    # The panels share one scale; set once all are drawn, it fits every point
    # of every panel, not only those drawn before it. The top band is kept
    # free for the verdicts.
    axes[0][0].set_ylim(0, highest * 1.2)
    axes[0][0].set_ylabel("MB/s")
    handles, labels = axes[0][0].get_legend_handles_labels()
    # The four measured lines on one row, the target's on its own below them.
    figure.legend(handles[:4], labels[:4], loc="lower center", bbox_to_anchor=(0.5, 0.06), ncol=4,
                  frameon=False)
    figure.legend(handles[4:], labels[4:], loc="lower center", ncol=1, frameon=False)
    met = sum(run["pass"] for run in runs)
    memory = decryptor["memory"]
    figure.suptitle(f"Package decryption throughput per round: {met} of {len(runs)} targets met; "
                    f"peak memory {verdict(memory['pass'])}\n"
                    "Each badge is a ratio of times, the best decryption round's over the best crypto and flushed "
                    "copy rounds' together (lower is better); the axis is throughput (higher is better).",
                    fontsize=11)
    figure.tight_layout(rect=(0, 0.14, 1, 1))
    figure.savefig(png, dpi=100)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip().splitlines()[-1])
    figures = Path(sys.argv[1])
    png = Path(sys.argv[2]) if len(sys.argv) == 3 else figures / "decryptor_throughput.png"
    decryptor = load(figures / "package_decryptor.json")
    startup = load(figures / "startup.json")
    if not decryptor.get("runs"):
        fail(f"no decryption rounds in {figures / 'package_decryptor.json'}")
    try:
        print_verdicts(decryptor, startup)
        plot(decryptor, png)
    except (KeyError, TypeError, IndexError, ValueError, ZeroDivisionError) as error:
        fail(f"the figures in {figures} lack what the summary needs ({error!r})")
    print(f"figures: {figures / 'package_decryptor.json'}, {figures / 'startup.json'}; plot: {png}")


if __name__ == "__main__":
    main()
