#!/usr/bin/env python3
"""End to end: the main window as a user handles it, the real program under Xvfb.

- without a window manager, the place and size the user gives the window (xdotool) are in
  [WinState] after the program ends, and the next start shows the window there;
- with a window manager (openbox): a first start is maximised and, ended so, keeps a real size
  to come back to; after un-maximising it with the manager's key, sizing and moving it, the
  next start is there; a window that ends maximised starts maximised and un-maximises to the
  place it had; un-maximised after a first start, or started from a saved place partly or
  wholly off the screen or larger than it, the frame (title bar included) lies in the work area;
- on small screens (800 x 600, and 1280 x 800 at a screen scale of 1.5) a restored window of
  700 x 500 and a maximised first start lie wholly on the screen, title bar included: the bars
  and panes give way instead of widening the window;
- a terminal file replayed through "文件 → 查看终端文件" (keys and the file dialog) never
  changes the frame's size, however long the replay's waiting line is, and the frame's title
  and the waiting line are in the language of the program (Chinese here);
- two quick connects to one address with different ports (the port field reached with its
  Alt+P letter) show two different titles, each with its port;
- a session opened while the menu bar is hidden (Alt+M) or in full screen (Alt+Enter) fills the
  window area as one opened as usual does, with no caption of its own and the site in the
  frame's title, and stays so once the menu bar and the frame come back.
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

from inifile import ini_sections
from pictures import read_ppm
from processes import end_by_sigterm, stop_all
from program import Dump, free_control_port
from testhost import start_test_host
from waits import require_tools, wait_for, wait_steady
from xdo import give_focus, wait_heard
from xserver import start_xvfb

# The status bar lies within this many rows of the window's bottom edge.
STATUS_BAR_ROWS = 20

# The window manager's own maximise key, from the test's configuration file.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <keyboard>
    <keybind key="C-A-m"><action name="ToggleMaximize"/></keybind>
  </keyboard>
</openbox_config>
"""


class Desktop:
    """One X display (with or without a window manager) and the program's data home on it."""

    def __init__(self, args, work, procs, name, window_manager=False, screen="1280x800x24", env=None):
        self.args, self.procs = args, procs
        self.work = os.path.join(work, name)
        self.home = os.path.join(self.work, "home")
        self.control_port = free_control_port()
        os.makedirs(os.path.join(self.home, "user"))
        os.chmod(self.work, 0o700)   # also the runtime folder, which must be private
        self.display = start_xvfb(shutil.which("Xvfb"), procs, screen=screen)
        self.server = procs[-1]
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": ":%d" % self.display, "VEXAL_HOME": self.home, "HOME": self.work,
                         "XDG_RUNTIME_DIR": self.work, "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
                         "QT_QPA_PLATFORM": "xcb", "VEXAL_SCREEN_DUMP": os.path.join(self.work, "screens.txt")})
        self.env.pop("WAYLAND_DISPLAY", None)
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.env.update(env or {})
        if window_manager:
            config = os.path.join(self.work, "openbox.xml")
            with open(config, "w") as f:
                f.write(OPENBOX_CONFIG)
            ready = os.path.join(self.work, "openbox-ready")
            # Openbox runs its start-up command once it manages the screen.
            wm = subprocess.Popen(["openbox", "--config-file", config, "--startup", "touch " + ready],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            procs.append(wm)
            if not wait_for(lambda: os.path.exists(ready), 30):
                raise AssertionError("openbox did not start")

    def write_options(self, data):
        with open(os.path.join(self.home, "user", "Vexal.ini"), "wb") as f:
            f.write(b"[Setup]\r\nAutoUpdate=0\r\nAutoLast=0\r\nControlPort=%d\r\n[Tip]\r\nStartUp=0\r\n" % self.control_port + data)

    def win_state(self):
        return ini_sections(os.path.join(self.home, "user", "Vexal.ini"))["winstate"]

    def xdo(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args], env=self.env, capture_output=True,
                              text=True, timeout=30).stdout

    def start(self):
        return Running(self)


