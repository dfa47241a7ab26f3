#!/usr/bin/env python3
"""Runs the system telnet server on a loopback port for the session socket's tests.

The server program only speaks on an accepted socket (it is made for a super-server), so this
script is that super-server, limited to one loopback address: it listens on HOST at a free port,
prints the port on the first line of its output, and hands each accepted connection to the
telnet server as its standard input and output. It ends by itself after LIFETIME seconds.

usage: telnetd-peer.py HOST LOGIN_PROGRAM [LIFETIME]
"""
import os
import signal
import socket
import sys
import time

TELNETD_CANDIDATES = ("/usr/sbin/telnetd", "/usr/sbin/in.telnetd", "/usr/libexec/telnetd")


def main():
    host, login = sys.argv[1], sys.argv[2]
    lifetime = float(sys.argv[3]) if len(sys.argv) > 3 else 60.0
    telnetd = next((p for p in TELNETD_CANDIDATES if os.access(p, os.X_OK)), None)
    if telnetd is None:
        print("no telnet server installed", file=sys.stderr)
        return 2
    family = socket.AF_INET6 if ":" in host else socket.AF_INET
    server = socket.socket(family, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((host, 0))
    server.listen(4)
    print(server.getsockname()[1], flush=True)
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    deadline = time.monotonic() + lifetime
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return 0
        server.settimeout(left)
        try:
            conn, _ = server.accept()
        except socket.timeout:
            return 0
        if os.fork() == 0:
            server.close()
            for fd in (0, 1, 2):
                os.dup2(conn.fileno(), fd)
            os.execv(telnetd, [telnetd, "-h", "-E", login])
        conn.close()


if __name__ == "__main__":
    sys.exit(main())
