#!/usr/bin/env python3
"""The IP pop-up of the real program under Xvfb, moved over with xdotool as a user does.

The test host starts on a FireBird board list; the board's title row gives the terminal's
origin, row height and column width (as in test_program_mouse.py). A click on the title row
opens the first article and two spaces page to its end, whose last rows show where the author
came from: "[FROM: 127.0.0.1]", placed by the user's own ranges (user/myips.txt) in "本机地址".

The pointer then comes up onto the address from below, two pixels at a time, as a hand does:
the pop-up must show and stay mapped all the way over the address (placed under the pointer,
the view lost the pointer to it and took it down at once). The pointer goes on up onto the
pop-up, Ctrl+Insert copies, and the clipboard (read back with xclip) holds the place it names;
off the pop-up and the address, it goes.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from pictures import locate_board_list
from processes import stop_all
from program import free_control_port, program_env
from testhost import host_lines, start_test_host
from waits import nothing_happens_for, skip, wait_for
from xdo import give_focus
from xserver import start_xvfb

FROM_ROW = 22            # the article end's "※ 来源:... [FROM: 127.0.0.1]" row
FROM_ADDRESS_COLUMN = 43  # inside the address after "[FROM: "


def popup_windows(env):
    """(id, x, y, width, height) of the program's mapped top-levels other than its main window."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                          timeout=10).stdout
    found = []
    for line in tree.splitlines():
        m = re.match(r'\s+(0x[0-9a-f]+) "Vexal": \("vexal" "Vexal"\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
        if not m:
            continue
        info = subprocess.run(["xwininfo", "-id", m.group(1)], env=env, capture_output=True, text=True,
                              timeout=10).stdout
        if "IsViewable" in info:
            w, h, x, y = (int(m.group(i)) for i in (2, 3, 4, 5))
            found.append((m.group(1), x, y, w, h))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--make-ipdb", required=True)
    args = parser.parse_args()
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool", "xclip", "xwininfo")}
    missing = [name for name, path in tools.items() if not path]
    if missing:
        skip("not installed: " + ", ".join(missing))

    work = tempfile.mkdtemp(prefix="vexal-popups-")
    home = os.path.join(work, "home")
    user = os.path.join(home, "user")
    os.makedirs(user)
    procs = []
    try:
        subprocess.run([sys.executable, args.make_ipdb, os.path.join(home, "CoralWry.dat")], check=True, timeout=60)
        with open(os.path.join(user, "myips.txt"), "wb") as f:
            f.write("start end place more\n127.0.0.0\t127.255.255.255\t本机\t地址\n".encode("gbk"))
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", host_log], procs)
        display = start_xvfb(tools["Xvfb"], procs)
        with open(os.path.join(user, "Vexal.ini"), "wb") as f:
            f.write(b"[Setup]\r\nAutoUpdate=0\r\nControlPort=%d\r\n" % free_control_port() +
                    b"UseMouse=1\r\nShowIP=1\r\nCopyUnicode=1\r\n[Tip]\r\nStartUp=0\r\n"
                    b"[WinState]\r\nMaximize=0\r\nWidth=1100\r\nHeight=700\r\n")
        env = program_env(display, home, work)
        log = open(os.path.join(work, "vexal.log"), "wb")
        program = subprocess.Popen([args.vexal, "bbs://127.0.0.1:%d" % port], env=env, stdout=log,
                                   stderr=subprocess.STDOUT)
        procs.append(program)

        if not wait_for(lambda: host_lines(host_log, "screen"), 60):
            raise AssertionError("the session did not reach the host")
        top, row_height, left, run = locate_board_list(args.xshot, env, work)
        half = run / 80.0

        def xdo(*words):
            subprocess.run([tools["xdotool"]] + [str(w) for w in words], env=env, timeout=10, check=True)

        # The window takes the keyboard (there is no window manager to give it), the title row's
        # click opens the first article and two spaces page to its end.
        windows = subprocess.run([tools["xdotool"], "search", "--name", "^Vexal - "], env=env, capture_output=True,
                                 text=True, timeout=10).stdout.split()
        assert windows, "no main window"
        give_focus(env, windows[0])
        xdo("mousemove", "--sync", int(left + 40 * half), int(top + row_height / 2))
        xdo("click", 1)
        def screens():
            return [line.split(" screen ", 1)[1].split("@")[0] for line in host_lines(host_log, "screen")]

        assert wait_for(lambda: "article" in screens(), 10), screens()
        for _ in range(2):
            keys_before = len(host_lines(host_log, "recv"))
            xdo("key", "space")
            assert wait_for(lambda: len(host_lines(host_log, "recv")) > keys_before, 10), "the space did not reach the host"
        assert wait_for(lambda: "article_end" in screens(), 10), screens()

        x = int(left + FROM_ADDRESS_COLUMN * half + half / 2)
        row_top = int(top + FROM_ROW * row_height)
        row_bottom = int(top + (FROM_ROW + 1) * row_height) - 1
        xdo("mousemove", "--sync", x, row_bottom + row_height + 4)
        shown = []
        for y in range(row_bottom + row_height, row_top + 1, -2):
            xdo("mousemove", "--sync", x, y)
            if y > row_bottom - 1:
                continue   # still below the address (and its first pixel, where it shows)
            popups = []

            def popup_shows():
                popups[:] = popup_windows(env)
                return popups
            assert wait_for(popup_shows, 10), "the pointer on the address at %d px into the row: no pop-up" % (y - row_top)
            wid, px, py, pw, ph = popups[0]
            assert not (px <= x < px + pw and py <= y < py + ph), "the pop-up lies under the pointer"
            shown.append(popups[0])
        assert shown, "the pointer never reached the address"

        # Up onto the pop-up: it stays, and the copy takes the place it names.
        _, px, py, pw, ph = shown[-1]
        xdo("mousemove", "--sync", px + pw // 2, py + ph // 2)
        nothing_happens_for(0.3)
        assert popup_windows(env), "the pop-up went when the pointer came onto it"
        copied = ""

        def read_clipboard():
            nonlocal copied
            out = subprocess.run([tools["xclip"], "-o", "-selection", "clipboard"], env=env,
                                 capture_output=True, timeout=10)
            copied = out.stdout.decode("utf-8", errors="replace")
            return copied == "本机地址"

        xdo("key", "ctrl+Insert")
        assert wait_for(read_clipboard, 10), "clipboard holds %r" % copied

        # Away over plain text: it goes.
        xdo("mousemove", x, int(top + 10 * row_height + row_height / 2))
        assert wait_for(lambda: not popup_windows(env), 5), "the pop-up stayed after the pointer left it"
        print("pop-up shown over %d steps; clipboard: %s" % (len(shown), copied))
        program.send_signal(signal.SIGTERM)
        program.wait(timeout=60)
    finally:
        stop_all(procs)
    print("PASS")


if __name__ == "__main__":
    main()
