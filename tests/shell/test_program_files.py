#!/usr/bin/env python3
"""End to end: what the real program (under Xvfb, against the scripted test BBS host) does with
what it finds at the names of the files it writes.

- the script logs (temp/python.log, temp/pyerr.log) and the packet log (temp/ansilog.vxt),
  planted as a link to a file of the user's, a dangling link or a FIFO: each log is written in a
  file of its own put in the planted thing's place; the linked file keeps its bytes and its
  mode, nothing appears where the dangling link points, and the scripts start at once;
- the per-user file user/vexal2.ini as a link (to a file of the user's, or dangling) is replaced
  at the exit, never written through; the settings file user/Vexal.ini kept as a link into a
  dotfiles folder is written through it, the link and the target's mode staying as they were;
- settings and profile files far larger than any real one are not read, said in the log, and
  left byte for byte as they were;
- the temporaries that writes killed in an earlier run left in the data folder are gone once
  the next start is up, but for one that a write going on elsewhere holds;
- a datagram too long for the control channel is not acted on, and a box says what was cut; a
  flood of addresses that cannot be opened shows one box at a time.
"""
import argparse
import fcntl
import hashlib
import os
import socket
import stat
import struct
import subprocess

from inifile import ini_sections
from program import Program, run_cases, settle
from waits import require_tools, wait_for
from xdo import xdo

KEPT = b"a file of the user's\n"


