#!/usr/bin/env python3
"""The build that ./run.sh makes gives a working garbled-text repair.

A scratch folder is configured with run.sh's own configure command, and the build tool lists
every command that run.sh's build command runs there for its target: the table "codech.frc"
must be made among them, beside the program. The table is then made there by that rule, the
program of this build is put beside it and started under Xvfb in a fresh data home without a
table of its own: "乱码纠错" must be enabled. Compiling the whole program a second time would
prove no more than the build tool's list does, at many minutes a run.
"""
import argparse
import os
import re
import shlex
import shutil
import subprocess
import tempfile

from processes import stop_all
from program import Context, Program, settle
from testhost import start_test_host
from waits import skip
from xserver import start_xvfb

REPAIR_COMMAND = 32789
SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def run_sh_commands():
    """run.sh's configure and build commands, as argument lists (output redirections dropped)."""
    commands = {}
    with open(os.path.join(SOURCE, "run.sh")) as script:
        for line in script:
            words = shlex.split(line, comments=True)
            words = [w for w in words if not w.startswith(">") and w != "2>&1"]
            if words[:2] == ["cmake", "-S"]:
                commands["configure"] = words
            elif words[:2] == ["cmake", "--build"]:
                commands["build"] = words
    assert set(commands) == {"configure", "build"}, "run.sh configures and builds with cmake: %r" % commands
    return commands


def in_folder(words, folder):
    """The command with its source as this tree and its build folder as the scratch one."""
    out = list(words)
    for flag, value in (("-S", SOURCE), ("-B", folder)):
        if flag in out:
            out[out.index(flag) + 1] = value
    if out[:2] == ["cmake", "--build"]:
        out[2] = folder
    return out


def check(words, **kw):
    result = subprocess.run(words, capture_output=True, text=True, timeout=600, **kw)
    assert result.returncode == 0, "%s failed:\n%s%s" % (" ".join(words), result.stdout, result.stderr)
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vexal", required=True)
    parser.add_argument("--bbshost", required=True)
    args = parser.parse_args()
    if not shutil.which("Xvfb"):
        skip("Xvfb is not installed")
    if not os.path.exists("/usr/lib/python3/dist-packages/jieba/dict.txt"):
        skip("python3-jieba is not installed: the build leaves the table out")

    work = tempfile.mkdtemp(prefix="vexal-runbuild-")
    procs = []
    try:
        scratch = os.path.join(work, "build")
        commands = run_sh_commands()
        check(in_folder(commands["configure"], scratch))
        # Every command that run.sh's build would run for its target, as the build tool lists them.
        words = commands["build"]
        target = words[words.index("--target") + 1]
        planned = check([shutil.which("ninja") or "ninja", "-C", scratch, "-t", "commands", target])
        program = re.search(r" -o (\S*\bvexal) ", planned)
        assert program, "run.sh's build links the program"
        table = re.search(r"make_codech_frc\.py (\S*codech\.frc) ", planned)
        assert table, "run.sh's build makes the repair table"
        program_dir = os.path.join(scratch, os.path.dirname(program.group(1)))
        assert os.path.dirname(table.group(1)) == program_dir, \
            "the table %s lies beside the program %s" % (table.group(1), program.group(1))

        # The table by the scratch build's own rule; this build's program beside it.
        check(["cmake", "--build", scratch, "--target", os.path.relpath(table.group(1), scratch)])
        assert os.path.getsize(table.group(1)) == 131072
        binary = os.path.join(program_dir, "vexal")
        shutil.copy2(args.vexal, binary)

        host_log = os.path.join(work, "host.log")
        port = start_test_host(args.bbshost, ["--no-login", "--log", host_log], procs)
        display = start_xvfb(shutil.which("Xvfb"), procs)
        ctx = Context(argparse.Namespace(vexal=binary), work, procs, port, host_log, display)
        started = Program(ctx, "repair", args=[ctx.url])
        started.wait_opens(1)
        settle(1.0)
        dump = started.end()
        assert not os.path.exists(os.path.join(started.home, "codech.frc")), "the data home holds no table"
        enabled, text = dump.actions[REPAIR_COMMAND]
        assert enabled, "%s is enabled with the table beside the program" % text
        print("ok")
    finally:
        stop_all(procs)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
