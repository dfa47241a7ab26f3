#!/usr/bin/env python3
"""End to end with the mouse: the real program under Xvfb against the scripted test BBS host.

The host starts on a FireBird board list. The test finds the terminal on a picture of the
display (the list's blue title row gives the view's origin, the row height and the column
width), drags over the title row's first cells with xdotool (AutoCopy puts the selection on
the clipboard), reads the clipboard back with xclip as Unicode and the X PRIMARY selection,
which the drag offers, then clicks the board row 7 and checks that the host received the cursor
keys and Enter that select it. The middle button pastes PRIMARY: the program's own selection and
then one another client holds; with a script that has the button's hook, the hook runs and
nothing is pasted.
"""
import argparse
import os
import shutil
import signal
import subprocess
import tempfile


from pictures import locate_board_list
from processes import stop_all
from program import free_control_port, program_env
from testhost import host_lines, start_test_host
from waits import skip, wait_for
from xserver import start_xvfb


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool", "xclip")}
    missing = [name for name, path in tools.items() if not path]
    if missing:
        skip("not installed: " + ", ".join(missing))

    work = tempfile.mkdtemp(prefix="vexal-mouse-")
    home = os.path.join(work, "home")
    user = os.path.join(home, "user")
    os.makedirs(user)
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", host_log], procs)
        display = start_xvfb(tools["Xvfb"], procs)

        with open(os.path.join(user, "Vexal.ini"), "wb") as f:
            f.write(b"[Setup]\r\nAutoUpdate=0\r\nControlPort=%d\r\n" % free_control_port() +
                    b"AutoCopy=1\r\nUseMouse=1\r\n[Tip]\r\nStartUp=0\r\n"
                    b"[WinState]\r\nMaximize=0\r\nWidth=1100\r\nHeight=700\r\n")
        env = program_env(display, home, work)

        def start_program():
            screens = len(host_lines(host_log, "screen"))
            log = open(os.path.join(work, "vexal.log"), "ab")
            program = subprocess.Popen([args.vexal, "bbs://127.0.0.1:%d" % port], env=env, stdout=log,
                                       stderr=subprocess.STDOUT)
            procs.append(program)
            if not wait_for(lambda: len(host_lines(host_log, "screen")) > screens, 60):
                raise AssertionError("the session did not reach the host")
            return program

        program = start_program()
        top, row_height, left, run = locate_board_list(args.xshot, env, work)
        half = run / 80.0

        def cell(column, row, inside=True):
            x = left + column * half + (1 if inside else 0)
            return int(round(x)), int(top + row * row_height + row_height / 2)

        def xdo(*words):
            subprocess.run([tools["xdotool"]] + [str(w) for w in words], env=env, timeout=10, check=True)

        # Drag over "[版主: SYSOP]" (13 columns of the title row): the release copies it.
        x0, y0 = cell(0, 0, inside=False)
        x1, _ = cell(13, 0, inside=False)
        xdo("mousemove", "--sync", x0 + 1, y0)
        xdo("mousedown", 1)
        for step in range(1, 6):
            xdo("mousemove", "--sync", x0 + 1 + (x1 - x0) * step // 5, y0)
        xdo("mouseup", 1)
        if os.environ.get("VEXAL_KEEP_SHOT"):
            subprocess.run([args.xshot, os.environ["VEXAL_KEEP_SHOT"]], env=env, timeout=30)
            print("terminal at", (top, row_height, left, run))
        held = {}

        def selection_holds(name, text):
            out = subprocess.run([tools["xclip"], "-o", "-selection", name], env=env,
                                 capture_output=True, timeout=10)
            held[name] = out.stdout.decode("utf-8", errors="replace")
            return held[name] == text

        assert wait_for(lambda: selection_holds("clipboard", "[版主: SYSOP]"), 10), "clipboard holds %r" % held
        assert wait_for(lambda: selection_holds("primary", "[版主: SYSOP]"), 10), "PRIMARY holds %r" % held
        copied = held["clipboard"]

        # Click the board row 7 (the list cursor is on row 3): four downs and Enter.
        before = len(host_lines(host_log, "recv"))
        x, y = cell(40, 7)
        xdo("mousemove", "--sync", x, y)
        xdo("click", 1)

        def received():
            return "".join(line.split(" recv ", 1)[1] for line in host_lines(host_log, "recv")[before:])

        assert wait_for(lambda: received().startswith("\\e[B\\e[B\\e[B\\e[B"), 10), \
            "the host received %r" % received()
        assert received() in ("\\e[B\\e[B\\e[B\\e[B\\r", "\\e[B\\e[B\\e[B\\e[B\\n") or \
            wait_for(lambda: received().endswith(("\\r", "\\n")), 5), received()
        print("clipboard: %s; host received: %s" % (copied, received()))

        def middle_click_sends(expected):
            nonlocal before
            before = len(host_lines(host_log, "recv"))
            xdo("click", 2)
            assert wait_for(lambda: received() == expected, 10), \
                "the host received %r, not %r" % (received(), expected)

        def host_form(text):
            return "".join(chr(b) if 32 <= b < 127 else "\\x%02x" % b for b in text.encode("gbk"))

        middle_click_sends(host_form("[版主: SYSOP]"))
        # Another client takes PRIMARY (xclip in the foreground, ended with the others).
        owner = subprocess.Popen([tools["xclip"], "-quiet", "-selection", "primary", "-i"], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(owner)
        owner.stdin.write("别处的文字".encode())
        owner.stdin.close()
        assert wait_for(lambda: selection_holds("primary", "别处的文字"), 10), "PRIMARY holds %r" % held
        middle_click_sends(host_form("别处的文字"))
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=60)

        # A script with the middle button's hook keeps the button: the hook runs, nothing is pasted.
        scripts = os.path.join(home, "script")
        os.makedirs(scripts, exist_ok=True)
        with open(os.path.join(scripts, "globals.py"), "w") as f:
            f.write("from Vexal import *\ndef OnMButtonUp(serial, column, row):\n    SendString(serial, 'hook')\n")
        program = start_program()
        locate_board_list(args.xshot, env, work)
        xdo("mousemove", x, y)
        # A key after the click: whatever the click sent reaches the host before the key.
        before = len(host_lines(host_log, "recv"))
        xdo("click", 2)
        xdo("key", "z")
        assert wait_for(lambda: received().endswith("z"), 10), "the host received %r" % received()
        assert received() == "hookz", "the host received %r" % received()
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=60)
    finally:
        stop_all(procs)
    print("PASS")


if __name__ == "__main__":
    main()
