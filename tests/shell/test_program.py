#!/usr/bin/env python3
"""End to end: the real program under Xvfb against the scripted test BBS host on loopback.

Each case starts the program in a fresh data home, lets it talk to the host, asks it to end with
SIGTERM and reads what it showed from the screen dump it writes at exit (session rows, status
panes, every command's state and the tool-bar buttons):

- a site on the command line opens one session (without loading the HTTP library), even when the profile's last site is the same
  address (the last site is reopened only without one); the options and the per-user file are
  each written once at exit and are intact;
- without a command line the last site is reopened;
- with two sessions open, one close of the active window closes it, and the status bar then
  shows the remaining session's state, not the closed one's "disconnected";
- the CAP and NUM panes show the X server's lock state;
- with the English pack chosen, menus, tool bars and status tooltips are in English, and the
  help menu's web commands are enabled only where an address is set;
- the language switched through the menu while the program runs, either way: the script pane
  and the chat helper (title, buttons, actions) read the language just chosen;
- a site opened with 快速连接 (keys typed into the dialog) is reopened at the next start on its
  own port, over IPv6 or SSH when it was.
- a damaged key-binding file is reported at start-up and left byte for byte as it was at exit;
- the tip of the day shows over the main window, and the command line's site and the start
  event follow once it is closed;
- killed outright while an article is downloaded to HTML, or while it saves its options at exit,
  the program leaves a complete page and a complete settings file, and the next start is clean.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import time

from filewrites import FileWrites
from inifile import ini_sections
from processes import kill_at
from program import MENU_MARK, Program, host_received, run_cases, settle
from testhost import HOST_LISTEN_SECONDS, listening_port, start_test_host
from waits import require_tools, wait_for
from xdo import dialog_window, focus_window, window_shown, xdo


def case_command_line_opens_one_session(ctx):
    program = Program(ctx, "cmdline", args=[ctx.url], profile=ctx.last_site_profile())
    writes = FileWrites(program.user)
    program.wait_opens(1)
    settle()
    assert program.opens() == 1, "the last site is not opened beside the command line's: %d" % program.opens()
    # The picture is for a person to look at; the quiet time above has let the window paint.
    shot = os.path.join(ctx.args.keep or ctx.work, "shell-command-line-session.png")
    subprocess.run([ctx.args.xshot, shot], env=program.env, timeout=30)
    print("screenshot: " + shot)
    with open("/proc/%d/maps" % program.proc.pid) as maps:
        assert "libcurl" not in maps.read(), "a session that made no web request carries the HTTP library"
    writes.drain()  # events are stamped when read: take the start-up's writes now
    moment = time.time()
    dump = program.end()
    assert dump.sessions_showing(MENU_MARK) == {b"1"}, "one session shows the host's menu"
    assert writes.writes_after(moment, "Vexal.ini") == 1, "options saved once: %r" % writes.events
    assert writes.writes_after(moment, "vexal2.ini") == 1, "profile saved once: %r" % writes.events
    options = ini_sections(os.path.join(program.user, "Vexal.ini"))
    assert options["setup"].get("barver") == b"3.259", options.get("setup")
    assert options["setup"].get("autoupdate") == b"0", "a user's setting survives the save"
    assert options["tip"].get("startup") == b"0"
    assert "width" in options["winstate"] and "state" in options["bars\\vexal"]
    profile = ini_sections(os.path.join(program.user, "vexal2.ini"))
    assert profile["user"].get("lastsitename") == ctx.url.encode(), profile
    assert profile["user"].get("isquickconnect") == b"1"
    assert oct(os.stat(program.user).st_mode & 0o777) == "0o700"


def case_last_site_without_command_line(ctx):
    program = Program(ctx, "autolast", profile=ctx.last_site_profile())
    program.wait_opens(1)
    settle()
    assert program.opens() == 1
    dump = program.end()
    assert dump.sessions_showing(MENU_MARK) == {b"1"}


CLOSE_ACTIVE_SCRIPT = b"""from Vexal import *
opened = []
def OnVexalStart():
    ConnectSite('127.0.0.1', %d)
    ConnectSite('127.0.0.1', %d)
def OnSessionOpen(serial):
    opened.append(serial)
    if len(opened) == 2:
        SendCommand(57602)