class Running:
    def __init__(self, desktop):
        self.desktop = desktop
        self.log_path = os.path.join(desktop.work, "vexal-%d.log" % len(desktop.procs))
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([desktop.args.vexal], env=desktop.env, stdout=log, stderr=subprocess.STDOUT)
        desktop.procs.append(self.proc)
        found = []

        def shown():
            ids = desktop.xdo("search", "--onlyvisible", "--pid", self.proc.pid).split()
            found[:] = ids
            return ids

        # A program that ended will show nothing: no need to wait the whole time.
        if not wait_for(lambda: shown() or self.proc.poll() is not None, 60) or not found:
            server = desktop.server.poll()
            raise AssertionError("the program shows no window (the X server %s)\n%s" % (
                "runs" if server is None else "ended with %d" % server, self.log()))
        self.window = found[0]
        # The window has its place once the looks of half a second agree.
        wait_steady(self.geometry, 10)

    def log(self):
        return open(self.log_path, errors="replace").read()[-4000:]

    def geometry(self):
        """(x, y, width, height) as xdotool reports the program's window."""
        lines = self.desktop.xdo("getwindowgeometry", self.window).splitlines()
        if len(lines) < 3:
            return (0, 0, 0, 0)
        x, y = lines[1].split(":", 1)[1].split("(")[0].strip().split(",")
        w, h = lines[2].split(":", 1)[1].strip().split("x")
        return (int(x), int(y), int(w), int(h))

    def open_dialog(self, *keys):
        """Presses keys that open a dialog and gives the dialog the keyboard."""
        self.focus()
        self.key(*keys)
        dialogs = []

        def shown():
            dialogs[:] = [w for w in self.desktop.xdo("search", "--onlyvisible", "--pid", self.proc.pid).split()
                          if w != self.window]
            return dialogs
        if not wait_for(shown, 20):
            raise AssertionError("%r opened no dialog\n%s" % (keys, self.log()))
        give_focus(self.desktop.env, dialogs[-1])

    def title(self):
        return self.desktop.xdo("getwindowname", self.window).strip()

    def status_bar(self):
        """The window's bottom rows (its status bar) as the X server shows them."""
        shot = os.path.join(self.desktop.work, "status.ppm")
        subprocess.run([self.desktop.args.xshot, shot], env=self.desktop.env, timeout=30, check=True)
        width, height, pixels = read_ppm(shot)
        x, y, w, h = self.geometry()
        left, right = max(0, x), min(width, x + w)
        rows = range(max(0, y + h - STATUS_BAR_ROWS), min(height, y + h))
        return b"".join(pixels[(r * width + left) * 3:(r * width + right) * 3] for r in rows)

    def wait_status_bar_change(self, before, what):
        """Until the status bar shows something other than before; returns what it shows."""
        now = [before]

        def changed():
            now[0] = self.status_bar()
            return now[0] != before
        if not wait_for(changed, 20):
            raise AssertionError("%s: the status bar did not change\n%s" % (what, self.log()))
        return now[0]

    def wait_geometry(self, predicate, what):
        if not wait_for(lambda: predicate(self.geometry()), 15):
            raise AssertionError("%s: the window is at %r" % (what, self.geometry()))
        # The program hears of the change after the server does.
        if not wait_heard(self.desktop.env, self.window):
            raise AssertionError("%s: the program did not read its events\n%s" % (what, self.log()))
        return self.geometry()

    def focus(self):
        self.desktop.xdo("windowactivate", "--sync", self.window)
        give_focus(self.desktop.env, self.window)

    def key(self, *keys):
        self.desktop.xdo("key", "--delay", 60, *keys)

    def type(self, text):
        self.desktop.xdo("type", "--delay", 30, text)

    def end(self):
        end_by_sigterm(self.proc, self.log)


def screen_size(desktop):
    out = desktop.xdo("getdisplaygeometry").split()
    return int(out[0]), int(out[1])


def assert_state(desktop, geometry, maximised):
    state = desktop.win_state()
    got = tuple(int(state[k]) for k in ("width", "height"))
    assert got == geometry[2:], "[WinState] size %r, the window was %r" % (got, geometry)
    assert state["maximize"] == (b"1" if maximised else b"0"), state
    return (int(state["xpos"]), int(state["ypos"]))


def case_place_without_window_manager(desktop):
    # A first start: no [WinState] at all, so the program asks to be maximised, which nobody
    # carries out without a window manager.
    desktop.write_options(b"")
    first = desktop.start()
    desktop.xdo("windowsize", first.window, 1000, 650)
    first.wait_geometry(lambda g: g[2:] == (1000, 650), "resized")
    desktop.xdo("windowmove", first.window, 120, 90)
    placed = first.wait_geometry(lambda g: g[:2] == (120, 90), "moved")
    first.end()
    assert assert_state(desktop, placed, False) == (120, 90)

    second = desktop.start()
    again = second.wait_geometry(lambda g: g == placed, "the next start")
    second.end()
    assert_state(desktop, again, False)


