#!/usr/bin/env python3
"""Copy and paste on a BIG5 site, end to end: the real program under Xvfb, the real X clipboard
read with xclip, and two scripted test hosts on loopback that log the bytes they receive.

The address book holds a Maple site whose screen is BIG5 as it is and whose input goes GB to
BIG5; its host speaks BIG5 and starts on a board list. A drag over the title row's first cells
copies them (AutoCopy): every text form the clipboard offers holds the same text in that form's
own encoding. Pasting it back into the BIG5 session sends the text in BIG5; a second start hands
a GBK site's address to the running copy, and pasting into that session sends GBK.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from pictures import locate_board_list
from processes import stop_all
from program import free_control_port, program_env
from testhost import host_lines, start_test_host
from waits import require_tools, wait_for
from xdo import give_focus
from xserver import start_xvfb


RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res")
COPIED = "【版主: SYSOP】"   # the head of the Maple board list's title row, 15 columns
SITE = b"Big5Site"

# The encoding of each text form an X client may offer (STRING is Latin-1, and so is the toolkit's
# TEXT: characters they lack are "?"); the forms named below carry no text.
FORM_ENCODINGS = {"UTF8_STRING": "utf-8", "text/plain": "utf-8", "text/plain;charset=utf-8": "utf-8",
                  "STRING": "latin-1", "TEXT": "latin-1", "text/plain;charset=GBK": "gbk",
                  "text/plain;charset=Big5": "cp950"}
NOT_TEXT = {"TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS"}


def big5_site_book(port):
    """The shipped example book's BIG5 site (the second record), moved to the test host and set
    to show BIG5 as it is: name at 0 (40 bytes), host at 40 (30), port at 72, display
    conversion at 1192 + 113."""
    example = open(os.path.join(RES, "Address.bok.example"), "rb").read()
    header, record = example[:200], bytearray(example[200 + 1332:200 + 2 * 1332])
    assert record[1192 + 112] == 2, "the example's BIG5 site takes GB input as BIG5"
    record[0:40] = SITE.ljust(40, b"\0")
    record[40:70] = b"127.0.0.1".ljust(30, b"\0")
    record[72:76] = port.to_bytes(4, "little")
    record[1192 + 113] = 3
    return header + bytes(record)


def host_form(data):
    """Bytes as the test host's log writes them."""
    out = []
    for b in data:
        c = chr(b)
        if c == "\\":
            out.append("\\\\")
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    require_tools("Xvfb", "xdotool", "xclip")

    work = tempfile.mkdtemp(prefix="vexal-clipboard-")
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "user"))
    procs = []
    try:
        logs = {name: os.path.join(work, name + ".log") for name in ("big5", "gbk")}
        big5_port = start_test_host(args.bbshost, ["--no-login", "--kind", "maple", "--big5", "--start", "articles",
                                                   "--log", logs["big5"]], procs)
        gbk_port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", logs["gbk"]], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        with open(os.path.join(home, "user", "Address.bok"), "wb") as f:
            f.write(big5_site_book(big5_port))
        with open(os.path.join(home, "user", "Vexal.ini"), "wb") as f:
            f.write(b"[Setup]\r\nAutoUpdate=0\r\nAutoLast=0\r\nControlPort=%d\r\n" % free_control_port() +
                    b"AutoCopy=1\r\nUseMouse=1\r\n[Tip]\r\nStartUp=0\r\n"
                    b"[WinState]\r\nMaximize=0\r\nWidth=1100\r\nHeight=700\r\n")
        env = program_env(display, home, work)
        log = open(os.path.join(work, "vexal.log"), "ab")

        def start(argument):
            p = subprocess.Popen([args.vexal, argument], env=env, stdout=log, stderr=subprocess.STDOUT)
            procs.append(p)
            return p

        def run(*words, **kw):
            return subprocess.run([str(w) for w in words], env=env, timeout=20, capture_output=True, **kw)

        program = start(SITE.decode())
        if not wait_for(lambda: host_lines(logs["big5"], "screen"), 60):
            raise AssertionError("the BIG5 site's session did not reach its host")
        top, row_height, left, run_width = locate_board_list(args.xshot, env, work)
        half = run_width / 80.0
        y = int(top + row_height / 2)
        x0, x1 = int(round(left + 1)), int(round(left + 15 * half + 1))
        run("xdotool", "mousemove", "--sync", x0, y, check=True)
        run("xdotool", "mousedown", 1, check=True)
        for step in range(1, 6):
            run("xdotool", "mousemove", "--sync", x0 + (x1 - x0) * step // 5, y, check=True)
        run("xdotool", "mouseup", 1, check=True)

        def form(name):
            return run("xclip", "-o", "-selection", "clipboard", "-t", name).stdout

        assert wait_for(lambda: form("UTF8_STRING").decode("utf-8", "replace") == COPIED, 10), \
            "the clipboard holds %r" % form("UTF8_STRING").decode("utf-8", "replace")
        forms = [t for t in form("TARGETS").decode().split() if t not in NOT_TEXT]
        assert "text/plain;charset=GBK" in forms, forms
        for name in forms:
            assert name in FORM_ENCODINGS, "a form of unknown encoding: %s" % name
            got = form(name)
            assert got == COPIED.encode(FORM_ENCODINGS[name], "replace"), "%s holds %r" % (name, got)

        def received(name, since):
            return "".join(line.split(" recv ", 1)[1] for line in host_lines(logs[name], "recv")[since:])

        def paste_reaches(name, encoding):
            since = len(host_lines(logs[name], "recv"))
            run("xdotool", "key", "alt+v", check=True)
            want = host_form(COPIED.encode(encoding))
            assert wait_for(lambda: received(name, since) == want, 15), \
                "the %s host received %r, not %r" % (name, received(name, since), want)

        frame = run("xdotool", "search", "--onlyvisible", "--name", "^Vexal", text=True).stdout.split()[0]
        give_focus(env, frame)
        paste_reaches("big5", "cp950")
        second = start("bbs://127.0.0.1:%d" % gbk_port)
        assert second.wait(timeout=30) == 0, "the second start did not hand its address over"
        if not wait_for(lambda: host_lines(logs["gbk"], "screen"), 60):
            raise AssertionError("the GBK site's session did not reach its host")
        give_focus(env, frame)
        paste_reaches("gbk", "gbk")
        program.terminate()
        program.wait(timeout=60)
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)
    print("PASS")


if __name__ == "__main__":
    main()
