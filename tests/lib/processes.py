"""The processes a test started, ended in an orderly way."""
import signal
import subprocess
import time


def stop_all(procs):
    """Ends the processes newest first, each asked to end before it is killed, so an X server
    removes its lock and socket."""
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def end_by_sigterm(proc, log_text):
    """Ends the program as a session manager does and asserts a clean exit; log_text() gives its
    log for the message."""
    proc.send_signal(signal.SIGTERM)
    try:
        code = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program did not end within 60 s of SIGTERM")
    assert code == 0, "exit code %d\n%s" % (code, log_text())


def kill_at(proc, seconds_after):
    """Kills the process outright `seconds_after` the caller's moment (a request just sent): a
    test that cuts a process off at several points of its work names the point this way. The
    time is what the test varies, not a wait for anything."""
    time.sleep(seconds_after)
    proc.kill()
    proc.wait()