def case_place_with_window_manager(desktop):
    width, height = screen_size(desktop)
    covers = lambda g: g[2] >= width - 20 and g[3] >= height - 80   # less the title bar
    desktop.write_options(b"")
    # A first start is maximised; ended so, it keeps a real size to un-maximise to.
    zeroth = desktop.start()
    zeroth.wait_geometry(covers, "a first start is maximised")
    zeroth.end()
    state = desktop.win_state()
    assert state["maximize"] == b"1" and int(state["width"]) > 100 and int(state["height"]) > 100, state

    first = desktop.start()
    first.wait_geometry(covers, "a start after ending maximised")
    first.focus()
    first.key("ctrl+alt+m")
    first.wait_geometry(lambda g: not covers(g), "un-maximised")
    desktop.xdo("windowsize", first.window, 900, 600)
    first.wait_geometry(lambda g: g[2:] == (900, 600), "resized")
    desktop.xdo("windowmove", first.window, 150, 120)
    placed = first.wait_geometry(lambda g: g[:2] != (0, 0) and g[2:] == (900, 600), "moved")
    first.end()
    saved = assert_state(desktop, placed, False)

    second = desktop.start()
    second.wait_geometry(lambda g: g == placed, "the next start is where it was")
    second.focus()
    second.key("ctrl+alt+m")
    second.wait_geometry(covers, "maximised")
    second.end()
    assert assert_state(desktop, placed, True) == saved, "the place under the maximised window is kept"

    third = desktop.start()
    third.wait_geometry(covers, "a start after ending maximised")
    third.focus()
    third.key("ctrl+alt+m")
    third.wait_geometry(lambda g: g == placed, "un-maximising gives back the user's place")
    third.end()


def xtool(desktop, *args):
    return subprocess.run(list(args), env=desktop.env, capture_output=True, text=True, timeout=30).stdout


def frame_geometry(desktop, window):
    """(x, y, width, height) of the window manager's frame around the window, title bar included:
    the window's ancestor just below the root window."""
    current = window
    for _depth in range(10):
        tree = xtool(desktop, "xwininfo", "-tree", "-id", str(current))
        root = re.search(r"Root window id: (0x[0-9a-f]+)", tree)
        parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
        if not root or not parent or parent.group(1) == root.group(1):
            break
        current = parent.group(1)
    info = xtool(desktop, "xwininfo", "-id", str(current))
    keys = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
    found = [re.search(re.escape(k) + r":\s+(-?\d+)", info) for k in keys]
    return tuple(int(f.group(1)) for f in found) if all(found) else None


def work_area(desktop):
    numbers = re.findall(r"\d+", xtool(desktop, "xprop", "-root", "_NET_WORKAREA").split("=", 1)[-1])
    return tuple(int(n) for n in numbers[:4])


def is_maximised(desktop, window):
    return "_NET_WM_STATE_MAXIMIZED_VERT" in xtool(desktop, "xprop", "-id", str(window), "_NET_WM_STATE")


# Saved window states, and whether the window starts maximised (it is then un-maximised with the
# window manager's key).
PLACES_OFF_THE_SCREEN = (
    (b"", True),   # a first start
    (b"[WinState]\r\nMaximize=1\r\nXPos=5000\r\nYPos=3000\r\nWidth=1000\r\nHeight=700\r\n", True),
    (b"[WinState]\r\nMaximize=0\r\nXPos=-300\r\nYPos=-200\r\nWidth=900\r\nHeight=600\r\n", False),
    (b"[WinState]\r\nMaximize=0\r\nXPos=200\r\nYPos=100\r\nWidth=3000\r\nHeight=2000\r\n", False),
)


def case_restored_frame_lies_in_the_work_area(desktop):
    area = work_area(desktop)
    assert len(area) == 4, "no work area from the window manager"
    inside = lambda f: f is not None and f[0] >= area[0] and f[1] >= area[1] and \
        f[0] + f[2] <= area[0] + area[2] and f[1] + f[3] <= area[1] + area[3]
    for state, maximised in PLACES_OFF_THE_SCREEN:
        desktop.write_options(state)
        program = desktop.start()
        if maximised:
            if not wait_for(lambda: is_maximised(desktop, program.window), 15):
                raise AssertionError("%r: the window is not maximised" % state)
            program.focus()
            program.key("ctrl+alt+m")
            if not wait_for(lambda: not is_maximised(desktop, program.window), 15):
                raise AssertionError("%r: the window manager did not un-maximise the window" % state)
        if not wait_for(lambda: inside(frame_geometry(desktop, program.window)), 15):
            raise AssertionError("%r: the frame lies at %r, the work area is %r"
                                 % (state, frame_geometry(desktop, program.window), area))
        program.end()


