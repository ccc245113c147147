#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program benchmarks: the real window (startup_probe) beside a bare Qt program
(bare_viewer) over the same data folder, for pads and histories of 1, 10 and 50 MB, and a note
of one line of 10 M characters; one long line in a text area beside a bare QPlainTextEdit
(long_line_probe).

Every figure comes from fresh processes: start-up (to the first paint, and on to the process
idle) is the median of several spawns of each program, in turns; the operations run once per
program and size after a start-up, each timed as the median of several repetitions inside that
process. Peak memory is the spawned process's ru_maxrss. Prints every raw line as it comes, then
the goals table and the detailed tables, which it also writes to --out.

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

# The words startup_probe --ops types into the find box on the history, as its results name them.
FIND_TYPED = [("acao", '"acao" (a common word)'), ("rare", '"paralelepipedo" (once, near the end)'),
              ("absent", '"xilofone" (nowhere)'), ("que", '"que"'), ("de", '"de"'),
              ("absent_middle", '"xilofone" from the middle of the history')]
FIND_COMMON = ["que", "de"]
NO_FIND = "none: the bare viewer has no find"


def log(text):
    print(text, flush=True)


class Run:
    def __init__(self, results, maxrss_kb, wall_ms, stderr):
        self.results = results
        self.maxrss_mb = maxrss_kb / 1024.0
        self.wall_ms = wall_ms
        self.stderr = stderr


def spawn(program, args, folder, env, timeout_s=TIMEOUT_S):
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

        timer = threading.Timer(timeout_s, kill)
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


def make_data(tools, folder, mb, long_line=None):
    shutil.rmtree(folder, ignore_errors=True)
    extra = [str(long_line)] if long_line else []
    subprocess.run([os.path.join(tools, "make_bench_data"), folder, str(mb)] + extra, check=True)
    time.sleep(SETTLE_S)


def pad_and_history_mb(folder):
    """The UTF-16 size of the pad and the history, in MB (one character per byte of these files)."""
    return 2 * sum(os.path.getsize(os.path.join(folder, f))
                   for f in ("bkp_conversor.txt", os.path.join("data", "hist.nfl"))) / (1024 * 1024)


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


class Load:
    """Other work on the machine while some starts run: a busy loop on every core and a program
    that keeps taking half a gigabyte of fresh memory and letting it go, as a build or the bare
    program does between two starts."""

    def __init__(self):
        self.children = []

    def __enter__(self):
        busy = "while True: pass"
        churn = "while True:\n    b = bytearray(512 << 20)\n    del b"
        for code in [busy] * (os.cpu_count() or 1) + [churn]:
            self.children.append(subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.DEVNULL))
        time.sleep(1)  # the load in place before the first start
        return self

    def __exit__(self, *exc):
        for child in self.children:
            child.kill()
        for child in self.children:
            child.wait()


def fmt(value, unit):
    if value is None or value < 0:
        return "–"
    if unit == "µs":
        return f"{value:.1f} µs" if value < 1000 else fmt(value / 1000, "ms")
    if unit == "MB":
        return f"{value:.0f} MB"
    return f"{value:.0f} ms" if value >= 10 else f"{value:.1f} ms"


