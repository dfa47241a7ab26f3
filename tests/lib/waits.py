"""Waiting for what a test watches, and leaving a test out when its tools are missing."""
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
