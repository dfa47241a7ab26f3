#!/usr/bin/env python3
"""End to end on the desktop: real starts of the program under Xvfb sharing one runtime folder.

- another local user (made for the test when run as root) cannot command the running copy:
  neither through the old UDP port range (its socket beside one of ours, closed at once after
  sending) nor through our control channel, whose folder it cannot enter;
- with AllowMulti 0 a second start ends at once, with exit code 0, and the first opens the
  address given to it, bbs:// or telnet:// in any letter case (its connection reaches the test
  BBS host);
- Ctrl+Alt+B pressed on the X server (a global grab of the running copy) hides the window and
  a second press brings it back, and so does the session view's own boss key;
- killed outright, the copy leaves nothing behind that stops the next start;
- with AllowMulti 1, when the owner of the hot keys ends the other copy answers the key;
- a start with another data folder (another ControlPort) runs beside the first one and opens
  the address it was given, though the first one is counted in the shared block;
- the frame and the options sheet (opened from the menu with the keyboard) carry the program's
  icon on the X server, which is what the task bar shows;
- a fresh data folder gets the shipped custom commands file;
- with no runtime folder in the environment, a second start still ends at once: the copies meet
  in a private folder of the user's own (0700) in the temporary folder.
"""
import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import zlib


from processes import stop_all
from program import free_control_port
from users import as_peer, peer_user
from waits import skip, wait_for
from xdo import give_focus
from xserver import start_xvfb


RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "res")
ICON_PNG = os.path.join(RES, "icons", "vexal-32.png")


def png_argb(path):
    """The pixels of one of the program's icon files as ARGB numbers (they are 8-bit RGBA,
    not interlaced, every row unfiltered, as scripts/make_program_icon.py writes them)."""
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(body[0:4], "big"), int.from_bytes(body[4:8], "big")
            assert body[8:10] == bytes([8, 6]), "an RGBA icon"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    pixels = []
    for y in range(height):
        row = raw[y * stride:(y + 1) * stride]
        assert row[0] == 0, "unfiltered rows"
        for x in range(width):
            r, g, b, a = row[1 + 4 * x:5 + 4 * x]
            pixels.append(a << 24 | r << 16 | g << 8 | b)
    return width, height, pixels


# Run as the other user: first the old way in through the UDP range (a socket on 127.0.0.1 with
# SO_REUSEADDR, whose port the test then also binds on every address, as any program of ours
# may; closed at once after sending), then straight at our channel's file.
ATTACK = r"""
import socket, sys
base, channel, address = int(sys.argv[1]), sys.argv[2], sys.argv[3].encode()
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
sys.stdin.readline()
for port in range(base, base + 20):
    s.sendto(b"\x01\x00\x00\x00", ("127.0.0.1", port))
    s.sendto(b"\x10\x00\x00\x00" + address, ("127.0.0.1", port))
s.close()
u = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
try:
    u.sendto(b"\x01\x00\x00\x00", channel)
    print("reached", flush=True)
except OSError as e:
    print("refused %s" % e.strerror, flush=True)
"""