def frame_in_work_area(desktop):
    area = work_area(desktop)
    assert len(area) == 4, "no work area from the window manager"
    return lambda f: f is not None and f[0] >= area[0] and f[1] >= area[1] and \
        f[0] + f[2] <= area[0] + area[2] and f[1] + f[3] <= area[1] + area[3]


# Small screens: (screen, the program's environment, the window size it keeps when restored, or
# None where the screen is too small for it).
SMALL_SCREENS = (
    ("800x600x24", {}, (700, 500)),
    ("640x480x24", {}, None),
    ("1280x800x24", {"QT_SCREEN_SCALE_FACTORS": "1.5"}, None),
    ("1280x800x24", {"QT_SCREEN_SCALE_FACTORS": "2"}, None),
)


def case_frame_fits_small_screens(args, work, procs):
    """A saved size of 700 x 500 and a first (maximised) start: the whole frame, title bar
    included, lies on the screen, a restored window keeps the size it was given where it fits,
    and the maximised window is no wider than the screen."""
    for screen, env, kept in SMALL_SCREENS:
        desktop = Desktop(args, work, procs, "small-%s-%s" % (screen, "-".join(env.values())),
                          window_manager=True, screen=screen, env=env)
        inside = frame_in_work_area(desktop)
        for state in (b"[WinState]\r\nMaximize=0\r\nXPos=0\r\nYPos=0\r\nWidth=700\r\nHeight=500\r\n", b""):
            desktop.write_options(state)
            program = desktop.start()
            what = "%s %r: " % (screen, state)
            if not state and not wait_for(lambda: is_maximised(desktop, program.window), 15):
                raise AssertionError(what + "the window is not maximised")
            if not wait_for(lambda: inside(frame_geometry(desktop, program.window)), 15):
                raise AssertionError(what + "the frame lies at %r, the work area is %r, the window at %r"
                                     % (frame_geometry(desktop, program.window), work_area(desktop),
                                        program.geometry()))
            if state and kept:
                assert program.geometry()[2:] == kept, what + "the window is %r" % (program.geometry(),)
            program.end()


# Three sends in the capture; the last is as long as a marker gets, so that its waiting line
# is far wider than the window.
LONG_SEND = b"x" * 100
CAPTURE = (b"\x1b[2J\x1b[1;1HFirst screen\r\n\x1b[6k<guest\r>\x1b[1;1HSecond screen\r\n"
           b"\x1b[1k<t>\x1b[1;1HThird screen\r\n\x1b[100k<" + LONG_SEND + b">Last screen\r\n")


def case_replay_keeps_the_frame_and_the_language(desktop):
    desktop.write_options(b"[WinState]\r\nMaximize=0\r\nXPos=40\r\nYPos=30\r\nWidth=1000\r\nHeight=640\r\n")
    capture = os.path.join(desktop.work, "cap1.vxt")
    with open(capture, "wb") as f:
        f.write(CAPTURE)
    program = desktop.start()
    before = program.geometry()
    program.open_dialog("alt+f", "t")   # 文件 → 查看终端文件(&T)
    program.type(capture)
    status = program.status_bar()
    program.key("Return")
    want_title = "终端文件 - [cap1.vxt]"
    if not wait_for(lambda: program.title() == want_title, 20):
        raise AssertionError("frame title %r, expected %r\n%s" % (program.title(), want_title, program.log()))
    # Each stop of the replay puts its waiting line in the status bar, the last one far wider
    # than the window: once the bar shows the new line, the frame has laid it out.
    for step in range(3):
        if step:
            program.focus()
            status = program.status_bar()
            program.key("space")
        status = program.wait_status_bar_change(status, "replay stop %d" % step)
        assert program.geometry() == before, "the replay resized the frame: %r -> %r" % (before, program.geometry())
    program.end()
    dump = Dump(desktop.env["VEXAL_SCREEN_DUMP"])
    waiting = dump.panes[0][1]
    assert waiting == "按任意键继续，此处曾发送: " + LONG_SEND.decode(), "the waiting line: %r" % waiting
    shown = [l[1].decode("gbk") for l in dump.rows]
    assert any("Third screen" in row for row in shown) and not any("Last screen" in row for row in shown), shown


def quick_connect(program, address, port):
    program.open_dialog("alt+q")   # 快速连接
    program.type(address)
    program.key("alt+p", "ctrl+a")   # 端口(&P)
    program.type(str(port))
    program.key("Return")


