#!/usr/bin/env python3
"""End to end: what the real program (under Xvfb, against the scripted test BBS host) does with
what it finds at the names of the files it writes.

- the script logs (temp/python.log, temp/pyerr.log) and the packet log (temp/ansilog.vxt),
  planted as a link to a file of the user's, a dangling link or a FIFO: each log is written in a
  file of its own put in the planted thing's place; the linked file keeps its bytes and its
  mode, nothing appears where the dangling link points, and the scripts start at once;
- the per-user file user/vexal2.ini as a link (to a file of the user's, or dangling) is replaced
  at the exit, never written through; the settings file user/Vexal.ini kept as a link into a
  dotfiles folder is written through it, the link and the target's mode staying as they were.
"""
import argparse
import os
import stat

from program import Program, run_cases
from waits import require_tools, wait_for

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


CASES = [case_logs_replace_what_was_planted_at_their_names,
         case_profile_links_are_replaced_and_the_settings_link_kept]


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
