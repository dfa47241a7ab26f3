#!/usr/bin/env python3
"""End to end: the real program (under Xvfb, against the scripted test BBS host) where its runtime
folder is not the user's own starts without any box, says once in its log which folder of the
user's own it uses instead, and another local user's datagrams stay refused there.

- $XDG_RUNTIME_DIR another user's (kept after su), open to others (0755), or a link: the copies
  meet in "vexal-<uid>" of the temporary folder, so a second start still hands its address over
  (tried in the first of these cases);
- no $XDG_RUNTIME_DIR, and "vexal-<uid>" in the temporary folder made first by another user (a
  folder, a link, a file): a fresh private folder of this copy's own, gone once it ends.

The cases that need a second local user run as root only (one is made for the test).
"""
import argparse
import os
import re
import shutil
import stat
import subprocess

from program import Program, run_cases
from users import peer_user, send_as
from waits import skip, wait_for
from xdo import dialog_window
from inifile import ini_sections

BOSS_KEY = b"\x01\x00\x00\x00"


def owned_by(path, peer):
    os.lchown(path, peer[0], peer[1])


def private_folder(path):
    os.mkdir(path, 0o700)
    os.chmod(path, 0o700)
    return path


def xdg_of_another_user(place, peer):
    owned_by(private_folder(os.path.join(place, "runtime")), peer)


def xdg_open_to_others(place, _peer):
    os.chmod(private_folder(os.path.join(place, "runtime")), 0o755)


def xdg_a_link(place, _peer):
    os.symlink(private_folder(os.path.join(place, "mine")), os.path.join(place, "runtime"))


def usual_folder(place):
    return os.path.join(place, "tmp", "vexal-%d" % os.getuid())


def tmp_folder_of_another_user(place, peer):
    owned_by(private_folder(usual_folder(place)), peer)


def tmp_link_of_another_user(place, peer):
    os.symlink(private_folder(os.path.join(place, "mine")), usual_folder(place))
    owned_by(usual_folder(place), peer)


def tmp_file_of_another_user(place, peer):
    with open(usual_folder(place), "wb"):
        pass
    owned_by(usual_folder(place), peer)


# (name, what is planted, whether it needs a second user, whether $XDG_RUNTIME_DIR names the
# planted folder, whether a second start meets the first)
CASES = [
    ("xdg-another-users", xdg_of_another_user, True, True, True),
    ("xdg-open-to-others", xdg_open_to_others, False, True, True),
    ("xdg-a-link", xdg_a_link, False, True, True),
    ("tmp-another-users-folder", tmp_folder_of_another_user, True, False, False),
    ("tmp-another-users-link", tmp_link_of_another_user, True, False, False),
    ("tmp-another-users-file", tmp_file_of_another_user, True, False, False),
]


def planted_listing(place, names_xdg):
    """What was planted, and all under it (links not followed)."""
    found = []
    for top in [os.path.join(place, "runtime"), os.path.join(place, "mine")] + \
            ([] if names_xdg else [usual_folder(place)]):
        if os.path.lexists(top):
            found.append(top)
        for root, dirs, files in os.walk(top):
            found += [os.path.join(root, n) for n in dirs + files]
    return sorted(found)


def replacement_named(program):
    """The folder the log says the program uses instead; the log says it once."""
    said = re.findall(r"Vexal: .*using (/\S+) instead", program.program_log())
    assert len(said) == 1, "the log says once which folder is used:\n" + program.program_log()
    return said[0]


def expect_private(folder, planted):
    st = os.lstat(folder)
    assert stat.S_ISDIR(st.st_mode) and st.st_uid == os.getuid() and stat.S_IMODE(st.st_mode) == 0o700, \
        "%s: %o owned by %d" % (folder, st.st_mode, st.st_uid)
    assert folder not in planted, folder


def started_without_box(program):
    """Waits until the start has shown either its main window or a box; asserts the first."""
    def windows():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid)],
                           env=program.env, capture_output=True, text=True, timeout=10)
        return r.stdout.split()
    wait_for(lambda: windows() or program.proc.poll() is not None, 60)
    assert windows() and not dialog_window(program), "a box or no window at the start\n" + program.program_log()


def case_runtime_folder_not_the_users_own(ctx):
    peer = peer_user()
    handed_over = []  # one case is enough to see a second start find the first
    for name, plant, needs_peer, names_xdg, meets in CASES:
        if needs_peer and not peer:
            print("NOTE: not root or no setpriv: %s is left out" % name)
            continue
        place = os.path.join(ctx.work, name)
        environment = {"XDG_RUNTIME_DIR": os.path.join(place, "runtime") if names_xdg else None,
                       "TMPDIR": os.path.join(place, "tmp")}

        def prepare(home):
            os.mkdir(environment["TMPDIR"])
            os.chmod(environment["TMPDIR"], 0o1777)
            plant(place, peer)
        program = Program(ctx, name, prepare=prepare, extra_env=environment)
        planted = planted_listing(place, names_xdg)
        started_without_box(program)
        folder = replacement_named(program)
        expect_private(folder, planted)
        if meets:
            assert folder == usual_folder(place), folder
        port = int(ini_sections(os.path.join(program.user, "Vexal.ini"))["setup"]["controlport"])
        channel = os.path.join(folder, "vexal-%d.ctl" % port)
        assert stat.S_ISSOCK(os.lstat(channel).st_mode), channel
        if peer:
            met = send_as(peer, channel, BOSS_KEY)
            assert met.startswith("refused"), "%s: another user's datagram %s" % (name, met)
        if meets and not handed_over:
            handed_over.append(name)
            second = Program(ctx, name + "-second", again=program, args=[ctx.url], extra_env=environment)
            program.wait_opens(1)
            second.proc.wait(timeout=30)
            second.log.close()
            assert program.proc.poll() is None, "the first copy ended\n" + program.program_log()
        program.end()
        assert planted_listing(place, names_xdg) == planted, "%s: nothing is made where it was planted" % name
        if not meets:
            assert not os.path.lexists(folder), "%s: the copy's own folder is left behind" % name


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--xshot")
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool") or not shutil.which("xprop"):
        skip("Xvfb, xdotool or xprop is not installed")
    run_cases(args, [case_runtime_folder_not_the_users_own], ["--no-login"], "vexal-runtime-")


if __name__ == "__main__":
    main()