def case_quick_connect_titles_carry_the_port(desktop, ctx):
    desktop.write_options(b"NoAskWhenClose=1\r\n[WinState]\r\nMaximize=0\r\nWidth=1000\r\nHeight=640\r\n")
    program = desktop.start()
    quick_connect(program, "127.0.0.1", ctx.port)
    first = "Vexal - [127.0.0.1:%d]" % ctx.port
    if not wait_for(lambda: program.title() == first, 20):
        raise AssertionError("title %r, expected %r\n%s" % (program.title(), first, program.log()))
    assert wait_for(lambda: ctx.host_opens() >= 1, 30), "the quick connect did not reach the host"
    quick_connect(program, "127.0.0.1", ctx.closed_port)
    second = "Vexal - [127.0.0.1:%d]" % ctx.closed_port
    if not wait_for(lambda: program.title() == second, 20):
        raise AssertionError("title %r, expected %r" % (program.title(), second))
    program.focus()
    program.key("ctrl+Tab")   # back to the first session
    assert wait_for(lambda: program.title() == first, 10), program.title()
    program.end()


# Keys after a first session opened as usual ("alt+r" opens one more on the same site), and
# whether the menu bar shows at the end. The session opened last is the active one at the end.
MENU_BAR_JOURNEYS = (
    (["alt+m", "alt+r"], False),
    (["alt+m", "alt+r", "alt+m"], True),
    (["alt+Return", "alt+r", "alt+Return"], True),
)


def case_sessions_opened_without_the_menu_bar(desktop, ctx):
    site = "127.0.0.1:%d" % ctx.port
    for keys, menu_bar_shown in MENU_BAR_JOURNEYS:
        # Each journey starts with the menu bar shown (the one before may have saved it hidden).
        desktop.write_options(b"NoAskWhenClose=1\r\n[WinState]\r\nMaximize=0\r\nWidth=1000\r\nHeight=640\r\n")
        program = desktop.start()
        opened = ctx.host_opens() + 1
        quick_connect(program, "127.0.0.1", ctx.port)
        for key in [None] + keys:
            if key:
                program.focus()
                program.key(key)
            if key in (None, "alt+r"):
                if not wait_for(lambda: ctx.host_opens() >= opened, 30):
                    raise AssertionError("%r: no session reached the host\n%s" % (keys, program.log()))
                opened += 1
        program.end()
        dump = Dump(desktop.env["VEXAL_SCREEN_DUMP"])
        what = "after " + " ".join(keys)
        assert dump.menu_bar_shown == menu_bar_shown, "%s: menu bar shown %r" % (what, dump.menu_bar_shown)
        assert dump.title == "Vexal - [%s]" % site, "%s: the frame's title is %r" % (what, dump.title)
        # The new session fills the window area, with no caption of its own.
        maximised, x, y, width, height, area_width, area_height = dump.windows[max(dump.windows)][:7]
        assert maximised and (x, y, width, height) == (0, 0, area_width, area_height), \
            "%s: the new session lies at %r in an area of %r" % (what, (x, y, width, height), (area_width, area_height))


class HostContext:
    def __init__(self, port, host_log, closed_port):
        self.port, self.host_log, self.closed_port = port, host_log, closed_port

    def host_opens(self):
        if not os.path.exists(self.host_log):
            return 0
        with open(self.host_log, errors="replace") as f:
            return sum(1 for line in f if " open" in line)


def unused_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    require_tools("Xvfb", "xdotool")
    work = tempfile.mkdtemp(prefix="vexal-window-")
    procs = []
    wanted = lambda name: not args.case or args.case in name
    try:
        bare = Desktop(args, work, procs, "bare")
        for case in (case_place_without_window_manager, case_replay_keeps_the_frame_and_the_language):
            if wanted(case.__name__):
                case(bare)
                print("ok " + case.__name__)
        host = []

        def with_host(case):
            if not wanted(case.__name__):
                return
            if not host:
                host_log = os.path.join(work, "host.log")
                port = start_test_host(args.bbshost, ["--no-login", "--log", host_log], procs)
                host.append(HostContext(port, host_log, unused_port()))
            case(bare, host[0])
            print("ok " + case.__name__)
        with_host(case_quick_connect_titles_carry_the_port)
        with_host(case_sessions_opened_without_the_menu_bar)
        managed = []
        if wanted(case_frame_fits_small_screens.__name__) and shutil.which("openbox"):
            case_frame_fits_small_screens(args, work, procs)
            print("ok " + case_frame_fits_small_screens.__name__)
        for case in (case_place_with_window_manager, case_restored_frame_lies_in_the_work_area):
            if not wanted(case.__name__):
                continue
            if not shutil.which("openbox"):
                print("SKIP %s: openbox is not installed" % case.__name__)
                continue
            if not managed:
                managed.append(Desktop(args, work, procs, "managed", window_manager=True))
            case(managed[0])
            print("ok " + case.__name__)
        print("ok")
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
