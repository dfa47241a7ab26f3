#!/usr/bin/env python3
"""The whole program at rest and under a flood, measured from outside (run by hand on a release
build; it asserts nothing):

- idle: one quiet session to the test BBS host in a focused 1024x768 window under its own Xvfb;
  over a stretch of seconds, the CPU of the program and of the X server (utime + stime of
  /proc/PID/stat), the program's wake-ups (context switches of all its threads) and the paint
  events the X server sent (none are counted; only their cost shows in the X server's CPU);
- memory at rest: resident size (/proc/PID/smaps_rollup) and where the pages come from, by
  mapping (the program's heap and anonymous pages, Qt, the Python interpreter, fonts, other
  libraries);
- flood: a second program whose one session gets a GBK colour stream of the given size from a
  loopback host that then stays open; peak RSS (VmHWM), client + X CPU per MB, RSS at rest
  afterwards and the mappings at the end.

    python3 bench/measure_rest.py --vexal build-release/shell/program/vexal --bbshost tests/bbshost/bbshost.py
"""
import argparse
import os
import random
import shutil
import signal
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from processes import stop_all  # noqa: E402
from testhost import start_test_host  # noqa: E402
from waits import wait_for  # noqa: E402
from xserver import start_xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")
MB = 1024.0 * 1024.0


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def run_by_thread(pid):
    """Time on a CPU of each of the process's threads (schedstat, in nanoseconds)."""
    times = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                times[task] = int(f.read().split()[0])
        except OSError:
            pass
    return times


def run_seconds_between(before, after):
    """Time on a CPU over the stretch, summed over the threads alive at both ends (a pool
    thread that ends meanwhile would otherwise take its whole time out of the sum): exact
    where the clock-tick counts of /proc/PID/stat only sample."""
    return sum(after[t] - before[t] for t in after if t in before) / 1e9


