#!/usr/bin/env python3
"""End to end: a termination request (SIGTERM, SIGINT, SIGHUP) ends the real program (under Xvfb, against the
scripted test BBS host) within seconds, its settings saved, whatever it shows or hides and whatever
its scripts do; and a later start then runs.

- at each moment of the start: while the toolkit starts, while the frame is made, once it is
  shown, while the tip of the day shows, and while the start-up box about the control channel
  ("网络初始化失败!") shows, before any window of the program;

- every window hidden by the boss key;
- a message box up over the address book ("不是普通文件": the book is a FIFO); the address book
  does not come back once the frame has closed;
- the question of the close ("还有窗口连线中"), asked when the user closes with a session online;
- an `OnDataCome` hook stuck inside C code (a consumer of an endless iterator, a regular
  expression that backtracks for ever): the hook is given up at its time limit and switched
  off, the script pane says so, typed keys reach the host again; SIGTERM then, and SIGTERM
  while the hook is still within its time, end the program with its settings saved;
- the X server goes away under the running program (a dialog up over the frame): it ends, and
  the settings file holds the size the window was given in this run.
"""
import argparse
import os
import shutil
import signal
import subprocess
import time

from filewrites import FileWrites
from inifile import ini_sections
from program import Context, host_received, Program, run_cases
from waits import skip, wait_for
from xdo import dialog_window, xdo
from xserver import start_xvfb

# The orderly exit waits a bounded time for each of its steps; well before this it is done.
END_SECONDS = 20


def visible_windows(program):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid), "--name", "."],
                       env=program.env, capture_output=True, text=True, timeout=10)
    return r.stdout.split()


def terminate(program, signum=signal.SIGTERM):
    """Sends the request and waits for the end, which is clean and writes the settings file
    once."""
    writes = FileWrites(program.user)
    moment = time.time()
    program.proc.send_signal(signum)
    try:
        code = program.proc.wait(timeout=END_SECONDS)
    except subprocess.TimeoutExpired:
        raise AssertionError("%s: still running %d s after the termination request\n%s"
                             % (program.work, END_SECONDS, program.program_log()))
    program.log.close()
    assert code == 0, "exit code %d\n%s" % (code, program.program_log())
    saved = writes.writes_after(moment, "Vexal.ini")
    assert saved == 1, "the settings are saved %d times at the exit: %r" % (saved, writes.events)
    return program


def starts_again(ctx, program, name):
    again = Program(ctx, name, again=program)
    again.wait_shown()
    terminate(again)


def case_hidden_by_the_boss_key(ctx):
    program = Program(ctx, "boss", options=b"ReplyStr=away\r\n")
    program.wait_shown()
    assert wait_for(lambda: visible_windows(program), 30)
    # The boss key, grabbed on the X server by the running copy.
    for _ in range(3):
        subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=program.env, timeout=10, check=True)
        if wait_for(lambda: not visible_windows(program), 10):
            break
    assert not visible_windows(program), "the boss key did not hide the window\n" + program.program_log()
    terminate(program)
    assert ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"].get("replystr") == b"away"
    starts_again(ctx, program, "boss-again")


def open_address_book(program, what):
    """地址簿 (Alt+A) on the shown frame, until a dialog of the program shows."""
    program.wait_shown()
    xdo(program, "windowfocus", "--sync", visible_windows(program)[0])
    box = []
    for _ in range(3):
        xdo(program, "key", "alt+a")
        if wait_for(lambda: box.append(dialog_window(program)) or box[-1], 15):
            return
    raise AssertionError("no %s\n%s" % (what, program.program_log()))


def case_box_over_the_address_book(ctx):
    program = Program(ctx, "book-fifo", prepare=lambda home: os.mkfifo(os.path.join(home, "user", "Address.bok")))
    open_address_book(program, "message about the FIFO")
    terminate(program, signal.SIGINT)  # Ctrl+C in the terminal it was started from
    starts_again(ctx, program, "book-fifo-again")


