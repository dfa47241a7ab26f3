#!/usr/bin/env python3
"""bbs:// links opened with Debian's xdg-open under a bare window manager (openbox on Xvfb, no
desktop named in XDG_CURRENT_DESKTOP), once the program has run, reach the program:

- the build's program registers a desktop entry of its own and makes it the default; xdg-open
  reads its Exec line, starts the program with the link, the running copy takes the link over
  and opens it (the session reaches the test BBS host), and xdg-open reports success;
- the program installed into a scratch prefix (on the data folders' search path and on PATH)
  leaves the installed vexal.desktop as the handler: the entry and default line that an older
  start left (its Exec quoted) go, and xdg-open reaches the program through the installed entry.
"""
import argparse
import os
import shutil
import subprocess
import tempfile

from processes import stop_all
from program import Context, Program
from testhost import start_test_host
from waits import skip, wait_for
from xserver import start_xvfb

# What tells xdg-open which desktop it runs on: none of it, so it takes its generic way.
DESKTOP_VARIABLES = ("XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                     "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "KDE_SESSION_VERSION")
BARE_DESKTOP = ["env"] + ["--unset=" + name for name in DESKTOP_VARIABLES]


def read(path):
    return open(path, errors="replace").read() if os.path.exists(path) else ""


def default_handler(program):
    """The bbs:// handler that the user's mimeapps.list names, None when it names none."""
    for line in read(os.path.join(program.work, "config", "mimeapps.list")).splitlines():
        if line.startswith("x-scheme-handler/bbs="):
            return line.split("=", 1)[1].split(";")[0]
    return None


def xdg_open(program, url):
    env = {k: v for k, v in program.program_env.items() if k not in DESKTOP_VARIABLES}
    # A link xdg-open could not hand to the program must not go to a browser instead.
    env["BROWSER"] = "false"
    return subprocess.run(["xdg-open", url], env=env, capture_output=True, text=True, timeout=120)


def open_link_through_xdg_open(ctx, program):
    result = xdg_open(program, ctx.url)
    assert result.returncode == 0, "xdg-open exited %d:\n%s%s\n%s" % (
        result.returncode, result.stdout, result.stderr, program.program_log())
    program.wait_opens(1)


def case_the_build_registers_its_own_entry(ctx):
    program = Program(ctx, "own-entry", wrap=BARE_DESKTOP)
    program.wait_shown()
    assert wait_for(lambda: default_handler(program) == "vexal-bbs.desktop", 30), \
        "no default handler: %r\n%s" % (default_handler(program), program.program_log())
    entry = read(os.path.join(program.work, "data", "applications", "vexal-bbs.desktop"))
    assert "\nExec=%s %%u\n" % ctx.args.vexal in entry, entry
    open_link_through_xdg_open(ctx, program)
    program.end()


def case_the_installed_entry_stays_the_handler(ctx, build):
    prefix = os.path.join(ctx.work, "prefix")
    result = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True,
                            text=True, timeout=600)
    assert result.returncode == 0, result.stdout + result.stderr
    vexal = os.path.join(prefix, "bin", "vexal")
    installed = Context(argparse.Namespace(vexal=vexal), ctx.work, ctx.procs, ctx.port, ctx.host_log,
                        ctx.display)

    def older_start(home):
        """What an older program left: its own entry, its Exec quoted, named the default."""
        work = os.path.dirname(home)
        os.makedirs(os.path.join(work, "data", "applications"))
        os.makedirs(os.path.join(work, "config"))
        with open(os.path.join(work, "data", "applications", "vexal-bbs.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Vexal\nExec=\"%s\" %%u\n"
                    "MimeType=x-scheme-handler/bbs;\nNoDisplay=true\n" % vexal)
        with open(os.path.join(work, "config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/bbs=vexal-bbs.desktop\n"
                    "[Added Associations]\nx-scheme-handler/bbs=vexal-bbs.desktop;\n")

    search = {"XDG_DATA_DIRS": os.path.join(prefix, "share") + ":/usr/local/share:/usr/share",
              "PATH": os.path.join(prefix, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin")}
    program = Program(installed, "installed", prepare=older_start, wrap=BARE_DESKTOP, extra_env=search)
    program.wait_shown()
    own = os.path.join(program.work, "data", "applications", "vexal-bbs.desktop")
    assert wait_for(lambda: not os.path.exists(own) and default_handler(program) is None, 30), \
        "the older entry stays: %s, default %r\n%s" % (os.path.exists(own), default_handler(program),
                                                       program.program_log())
    assert "vexal-bbs" not in read(os.path.join(program.work, "config", "mimeapps.list"))
    open_link_through_xdg_open(installed, program)
    program.end()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--case", help="run only the cases whose name contains this")
    args = parser.parse_args()
    missing = [t for t in ("Xvfb", "xdotool", "openbox", "xdg-open", "xdg-mime") if not shutil.which(t)]
    if missing:
        skip("not installed: " + ", ".join(missing))
    work = tempfile.mkdtemp(prefix="vexal-links-")
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        ready = os.path.join(work, "openbox-ready")
        # Openbox runs its start-up command once it manages the screen.
        procs.append(subprocess.Popen(BARE_DESKTOP + ["openbox", "--startup", "touch " + ready],
                                      env=dict(os.environ, DISPLAY=":%d" % display),
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: os.path.exists(ready), 30):
            raise AssertionError("openbox did not start")
        ctx = Context(args, work, procs, port, host_log, display)
        cases = [(case_the_build_registers_its_own_entry, ()),
                 (case_the_installed_entry_stays_the_handler, (args.build,))]
        for case, extra in cases:
            if args.case and args.case not in case.__name__:
                continue
            case(ctx, *extra)
            print("ok " + case.__name__)
        print("PASS")
    finally:
        stop_all(procs)
        if args.case:
            print("work kept in " + work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