def ratio(ours, floor):
    if ours is None or floor is None or floor <= 0 or ours < 0:
        return "–"
    return f"{ours / floor:.2f}×"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", required=True, help="folder of startup_probe, bare_viewer, make_bench_data, fresh_memory")
    parser.add_argument("--work", required=True, help="scratch folder for the data folders")
    parser.add_argument("--sizes", default="1,10,50", help="pad and history sizes in MB")
    parser.add_argument("--runs", type=int, default=5, help="start-up spawns per program and size")
    parser.add_argument("--xcb-runs", type=int, default=3, help="start-up spawns on Xvfb (0: none)")
    parser.add_argument("--long-line", type=float, default=10,
                        help="millions of characters in the one-line note and long_line_probe (0: none)")
    parser.add_argument("--long-runs", type=int, default=3,
                        help="starts with the one-line note, then a click, per program (the bare one: at most 1)")
    parser.add_argument("--blink", type=float, default=10, help="seconds of caret blinking timed")
    parser.add_argument("--out", help="where to write the table (markdown)")
    parser.add_argument("--loaded-runs", type=int, default=None,
                        help="pairs of 50 MB and empty starts under load (default: --runs; 0: none)")
    args = parser.parse_args()

    sizes = [int(s) for s in args.sizes.split(",")]
    args.bin, args.work = os.path.abspath(args.bin), os.path.abspath(args.work)
    real = os.path.join(args.bin, "startup_probe")
    fresh = os.path.join(args.bin, "fresh_memory")
    bare = os.path.join(args.bin, "bare_viewer")
    line_probe = os.path.join(args.bin, "long_line_probe")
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
    clicks = {}     # "empty" or "long" -> {"real": [Run], "bare": [Run]}
    line_runs = {}  # "real" or "bare" -> Run of long_line_probe
    held = {}
    pad_history = {}
    fills = {}      # mb -> [Run] of fresh_memory
    paired = {}     # mb -> {"empty": [Run], "full": [Run]}: this program's starts, alternated
    loaded = {}     # the same under load
    tab_clicks = {}  # "empty" or "full" -> [Run] of startup_probe --tab-click, alternated

    def startups(platform, env, mb, folder, runs, probe_args=()):
        entry = startup.setdefault((platform, mb), {"real": [], "bare": []})
        for i in range(runs):
            order = [("real", real), ("bare", bare)] if i % 2 == 0 else [("bare", bare), ("real", real)]
            for side, program in order:
                entry[side].append(spawn(program, list(probe_args), folder, env))

    # An empty pad and history: what each program takes before any large text.
    folder = os.path.join(args.work, "d0")
    make_data(args.bin, folder, 0)
    log("== start-up to the first paint and on to idle, empty pad and history (offscreen)")
    startups("offscreen", offscreen, 0, folder, 3, ["--idle"])
    held[0] = held_mb(folder)
    pad_history[0] = pad_and_history_mb(folder)

    if args.long_line > 0 and args.long_runs > 0:
        # A click posted at the first paint, into note 1: one line of N M characters, or an
        # ordinary note of the empty folder; the empty folder's starts alternate with the others.
        long_folder = os.path.join(args.work, "dlong")
        make_data(args.bin, long_folder, 0, args.long_line)
        log(f"== note 1 of one line of {args.long_line:g} M characters: start until a click is answered, "
            f"{args.long_runs} runs (the bare program: 1)")
        for kind in ("empty", "long"):
            clicks[kind] = {"real": [], "bare": []}
        for i in range(args.long_runs):
            for kind, where in (("empty", folder), ("long", long_folder)):
                clicks[kind]["real"].append(spawn(real, ["--click"], where, offscreen))
                if i == 0:
                    clicks[kind]["bare"].append(spawn(bare, ["--click"], where, offscreen))
        shutil.rmtree(long_folder)
        log(f"== one line of {args.long_line:g} M characters in a text area, then in a bare QPlainTextEdit")
        scratch = os.path.join(args.work, "line")
        os.makedirs(scratch, exist_ok=True)
        for side, flag in (("real", "--area"), ("bare", "--bare")):
            line_runs[side] = spawn(line_probe, [flag, "--blink", f"{args.blink:g}", f"{args.long_line:g}"], scratch,
                                    offscreen, timeout_s=900)
        shutil.rmtree(scratch)
    shutil.rmtree(folder)

    for mb in sizes:
        folder = os.path.join(args.work, f"d{mb}")
        make_data(args.bin, folder, mb)
        held[mb] = held_mb(folder)
        pad_history[mb] = pad_and_history_mb(folder)
        log(f"== {mb} MB: start-up to the first paint and on to idle (offscreen), {args.runs} runs each")
        startups("offscreen", offscreen, mb, folder, args.runs, ["--idle"])
        log(f"== {mb} MB: two threads filling {mb} MB of text each in fresh memory, {args.runs} runs")
        fills[mb] = [spawn(fresh, [str(mb)], folder, base_env) for _ in range(args.runs)]
        if mb == 50:
            # The goal compares two starts of this program: alternated with each other, and not
            # with the bare program, whose half a gigabyte leaves the system's memory cold for
            # the next start (see fresh_memory's first run).
            empty_folder = os.path.join(args.work, "d0-paired")
            make_data(args.bin, empty_folder, 0)
            log(f"== {mb} MB: starts until idle alternated with starts in an empty folder, {args.runs} pairs")
            paired[mb] = {"empty": [], "full": []}
            for _ in range(args.runs):
                paired[mb]["empty"].append(spawn(real, ["--idle"], empty_folder, offscreen))
                paired[mb]["full"].append(spawn(real, ["--idle"], folder, offscreen))
            loaded_runs = args.runs if args.loaded_runs is None else args.loaded_runs
            if loaded_runs > 0:
                log(f"== {mb} MB: the same under load (a busy loop on each of {os.cpu_count()} cores, 512 MB of "
                    f"fresh memory taken and let go over and over), {loaded_runs} pairs")
                loaded[mb] = {"empty": [], "full": []}
                with Load():
                    for _ in range(loaded_runs):
                        loaded[mb]["empty"].append(spawn(real, ["--idle"], empty_folder, offscreen))
                        loaded[mb]["full"].append(spawn(real, ["--idle"], folder, offscreen))
            log(f"== {mb} MB: a click on a tab posted at the window's first paint, alternated with an empty "
                f"folder, {args.runs} pairs")
            tab_clicks = {"empty": [], "full": []}
            for _ in range(args.runs):
                tab_clicks["empty"].append(spawn(real, ["--tab-click"], empty_folder, offscreen))
                tab_clicks["full"].append(spawn(real, ["--tab-click"], folder, offscreen))
            shutil.rmtree(empty_folder)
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

    # --- The tables --------------------------------------------------------------------------
    def med(runs, key):
        values = [r.results[key] for r in runs if key in r.results]
        return statistics.median(values) if values else None

    def pair(runs, key):
        return med(runs, key), med(runs, key + "_cpu")

    def peak(runs):
        return statistics.median(r.maxrss_mb for r in runs) if runs else None

    lines = []
    add = lines.append
    load_end = os.getloadavg()[0]
    empty = startup[("offscreen", 0)]

    # The goals, each beside the bare program's figure: wall-clock, the process's CPU time in
    # brackets.
    add(f"Goals. Quillmark beside a bare `QPlainTextEdit` doing the same, same run, Qt's offscreen "
        f"platform; wall-clock time (the process's CPU time, every thread). Load average "
        f"{load_start:.1f} at the start, {load_end:.1f} at the end, {os.cpu_count()} CPUs.")
    add("")
    add("| measure | goal | Quillmark | bare QPlainTextEdit |")
    add("|---|---|---|---|")

    def timing(value, unit):
        wall, cpu = value
        if wall is None or wall < 0:
            return "–"
        return f"{fmt(wall, unit)} ({fmt(cpu, unit)})" if cpu is not None and cpu >= 0 else fmt(wall, unit)

    def verdict(ok):
        return "" if ok is None else (" — met" if ok else " — **missed**")

    def goal(name, target, ours, bare_side, ok):
        add(f"| {name} | {target} | {ours}{verdict(ok)} | {bare_side} |")

    def under(value, limit):
        return None if value is None or value < 0 else value < limit

    if 50 in ops:
        o = ops[50]
        w = pair([o["real"]], "page_history_first_ms")
        goal("first display of the 50 MB history page (all of it: nothing is built later)", "< 0.2 s",
             timing(w, "ms"), timing(pair([o["bare"]], "page_history_first_ms"), "ms"), under(w[0], 200))
        w = pair([o["real"]], "end_key_ms")
        goal("Ctrl+End on that page, until painted", "< 0.2 s", timing(w, "ms"),
             timing(pair([o["bare"]], "end_key_ms"), "ms"), under(w[0], 200))
    for mb in sizes:
        o = ops[mb]
        ours, theirs = pair([o["real"]], "keystroke_us"), pair([o["bare"]], "keystroke_us")
        ok = under(ours[0], 1000)
        if mb == 1 and ok is not None and theirs[0] is not None:
            ok = ok and ours[0] <= theirs[0]
        first = [x.results.get("keystroke_first_us") for x in (o["real"], o["bare"])]
        goal(f"keystroke in the middle of a {mb} MB note, until painted: median of 100",
             "< 1 ms" + (", no slower than bare" if mb == 1 else ""), timing(ours, 'µs'), timing(theirs, 'µs'), ok)
        ours, theirs = pair([o["real"]], "keystroke_first_us"), pair([o["bare"]], "keystroke_first_us")
        goal(f"… the first keystroke there after the note's text was set, until painted", "< 1 ms",
             timing(ours, 'µs'), timing(theirs, 'µs'), under(ours[0], 1000))
    if line_runs:
        m = f"{args.long_line:g} M"
        ours, theirs = line_runs["real"], line_runs["bare"]
        w = pair([ours], "line_key_ms")
        goal(f"keystroke inside one line of {m} characters, until painted: median of 20 (bare: 1)",
             "< 5 ms", timing(w, 'ms'), timing(pair([theirs], 'line_key_ms'), 'ms'), under(w[0], 5))
        w = pair([ours], "line_key_first_ms")
        goal(f"… the first keystroke there, the caret just put in the middle", "< 5 ms", timing(w, 'ms'),
             timing(pair([theirs], 'line_key_first_ms'), 'ms'), under(w[0], 5))
    if clicks:
        base = med(clicks["empty"]["real"], "click_ms")
        w = pair(clicks["long"]["real"], "click_ms")
        ok = None if base is None or w[0] is None else w[0] <= base + 300
        goal(f"start until the window answers a click, note 1 one line of {args.long_line:g} M characters "
             f"(median of {len(clicks['long']['real'])}; the same with an empty folder)",
             "within 0.3 s of an empty folder",
             f"{timing(w, 'ms')}; empty {fmt(base, 'ms')}; the system's fresh memory for the two texts "
             f"alone {fmt(med(fills.get(50, []), 'fill_ms'), 'ms')}",
             f"{timing(pair(clicks['long']['bare'], 'click_ms'), 'ms')}; empty "
             f"{fmt(med(clicks['empty']['bare'], 'click_ms'), 'ms')}", ok)
    if 50 in ops:
        o = ops[50]
        for name, key in (("select all + copy (Copiar) of the 50 MB pad, until painted", "copy_all_ms"),
                          ("upper case (Maiúsculo) of the 50 MB pad, until painted", "upper_ms")):
            w = pair([o["real"]], key)
            goal(name, "< 0.5 s", timing(w, "ms"), timing(pair([o["bare"]], key), "ms"), under(w[0], 500))
    if 50 in ops:
        r = ops[50]["real"]
        passes = {w: r.results.get(f"find_{w}_freeze_ms") for w, _ in FIND_TYPED}
        longest = max((v for v in passes.values() if v is not None), default=None)
        slowest = max((v for w, _ in FIND_TYPED if (v := r.results.get(f"find_{w}_key_max_ms")) is not None),
                      default=None)
        goal("Find as you type in 50 MB: longest wait ≤ 30 ms (the history; each letter typed into the find box, "
             "its search and its count, which goes on in slices; median of 3)", "≤ 30 ms",
             f"{fmt(longest, 'ms')}: " + ", ".join(f"{label} {fmt(passes[w], 'ms')}" for w, label in FIND_TYPED)
             + f"; a letter until painted, the slowest {fmt(slowest, 'ms')}", "–",
             None if longest is None else longest <= 30)
        counts = [pair([r], f"find_{w}_count_ms") for w in FIND_COMMON]
        worst = max((c for c in counts if c[0] is not None), default=(None, None), key=lambda c: c[0])
        goal("Count a common word in 50 MB ≤ 0.2 s (the last letter typed until every match is counted; "
             "median of 3)", "≤ 0.2 s",
             ", ".join(f'"{w}" {timing(c, "ms")}' for w, c in zip(FIND_COMMON, counts)), "–",
             None if worst[0] is None else worst[0] <= 200)
    if line_runs:
        ours, theirs = line_runs["real"], line_runs["bare"]
        share = ours.results.get("line_blink_cpu_percent")

        def blink(run):
            value = run.results.get("line_blink_cpu_percent")
            return "–" if value is None else (f"{value:.2f} % ({run.results.get('line_blink_paints', 0):.0f} paints)")

        goal(f"CPU while the caret blinks in a line of {args.long_line:g} M characters, no input, "
             f"{args.blink:g} s (getrusage)", "< 1 % of a core", blink(ours), blink(theirs), under(share, 1))
    if 50 in sizes:
        base = med(empty["real"], "idle_ms")
        runs = startup[("offscreen", 50)]
        w = pair(runs["real"], "idle_ms")
        ok = None if base is None or w[0] is None else w[0] <= base + 200
        both = paired.get(50)
        if both:
            base = med(both["empty"], "idle_ms")
            w = pair(both["full"], "idle_ms")
            ok = None if base is None or w[0] is None else w[0] <= base + 200
        goal(f"start until the process is idle (under 1 % of a core for 0.3 s), 50 MB pad and history "
             f"(median of {len(both['full']) if both else len(runs['real'])}, alternated with starts in an empty "
             f"folder)", "within 0.2 s of an empty folder",
             f"{timing(w, 'ms')}; empty {fmt(base, 'ms')}; the system's fresh memory for the two texts "
             f"alone {fmt(med(fills.get(50, []), 'fill_ms'), 'ms')}",
             f"{timing(pair(runs['bare'], 'idle_ms'), 'ms')}; empty {fmt(med(empty['bare'], 'idle_ms'), 'ms')}", ok)
        both = loaded.get(50)
        if both:
            base = med(both["empty"], "idle_ms")
            w = pair(both["full"], "idle_ms")
            goal(f"… the same under load (a busy loop on each core, 512 MB of fresh memory taken and let go "
                 f"over and over; median of {len(both['full'])} alternated)", "within 0.2 s of an empty folder",
                 f"{timing(w, 'ms')}; empty {fmt(base, 'ms')}", "–",
                 None if base is None or w[0] is None else w[0] <= base + 200)
        if tab_clicks:
            empty_click = med(tab_clicks["empty"], "tab_click_ms")
            full_click = pair(tab_clicks["full"], "tab_click_ms")
            full_started = med(tab_clicks["full"], "started_ms")
            early = [r.results.get("tab_click_ms", 1e9) < r.results.get("started_ms", -1) for r in tab_clicks["full"]]
            goal(f"start with a 50 MB pad and history until a click on a tab, posted at the window's first paint, "
                 f"is painted (median of {len(tab_clicks['full'])}, alternated with an empty folder)",
                 "answered before the texts are read",
                 f"{timing(full_click, 'ms')}, the texts read and the start-up routine over at "
                 f"{fmt(full_started, 'ms')}; answered first in {sum(early)} of {len(early)}; empty folder "
                 f"{fmt(empty_click, 'ms')}", "–", all(early) if early else None)
        texts = pad_history[50]
        limit = 1.2 * texts + 40
        ours = peak(runs["real"])
        goal(f"peak memory (ru_maxrss) of those starts, 50 MB pad and history ({texts:.0f} MB in UTF-16)",
             f"< 1.2 × {texts:.0f} + 40 = {limit:.0f} MB", fmt(ours, "MB"), fmt(peak(runs["bare"]), "MB"),
             under(ours, limit))
    add("")

    add(f"Whole program (`startup_probe`) beside a bare Qt program (`bare_viewer`) or a raw write, "
        f"same data, same run. Qt platform: offscreen unless marked xcb. Notes: 8 × 100 KB; "
        f"pad and history: N MB each, the history in entries as the program writes them. Wall-clock time, and the process's CPU time (all threads), "
        f"which other work on the machine disturbs less.")
    add("")
    add("| measure | N | Quillmark | floor | ratio | Quillmark CPU | floor CPU | CPU ratio | floor is |")
    add("|---|---:|---:|---:|---:|---:|---:|---:|---|")

    def row(name, mb, ours, floor, unit, what):
        (ow, oc), (fw, fc) = ours, floor
        add(f"| {name} | {mb} | {fmt(ow, unit)} | {fmt(fw, unit)} | {ratio(ow, fw)} | "
            f"{fmt(oc, unit)} | {fmt(fc, unit)} | {ratio(oc, fc)} | {what} |")

    for platform in ["offscreen", "xcb"]:
        for mb in ([0] if platform == "offscreen" else []) + sizes:
            entry = startup.get((platform, mb))
            if entry:
                row(f"start-up to first paint{' (xcb)' if platform == 'xcb' else ''}, median of "
                    f"{len(entry['real'])}", f"{mb} MB", pair(entry["real"], "startup_ms"),
                    pair(entry["bare"], "startup_ms"), "ms", "bare viewer: read, Latin-1, setPlainText ×10, show")
    for mb in [0] + sizes:
        entry = startup.get(("offscreen", mb))
        row(f"start-up until the process is idle, median of {len(entry['real'])}", f"{mb} MB",
            pair(entry["real"], "idle_ms"), pair(entry["bare"], "idle_ms"), "ms", "the same in the bare viewer")
    for kind in clicks:
        where = "empty folder" if kind == "empty" else f"note 1: one line of {args.long_line:g} M"
        row(f"start until a click into note 1 is painted, median of {len(clicks[kind]['real'])}", where,
            pair(clicks[kind]["real"], "click_ms"), pair(clicks[kind]["bare"], "click_ms"), "ms",
            "the same in the bare viewer")
        row("… the longest the window went without a pass of its event loop in the 2 s after the click", where,
            (med(clicks[kind]["real"], "click_stall_ms"), None), (med(clicks[kind]["bare"], "click_stall_ms"), None),
            "ms", "the same in the bare viewer")

    # What shows a whole text gives two rows: the time until it is painted, and the longest the
    # window went without handling events meanwhile.
    displays = [
        ("first display of the history page", "page_history_first_ms", "bare QPlainTextEdit, first shown"),
        ("first display of the conversion page", "page_pad_first_ms", "bare QPlainTextEdit, first shown"),
        ("upper case of the whole pad", "upper_ms", "toPlainText().toUpper(), setPlainText"),
        ("open an N MB file into the pad", "open_ms", "read, Latin-1, setPlainText"),
        ("select all + copy (Copiar) of the pad, caret to the end", "copy_all_ms", "selectAll, copy, caret to the end"),
    ]
    measures = []
    for name, key, what in displays:
        measures += [(f"{name}: painted", key, None, "ms", what),
                     (f"{name}: longest without answering events", key + "_freeze", None, "ms", what)]
    measures += [
        ("Ctrl+End on the history page, until painted", "end_key_ms", None, "ms", "Ctrl+End in a bare QPlainTextEdit"),
        ("keystroke in the middle of an N MB note, until painted: median of 100", "keystroke_us", None, "µs",
         "keystroke in a bare QPlainTextEdit"),
        ("… the first after the note's text was set", "keystroke_first_us", None, "µs", "the same"),
        ("… the slowest of the 100", "keystroke_max_us", None, "µs", "the same"),
        ("position display, last line of the pad", "position_us", None, "µs", "QTextCursor block number, 2 line edits"),
    ]
    for w, label in FIND_TYPED:
        measures += [
            (f"find bar on the history, typing {label} letter by letter: a letter until painted, median", f"find_{w}_key_ms",
             None, "ms", NO_FIND),
            ("… the slowest letter, until painted", f"find_{w}_key_max_ms", None, "ms", NO_FIND),
            ("… the longest pass of the event loop, the count included", f"find_{w}_freeze_ms", None, "ms", NO_FIND),
            ("… the last letter until every match is counted", f"find_{w}_count_ms", None, "ms", NO_FIND),
        ]
    measures += [
        ("F3 from the history's start to the rare word near its end, until painted", "find_next_far_ms", None, "ms", NO_FIND),
        ("… the longest pass of the event loop", "find_next_far_ms_freeze", None, "ms", NO_FIND),
        ("Shift+F3 from the history's end to the rare word near its start, until painted", "find_previous_far_ms",
         None, "ms", NO_FIND),
        ("… the longest pass of the event loop", "find_previous_far_ms_freeze", None, "ms", NO_FIND),
        ("save to history (N MB history)", "history_save_ms", "history_save_floor_ms", "ms", "write + fsync of the history's bytes"),
        ("close routine (N MB pad, 8 notes)", "close_ms", "close_floor_ms", "ms", "write + fsync of the same 9 files"),
    ]

    def shown_all(run):
        keys = ["startup_ms", "page_history_first_ms", "page_pad_first_ms"]
        return tuple(sum(run.results[k + suffix] for k in keys)
                     if all(k + suffix in run.results for k in keys) else None for suffix in ("", "_cpu"))

    for mb in sizes:
        row("start-up, then the history and conversion pages painted (sum)", f"{mb} MB", shown_all(ops[mb]["real"]),
            shown_all(ops[mb]["bare"]), "ms", "the same in the bare viewer")
    for name, key, floor_key, unit, what in measures:
        for mb in sizes:
            o = ops[mb]
            ours = pair([o["real"]], key)
            floor = pair([o["real"]], floor_key) if floor_key else pair([o["bare"]], key)
            row(name, f"{mb} MB", ours, floor, unit, what)

    if line_runs:
        ours, theirs = line_runs["real"], line_runs["bare"]
        where = f"{args.long_line:g} M chars"
        for name, key in (("one line: set text until painted", "line_display_ms"),
                          ("one line: a repaint", "line_repaint_ms"),
                          ("one line: the caret to its middle, until painted", "line_caret_middle_ms"),
                          ("one line: the first keystroke there", "line_key_first_ms"),
                          ("one line: a keystroke there, median of the next (20; bare: 1)", "line_key_ms"),
                          ("one line: End, until painted", "line_end_ms")):
            row(name, where, pair([ours], key), pair([theirs], key), "ms", "a bare QPlainTextEdit, no wrapping")
        row("one line: memory held after its first display", where,
            (ours.results.get("line_memory_mb"), None), (theirs.results.get("line_memory_mb"), None), "MB",
            "a bare QPlainTextEdit, no wrapping")

    add("")
    add("Peak memory (ru_maxrss) of the starts above (each until the process was idle), median, against "
        "the UTF-16 size of the texts read at start; \"per MB\" is the growth over the empty folder's peak "
        "per MB of UTF-16 text added.")
    add("")
    add("| N | texts (UTF-16) | Quillmark peak | bare peak | Quillmark per MB | bare per MB | "
        "Quillmark peak, operations run | bare peak, operations run |")
    add("|---:|---:|---:|---:|---:|---:|---:|---:|")
    base_real = peak(empty["real"])
    base_bare = peak(empty["bare"])
    add(f"| 0 | {held[0]:.1f} MB | {base_real:.0f} MB | {base_bare:.0f} MB | | | | |")
    for mb in sizes:
        entry = startup[("offscreen", mb)]
        r = peak(entry["real"])
        b = peak(entry["bare"])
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