def block_control_channel(home):
    """A folder where the channel's lock file goes, in the runtime folder: the channel cannot be
    made, which the start-up box says before any window shows."""
    port = int(ini_sections(os.path.join(home, "user", "Vexal.ini"))["setup"]["controlport"])
    os.mkdir(os.path.join(os.path.dirname(home), "vexal-%d.lock" % port))


def show_tips(home):
    path = os.path.join(home, "user", "Vexal.ini")
    with open(path, "rb") as f:
        text = f.read()
    with open(path, "wb") as f:
        f.write(text.replace(b"[Tip]\r\nStartUp=0", b"[Tip]\r\nStartUp=1"))


def start_mark(name):
    """The moment the program passes a mark of its start (VEXAL_START_MARK)."""
    return lambda program: ("mark %s " % name) in program.program_log()


def shows_dialog(program):
    return dialog_window(program) != ""


# Where the start is when the request comes: (name, what the data home gets, what is awaited,
# the request, whether the window has shown, so that its place is saved with the options: the
# data home starts with a size and no place). Whatever the moment, the settings file is written
# once: the options, the window and the tip of the day's place in its file (which every start
# reads on, shown or not) in the one save of the ending.
START_MOMENTS = [
    ("toolkit", None, start_mark("main"), signal.SIGTERM, False),
    ("frame", None, start_mark("frame"), signal.SIGINT, False),
    ("shown", None, start_mark("first-frame"), signal.SIGHUP, True),
    ("tip", show_tips, shows_dialog, signal.SIGTERM, True),
    ("tip-hup", show_tips, shows_dialog, signal.SIGHUP, True),
    ("box-term", block_control_channel, shows_dialog, signal.SIGTERM, False),
    ("box-int", block_control_channel, shows_dialog, signal.SIGINT, False),
    ("box-hup", block_control_channel, shows_dialog, signal.SIGHUP, False),
]


def case_request_during_the_start(ctx):
    for name, prepare, moment, signum, shown in START_MOMENTS:
        program = Program(ctx, "start-" + name, options=b"ReplyStr=away\r\n", prepare=prepare,
                          extra_env={"VEXAL_START_MARK": "1"})
        if not wait_for(lambda: moment(program) or program.proc.poll() is not None, 60) or program.proc.poll() is not None:
            raise AssertionError("%s: the moment did not come\n%s" % (name, program.program_log()))
        terminate(program, signum)
        sections = ini_sections(os.path.join(program.user, "Vexal.ini"))
        assert sections["setup"].get("replystr") == b"away", name
        # A window closed before it showed may keep the last run's place, so only a shown one
        # is checked.
        if shown:
            assert "xpos" in sections["winstate"] and "ypos" in sections["winstate"], (name, sections["winstate"])


def case_question_of_the_close(ctx):
    """The user closes the program with a session online, and it asks; the request answers."""
    program = Program(ctx, "close-question", args=[ctx.url], options=b"ReplyStr=away\r\n")
    program.wait_opens(1)
    program.wait_shown()
    frame = visible_windows(program)
    xdo(program, "windowfocus", "--sync", frame[0])
    box = []
    for _ in range(3):  # 文件(&F), once its menu shows 退出(&X)
        xdo(program, "key", "alt+f")
        if not wait_for(lambda: len(visible_windows(program)) > len(frame), 15):
            continue
        xdo(program, "key", "x")
        if wait_for(lambda: box.append(dialog_window(program)) or box[-1], 15):
            break
    assert box and box[-1], "no question at the close\n" + program.program_log()
    terminate(program)
    assert ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"].get("replystr") == b"away"


STUCK_IN_C = {
    "endless-iterator": b"""import collections, itertools
def OnDataCome(serial):
    collections.deque(itertools.count(), maxlen=0)
""",
    "backtracking": b"""import re
def OnDataCome(serial):
    re.match(r"(a|aa)+$", "a" * 200 + "b")
""",
}