"""


def case_one_close_closes_and_panes_follow(ctx):
    script = CLOSE_ACTIVE_SCRIPT % (ctx.port, ctx.port)
    program = Program(ctx, "close", files={"script/globals.py": script})
    program.wait_opens(2)
    if not wait_for(lambda: program.closes() >= 1, 30):
        raise AssertionError("the close command did not close a connection\n" + program.program_log())
    settle(1.5)
    dump = program.end()
    remaining = {l[0] for l in dump.rows}
    assert remaining == {b"1"}, "the closed window is gone after one close: %r" % remaining
    connection = dump.panes[125][1]
    assert connection != "disconnected", "the connection pane shows the active session: %r" % connection
    assert dump.actions[57602][0] and dump.buttons[57602][0], "close stays enabled with a session left"


class XKeyboard:
    """A connection to the X server that presses keys (XTEST). It stays open while the
    program runs: Xvfb resets its keyboard state when its last client goes."""

    def __init__(self, display):
        self.dpy = None
        try:
            self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
            self.xtest = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        except OSError:
            return
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        handle = self.x11.XOpenDisplay((":%d" % display).encode())
        self.dpy = ctypes.c_void_p(handle) if handle else None

    def press(self, name):
        if not self.dpy:
            return False
        code = self.x11.XKeysymToKeycode(self.dpy, ctypes.c_ulong(self.x11.XStringToKeysym(name.encode())))
        ok = code and self.xtest.XTestFakeKeyEvent(self.dpy, code, 1, 0) and \
            self.xtest.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)
        return bool(ok)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


def case_lock_panes_follow_the_keyboard(ctx):
    keyboard = XKeyboard(ctx.display)
    if not keyboard.press("Caps_Lock"):
        print("SKIP lock panes: XTEST is not available")
        return
    try:
        program = Program(ctx, "locks")
        # The frame reads the lock keys as it is made, before its window is mapped.
        program.wait_shown()
        dump = program.end()
    finally:
        keyboard.press("Caps_Lock")
        keyboard.close()
    assert dump.panes[59137][0], "CAP shows the locked Caps Lock: %r" % (dump.panes[59137],)
    assert not dump.panes[59138][0], "NUM stays off: %r" % (dump.panes[59138],)


def case_english_pack_and_web_pages(ctx):
    program = Program(ctx, "english", args=[ctx.url], options=b"HelpUrl=https://help.example.org/help.htm\r\n",
                      files={"langsetting.ini": b"[Setting]\r\nLanguage=English\r\n"})
    program.wait_opens(1)
    settle(1.0)
    dump = program.end()
    # Every place a command shows its text, and the status bar's tooltips, read English.
    expected = [
        (dump.actions[57602][1], "&Close..."),      # menu
        (dump.buttons[32841][1], "Address book"),   # main tool bar
        (dump.buttons[32907][1], "Digest"),         # BBS bar
        (dump.panes[119][2], "Pictures"),           # status tooltip
        (dump.panes[0][1] in ("Ready", ""), True),   # idle message
    ]
    for got, want in expected:
        assert got == want, "English text: %r, expected %r" % (got, want)
    # The help menu's web commands: enabled only with an address.
    web = {32795: True, 32978: False, 32949: False, 32966: False, 34001: False, 34008: False}
    for command, enabled in web.items():
        assert dump.actions[command][0] == enabled, "web command %d enabled=%r" % (command, dump.actions[command][0])
    # Buttons follow the same rules as the menu items of their command.
    for command, (enabled, _text) in dump.buttons.items():
        assert enabled == dump.actions[command][0], "button %d follows its command" % command


CONNECT_AT_START_SCRIPT = b"""from Vexal import *
def OnVexalStart():
    ConnectSite('127.0.0.1', %d)
