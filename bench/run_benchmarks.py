#!/usr/bin/env python3
"""Whole-program benchmarks: the real window (startup_probe) beside a bare Qt program
(bare_viewer) over the same data folder, for pads and histories of 1, 10 and 50 MB.

Every figure comes from fresh processes: start-up is the median of several spawns of each
program, in turns; the operations run once per program and size after a start-up, each timed as
the median of several repetitions inside that process. Peak memory is the spawned process's
ru_maxrss. Prints every raw line as it comes, then the table, which it also writes to --out.

Standard library only.
"""

import argparse
import atexit
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT_S = 300
FAILURES = []


def log(text):
    print(text, flush=True)


class Run:
    def __init__(self, results, maxrss_kb, wall_ms, stderr):
        self.results = results
        self.maxrss_mb = maxrss_kb / 1024.0
        self.wall_ms = wall_ms
        self.stderr = stderr


def spawn(program, args, folder, env):
    """Runs one probe in `folder`; returns its RESULT lines, peak RSS and wall time."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        env = dict(env)
        start = time.monotonic_ns()
        env["QUILLMARK_BENCH_SPAWN_NS"] = str(start)
        child = subprocess.Popen([program] + args, cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                 stdout=out, stderr=err)
        reaped = threading.Lock()  # held once the child is reaped: its pid may then be reused

        def kill():
            if reaped.acquire(blocking=False):
                os.kill(child.pid, signal.SIGKILL)
                reaped.release()

        timer = threading.Timer(TIMEOUT_S, kill)
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        wall_ms = (time.monotonic_ns() - start) / 1e6
        with reaped:
            timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        stdout = out.read().decode("utf-8", "replace")
        stderr = err.read().decode("utf-8", "replace")
    results = {}
    for line in stdout.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0] == "RESULT":
            results[parts[1]] = float(parts[2])
    name = os.path.basename(program)
    log(f"  {' '.join([name] + args)}: exit {child.returncode}, {wall_ms:.0f} ms wall, "
        f"peak RSS {usage.ru_maxrss / 1024:.1f} MB, "
        + ", ".join(f"{k}={v:g}" for k, v in results.items()))
    for line in stderr.splitlines():
        if line.strip():
            log(f"    {name}: {line}")
    if child.returncode != 0 or not results:
        # The table shows a dash for what is missing; the run goes on and ends in failure.
        FAILURES.append(f"{' '.join([name] + args)} in {folder}: exit {child.returncode}")
        log(f"  FAILED: {FAILURES[-1]}")
    return Run(results, usage.ru_maxrss, wall_ms, stderr)


# The start-up takes a file read ahead only if it last changed this long before (the file
# system's time step, platform::kFileTimeStep): a folder a user starts in was written earlier.
SETTLE_S = 3.2


def make_data(tools, folder, mb):
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([os.path.join(tools, "make_bench_data"), folder, str(mb)], check=True)
    time.sleep(SETTLE_S)


def held_mb(folder):
    """The UTF-16 size of the texts read at start: each byte of these files is one character."""
    total = 0
    for root, _, files in os.walk(folder):
        for f in files:
            path = os.path.join(root, f)
            rel = os.path.relpath(path, folder)
            if rel == "bkp_conversor.txt" or rel.startswith("data" + os.sep):
                total += os.path.getsize(path)
    return 2 * total / (1024 * 1024)


class Xvfb:
    """A virtual X screen for the xcb rows, when Xvfb is installed."""

    def __init__(self):
        self.proc = None
        self.display = None

    def start(self):
        if not shutil.which("Xvfb"):
            return False
        for n in range(99, 120):
            if os.path.exists(f"/tmp/.X{n}-lock"):
                continue
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for _ in range(50):
                if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                    self.proc, self.display = proc, f":{n}"
                    return True
                if proc.poll() is not None:
                    break
                time.sleep(0.1)
            proc.kill()
            proc.wait()
        return False

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait()


def fmt(value, unit):
    if value is None or value < 0:
        return "–"
    if unit == "µs":
        return f"{value:.1f} µs"
    if unit == "MB":
        return f"{value:.0f} MB"
    return f"{value:.0f} ms" if value >= 10 else f"{value:.1f} ms"


def ratio(ours, floor):
    if ours is None or floor is None or floor <= 0 or ours < 0:
        return "–"
    return f"{ours / floor:.2f}×"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of startup_probe, bare_viewer, make_bench_data")
    parser.add_argument("--work", required=True, help="scratch folder for the data folders")
    parser.add_argument("--sizes", default="1,10,50", help="pad and history sizes in MB")
    parser.add_argument("--runs", type=int, default=5, help="start-up spawns per program and size")
    parser.add_argument("--xcb-runs", type=int, default=3, help="start-up spawns on Xvfb (0: none)")
    parser.add_argument("--out", help="where to write the table (markdown)")
    args = parser.parse_args()

    sizes = [int(s) for s in args.sizes.split(",")]
    args.bin, args.work = os.path.abspath(args.bin), os.path.abspath(args.work)
    real = os.path.join(args.bin, "startup_probe")
    bare = os.path.join(args.bin, "bare_viewer")
    os.makedirs(args.work, exist_ok=True)
    runtime = tempfile.mkdtemp(prefix="runtime-", dir=args.work)  # Qt wants a private one
    atexit.register(shutil.rmtree, runtime, True)
    base_env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    base_env.pop("QUILLMARK_BENCH_SPAWN_NS", None)
    offscreen = dict(base_env, QT_QPA_PLATFORM="offscreen")
    began = time.monotonic()
    load_start = os.getloadavg()[0]

    startup = {}    # (platform, mb) -> {"real": [Run], "bare": [Run]}
    ops = {}        # mb -> {"real": Run, "bare": Run}
    held = {}

    def startups(platform, env, mb, folder, runs):
        entry = startup.setdefault((platform, mb), {"real": [], "bare": []})
        for i in range(runs):
            order = [("real", real), ("bare", bare)] if i % 2 == 0 else [("bare", bare), ("real", real)]
            for side, program in order:
                entry[side].append(spawn(program, [], folder, env))

    # An empty pad and history: what each program takes before any large text.
    folder = os.path.join(args.work, "d0")
    make_data(args.bin, folder, 0)
    log("== start-up, empty pad and history (offscreen)")
    startups("offscreen", offscreen, 0, folder, 3)
    held[0] = held_mb(folder)
    shutil.rmtree(folder)

    for mb in sizes:
        folder = os.path.join(args.work, f"d{mb}")
        make_data(args.bin, folder, mb)
        held[mb] = held_mb(folder)
        log(f"== {mb} MB: start-up (offscreen), {args.runs} runs each")
        startups("offscreen", offscreen, mb, folder, args.runs)
        reps = "3" if mb >= 50 else "5"
        log(f"== {mb} MB: operations (offscreen), {reps} repetitions of each heavy one")
        # The bare program writes nothing; the real one's close routine writes the folder back.
        ops[mb] = {"bare": spawn(bare, ["--ops", reps], folder, offscreen),
                   "real": spawn(real, ["--ops", reps], folder, offscreen)}
        shutil.rmtree(folder)

    xvfb = Xvfb()
    if args.xcb_runs > 0 and xvfb.start():
        try:
            xcb = dict(base_env, QT_QPA_PLATFORM="xcb", DISPLAY=xvfb.display)
            for mb in sizes:
                folder = os.path.join(args.work, f"d{mb}")
                make_data(args.bin, folder, mb)
                log(f"== {mb} MB: start-up (xcb on Xvfb {xvfb.display}), {args.xcb_runs} runs each")
                startups("xcb", xcb, mb, folder, args.xcb_runs)
                shutil.rmtree(folder)
        finally:
            xvfb.stop()
    elif args.xcb_runs > 0:
        log("== Xvfb is not installed: no xcb rows")

    # --- The table ---------------------------------------------------------------------------
    def med(runs, key):
        values = [r.results[key] for r in runs if key in r.results]
        return statistics.median(values) if values else None

    def pair(runs, key):
        return med(runs, key), med(runs, key + "_cpu")

    lines = []
    add = lines.append
    load_end = os.getloadavg()[0]
    add(f"Whole program (`startup_probe`) beside a bare Qt program (`bare_viewer`) or a raw write, "
        f"same data, same run. Qt platform: offscreen unless marked xcb. Notes: 8 × 100 KB; "
        f"pad and history: N MB each. Wall-clock time, and the process's CPU time (all threads), "
        f"which other work on the machine disturbs less (load average {load_start:.1f} at the "
        f"start, {load_end:.1f} at the end, {os.cpu_count()} CPUs).")
    add("")
    add("| measure | N | Quillmark | floor | ratio | Quillmark CPU | floor CPU | CPU ratio | floor is |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---|")

    def row(name, mb, ours, floor, unit, what):
        (ow, oc), (fw, fc) = ours, floor
        add(f"| {name} | {mb} MB | {fmt(ow, unit)} | {fmt(fw, unit)} | {ratio(ow, fw)} | "
            f"{fmt(oc, unit)} | {fmt(fc, unit)} | {ratio(oc, fc)} | {what} |")

    for platform in ["offscreen", "xcb"]:
        for mb in sizes:
            entry = startup.get((platform, mb))
            if entry:
                row(f"start-up to first paint{' (xcb)' if platform == 'xcb' else ''}, median of "
                    f"{len(entry['real'])}", mb, pair(entry["real"], "startup_ms"),
                    pair(entry["bare"], "startup_ms"), "ms", "bare viewer: read, Latin-1, setPlainText ×10, show")

    # What shows a whole text gives three rows: the first screen painted, the text wholly laid out
    # (a large view is built piece by piece after the first screen), and the longest the window
    # went without handling events meanwhile.
    displays = [
        ("first display of the history page", "page_history_first_ms", "bare QPlainTextEdit, first shown"),
        ("first display of the conversion page", "page_pad_first_ms", "bare QPlainTextEdit, first shown"),
        ("upper case of the whole pad", "upper_ms", "toPlainText().toUpper(), setPlainText"),
        ("open an N MB file into the pad", "open_ms", "read, Latin-1, setPlainText"),
    ]
    measures = []
    for name, key, what in displays:
        measures += [(f"{name}: first screen", key, None, "ms", what),
                     (f"{name}: whole text laid out", key + "_whole", None, "ms", what),
                     (f"{name}: longest without answering events", key + "_freeze", None, "ms", what)]
    measures += [
        ("keystroke in the middle of an N MB note", "keystroke_us", None, "µs", "keystroke in a bare QPlainTextEdit"),
        ("position display, last line of the pad", "position_us", None, "µs", "QTextCursor block number, 2 line edits"),
        ("save to history (N MB history)", "history_save_ms", "history_save_floor_ms", "ms", "write + fsync of the history's bytes"),
        ("close routine (N MB pad, 8 notes)", "close_ms", "close_floor_ms", "ms", "write + fsync of the same 9 files"),
    ]
    # Our areas on pages not in front build their view when first shown; the bare program builds
    # every view at start. This row shows where the sum lands.
    def shown_all(run):
        keys = ["startup_ms", "page_history_first_ms_whole", "page_pad_first_ms_whole"]
        return tuple(sum(run.results[k + suffix] for k in keys)
                     if all(k + suffix in run.results for k in keys) else None for suffix in ("", "_cpu"))

    for mb in sizes:
        row("start-up, then the history and conversion pages wholly laid out (sum)", mb, shown_all(ops[mb]["real"]),
            shown_all(ops[mb]["bare"]), "ms", "the same in the bare viewer")
    for name, key, floor_key, unit, what in measures:
        for mb in sizes:
            o = ops[mb]
            ours = pair([o["real"]], key)
            floor = pair([o["real"]], floor_key) if floor_key else pair([o["bare"]], key)
            row(name, mb, ours, floor, unit, what)

    add("")
    add("Peak memory (ru_maxrss) at start-up, median of the start-up runs, against the UTF-16 size of "
        "the texts read at start; \"per MB\" is the growth over the empty folder's peak per MB of "
        "UTF-16 text added.")
    add("")
    add("| N | texts (UTF-16) | Quillmark peak | bare peak | Quillmark per MB | bare per MB | "
        "Quillmark peak, operations run | bare peak, operations run |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|")
    empty = startup[("offscreen", 0)]
    base_real = statistics.median(r.maxrss_mb for r in empty["real"])
    base_bare = statistics.median(r.maxrss_mb for r in empty["bare"])
    add(f"| 0 | {held[0]:.1f} MB | {base_real:.0f} MB | {base_bare:.0f} MB | | | | |")
    for mb in sizes:
        entry = startup[("offscreen", mb)]
        r = statistics.median(x.maxrss_mb for x in entry["real"])
        b = statistics.median(x.maxrss_mb for x in entry["bare"])
        added = held[mb] - held[0]
        add(f"| {mb} | {held[mb]:.1f} MB | {r:.0f} MB | {b:.0f} MB | {(r - base_real) / added:.2f} | "
            f"{(b - base_bare) / added:.2f} | {ops[mb]['real'].maxrss_mb:.0f} MB | {ops[mb]['bare'].maxrss_mb:.0f} MB |")
    add("")
    add(f"Total time of this run: {time.monotonic() - began:.0f} s.")

    table = "\n".join(lines) + "\n"
    log("")
    log(table)
    if args.out:
        with open(args.out, "w", encoding="utf-8") as f:
            f.write(table)
    if FAILURES:
        log("Failed runs:\n  " + "\n  ".join(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
