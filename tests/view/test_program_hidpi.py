#!/usr/bin/env python3
"""The terminal at the screen's own resolution, as the X server shows it: the real program under
Xvfb at several scale factors (QT_SCALE_FACTOR), with and without MIT-SHM, with the installed
faces and with WenQuanYi alone, one session to the
scripted test BBS host on a page of BBS art, and screenshots of the display.

The cells are 16 x 16 logical pixels (a fixed-size font), so at a scale s a column is 8 s and a
row 16 s device pixels, whole numbers at every scale here. On the screenshot:
- the title row runs across 80 columns and is one row high, in device pixels;
- the block picture is one solid rectangle where its cells are, no gap between its rows or
  cells; the frame's horizontal line is unbroken over its cells and its sides over its rows;
- the steady caret lies on the device pixels of its cell's bottom;
- a line of double-line glyphs is seamless: no dimmer pixel column where two glyphs meet;
- in a double-line frame every line shows two strokes with a gap, and each piece meets its
  neighbours: the strokes reaching the edge of one cell go on at the same pixels in the next;
- glyphs are drawn at the screen's resolution, not at scale 1 and blown up: an image blown up
  by n/d repeats pixels at fixed places of every n, so some column (and row) phase of the text
  would never differ from its neighbour.
"""
import argparse
import glob
import math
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

# (scale, the period n of a blow-up by n/d, X server without MIT-SHM, WenQuanYi the only face)
CASES = (
    ("1", 1, False, False),
    ("2", 2, True, False),
    ("1.5", 3, False, False),
    ("1.5", 3, True, False),
    ("1.25", 5, False, False),
    ("1", 1, True, True),
    ("1.25", 5, False, True),
    ("1.5", 3, False, True),
    ("1.75", 7, True, True),
    ("2", 2, False, True),
)
# Scales at which the face sized to the window's cells is not a whole number of device pixels:
# its frame pieces still meet, with no dimmer column at the joints.
SEAM_SCALES = ("1.5", "1.75")
CELL = 16                       # FixFontSize: a row, and two columns, in logical pixels
CARET_HEIGHT = 2                # the default caret: 2 pixels high, half a two-column cell wide
CARET_WIDTH = CELL * 5 // 10
ART_CURSOR = (15, 40)           # row, column (the art screen of the test host)
BLOCKS = (2, 10, 2, 16)         # first row, first column, rows, columns of the block picture
FRAME = (6, 4, 3, 24)           # first row, first column, rows, columns of the frame
TEXT_ROW = 11
DOUBLE_LINE = (13, 4, 36)       # row, first column, columns of the double line
# The double-line frame: its first row and column, and the rows and columns of its pieces
# (the corners, tees and cross) and of its sides; each glyph is two columns wide.
DOUBLE_FRAME = (2, 40)
FRAME_PIECE_ROWS, FRAME_PIECE_COLUMNS = (0, 2, 4), (0, 10, 20)