def attack_as_peer(peer, target, base, channel, address):
    """Another user's try at the running copy; returns what its channel attempt met and our
    socket beside the other user's (to be closed once the copy has read). The copy is held
    stopped meanwhile, as a busy one would be, so it reads only after the other user's socket
    has gone."""
    attacker = subprocess.Popen(as_peer(peer) + [sys.executable, "-c", ATTACK, str(base), channel, address],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, cwd="/")
    try:
        port = int(attacker.stdout.readline())
        ours = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        ours.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        ours.bind(("0.0.0.0", port))
        target.send_signal(signal.SIGSTOP)
        attacker.stdin.write("go\n")
        attacker.stdin.flush()
        result = attacker.stdout.readline().strip()
        attacker.wait(timeout=30)
        target.send_signal(signal.SIGCONT)
        return result, ours
    finally:
        target.send_signal(signal.SIGCONT)
        if attacker.poll() is None:
            attacker.kill()
            attacker.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        skip("Xvfb or xdotool is not installed")
    base = free_control_port()
    work = tempfile.mkdtemp(prefix="vexal-desktop-")
    os.chmod(work, 0o700)
    procs = []
    try:
        display = start_xvfb(shutil.which("Xvfb"), procs)
        host_log = os.path.join(work, "host.log")
        port_file = os.path.join(work, "port")
        host = subprocess.Popen([sys.executable, args.bbshost, "--port", "0", "--port-file", port_file,
                                 "--log", host_log, "--idle-timeout", "120"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(host)
        assert wait_for(lambda: os.path.exists(port_file) and open(port_file).read().strip(), 15)
        port = int(open(port_file).read().split()[-1])

        home = os.path.join(work, "home")
        os.makedirs(os.path.join(home, "user"))

        def write_options(allow_multi, folder=home, control_port=base):
            with open(os.path.join(folder, "user", "Vexal.ini"), "wb") as f:
                f.write(b"[Setup]\r\nAutoUpdate=0\r\nAllowMulti=" + allow_multi + b"\r\nControlPort=%d\r\n"
                        b"AutoLast=0\r\n[Boss]\r\nOldBossKey=1\r\n[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                        b"Width=900\r\nHeight=600\r\n" % control_port)

        write_options(b"0")
        env = dict(os.environ)
        env.update({"DISPLAY": ":%d" % display, "VEXAL_HOME": home, "HOME": work, "XDG_RUNTIME_DIR": work,
                    "QT_QPA_PLATFORM": "xcb", "ASAN_OPTIONS": "detect_leaks=0"})
        env.pop("WAYLAND_DISPLAY", None)

        def start(*extra, environment=None):
            path = os.path.join(work, "vexal-%d.log" % len(procs))
            with open(path, "wb") as log:
                p = subprocess.Popen([args.vexal] + list(extra), env=environment or env, stdout=log,
                                     stderr=subprocess.STDOUT)
            p.log_path = path
            procs.append(p)
            return p

        def report(p):
            return "(exit %s)\n%s" % (p.poll(), open(p.log_path, errors="replace").read()[-4000:])

        def visible_windows():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vexal"], env=env,
                               capture_output=True, text=True)
            return r.stdout.split()

        def windows_of(p):
            """The program's shown windows, its menus among them."""
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)], env=env,
                               capture_output=True, text=True)
            return r.stdout.split()

        def icon_32(window):
            """The 32 x 32 image of the window's _NET_WM_ICON, the icon a task bar shows."""
            r = subprocess.run(["xprop", "-id", window, "-notype", "32c", "_NET_WM_ICON"], env=env,
                               capture_output=True, text=True)
            if "=" not in r.stdout:
                return None
            values = [int(v) for v in r.stdout.split("=", 1)[1].replace(",", " ").split()]
            i = 0
            while i + 2 <= len(values):
                w, h = values[i], values[i + 1]
                if (w, h) == (32, 32):
                    return values[i + 2:i + 2 + w * h]
                i += 2 + w * h
            return None

        def expect_program_icon(window, what):
            got = icon_32(window)
            assert got is not None, "%s has no 32 x 32 icon" % what
            _w, _h, want = png_argb(ICON_PNG)
            opaque = [i for i, v in enumerate(want) if v >> 24 == 0xFF]
            assert len(opaque) > 500 and all(got[i] == want[i] for i in opaque), "%s shows another icon" % what

        def host_opens():
            return open(host_log, errors="replace").read().count(" open") if os.path.exists(host_log) else 0

        first = start()
        assert wait_for(lambda: visible_windows(), 60), "the first start shows no window " + report(first)

        shipped = open(os.path.join(RES, "mycmds.txt.example"), "rb").read()
        for name in ("mycmds.txt.example", "mycmds.txt"):
            path = os.path.join(home, "user", name)
            assert wait_for(lambda: os.path.exists(path) and open(path, "rb").read() == shipped, 10), \
                "user/%s from the shipped example" % name

        # The program's icon on the frame and on the options sheet ("设置(&I)", "系统选项(&O)").
        frame_window = visible_windows()[0]
        expect_program_icon(frame_window, "the frame")
        give_focus(env, frame_window)
        shown_before = len(windows_of(first))
        subprocess.run(["xdotool", "key", "alt+i"], env=env, check=True)
        assert wait_for(lambda: len(windows_of(first)) > shown_before, 20), "Alt+I opened no menu " + report(first)
        subprocess.run(["xdotool", "key", "o"], env=env, check=True)

        def sheet_windows():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "系统参数设置"], env=env,
                               capture_output=True, text=True)
            return r.stdout.split()

        assert wait_for(lambda: sheet_windows(), 20), "the options sheet did not open " + report(first)
        expect_program_icon(sheet_windows()[0], "the options sheet")
        subprocess.run(["xdotool", "key", "Escape"], env=env, check=True)
        assert wait_for(lambda: not sheet_windows(), 10), "Escape did not close the sheet"

        # Another user's host, where its open-address datagrams would send our copy.
        their_host = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        their_host.bind(("127.0.0.1", 0))
        their_host.listen(8)
        their_host.setblocking(False)
        peer = peer_user()
        if peer:
            met, ours = attack_as_peer(peer, first, base, os.path.join(work, "vexal-%d.ctl" % base),
                                 "bbs://127.0.0.1:%d" % their_host.getsockname()[1])
            assert met.startswith("refused"), "another user reached our control channel: " + met
        else:
            print("NOTE: not root or no setpriv: the second local user's attempt is left out")

        # Our own second starts come after the other user's datagrams: once the first address
        # is opened, theirs have been read as well. Every address the package takes from the
        # desktop (bbs and telnet links, the scheme in any letter case) opens in the running copy.
        for scheme in ("bbs", "telnet", "BBS", "Telnet"):
            opened = host_opens()
            second = start("%s://127.0.0.1:%d" % (scheme, port))
            # A hand-over that worked is a success for whoever started it (xdg-open, a launcher).
            assert second.wait(timeout=30) == 0, "the second start " + report(second)
            assert wait_for(lambda: host_opens() > opened, 30), \
                "the %s:// address given to the second start was not opened" % scheme
        assert first.poll() is None
        try:
            their_host.accept()
            raise AssertionError("the other user's address was opened")
        except BlockingIOError:
            pass
        their_host.close()
        if peer:
            ours.close()
        assert visible_windows(), "the other user's boss-key code hid the window"

        # The boss key, grabbed on the X server by the running copy.
        subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=env, check=True)
        assert wait_for(lambda: not visible_windows(), 10), "the boss key did not hide the window"
        subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=env, check=True)
        assert wait_for(lambda: visible_windows(), 10), "the boss key did not bring the window back"
        # The session view's own boss key ("`" with OldBossKey) hides it the same way.
        give_focus(env, visible_windows()[0])
        subprocess.run(["xdotool", "key", "grave"], env=env, check=True)
        assert wait_for(lambda: not visible_windows(), 10), "the view's boss key did not hide the window"
        subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=env, check=True)
        assert wait_for(lambda: visible_windows(), 10)

        # Killed outright: a new start still runs (and then is the only copy).
        first.kill()
        first.wait(timeout=10)
        third = start()
        assert wait_for(lambda: visible_windows(), 60), "no start after a killed copy " + report(third)
        third.send_signal(signal.SIGTERM)
        assert third.wait(timeout=60) == 0

        # Several copies allowed: when the owner of the hot keys ends, the other one takes them.
        write_options(b"1")
        owner = start()
        assert wait_for(lambda: len(visible_windows()) == 1, 30)
        other = start()
        assert wait_for(lambda: len(visible_windows()) == 2, 30), "the second allowed copy shows no window " + \
            report(other)
        owner.send_signal(signal.SIGTERM)
        assert owner.wait(timeout=60) == 0
        assert wait_for(lambda: len(visible_windows()) == 1, 10)

        # The other copy grabs the keys once it has read the owner's parting word; until then the
        # press reaches no one, so it is pressed again until the window hides.
        def boss_key_hides():
            subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=env, check=True)
            return wait_for(lambda: not visible_windows(), 5)

        assert wait_for(boss_key_hides, 30), "the remaining copy did not take the boss key"
        subprocess.run(["xdotool", "key", "ctrl+alt+b"], env=env, check=True)
        assert wait_for(lambda: visible_windows(), 10)
        other.send_signal(signal.SIGTERM)
        assert other.wait(timeout=60) == 0

        # Another data folder with its ControlPort: the first copy is counted in the shared
        # block but listens on another range; the new start runs and opens its address.
        write_options(b"0")
        other_home = os.path.join(work, "other-home")
        os.makedirs(os.path.join(other_home, "user"))
        write_options(b"0", other_home, free_control_port())
        opened = host_opens()
        one = start()
        assert wait_for(lambda: len(visible_windows()) == 1, 60), "no start with the first data folder " + report(one)
        beside = start("bbs://127.0.0.1:%d" % port, environment=dict(env, VEXAL_HOME=other_home))
        assert wait_for(lambda: host_opens() > opened, 60), \
            "the start with another data folder did not open its address " + report(beside)
        assert beside.poll() is None and len(visible_windows()) == 2, report(beside)
        for p in (beside, one):
            p.send_signal(signal.SIGTERM)
            assert p.wait(timeout=60) == 0

        # No runtime folder: the copies meet in a folder of the user's own, and one copy holds.
        write_options(b"0")
        plain = dict(env)
        plain.pop("XDG_RUNTIME_DIR", None)
        plain["TMPDIR"] = os.path.join(work, "tmp")
        os.makedirs(plain["TMPDIR"], mode=0o1777)
        alone = start(environment=plain)
        assert wait_for(lambda: len(visible_windows()) == 1, 60), "no start without a runtime folder " + report(alone)
        folder = os.path.join(plain["TMPDIR"], "vexal-%d" % os.getuid())
        assert os.path.isdir(folder) and oct(os.stat(folder).st_mode & 0o777) == "0o700", "the private folder"
        refused = start(environment=plain)
        assert refused.wait(timeout=30) == 0, "the woken copy's second start " + report(refused)
        assert alone.poll() is None and len(visible_windows()) == 1, "a second copy runs " + report(refused)
        alone.send_signal(signal.SIGTERM)
        assert alone.wait(timeout=60) == 0
        print("PASS")
    finally:
        stop_all(procs)
        if os.environ.get("VEXAL_KEEP_WORK"):
            print("work kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
