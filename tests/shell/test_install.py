#!/usr/bin/env python3
"""The program installs like a Linux program, and runs from where it was installed.

- `cmake --install` of this build into a scratch prefix puts the program, its Python host, the
  shipped files, a valid desktop entry with the "bbs" and "telnet" scheme handlers, the icons,
  the copyright file, the change log and the compressed man page (which names the prefix's
  shipped folder) in the freedesktop and Debian places;
- `cpack -G DEB` makes a Debian package whose dependencies name the Debian packages of the
  libraries the program links (Qt, Python, OpenCC, curl) and the Chinese faces it draws with;
- the package unpacked into a scratch root starts under Xvfb in a fresh data home, takes its
  shipped files from the installed share folder (a line added to the installed tips only shows
  there) and loads the installed Python host, and ends cleanly on SIGTERM.
"""
import argparse
import glob
import gzip
import os
import shutil
import subprocess
import tempfile

from processes import stop_all
from program import Context, Program
from testhost import start_test_host
from waits import skip, wait_for
from xserver import start_xvfb

INSTALLED = [
    "bin/vexal",
    "lib/*/vexal/libvexal_python.so",
    "share/vexal/Language/English.ini",
    "share/vexal/tips.txt",
    "share/vexal/mycmds.txt.example",
    "share/vexal/Address.bok.example",
    "share/vexal/scripts/globals.py",
    "share/applications/vexal.desktop",
    "share/icons/hicolor/48x48/apps/vexal.png",
    "share/man/man1/vexal.1.gz",
    "share/doc/vexal/copyright",
    "share/doc/vexal/changelog.gz",
]
# The Debian packages the program cannot start without.
DEPENDS = ["libqt6widgets6", "libqt6network6", "libpython3.11", "libopencc1.1", "libcurl4", "fonts-wqy-zenhei"]


def check(words, **kw):
    result = subprocess.run(words, capture_output=True, text=True, timeout=600, **kw)
    assert result.returncode == 0, "%s failed:\n%s%s" % (" ".join(words), result.stdout, result.stderr)
    return result.stdout


def check_tree(prefix, named_prefix=None):
    """The installed files under prefix; the man page names the shipped folder of named_prefix,
    the prefix the tree was installed for (a package's /usr), by default prefix itself."""
    missing = [rel for rel in INSTALLED if len(glob.glob(os.path.join(prefix, rel))) != 1]
    assert not missing, "not installed under %s: %s" % (prefix, missing)
    page = gzip.open(os.path.join(prefix, "share/man/man1/vexal.1.gz"), "rt").read()
    shipped = os.path.join(named_prefix or prefix, "share/vexal")
    assert "\n.I %s\n" % shipped in page and "@" not in page, "the man page names %s:\n%s" % (shipped, page)
    entry = os.path.join(prefix, "share/applications/vexal.desktop")
    if shutil.which("desktop-file-validate"):
        check(["desktop-file-validate", entry])
    text = open(entry).read()
    assert "MimeType=x-scheme-handler/bbs;x-scheme-handler/telnet;" in text, text
    assert "Exec=vexal %u" in text, text
    assert not glob.glob(os.path.join(prefix, "share/vexal/linux")), "the desktop sources stay out of the data"


def make_package(build, work):
    out = os.path.join(work, "package")
    check(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")])
    debs = glob.glob(os.path.join(out, "*.deb"))
    assert len(debs) == 1, "one package: %s" % debs
    fields = check(["dpkg-deb", "-f", debs[0], "Package", "Depends"])
    assert "Package: vexal" in fields, fields
    depends = fields.split("Depends:", 1)[1]
    missing = [name for name in DEPENDS if name not in depends]
    assert not missing, "the package's dependencies lack %s: %s" % (missing, depends)
    return debs[0]


def start_installed(args, work, root):
    """The unpacked program under Xvfb: its window shows, the installed tips reach the new data
    home, the installed Python host is the one it loads."""
    prefix = os.path.join(root, "usr")
    marker = "installed tips only\n"
    with open(os.path.join(prefix, "share/vexal/tips.txt"), "a") as tips:
        tips.write(marker)
    procs = []
    try:
        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        ctx = Context(argparse.Namespace(vexal=os.path.join(prefix, "bin/vexal")), work, procs, port,
                      host_log, display)
        started = Program(ctx, "installed", args=[ctx.url])
        started.wait_shown()
        started.wait_opens(1)
        module = glob.glob(os.path.join(prefix, "lib/*/vexal/libvexal_python.so"))[0]

        def module_loaded():
            try:
                return module in open("/proc/%d/maps" % started.proc.pid).read()
            except OSError:
                return False
        assert wait_for(module_loaded, 60), "the installed Python host is loaded\n" + started.program_log()
        copied = open(os.path.join(started.home, "tips.txt"), errors="replace").read()
        assert marker in copied, "the data home's tips come from the installed share folder"
        started.end()
    finally:
        stop_all(procs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    for tool in ("cpack", "dpkg-deb", "dpkg-shlibdeps", "Xvfb", "xdotool"):
        if not shutil.which(tool):
            skip("%s is not installed" % tool)

    work = tempfile.mkdtemp(prefix="vexal-install-")
    try:
        prefix = os.path.join(work, "prefix")
        check(["cmake", "--install", args.build, "--prefix", prefix])
        check_tree(prefix)

        deb = make_package(args.build, work)
        root = os.path.join(work, "root")
        check(["dpkg-deb", "-x", deb, root])
        check_tree(os.path.join(root, "usr"), "/usr")
        start_installed(args, work, root)
        print("ok")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
