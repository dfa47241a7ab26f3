#!/usr/bin/env python3
"""The scripting guide's functions and hooks as custom commands use them, in the real program
under Xvfb against the scripted test BBS host:

- `pyf:中文名.py` runs the script file of that Chinese name from the script folder; there
  `GetWorkDir() + GetScriptDir()` names the script folder and `GetConfigInt('IdleTime')` gives
  the idle time the program uses (120, the file holding none), and the script's last
  `SetScriptInfo` text stays in the script pane after it ends;
- `Disconnect()` closes the session and calls `OnSessionClose`;
- `SendCommand(32808)` with the session offline connects that session again to its own host
  and port, in the same window, though the command's keys still hold Ctrl;
- a hook that raises says so, with its name, in the script pane;
- the program's exit calls `OnSessionClose` for the session still online.
"""
import argparse
import os
import shutil
import subprocess

from program import Program, run_cases, settle
from waits import skip, wait_for

GLOBALS = """import os
from Vexal import *

def note(text):
    os.makedirs(os.path.join(GetWorkDir(), 'temp'), exist_ok=True)
    with open(os.path.join(GetWorkDir(), 'temp', 'calls.txt'), 'a', encoding='utf-8') as f:
        f.write(text + '\\n')

def OnSessionClose(serial):
    note('closed %d' % serial)

def OnKeyDown(serial, vk, repeat, flags):
    if vk == 0x5A:   # Z
        note('key Z')
        raise ValueError('Z is not bound')
"""

CHINESE_SCRIPT = """note('dirs|%s|%s|%s|%d' % (GetWorkDir(), GetScriptDir(),
                            os.path.isdir(GetWorkDir() + GetScriptDir()), GetConfigInt('IdleTime')))
SetScriptInfo(' 中文名已运行')
"""

COMMANDS = """1; ctrl+alt+shift+c; 中文; false; pyf:中文名.py
2; ctrl+alt+shift+d; 断开; false; py:Disconnect(GetSessionID())
3; ctrl+alt+shift+r; 重连; false; py:SendCommand(32808)
"""


def xdo(program, *words):
    subprocess.run(["xdotool"] + [str(w) for w in words], env=program.env, timeout=10, check=True)


def main_window(program):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)], env=program.env,
                       capture_output=True, text=True, timeout=10)
    return r.stdout.split()[0]


def case_custom_commands_and_hooks(ctx):
    program = Program(ctx, "calls", args=[ctx.url], options=b"PythonLog=1\r\n",
                      files={"script/globals.py": GLOBALS.encode("utf-8"),
                             "script/中文名.py": CHINESE_SCRIPT.encode("utf-8"),
                             "user/mycmds.txt": COMMANDS.encode("gbk")})
    program.wait_opens(1)
    program.wait_shown()
    calls = os.path.join(program.home, "temp", "calls.txt")
    pane_log = os.path.join(program.home, "temp", "pyerr.log")

    def noted():
        return open(calls, encoding="utf-8").read().splitlines() if os.path.exists(calls) else []

    def pane():
        return open(pane_log, "rb").read().decode("gbk") if os.path.exists(pane_log) else ""

    xdo(program, "windowfocus", "--sync", main_window(program))
    xdo(program, "key", "ctrl+alt+shift+c")
    assert wait_for(lambda: any(n.startswith("dirs|") for n in noted()), 30), \
        "the script with a Chinese name did not run: %r\n%s\n%s" % (
            noted(), pane(), open(os.path.join(program.home, "temp", "python.log"), errors="replace").read())
    dirs = next(n for n in noted() if n.startswith("dirs|"))
    assert dirs == "dirs|%s/|script|True|120" % program.home, dirs
    assert wait_for(lambda: pane() == " 中文名已运行", 15), "the script pane shows %r" % pane()
    settle()
    assert pane() == " 中文名已运行", "the script's own text was replaced by %r" % pane()

    xdo(program, "key", "ctrl+alt+shift+d")
    assert wait_for(lambda: "closed 1" in noted(), 30), "OnSessionClose after Disconnect: %r" % noted()
    assert wait_for(lambda: program.closes() >= 1, 30), "the host saw no close"

    xdo(program, "key", "ctrl+alt+shift+r")
    program.wait_opens(2)
    xdo(program, "key", "z")
    assert wait_for(lambda: "key Z" in noted(), 30), "OnKeyDown did not see Z: %r" % noted()
    settle()
    dump = program.end()
    assert sorted(dump.windows) == [1], "session windows after the reconnect: %s" % sorted(dump.windows)
    assert program.opens() == 2, "%d connections reached the host" % program.opens()
    shown = dump.panes[118][1]
    assert shown == " python错误: OnKeyDown: ValueError: Z is not bound", "the script pane shows %r" % shown
    assert noted().count("closed 1") == 2, "OnSessionClose at exit: %r" % noted()


CASES = [case_custom_commands_and_hooks]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    missing = [name for name in ("Xvfb", "xdotool") if not shutil.which(name)]
    if missing:
        skip("not installed: " + ", ".join(missing))
    run_cases(args, CASES, ["--no-login", "--start", "articles"], "vexal-calls-")


if __name__ == "__main__":
    main()
