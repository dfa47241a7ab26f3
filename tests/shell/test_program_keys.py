#!/usr/bin/env python3
"""End to end with keys and clicks: the real program under Xvfb, driven with xdotool, against
the scripted test BBS host on loopback.

- Enter in the address box opens the address typed there, at a fresh start and after the
  session windows were closed (the last site is not reopened in its place);
- "bbs://" addresses typed into the box (Enter and Shift+Enter), clicked on a host's page or
  named by a script open sessions in the program and never reach the desktop's opener;
- keys bound to commands win over the menu bar's letters: Alt+V pastes (查看(&V)), Alt+O
  opens the options (站点(&O));
- Ctrl+W in a host's editor ("存档 Ctrl-W") reaches the host, which saves the post, and the
  session stays open: no key the user sends is taken by a shortcut the user never set;
- the custom commands file saved as UTF-8 (with or without its byte-order mark) or as GBK gives
  the same button name and sends the same GBK bytes to the site.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from pictures import locate_terminal
from processes import stop_all
from program import Context, MENU_MARK, Program, settle
from testhost import start_test_host
from waits import skip, wait_for
from xdo import give_focus
from xserver import start_xvfb


class Desktop:
    """xdotool and xclip on the test display, and the record of the fake desktop opener."""

    def __init__(self, ctx, opened_log):
        self.ctx = ctx
        self.opened_log = opened_log
        self.env = dict(os.environ, DISPLAY=":%d" % ctx.display)

    def xdo(self, *words):
        return subprocess.run(["xdotool"] + [str(w) for w in words], env=self.env, timeout=20,
                              capture_output=True, text=True, check=True).stdout

    def windows(self, name):
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], env=self.env,
                           capture_output=True, text=True, timeout=20)
        return r.stdout.split()

    def focus_frame(self, program):
        if not wait_for(lambda: self.windows("^Vexal"), 60):
            raise AssertionError("the main window did not show\n" + program.program_log())
        give_focus(self.env, self.windows("^Vexal")[0])

    def type_address(self, address, enter="Return"):
        """Alt+D puts the focus into the address box; the text is typed and entered. No wait
        between them: the program takes the keys in order, and moves the focus as it handles Alt+D."""
        self.xdo("key", "alt+d")
        self.xdo("key", "ctrl+a")
        self.xdo("type", "--delay", "20", address)
        self.xdo("key", enter)

    def set_clipboard(self, text):
        clip = subprocess.Popen(["xclip", "-selection", "clipboard", "-i"], env=self.env,
                                stdin=subprocess.PIPE)
        clip.communicate(text.encode(), timeout=20)

        def holds():
            r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env, capture_output=True,
                               timeout=20)
            return r.stdout == text.encode()
        if not wait_for(holds, 15):
            raise AssertionError("the clipboard does not hold %r" % text)

    def opener_calls(self):
        if not os.path.exists(self.opened_log):
            return []
        with open(self.opened_log) as f:
            return f.read().splitlines()


def received(ctx, since):
    """What the host received from the connections after the first `since` ones."""
    lines = ctx.host_events("recv")
    return "".join(line.split(" recv ", 1)[1].rstrip("\n") for line in lines[since:])


def case_enter_in_the_box_at_a_fresh_start(ctx, desk):
    program = Program(ctx, "enter-fresh", options=b"AutoLast=0\r\n")
    desk.focus_frame(program)
    desk.type_address("telnet://127.0.0.1:%d" % ctx.port)
    program.wait_opens(1, 30)
    settle()
    assert program.opens() == 1, "one session for the typed address: %d" % program.opens()
    dump = program.end()
    assert dump.sessions_showing(MENU_MARK) == {b"1"}


CLOSE_FIRST_SCRIPT = b"""from Vexal import *
opened = []
def OnVexalStart():
    ConnectSite('127.0.0.1', %d)
def OnSessionOpen(serial):
    opened.append(serial)
    if len(opened) == 1:
        SendCommand(57602)