def count_syscalls(pid, seconds):
    """The system calls of all threads over the stretch, counted by strace (deterministic where
    CPU time under load is not; strace slows the program, so this runs after the CPU figures)."""
    out = os.path.join(tempfile.mkdtemp(prefix="vexal-strace-"), "count")
    tracer = subprocess.Popen(["strace", "-f", "-c", "-o", out, "-p", str(pid)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    tracer.send_signal(signal.SIGINT)
    tracer.wait(timeout=30)
    with open(out) as f:
        lines = f.read().splitlines()
    total = [l for l in lines if l.rstrip().endswith("total")]
    calls = {l.split()[-1]: l.split()[3] for l in lines[2:]
             if len(l.split()) >= 5 and l.split()[3].isdigit() and l.split()[-1] != "total"}
    return "%s in all (%s)" % (total[0].split()[3] if total else "?",
                               ", ".join("%s %s" % (k, v) for k, v in sorted(calls.items(), key=lambda kv: -int(kv[1]))[:6]))


def wakeups(pid):
    """Context switches by thread: a difference is taken over the threads alive at both ends."""
    counts = {}
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        counts[task] = counts.get(task, 0) + int(line.split()[1])
        except OSError:
            pass
    return counts


def wakeups_between(before, after):
    return sum(after[t] - before[t] for t in after if t in before)


def thread_name(pid, task):
    try:
        with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
            return f.read().strip()
    except OSError:
        return "?"


def show_threads(pid, before, after, run_before, run_after):
    """Wake-ups and time on a CPU of each thread over the stretch: which thread does the waking."""
    for task in sorted(after, key=lambda t: -(after[t] - before.get(t, 0))):
        if task in before:
            print("    thread %-16s %5d wake-ups, %.4f s on a CPU" % (
                thread_name(pid, task), after[task] - before[task], (run_after.get(task, 0) - run_before.get(task, 0)) / 1e9))


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def mapping_group(path):
    name = os.path.basename(path)
    if path in ("[heap]", ""):
        return "heap+anon"
    if path.startswith("["):
        return "other"
    if name.startswith("libQt6"):
        return "Qt"
    if name.startswith("libpython") or "/python3" in path:
        return "Python"
    if re.search(r"\.(ttf|ttc|otf|pcf|pfb)(\.gz)?$", name) or "/fonts/" in path:
        return "fonts"
    if name.startswith("vexal") or "/build-" in path:
        return "program"
    if ".so" in name:
        return "other libraries"
    return "other files"


def rss_by_group(pid):
    groups = {}
    path = ""
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                path = " ".join(head[5:]) if len(head) > 5 else ""
            elif head and head[0] == "Rss:":
                key = mapping_group(path)
                groups[key] = groups.get(key, 0) + int(head[1])
    return groups


def largest_mappings(pid, count):
    sizes = {}
    path = ""
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            head = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                path = " ".join(head[5:]) if len(head) > 5 else "[anon]"
            elif head and head[0] == "Rss:":
                sizes[path] = sizes.get(path, 0) + int(head[1])
    return sorted(sizes.items(), key=lambda kv: -kv[1])[:count]


DETAIL = [0]


def show_groups(title, pid):
    groups = rss_by_group(pid)
    for path, kb in largest_mappings(pid, DETAIL[0]):
        print("    %7.1f MB %s" % (kb / 1024.0, path))
    total = sum(groups.values())
    print("  %s: RSS %.1f MB = %s" % (title, total / 1024.0,
          ", ".join("%s %.1f" % (k, v / 1024.0) for k, v in sorted(groups.items(), key=lambda kv: -kv[1]))))


def setup_lines(options):
    """The --options text as written on a command line ('EnablePython=0\\r\\n'): the escapes
    become the line ends, so the line does not swallow the sections after it."""
    text = options.replace("\\r", "\r").replace("\\n", "\n")
    if text and not text.endswith("\n"):
        text += "\r\n"
    return text.encode()


class Program:
    def __init__(self, vexal, display, work, name, url, options=b""):
        home = os.path.join(work, name, "home")
        os.makedirs(os.path.join(home, "user"))
        os.chmod(os.path.join(work, name), 0o700)   # also the runtime folder, which must be private
        with open(os.path.join(home, "user", "Vexal.ini"), "wb") as f:
            # A control port of its own: other copies of the program on the machine do not wake it.
            f.write(b"[Setup]\r\nAutoUpdate=0\r\nControlPort=%d\r\n" % (20000 + os.getpid() % 20000 + len(name) * 20)
                    + options + b"[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                    b"Width=1024\r\nHeight=768\r\n")
        env = dict(os.environ)
        env.update({"DISPLAY": ":%d" % display, "VEXAL_HOME": home, "HOME": os.path.join(work, name),
                    "XDG_RUNTIME_DIR": os.path.join(work, name), "QT_QPA_PLATFORM": "xcb"})
        env.pop("WAYLAND_DISPLAY", None)
        self.env = env
        self.log = open(os.path.join(work, name, "vexal.log"), "wb")
        self.proc = subprocess.Popen([vexal, url], env=env, stdout=self.log, stderr=subprocess.STDOUT)

    def focus(self):
        def window():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), "--name", "."],
                               env=self.env, capture_output=True, text=True, timeout=30)
            return r.stdout.split()[0] if r.returncode == 0 and r.stdout.split() else None
        if not wait_for(lambda: window() is not None, 90):
            raise SystemExit("the main window did not show")
        subprocess.run(["xdotool", "windowactivate", "--sync", window()], env=self.env, timeout=30,
                       capture_output=True)
        subprocess.run(["xdotool", "windowfocus", "--sync", window()], env=self.env, timeout=30,
                       capture_output=True)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.log.close()


