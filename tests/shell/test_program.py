#!/usr/bin/env python3
"""End to end: the real program under Xvfb against the scripted test BBS host on loopback.

The program starts with "bbs://127.0.0.1:PORT" on the command line while the user's profile
names the same address as the last quick-connect site, so start-up opens two session windows
(the command-line argument, then the last site). The test waits until the host has drawn its
menu to both, takes a picture of the display, asks the program to end with SIGTERM and checks
that it ended cleanly, that both sessions showed the host's screen, and that the options file
and the per-user file were each written exactly once at exit and are intact.
"""
import argparse
import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

MENU_MARK = "主选单".encode("gbk")
IN_MOVED_TO = 0x80
IN_CLOSE_WRITE = 0x08


def skip(message):
    print("SKIP: " + message)
    sys.exit(0)


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


# A loaded machine (the whole suite in parallel) can take long to start Python: the wait is
# generous, and ends at once when the host says it listens or exits.
HOST_LISTEN_SECONDS = 60


def listening_port(host, seconds):
    """The port of the test BBS host's "LISTEN <port>" line, 0 when it ended or kept silent."""
    line = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        ready, _, _ = select.select([host.stdout], [], [], 0.2)
        if ready:
            chunk = os.read(host.stdout.fileno(), 256)
            if not chunk:
                return 0
            line += chunk
            if b"\n" in line and line.startswith(b"LISTEN "):
                return int(line.split()[1])
        elif host.poll() is not None:
            return 0
    return 0


def free_display():
    for n in range(90, 140):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    return None


class FileWrites:
    """Counts completed writes (renames into place, closed writes) per file name in a folder."""

    def __init__(self, folder):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc = libc
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, folder.encode(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.events = []

    def drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                _wd, mask, _cookie, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                self.events.append((time.time(), mask, name))
                offset += 16 + length

    def writes_after(self, moment, name):
        """Each atomic save is a rename onto the name; a direct write is a closed write."""
        self.drain()
        renames = [e for e in self.events if e[0] >= moment and e[2] == name and e[1] & IN_MOVED_TO]
        direct = [e for e in self.events if e[0] >= moment and e[2] == name and e[1] & IN_CLOSE_WRITE]
        return len(renames) + len(direct)


def ini_sections(path):
    with open(path, "rb") as f:
        text = f.read()
    assert b"\r\n" in text, "settings file lines end with CR LF"
    sections = {}
    current = None
    for raw in text.split(b"\r\n"):
        line = raw.strip()
        if line.startswith(b"[") and line.endswith(b"]"):
            current = line[1:-1].decode("latin-1").lower()
            assert current not in sections, "section [%s] appears twice" % current
            sections[current] = {}
        elif b"=" in line and current is not None:
            key, value = line.split(b"=", 1)
            sections[current].setdefault(key.strip().decode("latin-1").lower(), value.strip())
    return sections


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--keep", help="folder that receives the screenshot")
    args = parser.parse_args()

    xvfb = shutil.which("Xvfb")
    if not xvfb:
        skip("Xvfb is not installed")
    work = tempfile.mkdtemp(prefix="vexal-e2e-")
    home = os.path.join(work, "home")
    user = os.path.join(home, "user")
    os.makedirs(user)
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        host = subprocess.Popen([sys.executable, args.bbshost, "--port", "0",
                                 "--no-login", "--log", host_log, "--idle-timeout", "120"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        procs.append(host)
        port = listening_port(host, HOST_LISTEN_SECONDS)
        if not port:
            raise AssertionError("the test BBS host did not start")
        url = "bbs://127.0.0.1:%d" % port

        # Another test may take the same display number between the look and the start: retry.
        display = None
        for _attempt in range(5):
            candidate = free_display()
            if candidate is None:
                break
            server = subprocess.Popen([xvfb, ":%d" % candidate, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: server.poll() is not None or os.path.exists("/tmp/.X11-unix/X%d" % candidate), 20) \
                    and server.poll() is None:
                procs.append(server)
                display = candidate
                break
            server.kill()
            server.wait()
        if display is None:
            skip("Xvfb did not start")

        with open(os.path.join(user, "Vexal.ini"), "wb") as f:
            f.write(b"[Setup]\r\nAutoUpdate=0\r\n[Tip]\r\nStartUp=0\r\n[WinState]\r\nMaximize=0\r\n"
                    b"Width=1100\r\nHeight=700\r\n")
        with open(os.path.join(user, "vexal2.ini"), "wb") as f:
            f.write(b"[User]\r\nLastSite=1\r\nisQuickConnect=1\r\nLastSiteName=" + url.encode() + b"\r\n")

        env = dict(os.environ)
        env.update({"DISPLAY": ":%d" % display, "VEXAL_HOME": home, "HOME": work,
                    "XDG_DATA_HOME": os.path.join(work, "data"), "XDG_CONFIG_HOME": os.path.join(work, "config"),
                    "XDG_RUNTIME_DIR": work, "QT_QPA_PLATFORM": "xcb",
                    "VEXAL_SCREEN_DUMP": os.path.join(work, "screens.txt")})
        env.pop("WAYLAND_DISPLAY", None)
        # The desktop libraries keep a few allocations to the end; leaks are not this test's matter.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        writes = FileWrites(user)
        program_log = open(os.path.join(work, "vexal.log"), "wb")
        program = subprocess.Popen([args.vexal, url], env=env, stdout=program_log, stderr=subprocess.STDOUT)
        procs.append(program)

        def host_events(kind):
            if not os.path.exists(host_log):
                return []
            with open(host_log, errors="replace") as f:
                return [line for line in f if (" %s " % kind) in line or line.rstrip().endswith(" " + kind)]

        if not wait_for(lambda: len(host_events("open")) >= 2 and len(host_events("screen")) >= 2, 60):
            raise AssertionError("two sessions did not reach the host: %r\n%s" % (
                host_events("open"), open(os.path.join(work, "vexal.log"), errors="replace").read()))
        time.sleep(1.5)  # let both windows paint
        shot = os.path.join(args.keep or work, "shell-two-sessions.png")
        subprocess.run([args.xshot, shot], env=env, timeout=30)
        print("screenshot: " + shot)

        writes.drain()  # events are stamped when read: take the start-up's writes now
        moment = time.time()
        program.send_signal(signal.SIGTERM)
        try:
            code = program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end within 60 s of SIGTERM")
        program_log.close()
        assert code == 0, "exit code %d\n%s" % (code, open(os.path.join(work, "vexal.log"), errors="replace").read())

        with open(os.path.join(work, "screens.txt"), "rb") as f:
            screens = f.read().splitlines()
        serials = {line.split(b"\t", 1)[0] for line in screens if MENU_MARK in line}
        assert serials == {b"1", b"2"}, "both sessions show the host's menu: %r" % serials

        assert writes.writes_after(moment, "Vexal.ini") == 1, "options saved once: %r" % writes.events
        assert writes.writes_after(moment, "vexal2.ini") == 1, "profile saved once: %r" % writes.events
        options = ini_sections(os.path.join(user, "Vexal.ini"))
        assert options["setup"].get("barver") == b"3.259", options.get("setup")
        assert options["setup"].get("autoupdate") == b"0", "a user's setting survives the save"
        assert options["tip"].get("startup") == b"0"
        assert "width" in options["winstate"] and "state" in options["bars\\vexal"]
        profile = ini_sections(os.path.join(user, "vexal2.ini"))
        assert profile["user"].get("lastsitename") == url.encode(), profile
        assert profile["user"].get("isquickconnect") == b"1"
        assert oct(os.stat(user).st_mode & 0o777) == "0o700"
        print("ok")
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
