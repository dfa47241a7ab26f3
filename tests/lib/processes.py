"""The processes a test started, ended in an orderly way."""
import subprocess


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
