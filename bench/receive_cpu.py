#!/usr/bin/env python3
"""Receive-path cost of the real program: client + X server CPU seconds per MB received.

The program runs under its own Xvfb with a 1024 x 768 main window and one session to the
loopback flood host (bench/flood_host, built beside the benchmarks), which sends a generated
GBK BBS stream of 20 MB. The CPU of both processes is read from /proc/PID/stat once the session
is open and quiet, the stream is let go, and read again once the stream has been sent and the
program is quiet again: only what the received bytes cost is counted. Two figures are read: the
clock ticks of /proc/PID/stat, and the exact time on a CPU of every thread from
/proc/PID/task/*/schedstat, which does not move with the load of the machine as the ticks do.

    bench/receive_cpu.py --vexal build-release/shell/program/vexal --host build-release/bench/flood_host

Measure a release build (no sanitizers). Prints one line per run and the median, against the
goal (--goal, s/MB). With --vexal given twice (a program before and after a change) the runs
alternate between them, so that both see the same machine.
"""
import argparse
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from processes import stop_all  # noqa: E402
from testhost import listening_port  # noqa: E402
from waits import wait_for  # noqa: E402
from xserver import start_xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of a process, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_exact(pid):
    """Time on a CPU of every thread of a process, in seconds (schedstat, nanoseconds)."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass   # a thread that ended in between
    return total / 1e9


def wait_quiet(pid, seconds=60, still=0.6):
    """Until the process has used no CPU for `still` seconds (its idle timers cost far less
    than a clock tick)."""
    end = time.monotonic() + seconds
    last, since = cpu_seconds(pid), time.monotonic()
    while time.monotonic() < end:
        time.sleep(0.1)
        now = cpu_seconds(pid)
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= still:
            return True
    return False


class HostLines:
    def __init__(self, host):
        self.host, self.buffer = host, b""

    def wait(self, prefix, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while b"\n" in self.buffer:
                line, self.buffer = self.buffer.split(b"\n", 1)
                if line.startswith(prefix):
                    return line.decode()
            ready, _, _ = select.select([self.host.stdout], [], [], 0.2)
            if ready:
                chunk = os.read(self.host.stdout.fileno(), 4096)
                if not chunk:
                    break
                self.buffer += chunk
        raise AssertionError("the flood host did not say %r" % prefix.decode())


def program_env(work, display):
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "user"))
    with open(os.path.join(home, "user", "Vexal.ini"), "wb") as f:
        f.write(b"[Setup]\r\nAutoUpdate=0\r\n[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                b"Width=1024\r\nHeight=768\r\n")
    env = dict(os.environ)
    env.update({"DISPLAY": ":%d" % display, "VEXAL_HOME": home, "HOME": work,
                "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "xcb"})
    env.pop("WAYLAND_DISPLAY", None)
    return env


def one_run(args, vexal, work):
    procs = []
    try:
        xvfb = start_xvfb(shutil.which("Xvfb"), procs, "1280x1024x24")
        server = procs[-1]
        host = subprocess.Popen([args.host, str(args.megabytes)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        procs.append(host)
        port = listening_port(host, 60)
        if not port:
            raise AssertionError("the flood host did not start")
        lines = HostLines(host)
        log = open(os.path.join(work, "vexal.log"), "wb")
        program = subprocess.Popen([vexal, "bbs://127.0.0.1:%d" % port], env=program_env(work, xvfb),
                                   stdout=log, stderr=subprocess.STDOUT)
        procs.append(program)
        lines.wait(b"OPEN", 60)
        wait_quiet(program.pid)
        before = (cpu_seconds(program.pid), cpu_seconds(server.pid), cpu_exact(program.pid),
                  cpu_exact(server.pid))
        host.stdin.write(b"go\n")
        host.stdin.flush()
        sent = int(lines.wait(b"SENT ", 600).split()[1])
        if not wait_quiet(program.pid, 600):
            raise AssertionError("the program did not come to rest")
        after = (cpu_seconds(program.pid), cpu_seconds(server.pid), cpu_exact(program.pid),
                 cpu_exact(server.pid))
        if program.poll() is not None:
            raise AssertionError("the program ended during the flood")
        mb = sent / (1024.0 * 1024.0)
        return [(a - b) / mb for a, b in zip(after, before)]
    finally:
        stop_all(procs)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--vexal", required=True, action="append", help="once, or twice to compare")
    p.add_argument("--host", required=True, help="bench/flood_host of the same build")
    p.add_argument("--megabytes", type=int, default=20)
    p.add_argument("--runs", type=int, default=3)
    p.add_argument("--goal", type=float, default=0.014)
    args = p.parse_args()
    if not shutil.which("Xvfb"):
        sys.exit("Xvfb is needed")
    ticks = {v: [] for v in args.vexal}
    exact = {v: [] for v in args.vexal}
    for run in range(args.runs):
        for vexal in args.vexal:
            work = tempfile.mkdtemp(prefix="vexal-receive-")
            try:
                client, x, client_exact, x_exact = one_run(args, vexal, work)
            finally:
                shutil.rmtree(work, ignore_errors=True)
            ticks[vexal].append(client + x)
            exact[vexal].append(client_exact + x_exact)
            print("run %d %s: client %.4f + X %.4f = %.4f s/MB (schedstat: %.4f + %.4f = %.4f)"
                  % (run + 1, vexal, client, x, client + x, client_exact, x_exact, client_exact + x_exact),
                  flush=True)
    for vexal in args.vexal:
        median = statistics.median(ticks[vexal])
        print("%s: client + X CPU per MB (median of %d): %.4f s/MB (schedstat %.4f), goal %.4f: %s"
              % (vexal, args.runs, median, statistics.median(exact[vexal]), args.goal,
                 "met" if median <= args.goal else "not met"))


if __name__ == "__main__":
    main()
