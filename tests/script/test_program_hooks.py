#!/usr/bin/env python3
"""The user's script hooks in the real program under Xvfb, against the scripted test BBS host.

- anti-idle: a `globals` with the "antiIdle" hook sends in place of the anti-idle text, and a hook
  call that sends nothing leaves the session idle, so the hook is called again on the next tick;
- keys: "OnKeyDown" gets the key code, the repeat count and the key flags of a Windows key-down
  message (scan code, extended key, auto-repeat), and a held key repeats with its flag set;
- the right button: its release reaches "OnRButtonUp" with the cell, and the context menu opens
  when the hook answers None, not when it answers something else;
- custom commands: the shipped example's "py:" line with quotes and backslashes runs as written,
  and a failing "py:" line leaves one line in the script pane and its whole traceback, without
  the runner's own frame, in the log.
"""
import argparse
import os
import shutil
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
from pictures import locate_board_list
from program import Program, run_cases
from waits import skip, wait_for

RES = os.path.join(HERE, "..", "..", "res")


def received_since(ctx, since):
    """The payloads of the host's recv lines after the first `since` ones."""
    return [line.rstrip("\n").split(" recv ", 1)[1] for line in ctx.host_events("recv")[since:]]


def main_window(program):
    return visible_windows(program)[0]


def visible_windows(program):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)], env=program.env,
                       capture_output=True, timeout=10)
    return r.stdout.decode().split()


def xdo(program, *words):
    subprocess.run(["xdotool"] + [str(w) for w in words], env=program.env, timeout=10, check=True)


ANTI_IDLE_SCRIPT = b"""from Vexal import *
calls = 0
def antiIdle(serial):
    global calls
    calls += 1
    if calls == 3:
        SendString(serial, 'AI%d' % calls)
"""


def case_anti_idle_hook_replaces_the_text(ctx):
    since = len(ctx.host_events("recv"))
    program = Program(ctx, "anti-idle", args=[ctx.url], options=b"AntiIdle=1\r\nIdleTime=2\r\nTimer=1\r\n",
                      files={"script/globals.py": ANTI_IDLE_SCRIPT})
    program.wait_opens(1)
    # Two quiet calls, then the third sends: had a call sent the anti-idle text too, the idle
    # count would start again after each and the host would see "^@" (a NUL byte).
    if not wait_for(lambda: any("AI" in r for r in received_since(ctx, since)), 60):
        raise AssertionError("the hook's text did not arrive: %r\n%s" % (received_since(ctx, since),
                                                                          program.program_log()))
    program.end()
    sent = received_since(ctx, since)
    assert "AI3" in sent and not any("\\x00" in r for r in sent), "the host received %r" % sent


HOOK_SCRIPT = b"""from Vexal import *
take = False
def OnKeyDown(serial, vk, repeat, flags):
    global take
    if vk == 0x54:   # T: from now on the right button's hook takes the click
        take = True
        return (1,)
    if vk in (0x57, 0x27, 0x24):   # W, Right, Home
        SendString(serial, '[%d %d %04x]' % (vk, repeat, flags))
        return (1,)
def OnRButtonUp(serial, column, row):
    SendString(serial, '<R %d %d>' % (column, row))
    return 1 if take else None
"""

# Custom commands: the shipped example with a failing line added.
FAILING_COMMAND = b"6; ctrl+alt+shift+E; err; false; py:1/0; \n"


