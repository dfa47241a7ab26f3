# The script threads' runner, run by the Python host as the module _vexal_runner; the build
# makes it part of the host (script/ScriptRunnerSource.h), so no file of it is needed at run time.
# Scripts run on threading threads: those can be joined, which is what lets shut-down wait a
# bounded time for them and finalise only when none is left.
import sys, threading, importlib
import Vexal

_local = threading.local()
_threads = set()
_lock = threading.Lock()
_log = None
_path_entry = None


class ScriptArgv(list):
    """sys.argv as each script thread sees it: its own session serial in item 0."""
    def _cur(self):
        own = getattr(_local, 'argv', None)
        return own if own is not None else list(list.__iter__(self))
    def __getitem__(self, i): return self._cur()[i]
    def __len__(self): return len(self._cur())
    def __iter__(self): return iter(self._cur())
    def __contains__(self, x): return x in self._cur()
    def __eq__(self, other): return self._cur() == other
    def __ne__(self, other): return self._cur() != other
    def __repr__(self): return repr(self._cur())
    __str__ = __repr__
    __hash__ = None
    def copy(self): return list(self._cur())
    def index(self, *a): return self._cur().index(*a)
    def count(self, x): return self._cur().count(x)


sys.argv = ScriptArgv([''])


def _report(ns, text):
    fn = ns.get('SetScriptInfo', Vexal.SetScriptInfo)
    fn(text)


def _work(kind, source, serial, ns, err_prefix, done_text):
    _local.argv = [str(serial)]
    try:
        try:
            if kind == 0:
                with open(source, 'rb') as f:
                    code = compile(f.read(), source, 'exec')
            else:
                code = compile(source.decode('gbk'), '<script>', 'exec')
            exec(code, ns)
        except SystemExit:
            pass
        except BaseException:
            # Imported only for a failing script: its modules (re, tokenize, enum, ...) are
            # resident memory from then on.
            import traceback
            kind, error, tb = sys.exc_info()
            # The traceback starts at the script: this runner's own frame means nothing to
            # its writer. The log gets all of it, the one-line script pane the last line.
            text = ''.join(traceback.format_exception(kind, error, tb.tb_next if tb else None))
            try:
                sys.stderr.write(text)
                sys.stderr.flush()
            except Exception:
                pass
            last = traceback.format_exception_only(kind, error)[-1].strip()
            try:
                _report(ns, err_prefix + last.encode('gbk', 'backslashreplace'))
            except BaseException:
                pass
            return
        # A script whose last word was a text of its own keeps it in the pane.
        try:
            if not _info_shown():
                _report(ns, done_text)
        except BaseException:
            pass
    finally:
        with _lock:
            _threads.discard(threading.current_thread())
        _ended()


def start(kind, source, serial, ns, err_prefix, done_text):
    t = threading.Thread(target=_work, name='vexal-script', daemon=True,
                         args=(kind, source, serial, ns, err_prefix, done_text))
    with _lock:
        _threads.add(t)
    t.start()


def _others():
    # Every other thread that runs Python code: script threads and threads they started.
    me = threading.get_ident()
    return [i for i in sys._current_frames() if i != me]


def stop_all(timeout):
    # First a grace period in which scripts woken by the closed gate end by themselves, then
    # SystemExit is raised in every thread still running Python code, then the rest of the
    # time. Returns how many are left.
    import time
    deadline = time.monotonic() + timeout

    def wait_until(end):
        with _lock:
            threads = list(_threads)
        for t in threads:  # joined: their thread states are gone, not only their code
            t.join(max(0.0, end - time.monotonic()))
        while _others() and time.monotonic() < end:
            time.sleep(0.01)

    wait_until(deadline - timeout / 2)
    for ident in _others():
        _async_exit(ident)
    wait_until(deadline)
    return len(_others())


def threads_left():
    return len(_others())


def raise_exit():
    for ident in _others():
        _async_exit(ident)


def set_log(fd):
    # fd: the log, opened (private, and never through what was planted at its name) by the
    # host; None sends the output back where the program's own goes.
    global _log
    old = _log
    if fd is None:
        _log = None
        sys.stdout, sys.stderr = sys.__stdout__, sys.__stderr__
    else:
        _log = open(fd, 'w', encoding='gbk', errors='backslashreplace', buffering=1)
        sys.stdout = sys.stderr = _log
    if old is not None:
        old.close()


def set_script_dir(path):
    global _path_entry
    if _path_entry is not None and _path_entry in sys.path:
        sys.path.remove(_path_entry)
    _path_entry = path
    sys.path.insert(0, path)


def install_stop_signal(signum):
    import signal
    signal.signal(signum, _stop_signal)


def load_globals():
    sys.modules.pop('globals', None)
    importlib.invalidate_caches()
    return importlib.import_module('globals')