"""


def has_chinese(text):
    return any("\u4e00" <= c <= "\u9fff" for c in text)


def case_language_switched_through_the_menu(ctx):
    """The language chosen in the menu while the program runs, both ways: the status panes show
    their texts in it, and the chat helper (made once at start-up) opens in it."""
    # (start language, keys after the language menu opened, chat title, pane texts, helper
    # texts, the BBS menu's text)
    table = [
        ("English", ["d"], "^聊天工具$",
         {118: " python已初始化"}, ["聊天工具", "刷新", "换动作..."], "BBS(&B)"),
        ("DefaultLang", ["Down", "Return"], "^Chat Tool$",
         {118: "python initialised"}, ["Chat Tool", "&Refresh", "&Actions..."], "&BBS"),
    ]
    for start, keys, chat_title, panes, chat, bbs_menu in table:
        program = Program(ctx, "switch-" + start, files={
            "langsetting.ini": b"[Setting]\r\nLanguage=" + start.encode() + b"\r\n",
            "script/globals.py": CONNECT_AT_START_SCRIPT % ctx.port})
        program.wait_opens(1)   # Python has run the start event: its pane is set
        program.wait_shown()
        focus_window(program, "Vexal")
        xdo(program, "key", "--delay", "300", "alt+i", "l", *keys)
        chosen = os.path.join(program.home, "langsetting.ini")
        if not wait_for(lambda: start.encode() not in open(chosen, "rb").read(), 30):
            raise AssertionError("%s: the language menu did not switch\n%s" % (start, program.program_log()))
        focus_window(program, "Vexal")
        xdo(program, "key", "--delay", "300", "alt+b", "t")
        focus_window(program, chat_title)
        dump = program.end()
        for pane, want in panes.items():
            assert dump.panes[pane][1] == want, "%s: pane %d shows %r, expected %r" % (start, pane, dump.panes[pane][1], want)
        # Each menu keeps one mark: the built-in texts come back with it where it was.
        assert bbs_menu in dump.menus, "%s: the menu bar reads %r" % (start, dump.menus)
        shown = dump.chat[1:1 + len(chat)]
        assert dump.chat[0] and shown == chat, "%s: the chat helper shows %r, expected %r" % (start, dump.chat, chat)
        if start != "English":
            for pane, (_enabled, text, tip) in dump.panes.items():
                assert not has_chinese(text + tip), "%s: pane %d reads %r / %r" % (start, pane, text, tip)
        assert has_chinese(dump.chat[-1]) == (start == "English"), "%s: the first chat action reads %r" % (start, dump.chat[-1])


def quick_connect(program, address, port, ipv6=False, ssh=False):
    """快速连接 as a user fills it: Alt+Q, the address, the switches, the port, Enter."""
    focus_window(program, "^Vexal")
    xdo(program, "key", "alt+q")
    focus_window(program, "^快速连接$")
    xdo(program, "type", address)
    xdo(program, "key", "Tab", "Tab")
    if ipv6:
        xdo(program, "key", "space")
    xdo(program, "key", "Tab")
    if ssh:
        xdo(program, "key", "space")   # sets the port field to 22: the port is typed after it
    xdo(program, "key", "shift+Tab", "shift+Tab", "ctrl+a")
    xdo(program, "type", str(port))
    xdo(program, "key", "Return")


def give_account(program, user, password):
    focus_window(program, "^请输入用户名及密码$")
    xdo(program, "type", user)
    xdo(program, "key", "Return")
    xdo(program, "type", password)
    xdo(program, "key", "Return")


class BannerCatcher:
    """A loopback port that records what connecting clients send first (an SSH client's banner)
    and answers with a server's banner and a garbled packet: plink then says why it ends, which
    opens the session in the window."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(4)
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.clients = []
        self.banners = []

    def poll(self):
        try:
            client, _ = self.sock.accept()
            client.settimeout(0.2)
            client.sendall(b"SSH-2.0-VexalTest\r\n" + b"\xff" * 64)
            self.clients.append(client)
            self.banners.append(b"")
        except socket.timeout:
            pass
        for i, client in enumerate(self.clients):
            if b"\n" in self.banners[i]:
                continue
            try:
                self.banners[i] += client.recv(256)
            except (socket.timeout, OSError):
                pass
            if b"\n" in self.banners[i]:
                client.close()
        return [b for b in self.banners if b.startswith(b"SSH-")]

    def close(self):
        for client in self.clients:
            client.close()
        self.sock.close()


def case_quick_connect_is_reopened_with_its_port_and_switches(ctx):
    # An IPv6 quick connect to a port of its own: the next start reopens it there, over IPv6.
    log6 = os.path.join(ctx.work, "host6.log")
    host6 = subprocess.Popen([sys.executable, ctx.args.bbshost, "--bind", "::1", "--port", "0", "--no-login",
                              "--idle-timeout", "120", "--log", log6],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    ctx.procs.append(host6)
    port6 = listening_port(host6, HOST_LISTEN_SECONDS)
    if not port6:
        print("SKIP quick connect: no IPv6 loopback")
        return

    def opens6():
        return open(log6, errors="replace").read().count(" open") if os.path.exists(log6) else 0

    # Typed in brackets, the host names the same site as the bare "::1".
    first = Program(ctx, "quick1")
    quick_connect(first, "[::1]", port6, ipv6=True)
    assert wait_for(lambda: opens6() >= 1, 60), \
        "the quick connect did not reach [::1]:%d\n%s" % (port6, first.program_log())
    settle()
    assert first.end().sessions_showing(MENU_MARK) == {b"1"}
    profile = ini_sections(os.path.join(first.user, "vexal2.ini"))["user"]
    assert profile.get("isquickconnect") == b"1" and profile.get("lastsitename") == b"[::1]:%d" % port6, profile
    site_info = ini_sections(os.path.join(first.user, "addrinfo.ini")).get("[::1]:%d" % port6, {})
    assert site_info.get("isipv6") == b"1", "the IPv6 switch is kept for the site: %r" % site_info
    second = Program(ctx, "quick2", again=first)
    assert wait_for(lambda: opens6() >= 2, 60), \
        "the last site was not reopened at [::1]:%d\n%s" % (port6, second.program_log())
    settle()
    assert second.end().sessions_showing(MENU_MARK) == {b"1"}

    # An SSH quick connect to a port that is not 22 stays SSH and keeps its port.
    catcher = BannerCatcher()
    try:
        third = Program(ctx, "quick3")
        quick_connect(third, "127.0.0.1", catcher.port, ssh=True)
        give_account(third, "vexaltest", "secret")
        assert wait_for(lambda: len(catcher.poll()) >= 1, 60), \
            "no SSH client came to port %d\n%s" % (catcher.port, third.program_log())
        settle()   # plink's first output opens the session, which makes it the last site
        third.end()
        profile = ini_sections(os.path.join(third.user, "vexal2.ini"))["user"]
        assert profile.get("lastsiteport") == str(catcher.port).encode() and profile.get("lastsitessh") == b"1", profile
        fourth = Program(ctx, "quick4", again=third)
        give_account(fourth, "vexaltest", "secret")
        assert wait_for(lambda: len(catcher.poll()) >= 2, 60), \
            "the SSH site was not reopened on port %d\n%s" % (catcher.port, fourth.program_log())
        fourth.end()
    finally:
        catcher.close()


def case_read_only_data_folder_is_said_once(ctx):
    """A data folder its user cannot write: the program runs, and on exit says once, in its log,
    that the settings could not be written, and where; the settings file stays as it was."""
    def read_only(home):
        for folder in (os.path.join(home, "user"), home):
            os.chmod(folder, 0o555)

    wrap = []
    if os.geteuid() == 0:
        # Root writes into any folder: it runs without the capabilities that let it.
        if not shutil.which("setpriv"):
            print("skip case_read_only_data_folder_is_said_once: root without setpriv")
            return
        wrap = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner"]
    program = Program(ctx, "readonly", prepare=read_only, wrap=wrap)
    ini = os.path.join(program.user, "Vexal.ini")
    try:
        with open(ini, "rb") as f:
            before = f.read()
        program.wait_shown(90)
        program.end()
        log = program.program_log()
        assert log.count("设置未能保存") == 1, "said once:\n" + log
        assert ini in log, "and where:\n" + log
        with open(ini, "rb") as f:
            assert f.read() == before, "the settings file stays as it was"
    finally:
        for folder in (program.home, program.user):
            os.chmod(folder, 0o755)


def case_damaged_key_file_survives_the_run(ctx):
    damaged = b"\xff\xff\x00\x00\x00\x01" + b"\0" * 8
    program = Program(ctx, "keys", files={"user/myaccel.dat": damaged})
    # The start-up reports the file in a message box, which proves it was read; SIGTERM gives
    # the box way, and the program closes as usual.
    if not wait_for(lambda: dialog_window(program), 60):
        raise AssertionError("no message about the damaged file\n" + program.program_log())
    program.end()
    with open(os.path.join(program.user, "myaccel.dat"), "rb") as f:
        assert f.read() == damaged, "the user's key-binding file is kept as it was"
    left = sorted(n for n in os.listdir(program.user) if n.startswith("myaccel"))
    assert left == ["myaccel.dat"], "nothing written beside it: %r" % left


START_MARK_SCRIPT = b"""def OnVexalStart():
    open(%r, "w").write("started")
"""


def case_tip_comes_before_the_command_line_and_the_start_event(ctx):
    """The tip of the day shows over the shown main window; the command line's site and the start
    event wait until it is closed."""
    started = os.path.join(ctx.work, "tip", "started")
    options = b"[Setup]\r\nAutoUpdate=0\r\n[Tip]\r\nStartUp=1\r\n[WinState]\r\nMaximize=0\r\n"
    program = Program(ctx, "tip", args=[ctx.url], files={"user/Vexal.ini": options,
                                                         "script/globals.py": START_MARK_SCRIPT % started})
    tip = []
    if not wait_for(lambda: tip.append(dialog_window(program)) or tip[-1], 60):
        raise AssertionError("no tip at start-up\n" + program.program_log())
    program.wait_shown()
    settle(1.0)
    assert program.opens() == 0 and not os.path.exists(started), "nothing opens or starts while the tip shows"
    xdo(program, "windowfocus", "--sync", tip[-1])
    xdo(program, "key", "Escape")
    program.wait_opens(1)
    assert wait_for(lambda: os.path.exists(started), 30), "the start event comes once the tip is closed"
    settle()
    assert program.opens() == 1
    program.end()


DOWNLOAD_SCRIPT = b"""from Vexal import *
step = [0]
def OnDataCome(serial):
    if step[0] == 0 and GetStatus(serial) == 2:
        step[0] = 1
        SendString(serial, "2\\n")
    elif step[0] == 1 and CaretY(serial) == 4:
        step[0] = 2
        SendCommand(32905)
"""
PAGE_END = b"</span></BODY>\r\n</HTML>"


def page_problems(path):
    """What is wrong with a page left on disk: its frame, a NUL, html5lib's complaints beyond
    the two the page format always gives (when Debian's html5lib is there)."""
    with open(path, "rb") as f:
        page = f.read()
    if not page.startswith(b"<HTML><HEAD><title>") or not page.endswith(PAGE_END) or b"\0" in page:
        return "not a complete page: %r ... %r" % (page[:40], page[-40:])
    if not os.path.exists("/usr/bin/python3"):
        return ""
    check = subprocess.run(["/usr/bin/python3", "-c", """
import sys
try:
    import html5lib
except ImportError:
    sys.exit(0)
parser = html5lib.HTMLParser()
parser.parse(open(sys.argv[1], "rb").read(), transport_encoding="gb2312")
for pos, code, args in parser.errors:
    if code == "expected-doctype-but-got-start-tag": continue
    if code == "unexpected-end-tag" and args.get("name") == "span": continue
    print(pos, code, args)
""", path], capture_output=True, text=True, timeout=60)
    return check.stdout + (check.stderr if check.returncode else "")


def case_killed_while_downloading_or_saving(ctx):
    host_log = os.path.join(ctx.work, "slow-host.log")
    port = start_test_host(ctx.args.bbshost, ["--walk", "list", "--delay", "150", "--log", host_log], ctx.procs)
    url = "bbs://127.0.0.1:%d" % port
    options = b"DownloadWithHTML=1\r\n"
    for run, grown in enumerate((1, 3)):
        program = Program(ctx, "kill-download-%d" % run, args=[url], options=options,
                          files={"script/globals.py": DOWNLOAD_SCRIPT})
        page = os.path.join(program.home, "temp", "temp.htm")
        sizes = set()

        def page_grew():
            if os.path.exists(page):
                sizes.add(os.path.getsize(page))
            return len(sizes) > grown
        if not wait_for(page_grew, 90):
            raise AssertionError("the article download did not start\n" + program.program_log())
        program.proc.kill()
        program.proc.wait()
        program.log.close()
        problems = page_problems(page)
        assert not problems, "page after kill -9 at append %d: %s" % (grown, problems)

    # Killed while the options are saved at exit: the settings file is the old one or the new
    # one, whole; and the next start (and end) of the same home is clean.
    for delay in (0.0, 0.05, 0.3):
        program = Program(ctx, "kill-save-%d" % int(delay * 1000), options=b"ReplyStr=away\r\n")
        assert window_shown(program.proc.pid, program.env), "the program did not start\n" + program.program_log()
        program.proc.send_signal(signal.SIGTERM)
        kill_at(program.proc, delay)
        program.log.close()
        options_file = os.path.join(program.user, "Vexal.ini")
        sections = ini_sections(options_file)
        assert sections["setup"].get("replystr") == b"away", "the settings survive: %r" % sections.get("setup")
        again_log = os.path.join(program.work, "again.log")
        with open(again_log, "wb") as log:
            again = subprocess.Popen([ctx.args.vexal], env=program.env, stdout=log, stderr=subprocess.STDOUT)
        ctx.procs.append(again)
        assert window_shown(again.pid, program.env), "the next start did not come up"
        again.send_signal(signal.SIGTERM)
        code = again.wait(timeout=60)
        assert code == 0, "the next start ends cleanly: %d\n%s" % (code, open(again_log, errors="replace").read())
        assert ini_sections(options_file)["setup"].get("replystr") == b"away"


STUCK_HOOK_SCRIPT = b"""from Vexal import *
def OnDataCome(serial):
    while True:
        pass
"""


def case_hook_that_never_returns(ctx):
    """A hook that never returns (an endless loop in OnDataCome) is stopped at its time limit and
    said so in the script pane, after which typed keys reach the host; SIGTERM while such a hook
    runs ends the program at once, its settings saved."""
    program = Program(ctx, "stuck-hook", args=[ctx.url], files={"script/globals.py": STUCK_HOOK_SCRIPT})
    program.wait_opens(1)
    program.wait_shown()
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)], env=program.env,
                            capture_output=True, timeout=10).stdout.split()[0].decode()
    received = len(ctx.host_events("recv"))
    xdo(program, "windowfocus", "--sync", window)

    def typed_key_arrives():
        subprocess.run(["xdotool", "key", "Down"], env=program.env, timeout=10)
        return host_received(ctx, "\\e[B", received) or host_received(ctx, "\\eOB", received)
    if not wait_for(typed_key_arrives, 60):
        raise AssertionError("no key reached the host after the hook's stop\n" + program.program_log())
    dump = program.end()
    assert "OnDataCome" in dump.panes[118][1], "the stop is shown: %r" % (dump.panes[118],)

    program = Program(ctx, "stuck-hook-term", args=[ctx.url], options=b"ReplyStr=away\r\n",
                      files={"script/globals.py": STUCK_HOOK_SCRIPT})
    writes = FileWrites(program.user)
    program.wait_opens(1)
    program.wait_shown()
    writes.drain()
    moment = time.time()
    program.end()
    assert writes.writes_after(moment, "Vexal.ini") == 1, "options saved at the exit: %r" % writes.events
    assert ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"].get("replystr") == b"away"