"""


def case_enter_in_the_box_after_the_sessions_closed(ctx, desk):
    # The first site (the other host) becomes the current site and its window is closed.
    other = ctx.other
    before = len(other.host_events("open"))
    program = Program(ctx, "enter-closed", options=b"AutoLast=0\r\n",
                      files={"script/globals.py": CLOSE_FIRST_SCRIPT % other.port})
    if not wait_for(lambda: len(other.host_events("close")) >= before + 1, 60):
        raise AssertionError("the first session was not opened and closed\n" + program.program_log())
    desk.focus_frame(program)
    desk.type_address("telnet://127.0.0.1:%d" % ctx.port)
    program.wait_opens(1, 30)
    settle()
    assert program.opens() == 1, program.opens()
    assert len(other.host_events("open")) == before + 1, "the closed site is not reopened"
    program.end()


OPENER = """#!/bin/sh
printf '%s\\n' "$*" >> "{log}"
"""

SCRIPT_OPENS = b"""from Vexal import *
def OnVexalStart():
    ConnectSite('bbs://127.0.0.1:%d')
"""


def case_own_addresses_open_in_the_program(ctx, desk):
    program = Program(ctx, "own-scheme", options=b"AutoLast=0\r\n",
                      files={"script/globals.py": SCRIPT_OPENS % ctx.port})
    program.wait_opens(1, 60)   # the script's
    desk.focus_frame(program)
    desk.type_address("bbs://127.0.0.1:%d" % ctx.port)
    program.wait_opens(2, 30)
    desk.type_address("bbs://127.0.0.1:%d" % ctx.port, enter="shift+Return")
    program.wait_opens(3, 30)
    settle()
    assert program.opens() == 3, program.opens()
    program.end()
    assert desk.opener_calls() == [], "handed to the desktop: %r" % desk.opener_calls()


def case_an_address_clicked_on_a_page_opens_a_session(ctx, desk):
    links = ctx.links
    before = len(links.host_events("open"))
    program = Program(ctx, "own-link", args=[links.url], options=b"AutoLast=0\r\nUseMouse=1\r\n")
    if not wait_for(lambda: len(links.host_events("open")) >= before + 1, 60):
        raise AssertionError("the links page was not reached\n" + program.program_log())
    desk.focus_frame(program)
    found = locate_terminal(ctx.args.xshot, program.env, os.path.join(ctx.work, "links.ppm"))
    assert found, "the page's title row is not on the display"
    top, row_height, left, run = found
    half = run / 80.0
    # "本站地址: bbs://..." from column 10 of row 5: the address starts at column 20.
    x, y = int(left + 24 * half + half / 2), int(top + 5 * row_height + row_height / 2)
    desk.xdo("mousemove", "--sync", x, y)
    desk.xdo("click", 1)
    if not wait_for(lambda: len(links.host_events("open")) >= before + 2, 30):
        raise AssertionError("the clicked address opened no session\n" + program.program_log())
    program.end()
    assert desk.opener_calls() == [], "handed to the desktop: %r" % desk.opener_calls()


def case_bound_keys_win_over_menu_letters(ctx, desk):
    program = Program(ctx, "menu-letters", args=[ctx.url], options=b"AutoLast=0\r\n")
    program.wait_opens(1)
    desk.focus_frame(program)
    settle(1.0)
    since = len(ctx.host_events("recv"))
    desk.set_clipboard("pasted-by-alt-v")
    desk.xdo("key", "alt+v")
    if not wait_for(lambda: "pasted-by-alt-v" in received(ctx, since), 15):
        raise AssertionError("Alt+V did not paste: the host received %r\n%s" % (received(ctx, since),
                                                                                program.program_log()))
    desk.xdo("key", "alt+o")
    if not wait_for(lambda: desk.windows("系统参数设置"), 15):
        raise AssertionError("Alt+O did not open the options\n" + program.program_log())
    assert "Ambiguous" not in program.program_log(), program.program_log()
    desk.xdo("key", "Escape")
    program.end()


def keys_until(desk, program, send, arrived):
    """Gives the frame the keyboard and sends the keys until the host has them. On a busy machine
    the session's view may take the keyboard a moment after the frame has it, so keys sent at
    once can be lost; sent again they arrive twice, which these cases allow."""
    for _ in range(4):
        desk.focus_frame(program)
        send()
        if wait_for(arrived, 10):
            return True
    return False


def case_ctrl_w_reaches_the_hosts_editor(ctx, desk):
    editor = ctx.editor
    program = Program(editor, "ctrl-w", args=[editor.url], options=b"AutoLast=0\r\n")
    program.wait_opens(1)
    if not keys_until(desk, program, lambda: desk.xdo("type", "--delay", "20", "hello"),
                      lambda: "hello" in received(editor, 0)):
        raise AssertionError("the editor did not get the text\n" + program.program_log())
    desk.xdo("key", "ctrl+w")
    desk.xdo("key", "s")
    if not wait_for(lambda: editor.host_events("post"), 15):
        raise AssertionError("Ctrl+W did not save: the host received %r\n%s" % (received(editor, 0),
                                                                                program.program_log()))
    assert any("hello" in line for line in editor.host_events("body")), editor.host_events("body")
    assert program.closes() == 0, "the session was closed"
    program.end()


CUSTOM_COMMANDS = "# 自定义命令\n1;ctrl+alt+k;报到;true;\"你好\\r\";打个招呼\n"


def case_custom_commands_file_in_utf8_or_gbk(ctx, desk):
    sent = "".join("\\x%02x" % b for b in "你好".encode("gbk")) + "\\r"
    for name, data in (("bom", b"\xef\xbb\xbf" + CUSTOM_COMMANDS.encode()), ("utf8", CUSTOM_COMMANDS.encode()),
                       ("gbk", CUSTOM_COMMANDS.encode("gbk"))):
        program = Program(ctx, "mycmds-" + name, args=[ctx.url], options=b"AutoLast=0\r\n",
                          files={"user/mycmds.txt": data})
        program.wait_opens(1)
        since = len(ctx.host_events("recv"))
        if not keys_until(desk, program, lambda: desk.xdo("key", "ctrl+alt+k"),
                          lambda: sent in received(ctx, since)):
            raise AssertionError("%s: the host received %r\n%s" % (name, received(ctx, since), program.program_log()))
        dump = program.end()
        assert dump.actions[42892][1] == "报到", "%s: %r" % (name, dump.actions[42892])


CASES = [case_enter_in_the_box_at_a_fresh_start, case_enter_in_the_box_after_the_sessions_closed,
         case_own_addresses_open_in_the_program, case_an_address_clicked_on_a_page_opens_a_session,
         case_bound_keys_win_over_menu_letters, case_ctrl_w_reaches_the_hosts_editor,
         case_custom_commands_file_in_utf8_or_gbk]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xclip"):
        if not shutil.which(tool):
            skip(tool + " is not installed")

    work = tempfile.mkdtemp(prefix="vexal-keyclicks-")
    procs = []
    try:
        # The desktop's opener: whatever reaches it is written down, nothing is opened.
        fake_bin = os.path.join(work, "bin")
        os.makedirs(fake_bin)
        opened_log = os.path.join(work, "opened.txt")
        opener = os.path.join(fake_bin, "xdg-open")
        with open(opener, "w") as f:
            f.write(OPENER.format(log=opened_log))
        os.chmod(opener, 0o755)
        os.environ["PATH"] = fake_bin + os.pathsep + os.environ.get("PATH", "")

        def host(name, extra):
            log = os.path.join(work, name + ".log")
            port = start_test_host(args.bbshost, ["--no-login", "--log", log] + extra, procs)
            return log, port

        display = start_xvfb(shutil.which("Xvfb"), procs)
        log, port = host("host", [])
        ctx = Context(args, work, procs, port, log, display)
        other_log, other_port = host("other", [])
        ctx.other = Context(args, work, procs, other_port, other_log, display)
        links_log, links_port = host("links", ["--start", "links"])
        ctx.links = Context(args, work, procs, links_port, links_log, display)
        editor_log, editor_port = host("editor", ["--start", "editor"])
        ctx.editor = Context(args, work, procs, editor_port, editor_log, display)
        desk = Desktop(ctx, opened_log)
        for case in CASES:
            if args.case and args.case not in case.__name__:
                continue
            case(ctx, desk)
            print("ok " + case.__name__)
        print("ok")
    finally:
        stop_all(procs)
        if not args.case:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print("work: " + work)


if __name__ == "__main__":
    main()
