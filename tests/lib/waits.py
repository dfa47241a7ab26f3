"""Waiting for what a test watches, and leaving a test out when its tools are missing.

A test waits for a condition, never a fixed time; the one fixed pause is
`nothing_happens_for`, before a check that something did not happen."""
import shutil
import sys
import time


# The exit code that the test registration counts as skipped: a test that cannot run here
# must not pass without testing.
SKIPPED = 77


def skip(message):
    print("SKIP: " + message)
    sys.exit(SKIPPED)


def require_tools(*names):
    """Skips the test unless every named program is on the PATH."""
    missing = [name for name in names if not shutil.which(name)]
    if missing:
        skip("not installed: " + ", ".join(missing))


def wait_for(predicate, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if predicate():
            return True
        time.sleep(0.1)
    return predicate()


def wait_steady(read, seconds, steady=0.5):
    """Until read() gives the same value, one that is not empty, for `steady` seconds on end
    (a window that has found its place, a picture that stopped changing); that value, or None
    when it did not hold still within `seconds`."""
    end = time.time() + seconds
    value, since = read(), time.time()
    while time.time() < end:
        time.sleep(0.1)
        now = read()
        if now != value:
            value, since = now, time.time()
        elif value and time.time() - since >= steady:
            return value
    return None


def nothing_happens_for(seconds):
    """The time a test gives something that must not happen to show itself, before it checks
    that it did not: the only fixed wait a test makes."""
    time.sleep(seconds)
