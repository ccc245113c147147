#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The start with and without the spelling dictionary: startup_probe --idle in a folder of
make_bench_data, with data/conf/ortografia.dat "s" (the dictionary loads on its thread once the
window is up) and "n" (it never loads), in turns; the medians of the time to the first paint, to
a click posted at that paint answered, to idle, and the peak memory.

    spelling_startup.py --bin build/bench/bench [--mb 1] [--runs 5]
"""
import argparse
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_benchmarks  # noqa: E402  (spawn, make_data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--mb", type=int, default=1)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    args.bin = os.path.abspath(args.bin)
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    figures = {"s": [], "n": []}
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "folder")
        run_benchmarks.make_data(args.bin, folder, args.mb)
        for _ in range(args.runs):
            for option in ("s", "n"):
                with open(os.path.join(folder, "data", "conf", "ortografia.dat"), "w") as f:
                    f.write(option)
                run = run_benchmarks.spawn(os.path.join(args.bin, "startup_probe"), ["--click", "--idle"], folder, env)
                figures[option].append(run)
    for option, name in (("s", "checking on (dictionary loaded)"), ("n", "checking off (no dictionary)")):
        runs = figures[option]
        startup = statistics.median(r.results.get("startup_ms", float("nan")) for r in runs)
        idle = statistics.median(r.results.get("idle_ms", float("nan")) for r in runs)
        click = statistics.median(r.results.get("click_ms", float("nan")) for r in runs)
        rss = statistics.median(r.maxrss_mb for r in runs)
        print(f"{name}: first paint {startup:.0f} ms, a click at it answered at {click:.0f} ms, idle {idle:.0f} ms, peak memory {rss:.0f} MB")
    return 1 if run_benchmarks.FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