def typed_keys_arrive(ctx, program):
    window = visible_windows(program)[0]
    received = len(ctx.host_events("recv"))
    xdo(program, "windowfocus", "--sync", window)

    def arrived():
        subprocess.run(["xdotool", "key", "Down"], env=program.env, timeout=10)
        return host_received(ctx, "\\e[B", received) or host_received(ctx, "\\eOB", received)
    return wait_for(arrived, 60)


def case_hook_stuck_in_c_code(ctx):
    for name, script in STUCK_IN_C.items():
        program = Program(ctx, "stuck-" + name, args=[ctx.url], options=b"ReplyStr=away\r\n",
                          files={"script/globals.py": script})
        program.wait_opens(1)
        program.wait_shown()
        if not typed_keys_arrive(ctx, program):
            raise AssertionError("%s: no key reached the host after the hook's time\n%s" % (name, program.program_log()))
        terminate(program)
        with open(program.dump, "rb") as f:
            panes = [line.split(b"\t") for line in f.read().splitlines() if line.startswith(b"pane\t118\t")]
        assert panes and b"OnDataCome" in panes[0][3], "%s: the stop is shown: %r" % (name, panes)
        assert ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"].get("replystr") == b"away"

    # Asked to end while the hook is still within its time.
    program = Program(ctx, "stuck-within-time", args=[ctx.url], files={"script/globals.py": STUCK_IN_C["endless-iterator"]})
    program.wait_opens(1)
    program.wait_shown()
    terminate(program)
    starts_again(ctx, program, "stuck-again")


def window_size(program, window):
    r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=program.env,
                       capture_output=True, text=True, timeout=10)
    values = dict(line.split("=", 1) for line in r.stdout.split())
    return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))


def case_x_server_goes_away(ctx):
    """On an X server of its own, which is then ended under it."""
    display = start_xvfb(shutil.which("Xvfb"), ctx.procs)
    server = ctx.procs[-1]
    own = Context(ctx.args, ctx.work, ctx.procs, ctx.port, ctx.host_log, display)
    program = Program(own, "x-gone", args=[ctx.url], options=b"ReplyStr=away\r\n")
    program.wait_opens(1)
    program.wait_shown()
    frame = visible_windows(program)[0]
    xdo(program, "windowsize", frame, 1000, 650)
    assert wait_for(lambda: window_size(program, frame) == (1000, 650), 15)
    # The dialog answers keys that come after the new size, so the program has heard of it.
    open_address_book(program, "address book")
    writes = FileWrites(program.user)
    moment = time.time()
    server.terminate()
    server.wait(timeout=30)
    try:
        code = program.proc.wait(timeout=END_SECONDS)
    except subprocess.TimeoutExpired:
        raise AssertionError("still running without its X server\n" + program.program_log())
    program.log.close()
    # The toolkit's own status for a broken connection, and nothing gone wrong on the way out.
    assert code == 1 and "Sanitizer" not in program.program_log(), "exit code %d\n%s" % (code, program.program_log())
    assert writes.writes_after(moment, "Vexal.ini") == 1, "the settings are saved once: %r\n%s" % (
        writes.events, program.program_log())
    sections = ini_sections(os.path.join(program.user, "Vexal.ini"))
    assert (sections["winstate"]["width"], sections["winstate"]["height"]) == (b"1000", b"650"), sections["winstate"]
    assert sections["setup"].get("replystr") == b"away"
    profile = ini_sections(os.path.join(program.user, "vexal2.ini"))
    assert any(ctx.url.encode() in values.get("lastsitename", b"") for values in profile.values()), profile


CASES = [case_request_during_the_start, case_hidden_by_the_boss_key, case_box_over_the_address_book,
         case_question_of_the_close, case_hook_stuck_in_c_code, case_x_server_goes_away]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot")
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool") or not shutil.which("xprop"):
        skip("Xvfb, xdotool or xprop is not installed")
    run_cases(args, CASES, ["--no-login"], "vexal-ending-")


if __name__ == "__main__":
    main()
