"""One start of the real program in a data home of its own, against the shared test host and X
server, and the screen dump it writes at exit."""
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time

from processes import end_by_sigterm, stop_all
from testhost import start_test_host
from waits import nothing_happens_for, wait_for
from xserver import start_xvfb


MENU_MARK = "主选单".encode("gbk")


def free_control_port(count=20):
    """The first of `count` UDP ports that nothing on this machine holds now: one program's
    ControlPort range, so that programs that tests run side by side never hear each other."""
    rng = random.Random(os.getpid() * 1000003 + time.monotonic_ns())
    for _ in range(500):
        base = rng.randrange(20000, 60000 - count, count)
        socks = []
        try:
            for port in range(base, base + count):
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                socks.append(s)
                s.bind(("0.0.0.0", port))
            return base
        except OSError:
            continue
        finally:
            for s in socks:
                s.close()
    raise AssertionError("no free range of %d UDP ports" % count)


def program_env(display, home, work):
    """The environment of a program started on the test display in its own data home."""
    env = dict(os.environ)
    env.update({"DISPLAY": ":%d" % display, "VEXAL_HOME": home, "HOME": work,
                "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CONFIG_HOME": os.path.join(work, "config"),
                "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "xcb"})
    env.pop("WAYLAND_DISPLAY", None)
    # The desktop libraries keep a few allocations to the end; leaks are not this test's matter.
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    return env


class Program:
    """One start of the program in its own data home, against the shared host."""

    def __init__(self, ctx, name, args=(), options=b"", profile=None, files=None, again=None, prepare=None,
                 wrap=(), extra_env=None):
        """again: a program that ended, whose data home this start takes over as it left it;
        prepare: called with the data home just before the start (FIFOs, links); wrap: the
        command line the program is started through (setpriv); extra_env: more variables of the
        program's environment (None: the variable is left out)."""
        self.ctx = ctx
        self.work = os.path.join(ctx.work, name)
        self.home = again.home if again else os.path.join(self.work, "home")
        self.user = os.path.join(self.home, "user")
        os.makedirs(self.work if again else self.user)
        os.chmod(self.work, 0o700)   # also the runtime folder, which must be private
        if not again:
            with open(os.path.join(self.user, "Vexal.ini"), "wb") as f:
                f.write(b"[Setup]\r\nAutoUpdate=0\r\nControlPort=%d\r\n" % free_control_port() + options + b"[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                        b"Width=1100\r\nHeight=700\r\n")
        if profile is not None:
            with open(os.path.join(self.user, "vexal2.ini"), "wb") as f:
                f.write(profile)
        for rel, data in (files or {}).items():
            path = os.path.join(self.home, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        if prepare:
            prepare(self.home)
        self.dump = os.path.join(self.work, "screens.txt")
        self.env = dict(program_env(ctx.display, self.home, self.work), VEXAL_SCREEN_DUMP=self.dump)
        self.program_env = {k: v for k, v in dict(self.env, **(extra_env or {})).items() if v is not None}
        self.log_path = os.path.join(self.work, "vexal.log")
        # The previous program's connections are all closed before this one counts.
        wait_for(lambda: len(ctx.host_events("close")) >= len(ctx.host_events("open")), 15)
        self.opens_before = len(ctx.host_events("open"))
        self.closes_before = len(ctx.host_events("close"))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen(list(wrap) + [ctx.args.vexal] + list(args), env=self.program_env, stdout=self.log,
                                     stderr=subprocess.STDOUT)
        ctx.procs.append(self.proc)

    def opens(self):
        return len(self.ctx.host_events("open")) - self.opens_before

    def closes(self):
        return len(self.ctx.host_events("close")) - self.closes_before

    def program_log(self):
        return open(self.log_path, errors="replace").read()

    def wait_opens(self, count, seconds=60):
        if not wait_for(lambda: self.opens() >= count, seconds):
            raise AssertionError("%d session(s) did not reach the host\n%s" % (count, self.program_log()))

    def wait_shown(self, seconds=60):
        """Until the main window is mapped: the program is past its start-up, however loaded the
        machine is, and answers a termination request in its orderly way."""
        def shown():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                               env=self.env, capture_output=True, timeout=10)
            return r.returncode == 0 and r.stdout.strip() != b""
        if not wait_for(shown, seconds):
            raise AssertionError("the main window did not show\n%s" % self.program_log())

    def end(self):
        try:
            end_by_sigterm(self.proc, self.program_log)
        finally:
            self.log.close()
        return Dump(self.dump)


class Dump:
    """The screen dump: "serial<TAB>row" lines, then panes, commands and tool-bar buttons."""

    def __init__(self, path):
        with open(path, "rb") as f:
            lines = [line.split(b"\t") for line in f.read().splitlines()]
        self.rows = [l for l in lines if l[0].isdigit()]
        self.panes = {int(l[1]): (l[2] == b"1", l[3].decode("gbk"), l[4].decode("gbk")) for l in lines if l[0] == b"pane"}
        self.actions = {int(l[1]): (l[2] == b"1", l[3].decode("gbk")) for l in lines if l[0] == b"action"}
        self.buttons = {int(l[2]): (l[3] == b"1", l[4].decode("gbk")) for l in lines if l[0] == b"button"}
        # serial: (maximised, view x, y, width, height, area width, height, cell width, line height)
        self.windows = {int(l[1]): tuple(int(v) for v in l[2:]) for l in lines if l[0] == b"window"}
        frame = [l for l in lines if l[0] == b"frame"]
        self.menu_bar_shown = bool(frame) and frame[0][1] == b"1"
        self.title = frame[0][2].decode("gbk") if frame else None
        self.menus = [l[1].decode("gbk") for l in lines if l[0] == b"menu"]   # the menu bar's texts
        # The chat helper: shown, title, its buttons, its first action.
        chat = [l for l in lines if l[0] == b"chat"]
        self.chat = [chat[0][1] == b"1"] + [v.decode("gbk") for v in chat[0][2:]] if chat else []

    def sessions_showing(self, mark):
        return {l[0] for l in self.rows if mark in l[1]}


class Context:
    def __init__(self, args, work, procs, port, host_log, display):
        self.args, self.work, self.procs, self.port, self.display = args, work, procs, port, display
        self.host_log = host_log
        self.url = "bbs://127.0.0.1:%d" % port

    def host_events(self, kind):
        if not os.path.exists(self.host_log):
            return []
        with open(self.host_log, errors="replace") as f:
            return [line for line in f if (" %s " % kind) in line or line.rstrip().endswith(" " + kind)]

    def last_site_profile(self):
        return (b"[User]\r\nLastSite=1\r\nisQuickConnect=1\r\nLastSiteName=" + self.url.encode() + b"\r\n")


def settle(seconds=2.0):
    """Time for a session that should not come to reach the host."""
    nothing_happens_for(seconds)


def host_received(ctx, text, since):
    return any(text in line for line in ctx.host_events("recv")[since:])


def run_cases(args, cases, host_args, prefix):
    """Runs the cases (each called with a Context) against one test host started with host_args
    (its log added) and one Xvfb, in a scratch folder named by prefix; --case keeps only the
    cases whose name holds it, and keeps the folder for a look afterwards."""
    work = tempfile.mkdtemp(prefix=prefix)
    if args.case:
        print("work: " + work)
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, list(host_args) + ["--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        ctx = Context(args, work, procs, port, host_log, display)
        for case in cases:
            if args.case and args.case not in case.__name__:
                continue
            case(ctx)
            print("ok " + case.__name__)
        print("ok")
    finally:
        stop_all(procs)
        if not args.case:
            shutil.rmtree(work, ignore_errors=True)
