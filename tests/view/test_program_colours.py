#!/usr/bin/env python3
"""Colours as the X server shows them: the real program under Xvfb, one session to the scripted
test BBS host on a page that turns a colour on and then back to the default with ESC [ 39 m
(foreground) and ESC [ 49 m (background), and screenshots of the display. Each cell after the
sequence shows what a cell in the default colours shows, never a colour of its own.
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
from waits import require_tools, wait_for
from xserver import start_xvfb

COLOURED = range(10, 18)    # columns of the red cells; the default ones follow
DEFAULT = range(18, 26)
FOREGROUND_ROW, BACKGROUND_ROW = 2, 4
BLANK_ROW = 8               # cells the host never painted: the default background


def is_red(c):
    return c[0] >= 100 and c[1] < 60 and c[2] < 60


def is_grey(c):
    return c[0] >= 100 and max(c) - min(c) < 40


class Cells:
    """The centre pixels of the terminal's cells on one screenshot."""

    def __init__(self, path, top, row_height, left, run):
        self.width, _height, self.pixels = read_ppm(path)
        self.top, self.row_height, self.left, self.half = top, row_height, left, run / 80.0

    def centre(self, row, column):
        x = int(self.left + (column + 0.5) * self.half)
        y = int(self.top + (row + 0.5) * self.row_height)
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def run(self, row, columns):
        return [self.centre(row, c) for c in columns]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    require_tools("Xvfb", "xdotool")
    work = tempfile.mkdtemp(prefix="vexal-colours-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "colours", "--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        env = dict(os.environ, DISPLAY=":%d" % display)
        subprocess.run(["xdotool", "mousemove", "1279", "799"], env=env, timeout=30, check=True)
        ctx = Context(args, work, procs, port, host_log, display)
        program = Program(ctx, "colours", args=[ctx.url], options=b"AutoLast=0\r\nHideMouse=0\r\n")
        program.wait_opens(1)
        os.chmod(program.work, 0o700)   # the screenshots' runtime folder
        path = os.path.join(program.work, "shot.ppm")
        cells = None

        def page_shown():
            nonlocal cells
            subprocess.run([args.xshot, path], env=program.env, timeout=30, check=True)
            found = find_terminal(path)
            cells = Cells(path, *found) if found else None
            return cells and all(is_red(c) for c in cells.run(FOREGROUND_ROW, COLOURED) +
                                 cells.run(BACKGROUND_ROW, COLOURED))
        if not wait_for(page_shown, 60):
            raise AssertionError("the colours page is not on the display\n" + program.program_log())
        foreground = cells.run(FOREGROUND_ROW, DEFAULT)
        assert all(is_grey(c) for c in foreground), "ESC [ 39 m gives %r, not the default foreground" % foreground
        blank = cells.centre(BLANK_ROW, 40)
        background = cells.run(BACKGROUND_ROW, DEFAULT)
        assert all(c == blank for c in background), \
            "ESC [ 49 m gives %r, not the default background %r" % (background, blank)
        program.end()
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
