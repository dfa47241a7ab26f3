#!/usr/bin/env python3
"""Exec to the first visible main window: the program against a bare main window with a menu bar
on the same toolkit (bench/bare_window.cpp), alternately in one run on one Xvfb, on loopback only.

Each start runs with VEXAL_START_MARK set: the program writes "mark <name> <monotonic ns>
<process CPU ns> <main thread CPU ns>" lines to standard error, "first-frame" once its main
window is exposed and painted. The time of a start
is that mark against the moment just before exec, on the same clock. The program starts in a
data home of its own, prepared like a user's (no tip, no update check, no last site), after one
start that is not counted (copies the shipped files, warms the page cache).

    bench/measure_start.py --vexal build-release/shell/program/vexal --bare build-release/bench/bare_window
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

GOAL = 1.25


def free_display():
    for n in range(700, 900):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("no free display")


def start_xvfb(xvfb):
    n = free_display()
    server = subprocess.Popen([xvfb, ":%d" % n, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while not os.path.exists("/tmp/.X11-unix/X%d" % n):
        if server.poll() is not None or time.monotonic() > deadline:
            raise SystemExit("Xvfb did not start")
        time.sleep(0.05)
    time.sleep(0.3)
    return server, n


def prepared_home(root):
    home = os.path.join(root, "home")
    os.makedirs(os.path.join(home, "user"))
    with open(os.path.join(home, "user", "Vexal.ini"), "wb") as f:
        f.write(b"[Setup]\r\nAutoUpdate=0\r\n[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                b"Width=1024\r\nHeight=768\r\n")
    return home


def marks_of(path):
    marks = {}
    with open(path, errors="replace") as f:
        for line in f:
            words = line.split()
            # An older build writes no thread figure: its process figure stands in.
            if len(words) in (4, 5) and words[0] == "mark" and all(w.isdigit() for w in words[2:]):
                marks.setdefault(words[1], (int(words[2]), int(words[3]), int(words[-1])))
    return marks


def one_start(program, env, work, timeout=60):
    """Marks of one start in ms after exec; the program is then asked to end and waited for."""
    log = os.path.join(work, "stderr.txt")
    # A user starts the program on a settled desktop: the last program's end (its windows and
    # shared images freed by the X server, its pages written back) is not part of this start.
    time.sleep(1.0)
    with open(log, "wb") as err:
        start = time.monotonic_ns()
        proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=err, cwd=work)
    deadline = time.monotonic() + timeout
    marks = {}
    while "first-frame" not in marks:
        if proc.poll() is not None or time.monotonic() > deadline:
            proc.kill()
            proc.wait()
            raise SystemExit("%s showed no first frame:\n%s" % (program, open(log, errors="replace").read()))
        time.sleep(0.005)
        marks = marks_of(log)
    proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    wall = {name: (t - start) / 1e6 for name, (t, _cpu, _thread) in marks.items()}
    cpu = {name: c / 1e6 for name, (_t, c, _thread) in marks.items()}
    thread = {name: c / 1e6 for name, (_t, _cpu, c) in marks.items()}
    return wall, cpu, thread


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--xvfb", default=shutil.which("Xvfb") or "Xvfb")
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="vexal-start-")
    server, display = start_xvfb(args.xvfb)
    try:
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update({"DISPLAY": ":%d" % display, "VEXAL_START_MARK": "1", "HOME": root,
                    "VEXAL_HOME": prepared_home(root), "XDG_RUNTIME_DIR": root,
                    "XDG_DATA_HOME": os.path.join(root, "data"), "XDG_CONFIG_HOME": os.path.join(root, "config")})
        programs = {"vexal": os.path.abspath(args.vexal), "bare": os.path.abspath(args.bare)}
        for program in programs.values():
            one_start(program, env, root)
        runs = {name: [] for name in programs}
        for _ in range(args.runs):
            for name, program in programs.items():
                runs[name].append(one_start(program, env, root))
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(root, ignore_errors=True)

    def median(rs, name):
        return statistics.median(r[name] for r in rs)

    for kind, index in (("wall time after exec", 0), ("CPU time of the process", 1)):
        print("%s at each mark (median of %d, ms):" % (kind, args.runs))
        for program, both in runs.items():
            rs = [b[index] for b in both]
            names = sorted((n for n in rs[0] if all(n in r for r in rs)), key=lambda n: median(rs, n))
            print("  %-6s %s" % (program, "  ".join("%s %.1f" % (n, median(rs, n)) for n in names)))
    # Where the main thread's time goes: each mark against the one before it, start by start.
    print("main thread's CPU time from the mark before (median of %d, ms):" % args.runs)
    for program, both in runs.items():
        rs = [b[2] for b in both]
        names = sorted((n for n in rs[0] if all(n in r for r in rs)), key=lambda n: median(rs, n))
        steps = ["%s +%.1f" % (n, statistics.median(r[n] - (r[p] if p else 0) for r in rs))
                 for p, n in zip([None] + names, names)]
        print("  %-6s %s" % (program, "  ".join(steps)))
    wall = {name: [b[0]["first-frame"] for b in both] for name, both in runs.items()}
    first = {name: statistics.median(times) for name, times in wall.items()}
    print("first visible window: vexal %.1f ms (%s), bare window %.1f ms (%s)" % (
        first["vexal"], " ".join("%.0f" % t for t in wall["vexal"]),
        first["bare"], " ".join("%.0f" % t for t in wall["bare"])))
    ratio = first["vexal"] / first["bare"]
    print("ratio %.2f against the goal %.2f: %s" % (ratio, GOAL, "met" if ratio <= GOAL else "NOT met"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