def case_hooks_get_keys_and_the_right_button(ctx):
    shipped = open(os.path.join(RES, "mycmds.txt.example"), "rb").read()
    program = Program(ctx, "hooks", args=[ctx.url], options=b"UseMouse=1\r\nPythonLog=1\r\n",
                      files={"script/globals.py": HOOK_SCRIPT,
                             "user/mycmds.txt": shipped.rstrip(b"\r\n") + b"\n" + FAILING_COMMAND})
    program.wait_opens(1)
    program.wait_shown()
    top, row_height, left, run = locate_board_list(ctx.args.xshot, program.env, ctx.work)
    half = run / 80.0
    xdo(program, "windowfocus", "--sync", main_window(program))

    def sent_after(since, text):
        return wait_for(lambda: text in received_since(ctx, since), 15)

    # Each key: code, repeat count 1 and flags (scan code; 0x100 an extended key).
    for key, report in (("w", "[87 1 0011]"), ("Right", "[39 1 014d]"), ("Home", "[36 1 0147]")):
        since = len(ctx.host_events("recv"))
        xdo(program, "key", key)
        assert sent_after(since, report), "%s: the host received %r" % (key, received_since(ctx, since))
    # A held key repeats, each repeat with the key's previous state (0x4000) set.
    since = len(ctx.host_events("recv"))
    xdo(program, "keydown", "w")
    try:
        assert sent_after(since, "[87 1 4011]"), "held: the host received %r" % received_since(ctx, since)
    finally:
        xdo(program, "keyup", "w")

    # A right click just right of the boundary before column 30 on row 7: the hook sees it,
    # then the menu opens (the hook answered None).
    x, y = int(round(left + 30 * half + 1)), int(top + 7 * row_height + row_height / 2)
    since = len(ctx.host_events("recv"))
    xdo(program, "mousemove", x, y)
    xdo(program, "click", 3)
    assert sent_after(since, "<R 30 7>"), "the host received %r" % received_since(ctx, since)
    assert wait_for(lambda: len(visible_windows(program)) == 2, 15), "no context menu opened"
    xdo(program, "key", "Escape")
    assert wait_for(lambda: len(visible_windows(program)) == 1, 15), "the context menu stayed open"

    # The closed menu has let go of the keyboard: a key reaches the view again.
    xdo(program, "windowfocus", "--sync", main_window(program))
    since = len(ctx.host_events("recv"))
    xdo(program, "key", "w")
    assert sent_after(since, "[87 1 0011]"), "after the menu: the host received %r" % received_since(ctx, since)

    # A hook that answers something else takes the click: no menu, and the next key reaches the
    # view (a menu would take it). A click made while the X server still hands the pointer back
    # from the closed menu reaches no window, so the click is made until the hook has seen one.
    xdo(program, "key", "t")
    since = len(ctx.host_events("recv"))
    for _attempt in range(10):
        xdo(program, "click", 3)
        if wait_for(lambda: "<R 30 7>" in received_since(ctx, since), 1):
            break
    xdo(program, "key", "w")
    assert sent_after(since, "[87 1 0011]"), "the host received %r" % received_since(ctx, since)
    assert "<R 30 7>" in received_since(ctx, since) and len(visible_windows(program)) == 1, \
        "%r, %d windows" % (received_since(ctx, since), len(visible_windows(program)))

    # The shipped example's command 5 writes quotes, backslashes and ^ in its Python code.
    since = len(ctx.host_events("recv"))
    xdo(program, "key", "ctrl+alt+shift+q")
    assert sent_after(since, "C:\\\\temp\\\\^_^"), "the host received %r" % received_since(ctx, since)

    # py:1/0: one line in the pane (pyerr.log holds what the pane shows), the traceback in the log.
    pane_log = os.path.join(program.home, "temp", "pyerr.log")
    xdo(program, "key", "ctrl+alt+shift+e")
    assert wait_for(lambda: os.path.exists(pane_log) and b"Zero" in open(pane_log, "rb").read(), 15), \
        "no error in the script pane\n" + program.program_log()
    one_line = " python错误: ZeroDivisionError: division by zero"
    shown = open(pane_log, "rb").read().decode("gbk")
    assert shown == one_line, "the script pane shows %r" % shown
    dump = program.end()
    assert dump.panes[118][1] == one_line, "the script pane shows %r" % (dump.panes[118],)
    log = open(os.path.join(program.home, "temp", "python.log"), errors="replace").read()
    assert "Traceback (most recent call last):" in log and 'line 1, in <module>' in log and \
        "ZeroDivisionError: division by zero" in log, log
    assert "_work" not in log and "runner" not in log, "the runner's own frame is in the log:\n" + log


CASES = [case_anti_idle_hook_replaces_the_text, case_hooks_get_keys_and_the_right_button]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool")}
    missing = [name for name, path in tools.items() if not path]
    if missing:
        skip("not installed: " + ", ".join(missing))
    run_cases(args, CASES, ["--no-login", "--start", "articles"], "vexal-hooks-")


if __name__ == "__main__":
    main()
