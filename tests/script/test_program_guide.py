#!/usr/bin/env python3
"""The scripting guide's three worked scripts, each as the user's `globals.py` of the real program
under Xvfb against the scripted test BBS host (a FireBird board list):

- the anti-idle hook sends Ctrl-L, and nothing of the program's own anti-idle text;
- the automatic reply answers the host's instant message on its reply line;
- the keyword watcher shows the list title that holds its keyword in the script pane, once:
  moving the list cursor onto it does not report it again.
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
from processes import stop_all
from program import Context, Program
from testhost import start_test_host
from waits import skip, wait_for
from xserver import start_xvfb

GUIDE = os.path.join(HERE, "..", "..", "docs", "scripting.md")


def worked_scripts():
    text = open(GUIDE, encoding="utf-8").read()
    part = text.split("\n## Worked scripts", 1)[1].split("\n## ", 1)[0]
    scripts = re.findall(r"```python\n(.*?)```", part, re.S)
    assert len(scripts) == 3, "the guide has %d worked scripts" % len(scripts)
    return scripts


def escaped(data):
    """Bytes as the host's log writes them."""
    return "".join(chr(b) if 32 <= b < 127 and b != 92 else "\\\\" if b == 92 else "\\x%02x" % b for b in data)


def payloads(ctx, kind, since=0):
    return [line.rstrip("\n").split(" %s " % kind, 1)[1] for line in ctx.host_events(kind)[since:]]


def start(ctx, name, script, options=b""):
    program = Program(ctx, name, args=[ctx.url], options=options,
                      files={"script/globals.py": script.encode("utf-8")})
    program.wait_opens(1)
    return program


def case_anti_idle(ctx, script):
    since = len(ctx.host_events("recv"))
    program = start(ctx, "guide-anti-idle", script, b"AntiIdle=1\r\nIdleTime=2\r\nTimer=1\r\n")
    assert wait_for(lambda: any("\\x0c" in p for p in payloads(ctx, "recv", since)), 60), \
        "the host received %r\n%s" % (payloads(ctx, "recv", since), program.program_log())
    program.end()
    assert not any("\\x00" in p for p in payloads(ctx, "recv", since)), payloads(ctx, "recv", since)


def case_automatic_reply(ctx, script):
    away = re.search(r"AWAY = '(.*)'", script).group(1)
    program = start(ctx, "guide-reply", script, b"MsgPopup=0\r\n")
    want = escaped(away.encode("gbk"))
    assert wait_for(lambda: want in payloads(ctx, "reply"), 60), \
        "the host's replies: %r\n%s" % (payloads(ctx, "reply"), program.program_log())
    program.end()


# After the guide's script: each of its calls counted, and after each received chunk the rows
# that hold the list cursor with the count of finds so far.
WATCHER_PROBE = """
import os as _os
_finds = 0
_guide_info = SetScriptInfo
def SetScriptInfo(text):
    global _finds
    _finds += 1
    _guide_info(text)
_guide_data = OnDataCome
def OnDataCome(serial):
    _guide_data(serial)
    rows = [r for r in range(GetTermHeight(serial)) if (GetText(serial, r) or '').startswith('>')]
    with open(_os.path.join(GetWorkDir(), 'temp', 'passes.txt'), 'a') as f:
        f.write('%s %d\\n' % (rows, _finds))
"""


def case_keyword_watcher(ctx, script):
    program = start(ctx, "guide-keywords", script + WATCHER_PROBE, b"PythonLog=1\r\n")
    pane_log = os.path.join(program.home, "temp", "pyerr.log")
    passes = os.path.join(program.home, "temp", "passes.txt")

    def pane():
        return open(pane_log, "rb").read().decode("gbk") if os.path.exists(pane_log) else ""

    def cursor_passes(row):
        lines = open(passes).read().splitlines() if os.path.exists(passes) else []
        return [int(line.split()[-1]) for line in lines if line.startswith("[%d] " % row)]
    assert wait_for(lambda: "关键字 内核" in pane(), 60), "the script pane shows %r" % pane()
    assert "Re: 怎样编译内核" in pane(), pane()
    # The cursor onto the find (the third article, screen row 5): the same title, not a new find.
    program.wait_shown()
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)],
                            env=program.env, capture_output=True, text=True, timeout=10).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=program.env, timeout=10, check=True)
    subprocess.run(["xdotool", "key", "Down", "Down"], env=program.env, timeout=10, check=True)
    assert wait_for(lambda: cursor_passes(5), 30), "the cursor did not reach the find: %s" % open(passes).read()
    assert cursor_passes(5) == [1] * len(cursor_passes(5)), \
        "moving the cursor onto the find reported it again: %s" % cursor_passes(5)
    program.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=False)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    tools = {name: shutil.which(name) for name in ("Xvfb", "xdotool")}
    if not all(tools.values()):
        skip("not installed: Xvfb or xdotool")
    scripts = worked_scripts()
    work = tempfile.mkdtemp(prefix="vexal-guide-")
    procs = []
    try:
        display = start_xvfb(tools["Xvfb"], procs)
        cases = ((case_anti_idle, []), (case_automatic_reply, ["--message-after", "3"]), (case_keyword_watcher, []))
        for (case, host_options), script in zip(cases, scripts):
            if args.case and args.case not in case.__name__:
                continue
            host_log = os.path.join(work, case.__name__ + ".log")
            port = start_test_host(args.bbshost, ["--no-login", "--start", "articles", "--log", host_log] + host_options,
                                   procs)
            case(Context(args, work, procs, port, host_log, display), script)
            print("ok " + case.__name__)
        print("PASS")
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
