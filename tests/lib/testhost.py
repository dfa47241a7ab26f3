"""The scripted test BBS host (tests/bbshost/bbshost.py) run on a loopback port."""
import os
import select
import subprocess
import sys
import time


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


def start_test_host(bbshost, extra, procs):
    """Starts the test BBS host on a free port (its process joins procs) and returns the port."""
    host = subprocess.Popen([sys.executable, bbshost, "--port", "0", "--idle-timeout", "120"] + extra,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    procs.append(host)
    port = listening_port(host, HOST_LISTEN_SECONDS)
    if not port:
        raise AssertionError("the test BBS host did not start")
    return port


def host_lines(host_log, kind):
    """The test host's log lines of one kind of event."""
    if not os.path.exists(host_log):
        return []
    with open(host_log, errors="replace") as f:
        return [line.rstrip("\n") for line in f if (" %s " % kind) in line]
