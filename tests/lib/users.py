"""A second local user for the tests that need one (made when the test runs as root), and
datagrams sent as that user."""
import os
import pwd
import shutil
import subprocess
import sys


PEER_USER = "vexal-ctl-peer"

# Sends one datagram to a Unix socket and says what it met.
SEND = r"""
import socket, sys
u = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
try:
    u.sendto(bytes.fromhex(sys.argv[2]), sys.argv[1])
    print("reached", flush=True)
except OSError as e:
    print("refused %s" % e.strerror, flush=True)
"""


def peer_user():
    """A second local user for the test (root only), as (uid, gid); None when there is none."""
    if os.getuid() != 0 or not shutil.which("setpriv"):
        return None
    try:
        pw = pwd.getpwnam(PEER_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", PEER_USER],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            pw = pwd.getpwnam(PEER_USER)
        except KeyError:
            return None
    return pw.pw_uid, pw.pw_gid


def as_peer(peer):
    """The command prefix that runs a program as the second user."""
    uid, gid = peer
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups", "--"]


def send_as(peer, path, data):
    """What the second user's datagram to the socket at path met: "reached" or "refused ..."."""
    r = subprocess.run(as_peer(peer) + [sys.executable, "-c", SEND, path, data.hex()], capture_output=True,
                       text=True, timeout=30, cwd="/")
    return r.stdout.strip()