def gbk_flood(size, seed=20261217):
    """Colour screens of mixed GBK and ASCII text, as a board's article list scrolls by."""
    rng = random.Random(seed)
    words = [bytes([0xB0 + rng.randrange(40), 0xA1 + rng.randrange(90)]) for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        out += b"\x1b[H\x1b[J"
        for row in range(1, 25):
            out += b"\x1b[%d;1H" % row
            col = 0
            while col < 76:
                out += b"\x1b[%d;%dm" % (30 + rng.randrange(8), 40 + rng.randrange(8))
                for _ in range(rng.randrange(2, 8)):
                    if rng.random() < 0.6:
                        out += rng.choice(words)
                        col += 2
                    else:
                        out += bytes([0x61 + rng.randrange(26)])
                        col += 1
            out += b"\x1b[m\x1b[K"
    return bytes(out)


class FloodHost:
    """Sends the stream to its one connection, then keeps it open and quiet."""

    def __init__(self, stream):
        self.stream = stream
        self.sent = threading.Event()
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.conn = None
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        self.conn, _ = self.listener.accept()
        self.started = time.monotonic()
        self.conn.sendall(self.stream)
        self.sent.set()
        try:
            while self.conn.recv(4096):
                pass
        except OSError:
            pass


def measure_idle(args, work, display, xvfb_pid):
    procs = []
    try:
        port = start_test_host(args.bbshost, ["--no-login", "--idle-timeout", "3600"], procs)
        program = Program(args.vexal, display, work, "idle", "bbs://127.0.0.1:%d" % port, setup_lines(args.options))
        program.focus()
        time.sleep(args.settle)
        pid = program.proc.pid
        c0, x0, w0 = cpu_seconds(pid), cpu_seconds(xvfb_pid), wakeups(pid)
        t0, s0 = run_by_thread(pid), run_by_thread(xvfb_pid)
        time.sleep(args.seconds)
        c1, x1, w1 = cpu_seconds(pid), cpu_seconds(xvfb_pid), wakeups(pid)
        t1, s1 = run_by_thread(pid), run_by_thread(xvfb_pid)
        print("idle %d s, one quiet session: client %.3f s + X %.3f s = %.3f s CPU (goal <= 0.052); "
              "%d wake-ups of the program's threads" % (args.seconds, c1 - c0, x1 - x0, c1 - c0 + x1 - x0, wakeups_between(w0, w1)))
        print("  time on a CPU (schedstat): client %.4f s + X %.4f s" % (run_seconds_between(t0, t1),
                                                                          run_seconds_between(s0, s1)))
        if args.threads:
            show_threads(pid, w0, w1, t0, t1)
        if args.syscalls:
            print("  system calls of the program in another %d s (strace -c): %s" % (args.seconds, count_syscalls(pid, args.seconds)))
        print("  RSS at rest %.1f MB (VmHWM %.1f MB)" % (status_kb(pid, "VmRSS") / 1024.0, status_kb(pid, "VmHWM") / 1024.0))
        show_groups("at rest", pid)
        program.stop()
    finally:
        stop_all(procs)


def measure_flood(args, work, display, xvfb_pid):
    host = FloodHost(gbk_flood(int(args.flood_mb * MB)))
    program = Program(args.vexal, display, work, "flood", "bbs://127.0.0.1:%d" % host.port, setup_lines(args.options))
    try:
        program.focus()
        pid = program.proc.pid
        c0, x0 = cpu_seconds(pid), cpu_seconds(xvfb_pid)
        if not host.sent.wait(300):
            raise SystemExit("the flood was not taken in 300 s")
        # The last bytes have been handed to the socket; the program is done when its CPU rests.
        last = cpu_seconds(pid)
        while True:
            time.sleep(0.5)
            now = cpu_seconds(pid)
            if now - last < 0.02:
                break
            last = now
        c1, x1 = cpu_seconds(pid), cpu_seconds(xvfb_pid)
        mb = len(host.stream) / MB
        print("flood %.0f MB: peak RSS (VmHWM) %.1f MB (goal <= 55); client + X %.3f s/MB" %
              (mb, status_kb(pid, "VmHWM") / 1024.0, (c1 - c0 + x1 - x0) / mb))
        show_groups("after the flood", pid)
        time.sleep(3)
        print("  RSS 3 s after the flood %.1f MB" % (status_kb(pid, "VmRSS") / 1024.0))
    finally:
        program.stop()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--flood-mb", type=float, default=20)
    parser.add_argument("--only", choices=["idle", "flood"])
    parser.add_argument("--options", default="", help="extra [Setup] lines, e.g. 'CaretBlink=0\\r\\n'")
    parser.add_argument("--syscalls", action="store_true", help="also count the system calls at rest (strace)")
    parser.add_argument("--threads", action="store_true", help="also show the wake-ups of each thread at rest")
    parser.add_argument("--detail", type=int, default=0, help="also list this many largest mappings")
    parser.add_argument("--no-shm", action="store_true",
                        help="an X server without the MIT-SHM extension (as over ssh -X)")
    args = parser.parse_args()
    DETAIL[0] = args.detail
    work = tempfile.mkdtemp(prefix="vexal-rest-")
    procs = []
    try:
        display = start_xvfb("Xvfb", procs, screen="1280x1024x24",
                             extra=["-extension", "MIT-SHM"] if args.no_shm else [])
        if args.only != "flood":
            measure_idle(args, work, display, procs[-1].pid)
        if args.only != "idle":
            measure_flood(args, work, display, procs[-1].pid)
    finally:
        stop_all(procs)


if __name__ == "__main__":
    main()