class Shot:
    def __init__(self, path):
        self.width, self.height, self.pixels = read_ppm(path)

    def rgb(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def is_red(c):
    return c[0] >= 200 and c[1] < 80 and c[2] < 80


def is_cyan(c):
    return c[0] < 80 and c[1] >= 120 and c[2] >= 120   # thin lines are smoothed


def is_caret(c):
    return min(c) >= 200


def is_dark(c):
    return max(c) < 60


def exact_title_row(shot, top, row_height, left, run):
    """The title row found looks at every second pixel: its ends to the pixel."""
    blue = lambda x: shot.rgb(x, top)[2] >= 100 and max(shot.rgb(x, top)[:2]) < 60
    while left > 0 and blue(left - 1):
        left, run = left - 1, run + 1
    while not blue(left + run - 1):
        run -= 1
    while blue(left + run):
        run += 1
    return top, row_height, left, run


def caret_shown(shot, top, row_height, left, run):
    """The page is painted once the caret shows in the middle of its cell's bottom row."""
    x = left + (ART_CURSOR[1] * run + run // 160) // 80
    return is_caret(shot.rgb(x, top + (ART_CURSOR[0] + 1) * row_height - 1))


def check_grid(name, shot, top, row_height, left, run, scale):
    column, row = 8 * scale, 16 * scale
    assert (run, row_height) == (80 * column, row), \
        "%s: the title row is %d x %d device pixels, 80 columns of %g and a row of %g are %g x %g" % (
            name, run, row_height, column, row, 80 * column, row)
    cx = lambda c: left + round(c * column)
    cy = lambda r: top + round(r * row)

    def box_is(what, first_row, first_col, rows, cols, test):
        x0, x1, y0, y1 = cx(first_col), cx(first_col + cols), cy(first_row), cy(first_row + rows)
        bad = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if not test(shot.rgb(x, y))]
        assert not bad, "%s: %s: %d pixels of %d x %d at (%d, %d) are not so, first %r: %r" % (
            name, what, len(bad), x1 - x0, y1 - y0, x0, y0, bad[0], shot.rgb(*bad[0]))
        edges = [(x0 - 1, y0), (x1, y0), (x0, y0 - 1), (x0, y1)]
        assert not any(test(shot.rgb(x, y)) for x, y in edges), \
            "%s: %s reaches past its cells at (%d, %d)-(%d, %d)" % (name, what, x0, y0, x1, y1)

    box_is("the block picture", BLOCKS[0], BLOCKS[1], BLOCKS[2], BLOCKS[3], is_red)

    r0, c0, rows, cols = FRAME
    x0, x1 = cx(c0 + 2), cx(c0 + cols - 2)
    assert any(all(is_cyan(shot.rgb(x, y)) for x in range(x0, x1)) for y in range(cy(r0), cy(r0 + 1))), \
        "%s: the frame's top line is broken between its cells" % name
    # The side runs from the middle of the top row to the middle of the bottom one.
    side = range(cy(r0) + round(0.75 * row), cy(r0 + rows - 1) + round(0.25 * row))
    assert any(all(is_cyan(shot.rgb(x, y)) for y in side) for x in range(cx(c0), cx(c0 + 2))), \
        "%s: the frame's left side is broken between its rows" % name

    caret_row, caret_col = ART_CURSOR
    x0 = cx(caret_col)
    y1 = cy(caret_row + 1)
    # A caret whose height comes to a half pixel (1.75) may have that row or not.
    height = CARET_HEIGHT * scale
    caret = (x0, x0 + round(CARET_WIDTH * scale), y1 - math.floor(height), y1)
    inside = [shot.rgb(x, y) for y in range(caret[2], caret[3]) for x in range(caret[0], caret[1])]
    above = caret[2] - 1 if height == math.floor(height) else y1 - math.ceil(height) - 1
    around = [shot.rgb(caret[0] - 1, caret[3] - 1), shot.rgb(caret[1], caret[3] - 1),
              shot.rgb(caret[0], above), shot.rgb(caret[0], caret[3])]
    assert all(map(is_caret, inside)) and all(map(is_dark, around)), \
        "%s: the caret is not on device pixels %r: inside %r, around %r" % (name, caret, set(inside), around)


def double_line_strokes(shot, top, row_height, left, run):
    row, first, columns = DOUBLE_LINE
    x = left + round((first + columns / 2) * run / 80)
    return sum(shot.rgb(x, y)[1] >= 60 for y in range(top + row * row_height, top + (row + 1) * row_height))


def check_seamless(name, shot, top, row_height, left, run):
    """Each pixel row of the double line is one colour from its first glyph to its last: no
    dimmer column where two glyphs meet."""
    row, first, columns = DOUBLE_LINE
    column = run / 80
    x0, x1 = left + round(first * column), left + round((first + columns) * column)
    strokes = 0
    for y in range(top + row * row_height, top + (row + 1) * row_height):
        greens = [shot.rgb(x, y)[1] for x in range(x0, x1)]
        mode = max(set(greens), key=greens.count)
        if mode < 60:
            continue
        strokes += 1
        seams = [x0 + i for i, g in enumerate(greens) if abs(g - mode) > 4]
        assert not seams, "%s: the double line has seams at x %r on pixel row %d (%d against %d)" % (
            name, seams, y, greens[seams[0] - x0], mode)
    assert strokes >= 2, "%s: no double line on row %d" % (name, row)


def ink_runs(values):
    """(start, end) of each run of ink (green at least half on) along a line of pixels; the
    pixels between two runs must be dark for them to count as two."""
    runs, start = [], None
    for i, g in enumerate(values + [0]):
        if g >= 128 and start is None:
            start = i
        elif g < 128 and start is not None:
            runs.append((start, i))
            start = None
    merged = runs[:1]
    for run in runs[1:]:
        if min(values[merged[-1][1]:run[0]]) > 64:
            merged[-1] = (merged[-1][0], run[1])
        else:
            merged.append(run)
    return merged


def check_double_frame(name, shot, top, row_height, left, run):
    """Two strokes with a gap across every line of the frame, and the strokes at each joint the
    same on both sides, measured cell by cell."""
    column = run / 80
    cx = lambda c: left + round(c * column)
    cy = lambda r: top + r * row_height
    first_row, first_col = DOUBLE_FRAME
    down = lambda x, y0, y1: ink_runs([shot.rgb(x, y)[1] for y in range(y0, y1)])
    across = lambda y, x0, x1: ink_runs([shot.rgb(x, y)[1] for x in range(x0, x1)])
    rows, cols = range(5), range(0, 22, 2)
    pieces = [(r, c) for r in rows for c in cols
              if (r in FRAME_PIECE_ROWS) or (c in FRAME_PIECE_COLUMNS)]
    for r, c in pieces:
        row, col = first_row + r, first_col + c
        x0, x1, y0, y1 = cx(col), cx(col + 2), cy(row), cy(row + 1)
        if c not in FRAME_PIECE_COLUMNS:
            strokes = down((x0 + x1) // 2, y0, y1)
            assert len(strokes) == 2, "%s: the double line at row %d, column %d has %d strokes %r" % (
                name, row, col, len(strokes), strokes)
        if r not in FRAME_PIECE_ROWS:
            strokes = across((y0 + y1) // 2, x0, x1)
            assert len(strokes) == 2, "%s: the double side at row %d, column %d has %d strokes %r" % (
                name, row, col, len(strokes), strokes)
        # The joint to the right and the one below, each looked at a pixel inside either cell.
        if r in FRAME_PIECE_ROWS and c + 2 in cols:
            left_side, right_side = down(x1 - 2, y0, y1), down(x1 + 1, y0, y1)
            assert len(left_side) == 2 and left_side == right_side, \
                "%s: the frame does not meet right of row %d, column %d: strokes %r against %r" % (
                    name, row, col, left_side, right_side)
        if c in FRAME_PIECE_COLUMNS and r + 1 in rows:
            above, below = across(y1 - 2, x0, x1), across(y1 + 1, x0, x1)
            assert len(above) == 2 and above == below, \
                "%s: the frame does not meet below row %d, column %d: strokes %r against %r" % (
                    name, row, col, above, below)


def wenquanyi_alone(work):
    """A font configuration that knows WenQuanYi's faces and no other; None when it is not
    installed."""
    files = glob.glob("/usr/share/fonts/truetype/wqy/wqy-zenhei.tt[cf]")
    if not files:
        return None
    path = os.path.join(work, "wqy-fonts.conf")
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                "<dir>%s</dir>\n<cachedir>%s</cachedir>\n</fontconfig>\n" % (
                    os.path.dirname(files[0]), os.path.join(work, "wqy-cache")))
    return path


def check_sharp(name, shot, top, row_height, left, run, period):
    """Some difference between neighbours at every phase of the period, across and down."""
    if period < 2:
        return
    y0, y1 = top + TEXT_ROW * row_height, top + (TEXT_ROW + 1) * row_height
    x0, x1 = left, left + run
    across = [0] * period
    down = [0] * period
    for y in range(y0, y1):
        for x in range(x0, x1 - 1):
            if shot.rgb(x, y) != shot.rgb(x + 1, y):
                across[(x - x0) % period] += 1
            if y + 1 < y1 and shot.rgb(x, y) != shot.rgb(x, y + 1):
                down[(y - y0) % period] += 1
    assert sum(across) > 200, "%s: no text on row %d" % (name, TEXT_ROW)
    assert min(across) > 0 and min(down) > 0, \
        "%s: the text is drawn at scale 1 and blown up: edges by column phase %r, by row phase %r" % (
            name, across, down)


def run_case(args, work, procs, port, host_log, scale, period, no_shm, fonts):
    name = "scale %s %s MIT-SHM%s" % (scale, "without" if no_shm else "with", ", WenQuanYi alone" if fonts else "")
    display = start_xvfb(args.xvfb, procs, screen="2400x1600x24", extra=["-extension", "MIT-SHM"] if no_shm else [])
    env = dict(os.environ, DISPLAY=":%d" % display)
    subprocess.run(["xdotool", "mousemove", "2399", "1599"], env=env, timeout=30, check=True)
    ctx = Context(args, work, procs, port, host_log, display)
    options = b"FixFont=1\r\nFixFontSize=%d\r\nCaretBlink=0\r\nHideMouse=0\r\n" % CELL
    program = Program(ctx, name.replace(" ", "-"), args=["bbs://127.0.0.1:%d" % port], options=options,
                      extra_env={"QT_SCALE_FACTOR": scale, "FONTCONFIG_FILE": fonts})
    program.wait_opens(1)
    os.chmod(program.work, 0o700)   # the screenshots' runtime folder
    path = os.path.join(program.work, "shot.ppm")
    found = None

    def art_page_shown():
        nonlocal found
        subprocess.run([args.xshot, path], env=program.env, timeout=30, check=True)
        found = find_terminal(path)
        return found and caret_shown(Shot(path), *found)
    wait_for(art_page_shown, 60)
    if not found:
        raise AssertionError("%s: the art page is not on the display\n%s" % (name, program.program_log()))
    shutil.copy(path, os.path.join(work, name.replace(" ", "-").replace(",", "") + ".ppm"))
    shot = Shot(path)
    top, row_height, left, run = exact_title_row(shot, *found)
    check_grid(name, shot, top, row_height, left, run, float(scale))
    check_seamless(name, shot, top, row_height, left, run)
    check_double_frame(name, shot, top, row_height, left, run)
    check_sharp(name, shot, top, row_height, left, run, period)
    program.end()
    print("ok " + name)


def run_seam_case(args, work, procs, port, host_log, scale):
    name = "scale %s, the face sized to the window" % scale
    display = start_xvfb(args.xvfb, procs, screen="2400x1600x24")
    env = dict(os.environ, DISPLAY=":%d" % display)
    subprocess.run(["xdotool", "mousemove", "2399", "1599"], env=env, timeout=30, check=True)
    ctx = Context(args, work, procs, port, host_log, display)
    options = b"CaretBlink=0\r\nHideMouse=0\r\n"

    def window_size(home):
        path = os.path.join(home, "user", "Vexal.ini")
        text = open(path, "rb").read().replace(b"Width=1100\r\nHeight=700", b"Width=1000\r\nHeight=500")
        open(path, "wb").write(text)
    program = Program(ctx, "seam-" + scale, args=["bbs://127.0.0.1:%d" % port], options=options,
                      extra_env={"QT_SCALE_FACTOR": scale}, prepare=window_size)
    program.wait_opens(1)
    os.chmod(program.work, 0o700)   # the screenshots' runtime folder
    path = os.path.join(program.work, "shot.ppm")
    painted = []

    def double_line_shown():
        subprocess.run([args.xshot, path], env=program.env, timeout=30, check=True)
        found = find_terminal(path)
        painted[:] = [Shot(path), found] if found else []
        return bool(found) and double_line_strokes(painted[0], *found) >= 2
    if not wait_for(double_line_shown, 60):
        raise AssertionError("%s: the art page is not on the display\n%s" % (name, program.program_log()))
    shutil.copy(path, os.path.join(work, "seam-%s.ppm" % scale))
    check_seamless(name, painted[0], *exact_title_row(painted[0], *painted[1]))
    check_double_frame(name, painted[0], *exact_title_row(painted[0], *painted[1]))
    program.end()
    print("ok " + name)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--keep", help="a folder that keeps the screenshots")
    args = parser.parse_args()
    args.xvfb = shutil.which("Xvfb")
    missing = [tool for tool in ("Xvfb", "xdotool") if not shutil.which(tool)]
    if missing:
        skip("not installed: " + ", ".join(missing))
    work = args.keep or tempfile.mkdtemp(prefix="vexal-hidpi-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "art", "--log", host_log], procs)
        wenquanyi = wenquanyi_alone(work)
        if not wenquanyi:
            print("WenQuanYi is not installed: its cases are left out")
        for scale, period, no_shm, alone in CASES:
            if alone and not wenquanyi:
                continue
            run_case(args, work, procs, port, host_log, scale, period, no_shm, wenquanyi if alone else None)
        for scale in SEAM_SCALES:
            run_seam_case(args, work, procs, port, host_log, scale)
    finally:
        stop_all(procs)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
