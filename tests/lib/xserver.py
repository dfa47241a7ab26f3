"""A private X server (Xvfb) on a display of its own."""
import os
import socket
import subprocess

from waits import skip, wait_for


def lock_owner(n):
    try:
        with open("/tmp/.X%d-lock" % n) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def server_answers(n):
    probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        probe.connect("/tmp/.X11-unix/X%d" % n)
        return True
    except OSError:
        return False
    finally:
        probe.close()


def free_display():
    """A display number with neither a lock nor a socket. A stale lock of a server that was
    killed outright is left alone: two servers taking over the same stale lock can both believe
    they won. Each test starts at its own place in a wide range, so that tests started together
    seldom try the same number."""
    span = 400
    first = os.getpid() % span
    for i in range(span):
        n = 90 + (first + i) % span
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    return None


def start_xvfb(xvfb, procs, screen="1280x800x24", extra=()):
    """Starts Xvfb on a free display (its process joins procs) and returns the display number;
    skips the test when none starts. Another test may take the same number between the look and
    the start, so a few numbers are tried. The server never resets: by default it resets each
    time its last client leaves, and a client that connects during the reset may be refused,
    which happens between two starts of the program or two xdotool calls on a busy machine.
    extra: more arguments of the server."""
    for _attempt in range(5):
        candidate = free_display()
        if candidate is None:
            break
        command = [xvfb, ":%d" % candidate, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"] + list(extra)
        server = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Up when the lock is this server's and its socket answers: a stale socket file of a
        # killed server may still lie there, and another test may have won the same number.
        if wait_for(lambda: server.poll() is not None or
                    (lock_owner(candidate) == server.pid and server_answers(candidate)), 20) \
                and server.poll() is None:
            procs.append(server)
            return candidate
        server.kill()
        server.wait()
    skip("Xvfb did not start")
