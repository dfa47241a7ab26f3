#!/usr/bin/env python3
"""Pinyin typed into a session through a real input method: the real program under Xvfb with
fcitx5 (its pinyin engine and its Qt module, on a private session bus), one session to the
scripted test BBS host on its art page, keys typed through the X server (xdotool) and
screenshots of the display.

- Ctrl+Space and "zhongwen": the letters being typed are drawn in the terminal's row at the
  cursor (where the cells are blank), and nothing reaches the host yet;
- Space commits the first candidate: the host receives 中文 in GBK, and the row at the cursor
  is blank again but for the caret.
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
from waits import require_tools, skip, wait_for
from xdo import focus_window, xdo
from xserver import start_xvfb

QT_MODULE = "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so"
CELL = 16                  # FixFontSize: a row, and two columns, in pixels
ART_CURSOR = (15, 40)      # row, column of the cursor on the host's art page
PREEDIT_COLUMNS = 10       # "zhong wen" in the main face: well past the cursor's own cell
COMMITTED = "\\xd6\\xd0\\xce\\xc4"   # 中文 in GBK, as the host's log writes it

PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


def start_input_method(work, display, procs):
    """A session bus and fcitx5 on it, for the display; the environment a client needs."""
    config = os.path.join(work, "im-config")
    os.makedirs(os.path.join(config, "fcitx5"))
    with open(os.path.join(config, "fcitx5", "profile"), "w") as f:
        f.write(PROFILE)
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                            "--address=unix:path=" + os.path.join(work, "bus")],
                           stdout=subprocess.PIPE, text=True)
    procs.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        skip("the session bus did not start")
    env = dict(os.environ, DISPLAY=":%d" % display, DBUS_SESSION_BUS_ADDRESS=address,
               XDG_CONFIG_HOME=config, XDG_DATA_HOME=os.path.join(work, "im-data"), HOME=work)
    log = open(os.path.join(work, "fcitx5.log"), "wb")
    procs.append(subprocess.Popen(
        ["fcitx5", "--disable=all", "--enable=keyboard,pinyin,punctuation,dbus,dbusfrontend,xcb,classicui"],
        env=env, stdout=log, stderr=subprocess.STDOUT))

    def on_bus():
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"],
                           env=env, capture_output=True, text=True, timeout=10)
        return "true" in r.stdout
    if not wait_for(on_bus, 60):
        raise AssertionError("fcitx5 did not come on the bus\n" + open(log.name, errors="replace").read())
    return {"DBUS_SESSION_BUS_ADDRESS": address, "QT_IM_MODULE": "fcitx"}


def im_state(env):
    """fcitx5's state for the focused input context: 0 none focused, 1 off, 2 on."""
    r = subprocess.run(["fcitx5-remote"], env=env, capture_output=True, text=True, timeout=10)
    return int(r.stdout.strip() or 0) if r.stdout.strip().isdigit() else 0


class Terminal:
    """Screenshots of the terminal, its cells found by the art page's blue title row."""

    def __init__(self, xshot, env, path):
        self.xshot, self.env, self.path = xshot, env, path
        self.found = None

    def take(self):
        subprocess.run([self.xshot, self.path], env=self.env, timeout=30, check=True)
        self.width, _height, self.pixels = read_ppm(self.path)
        return self

    def locate(self):
        return wait_for(lambda: self.take().found_title(), 60)

    def found_title(self):
        self.found = find_terminal(self.path)
        return self.found is not None

    def lit_after_cursor(self):
        """Pixels other than the background in the cursor's row, right of its cell."""
        top, row_height, left, run = self.found
        column = run / 80
        y0 = top + ART_CURSOR[0] * row_height
        x0 = left + round((ART_CURSOR[1] + 2) * column)
        x1 = left + round((ART_CURSOR[1] + PREEDIT_COLUMNS) * column)
        lit = 0
        for y in range(y0, y0 + row_height):
            for x in range(x0, x1):
                i = (y * self.width + x) * 3
                lit += max(self.pixels[i:i + 3]) > 60
        return lit


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--keep", help="a folder that keeps the work files")
    args = parser.parse_args()
    require_tools("Xvfb", "xdotool", "fcitx5", "dbus-daemon", "dbus-send")
    if not os.path.exists(QT_MODULE):
        skip("fcitx5's Qt 6 module is not installed")
    work = args.keep or tempfile.mkdtemp(prefix="vexal-preedit-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "art", "--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs, screen="1280x800x24")
        subprocess.run(["xdotool", "mousemove", "1279", "799"], env=dict(os.environ, DISPLAY=":%d" % display),
                       timeout=30, check=True)   # the pointer away from the terminal
        im_env = start_input_method(work, display, procs)
        ctx = Context(args, work, procs, port, host_log, display)
        options = b"FixFont=1\r\nFixFontSize=%d\r\nCaretBlink=0\r\nHideMouse=0\r\n" % CELL
        program = Program(ctx, "pinyin", args=[ctx.url], options=options, extra_env=im_env)
        program.wait_opens(1)
        program.wait_shown()
        os.chmod(program.work, 0o700)   # the screenshots' runtime folder
        shot = Terminal(args.xshot, program.env, os.path.join(work, "shot.ppm"))
        if not shot.locate():
            raise AssertionError("the art page is not on the display\n%s" % program.program_log())
        assert shot.lit_after_cursor() == 0, "the cells after the cursor are not blank to begin with"
        # The session's terminal has the keyboard once its window does.
        focus_window(program, "Vexal")
        # fcitx5-remote says 1 once the terminal's input context has the focus (0: none has)
        # and 2 once its pinyin is switched on: keys go on only when fcitx5 takes them.
        assert wait_for(lambda: im_state(dict(program.env, **im_env)) >= 1, 20), "the terminal has no input context"
        xdo(program, "key", "ctrl+space")
        assert wait_for(lambda: im_state(dict(program.env, **im_env)) == 2, 20), "ctrl+space did not switch pinyin on"
        xdo(program, "type", "--delay", "120", "zhongwen")
        drawn = wait_for(lambda: shot.take().lit_after_cursor() > 30, 20)
        shutil.copy(shot.path, os.path.join(work, "preedit.ppm"))
        assert drawn, "the pinyin being typed is drawn nowhere at the cursor\n%s" % program.program_log()
        assert not any(COMMITTED.lower() in line.lower() for line in ctx.host_events("recv")), \
            "the host got text before it was committed"
        xdo(program, "key", "space")
        if not wait_for(lambda: any(COMMITTED.lower() in line.lower() for line in ctx.host_events("recv")), 20):
            raise AssertionError("the committed 中文 did not reach the host: %r" % ctx.host_events("recv"))
        assert wait_for(lambda: shot.take().lit_after_cursor() == 0, 20), \
            "the composition stays drawn after it was committed"
        program.end()
    finally:
        stop_all(procs)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
