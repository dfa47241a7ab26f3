"""The program's windows found and driven through xdotool and xprop; a test that uses them
requires both (waits.require_tools)."""
import subprocess

from waits import wait_for


def xdo(program, *words):
    subprocess.run(["xdotool"] + [str(w) for w in words], env=program.env, timeout=10, check=True)


def give_focus(env, window, seconds=10):
    """Gives the window the keyboard and waits until the X server says it has it: the keys sent
    after that reach it (there is no window manager to give it)."""
    window = str(window)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, timeout=30, check=True)

    def focused():
        r = subprocess.run(["xdotool", "getwindowfocus"], env=env, capture_output=True, text=True, timeout=30)
        return r.stdout.strip() == window
    if not wait_for(focused, seconds):
        raise AssertionError("window %s did not take the keyboard" % window)


def focus_window(program, title, seconds=30):
    """Waits for a shown window whose title matches (a regular expression) and gives it the
    keyboard."""
    found = []

    def shown():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=program.env,
                           capture_output=True, text=True, timeout=10)
        found[:] = r.stdout.split()
        return bool(found)

    if not wait_for(shown, seconds):
        raise AssertionError("no window %r\n%s" % (title, program.program_log()))
    give_focus(program.env, found[-1])


def window_shown(pid, env, seconds=90):
    """Waits until the process shows a window, so that it has started its event loop."""
    return wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."],
                                           env=env, capture_output=True, timeout=30).returncode == 0, seconds)


def dialog_window(program):
    """The id of a visible dialog window of the program (xprop tells dialogs), "" when none shows."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(program.proc.pid), "--name", "."],
                           env=program.env, capture_output=True, text=True, timeout=30)
    for window in found.stdout.split():
        kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"], env=program.env,
                              capture_output=True, text=True, timeout=30)
        if "_NET_WM_WINDOW_TYPE_DIALOG" in kind.stdout:
            return window
    return ""


def user_time(env, window):
    """The window's _NET_WM_USER_TIME: the time of the last key or button press its program
    read, "" before the first."""
    r = subprocess.run(["xprop", "-id", str(window), "_NET_WM_USER_TIME"], env=env, capture_output=True,
                       text=True, timeout=30)
    return r.stdout.split("=", 1)[1].strip() if "=" in r.stdout else ""


def wait_heard(env, window, seconds=15):
    """Until the program of the window has read every event the X server sent it before now (a
    new place or size): a press of Shift, which nothing is bound to, reaches it after them, and
    the toolkit notes the press in the window's user time as it reads it. Gives the window the
    keyboard for it."""
    give_focus(env, window)
    before = user_time(env, window)
    subprocess.run(["xdotool", "key", "shift"], env=env, timeout=30, check=True)
    return wait_for(lambda: user_time(env, window) != before, seconds)
