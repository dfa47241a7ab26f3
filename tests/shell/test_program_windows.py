#!/usr/bin/env python3
"""Where the real program's windows open, on X servers without a window manager (Xvfb), as
the server has them (xdotool's geometry of each window):

- on a 640x480 screen every dialog that the menus open lies wholly on the screen, its buttons
  with it: the address book, quick connect, the options sheet, the site sheet and its pages,
  the key editor, the tip of the day, the about box, the board dialogs of an article list
  (article reader, batch download, batch run, search), the editor, the message log, the chat
  tool, the lock dialog and the file dialogs;
- the main window opens at the size the settings file keeps, at the place it keeps, and a
  first start (no place kept) opens it in the middle of the screen.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from processes import stop_all
from program import Context, Program
from testhost import start_test_host
from waits import require_tools, wait_for
from xdo import focus_window, xdo
from xserver import start_xvfb

SMALL = (640, 480)

# (what, keys typed into the main window, a key that closes it). Each opens one top-level
# window of the program; the session shows an article list of the test host.
DIALOGS = [
    ("address book", ["alt+f", "a"], "Escape"),
    ("quick connect", ["alt+f", "q"], "Escape"),
    ("terminal file", ["alt+f", "t"], "Escape"),
    ("packet capture", ["alt+f", "p"], "Escape"),
    ("lock", ["alt+f", "l"], "Return"),
    ("article reader", ["alt+b", "a"], "Escape"),
    ("batch download", ["alt+b", "d"], "Escape"),
    ("batch run", ["alt+b", "b"], "Escape"),
    ("search", ["alt+b", "s"], "Escape"),
    ("editor", ["alt+b", "w"], "Escape"),
    ("message log", ["alt+b", "m"], "Escape"),
    ("chat tool", ["alt+b", "t"], "Escape"),
    ("site sheet", ["alt+o", "o"], "Escape"),
    ("auto login page", ["alt+o", "a"], "Escape"),
    ("font page", ["alt+o", "f"], "Escape"),
    ("colour page", ["alt+o", "s"], "Escape"),
    ("decoding page", ["alt+o", "d"], "Escape"),
    ("key editor", ["alt+t", "k"], "Escape"),
    ("options sheet", ["alt+i", "o"], "Escape"),
    ("tip of the day", ["alt+h", "t"], "Escape"),
    ("about box", ["alt+h", "a"], "Escape"),
]


def windows_of(program):
    """The ids of the program's mapped windows that have a title."""
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid), "--name", "."],
                       env=program.env, capture_output=True, text=True, timeout=30)
    return set(r.stdout.split())


def geometry(program, window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=program.env,
                       capture_output=True, text=True, timeout=30)
    values = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def title(program, window):
    r = subprocess.run(["xdotool", "getwindowname", window], env=program.env, capture_output=True,
                       text=True, timeout=30)
    return r.stdout.strip()


def fits(x, y, w, h):
    return x >= 0 and y >= 0 and x + w <= SMALL[0] and y + h <= SMALL[1]


def main_window(program):
    found = []
    if not wait_for(lambda: found.extend(windows_of(program)) or found, 60):
        raise AssertionError("the main window did not show\n%s" % program.program_log())
    return found[0]


def case_dialogs_fit_a_small_screen(ctx):
    program = Program(ctx, "small", args=[ctx.url], options=b"NoAskClose=1\r\n")
    program.wait_shown()
    program.wait_opens(1)
    main = main_window(program)
    off = []
    for what, keys, close in DIALOGS:
        xdo(program, "windowfocus", "--sync", main)
        before = windows_of(program)
        xdo(program, "key", "--delay", "300", *keys)
        opened = []
        if not wait_for(lambda: opened.extend(windows_of(program) - before) or opened, 20):
            off.append("%s: %s opened no window" % (what, " ".join(keys)))
            xdo(program, "key", "Escape")
            continue
        window = opened[0]
        # The window may be placed and sized in steps as it is laid out and shown.
        place = []
        if not wait_for(lambda: place.append(geometry(program, window)) or fits(*place[-1]), 5):
            x, y, w, h = place[-1]
            off.append("%s (%s): %dx%d at %d,%d" % (what, title(program, window), w, h, x, y))
        xdo(program, "windowfocus", "--sync", window)
        xdo(program, "key", close)
        if not wait_for(lambda: window not in windows_of(program), 20):
            raise AssertionError("%s: the window did not close" % what)
    program.end()
    assert not off, "windows that do not fit a %dx%d screen:\n  %s\n%s" % (SMALL + ("\n  ".join(off), program.program_log()))


def case_main_window_opens_where_it_was(ctx):
    screen = (1280, 800)
    # (settings, expected place or None for the middle, expected size)
    table = [
        (b"[WinState]\r\nMaximize=0\r\nXPos=200\r\nYPos=120\r\nWidth=800\r\nHeight=560\r\n", (200, 120), (800, 560)),
        (b"[WinState]\r\nMaximize=1\r\nXPos=100\r\nYPos=50\r\nWidth=900\r\nHeight=600\r\n", (100, 50), (900, 600)),
        (b"", None, (640, 480)),
    ]
    for i, (state, place, size) in enumerate(table):
        def prepare(home, state=state):
            path = os.path.join(home, "user", "Vexal.ini")
            text = open(path, "rb").read()
            text = text[:text.index(b"[WinState]")] if b"[WinState]" in text else text
            open(path, "wb").write(text + state)
        program = Program(ctx, "place-%d" % i, prepare=prepare)
        program.wait_shown()
        main = main_window(program)
        got = []
        expected_place = place or ((screen[0] - size[0]) // 2, (screen[1] - size[1]) // 2)
        settled = wait_for(lambda: got.append(geometry(program, main)) or
                           got[-1] == expected_place + size, 10)
        program.end()
        assert settled, "start %d: the main window is %dx%d at %d,%d; expected %dx%d at %d,%d" % (
            (i,) + got[-1][2:] + got[-1][:2] + size + expected_place)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    require_tools("Xvfb", "xdotool")
    work = tempfile.mkdtemp(prefix="vexal-windows-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", host_log], procs)
        for case, screen in ((case_dialogs_fit_a_small_screen, "640x480x24"),
                             (case_main_window_opens_where_it_was, "1280x800x24")):
            if args.case and args.case not in case.__name__:
                continue
            display = start_xvfb(shutil.which("Xvfb"), procs, screen=screen)
            case(Context(args, work, procs, port, host_log, display))
            print("ok " + case.__name__)
    finally:
        stop_all(procs)
        if not args.case:
            shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
