#!/usr/bin/env python3
"""The blinking caret as the X server shows it: the real program under Xvfb, one session to the
scripted test BBS host on a board list, and screenshots of the display (the server's own pixels,
not the program's idea of them). Over the screenshots the terminal must change in one caret cell
only, and that cell must show both phases and come back. Once on an X server without the MIT-SHM
extension (as over ssh -X or a VNC-style server) and once on one with it.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from pictures import find_terminal, read_ppm
from processes import stop_all
from program import Context, Program
from testhost import start_test_host
from waits import skip, wait_for
from xserver import start_xvfb

SHOTS = 40          # at most this many screenshots per server
BLINK_MS = 300


class Shooter:
    """Screenshots of the terminal's rectangle on the display."""

    def __init__(self, xshot, env, path):
        self.xshot, self.env, self.path = xshot, env, path
        self.box = None

    def take(self):
        subprocess.run([self.xshot, self.path], env=self.env, timeout=30, check=True)
        return read_ppm(self.path)

    def find_terminal(self):
        found = [None]

        def shown():
            self.take()
            found[0] = find_terminal(self.path)
            return found[0]
        if not wait_for(shown, 30):
            return False
        top, row_height, left, run = found[0]
        self.box = (left, top, run, row_height * 24)
        self.cell = (run // 80 + 1, row_height)
        return True

    def terminal(self):
        """The terminal's pixels, one bytes object per screen row of pixels."""
        width, _height, pixels = self.take()
        left, top, run, height = self.box
        return [pixels[((top + y) * width + left) * 3:((top + y) * width + left + run) * 3] for y in range(height)]


def changed_box(a, b):
    """(left, top, right, bottom) of the pixels that differ between two terminal pictures, or None."""
    rows = [y for y in range(len(a)) if a[y] != b[y]]
    if not rows:
        return None
    xs = []
    for y in rows:
        ra, rb = a[y], b[y]
        first = next(i for i in range(0, len(ra), 3) if ra[i:i + 3] != rb[i:i + 3])
        last = next(i for i in range(len(ra) - 3, -1, -3) if ra[i:i + 3] != rb[i:i + 3])
        xs += [first // 3, last // 3]
    return min(xs), rows[0], max(xs), rows[-1]


def caret_blinks_on_screen(ctx, name, shooter):
    """Screenshots until the terminal has shown two pictures that differ in one cell and the
    first of them again; the error says what was seen otherwise."""
    first = shooter.terminal()
    other = None
    for shot in range(SHOTS):
        now = shooter.terminal()
        if now == first:
            if other is not None:
                print("%s: the caret blinks (%d screenshots)" % (name, shot + 2))
                return
            continue
        box = changed_box(first, now)
        width, height = box[2] - box[0] + 1, box[3] - box[1] + 1
        assert width <= shooter.cell[0] and height <= shooter.cell[1], \
            "%s: more than a caret cell changed: %r (a cell is %r)" % (name, box, shooter.cell)
        if other is None:
            other = now
        else:
            assert now == other, "%s: the terminal shows a third picture" % name
    raise AssertionError("%s: over %d screenshots the terminal %s" % (
        name, SHOTS + 1, "never changed" if other is None else "did not come back to its first picture"))


def run_on_server(args, work, procs, port, host_log, name, extra):
    display = start_xvfb(args.xvfb, procs, extra=extra)
    env = dict(os.environ, DISPLAY=":%d" % display)
    extensions = subprocess.run(["xdpyinfo", "-queryExtensions"], env=env, capture_output=True, text=True,
                                timeout=30).stdout
    assert ("MIT-SHM" in extensions) == (not extra), "%s: the X server's extensions: %s" % (name, extensions)
    # The pointer rests outside the window: no hot area comes and goes under it.
    subprocess.run(["xdotool", "mousemove", "1279", "799"], env=env, timeout=30, check=True)
    ctx = Context(args, work, procs, port, host_log, display)
    options = b"CaretBlink=1\r\nBlinkTimeOut=%d\r\nHideMouse=0\r\n" % BLINK_MS
    program = Program(ctx, name.replace(" ", "-"), args=["bbs://127.0.0.1:%d" % port], options=options)
    program.wait_opens(1)
    os.chmod(program.work, 0o700)   # the screenshots' runtime folder
    shooter = Shooter(args.xshot, program.env, os.path.join(program.work, "shot.ppm"))
    if not shooter.find_terminal():
        raise AssertionError("%s: the board list is not on the display\n%s" % (name, program.program_log()))
    caret_blinks_on_screen(ctx, name, shooter)
    program.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    args.xvfb = shutil.which("Xvfb")
    missing = [tool for tool in ("Xvfb", "xdotool", "xdpyinfo") if not shutil.which(tool)]
    if missing:
        skip("not installed: " + ", ".join(missing))
    work = tempfile.mkdtemp(prefix="vexal-caret-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", host_log], procs)
        run_on_server(args, work, procs, port, host_log, "without MIT-SHM", ["-extension", "MIT-SHM"])
        run_on_server(args, work, procs, port, host_log, "with MIT-SHM", [])
    finally:
        stop_all(procs)
    print("PASS")


if __name__ == "__main__":
    main()