def case_fifos_and_endless_files_hold_nothing_up(ctx):
    """The program's own files as FIFOs, or linked to an endless device, are not read (the
    packet log's FIFO is replaced by the log): the main window shows, a session opens with the
    packet log on, and SIGTERM ends the program."""
    def fifos(home):
        for rel in ("user/mycmds.txt", "codech.frc", "temp/ansilog.vxt", "user/Address.bok"):
            os.makedirs(os.path.dirname(os.path.join(home, rel)), exist_ok=True)
            os.mkfifo(os.path.join(home, rel))

    def endless(home):
        os.symlink("/dev/urandom", os.path.join(home, "user", "mycmds.txt"))
        os.symlink("/dev/zero", os.path.join(home, "codech.frc"))

    for name, prepare in (("fifos", fifos), ("endless", endless)):
        program = Program(ctx, name, args=[ctx.url], options=b"AnsiLog=1\r\n", prepare=prepare)
        program.wait_shown(90)
        program.wait_opens(1)
        settle()   # the host's menu drawn, as the command-line case lets it
        with open("/proc/%d/status" % program.proc.pid) as status:
            rss = [int(line.split()[1]) for line in status if line.startswith("VmRSS:")][0]
        assert rss < 1024 * 1024, "%s: the program grew to %d kB" % (name, rss)
        dump = program.end()
        assert dump.sessions_showing(MENU_MARK) == {b"1"}, "%s: the session shows the host's menu" % name
        if name == "fifos":  # the packet log is written in a file of its own in the FIFO's place
            packet_log = os.path.join(program.home, "temp", "ansilog.vxt")
            assert stat.S_ISREG(os.lstat(packet_log).st_mode), "the packet log's FIFO was not replaced"


CASES = [case_command_line_opens_one_session, case_last_site_without_command_line,
         case_one_close_closes_and_panes_follow, case_lock_panes_follow_the_keyboard,
         case_english_pack_and_web_pages, case_language_switched_through_the_menu,
         case_damaged_key_file_survives_the_run,
         case_tip_comes_before_the_command_line_and_the_start_event, case_killed_while_downloading_or_saving,
         case_quick_connect_is_reopened_with_its_port_and_switches, case_hook_that_never_returns,
         case_fifos_and_endless_files_hold_nothing_up, case_read_only_data_folder_is_said_once]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--keep", help="folder that receives the screenshot")
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()

    require_tools("Xvfb", "xdotool", "xprop")
    run_cases(args, CASES, ["--no-login"], "vexal-e2e-")


if __name__ == "__main__":
    main()
