"""Completed writes of the files in a folder, seen through inotify."""
import ctypes
import ctypes.util
import os
import struct
import time


IN_MOVED_TO = 0x80


IN_CLOSE_WRITE = 0x08


class FileWrites:
    """Counts completed writes (renames into place, closed writes) per file name in a folder."""

    def __init__(self, folder):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc = libc
        self.fd = libc.inotify_init1(os.O_NONBLOCK)
        if self.fd < 0:
            raise OSError(ctypes.get_errno(), "inotify_init1")
        if libc.inotify_add_watch(self.fd, folder.encode(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0:
            raise OSError(ctypes.get_errno(), "inotify_add_watch")
        self.events = []

    def drain(self):
        while True:
            try:
                data = os.read(self.fd, 65536)
            except BlockingIOError:
                return
            offset = 0
            while offset < len(data):
                _wd, mask, _cookie, length = struct.unpack_from("iIII", data, offset)
                name = data[offset + 16:offset + 16 + length].rstrip(b"\0").decode(errors="replace")
                self.events.append((time.time(), mask, name))
                offset += 16 + length

    def writes_after(self, moment, name):
        """Each atomic save is a rename onto the name; a direct write is a closed write."""
        self.drain()
        renames = [e for e in self.events if e[0] >= moment and e[2] == name and e[1] & IN_MOVED_TO]
        direct = [e for e in self.events if e[0] >= moment and e[2] == name and e[1] & IN_CLOSE_WRITE]
        return len(renames) + len(direct)