def plant(home, rel, kind):
    """Puts a link to a file of the user's ("link"), a dangling link or a FIFO at a name of the
    data home; the victim files lie beside the home, in the start's own folder."""
    path = os.path.join(home, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    outside = os.path.dirname(home)
    if kind == "link":
        victim = os.path.join(outside, "victim-" + os.path.basename(rel))
        with open(victim, "wb") as f:
            f.write(KEPT)
        os.chmod(victim, 0o644)
        os.symlink(victim, path)
    elif kind == "dangling":
        os.symlink(os.path.join(outside, "nowhere-" + os.path.basename(rel)), path)
    else:
        os.mkfifo(path)


def planted_things_untouched(program, rel, kind):
    outside = os.path.dirname(program.home)
    name = os.path.basename(rel)
    if kind == "link":
        victim = os.path.join(outside, "victim-" + name)
        with open(victim, "rb") as f:
            assert f.read() == KEPT, "%s: the linked file was written" % rel
        assert stat.S_IMODE(os.stat(victim).st_mode) == 0o644, "%s: the linked file's mode changed" % rel
    elif kind == "dangling":
        assert not os.path.lexists(os.path.join(outside, "nowhere-" + name)), \
            "%s: a file appeared where the dangling link points" % rel


def regular_file_holding(path, text):
    if not os.path.lexists(path) or not stat.S_ISREG(os.lstat(path).st_mode):
        return False
    with open(path, "rb") as f:
        return text in f.read()


LOGGING_SCRIPT = b"""from Vexal import *
print("globals imported")
def OnVexalStart():
    SetScriptInfo(" start said")
"""

LOGS = ("temp/python.log", "temp/pyerr.log", "temp/ansilog.vxt")
# What each log holds once the run got going: the script's print, its status text, a packet.
LOG_TEXT = {"temp/python.log": b"globals imported", "temp/pyerr.log": b" start said",
            "temp/ansilog.vxt": b"RECV"}


def case_logs_replace_what_was_planted_at_their_names(ctx):
    kinds = ("link", "dangling", "fifo")
    for run in range(len(kinds)):
        planted = {rel: kinds[(run + i) % len(kinds)] for i, rel in enumerate(LOGS)}

        def prepare(home):
            for rel, kind in planted.items():
                plant(home, rel, kind)
        program = Program(ctx, "logs-%d" % run, args=[ctx.url], options=b"PythonLog=1\r\nAnsiLog=1\r\n",
                          files={"script/globals.py": LOGGING_SCRIPT}, prepare=prepare)
        program.wait_opens(1)
        for rel in LOGS:
            path = os.path.join(program.home, rel)
            if not wait_for(lambda: regular_file_holding(path, LOG_TEXT[rel]), 30):
                raise AssertionError("%s (planted: %s) is not the log\n%s" % (rel, planted[rel], program.program_log()))
        dump = program.end()
        assert "python" in dump.panes[118][1] or "start said" in dump.panes[118][1], dump.panes[118]
        for rel, kind in planted.items():
            planted_things_untouched(program, rel, kind)


def case_profile_links_are_replaced_and_the_settings_link_kept(ctx):
    dotfiles = {}

    def prepare_link(home):
        plant(home, "user/vexal2.ini", "link")
        # The settings file kept in a dotfiles folder, readable by others as the user made it.
        folder = os.path.join(os.path.dirname(home), "dotfiles")
        os.makedirs(folder)
        kept = os.path.join(folder, "Vexal.ini")
        os.rename(os.path.join(home, "user", "Vexal.ini"), kept)
        os.chmod(kept, 0o644)
        os.symlink(kept, os.path.join(home, "user", "Vexal.ini"))
        dotfiles["kept"] = kept

    for name, prepare, kind in (("profile-link", prepare_link, "link"),
                                ("profile-dangling", lambda home: plant(home, "user/vexal2.ini", "dangling"), "dangling")):
        program = Program(ctx, name, args=[ctx.url], prepare=prepare)
        program.wait_opens(1)
        program.wait_shown()
        program.end()
        profile = os.path.join(program.user, "vexal2.ini")
        assert regular_file_holding(profile, b"[User]"), "%s: the profile was not written in its own file" % name
        planted_things_untouched(program, "user/vexal2.ini", kind)
        settings = os.path.join(program.user, "Vexal.ini")
        if kind == "link":
            assert os.path.islink(settings), "the settings link was replaced"
            assert regular_file_holding(dotfiles["kept"], b"TermWidth="), "the settings were not saved through the link"
            assert stat.S_IMODE(os.stat(dotfiles["kept"]).st_mode) == 0o644, "the settings file's mode changed"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def case_files_larger_than_any_settings_file_are_left_as_they_are(ctx):
    padding = b";" * (9 << 20)   # more than any settings file holds

    def prepare(home):
        with open(os.path.join(home, "user", "Vexal.ini"), "ab") as f:
            f.write(padding)
        with open(os.path.join(home, "user", "vexal2.ini"), "wb") as f:
            f.write(ctx.last_site_profile() + padding)
    program = Program(ctx, "oversize", prepare=prepare)
    files = [os.path.join(program.user, name) for name in ("Vexal.ini", "vexal2.ini")]
    before = [digest(path) for path in files]
    program.wait_shown()
    for path in files:
        if not wait_for(lambda: path + " is larger than" in program.program_log(), 30):
            raise AssertionError("%s: not said in the log\n%s" % (path, program.program_log()))
    program.end()
    assert [digest(path) for path in files] == before, "a file that was too large was written"
    assert program.opens() == 0, "the last site of a profile that was not read was opened"


def case_temporaries_of_killed_writes_go_at_the_next_start(ctx):
    left = ["user/Vexal.ini.tmpAb12Cd", "user/vexal2.ini.tmpCd34Ef", "user/Address.bok.tmpGh56Ij",
            "temp/python.log.tmpKl78Mn", "mycmds.txt.tmpOp90Qr"]
    held = "user/Vexal.ini.tmpHeld00"   # a write going on in another copy
    kept = ["user/notes.tmp", "user/Vexal.ini.tmpAb12Cd.keep"]
    holder = []

    def prepare(home):
        for rel in left + [held] + kept:
            os.makedirs(os.path.dirname(os.path.join(home, rel)), exist_ok=True)
            with open(os.path.join(home, rel), "wb") as f:
                f.write(b"[Setup]\r\nhalf a fi")
        fd = os.open(os.path.join(home, held), os.O_RDWR)
        fcntl.flock(fd, fcntl.LOCK_EX)
        holder.append(fd)
    program = Program(ctx, "left-temporaries", prepare=prepare)
    try:
        program.wait_shown()
        gone = lambda: not any(os.path.exists(os.path.join(program.home, rel)) for rel in left)
        if not wait_for(gone, 30):
            still = [rel for rel in left if os.path.exists(os.path.join(program.home, rel))]
            raise AssertionError("left after the start is up: %r\n%s" % (still, program.program_log()))
        program.end()
        for rel in [held] + kept:
            assert os.path.exists(os.path.join(program.home, rel)), "%s was removed" % rel
    finally:
        os.close(holder[0])


def channel(program):
    port = int(ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"]["controlport"])
    return os.path.join(program.work, "vexal-%d.ctl" % port)


def send(path, datagrams):
    """Sends the datagrams as the user's own processes do; a copy that stops reading (its
    queue full) ends the sending."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as sock:
        sock.settimeout(10)
        for datagram in datagrams:
            try:
                sock.sendto(datagram, path)
            except (socket.timeout, BlockingIOError):
                return False
    return True


def dialogs(program):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid), "--name", "."],
                           env=program.env, capture_output=True, text=True, timeout=30)
    shown = []
    for window in found.stdout.split():
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], env=program.env,
                              capture_output=True, text=True, timeout=30)
        if "_NET_WM_WINDOW_TYPE_DIALOG" in kind.stdout:
            shown.append(window)
    return shown


def close_box(program, box):
    for _ in range(3):
        xdo(program, "windowfocus", "--sync", box)
        xdo(program, "key", "Return")
        if wait_for(lambda: not dialogs(program), 10):
            return
    raise AssertionError("the box did not close\n" + program.program_log())


OPEN_ADDRESS = 16


def address_datagram(address):
    return struct.pack("<I", OPEN_ADDRESS) + address


def case_long_datagrams_and_floods_of_them(ctx):
    program = Program(ctx, "datagrams")
    program.wait_shown()
    path = channel(program)
    assert wait_for(lambda: os.path.exists(path), 30), "no control channel at " + path

    # Addresses that cannot be opened, many at once: one box, the rest counted in the log.
    flood = [address_datagram(b"bbs://10.0.0.%d:99999" % (i % 250)) for i in range(200)]
    assert send(path, flood), "the copy stopped reading its channel\n" + program.program_log()
    assert wait_for(lambda: dialogs(program), 30), "no box about the addresses\n" + program.program_log()
    settle()
    shown = dialogs(program)
    assert len(shown) == 1, "%d boxes at once\n%s" % (len(shown), program.program_log())
    close_box(program, shown[0])
    assert wait_for(lambda: "more such messages" in program.program_log(), 10), program.program_log()
    settle()
    assert not dialogs(program), "a box came after the flood was told\n" + program.program_log()

    # An address longer than the channel takes: said as cut, never opened.
    long_address = b"bbs://" + b"a." * 2500 + b"example.org"
    assert send(path, [address_datagram(long_address)])
    assert wait_for(lambda: dialogs(program), 30), "no box about the cut address\n" + program.program_log()
    said = program.program_log()
    assert "%d 字节" % (4 + len(long_address)) in said and "bbs://a.a." in said, said
    close_box(program, dialogs(program)[0])
    dump = program.end()
    assert not dump.rows, "a session was opened for a cut address"


CASES = [case_logs_replace_what_was_planted_at_their_names,
         case_profile_links_are_replaced_and_the_settings_link_kept,
         case_files_larger_than_any_settings_file_are_left_as_they_are,
         case_temporaries_of_killed_writes_go_at_the_next_start,
         case_long_datagrams_and_floods_of_them]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()

    require_tools("Xvfb", "xdotool", "xprop")
    run_cases(args, CASES, ["--no-login"], "vexal-files-")


if __name__ == "__main__":
    main()
