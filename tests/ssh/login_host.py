#!/usr/bin/env python3
"""Stands in for a BBS behind sshd: greets in GBK with the log-in marker, echoes lines,
and says "logout" when it reads "bye"."""
import os
import sys

out = sys.stdout.buffer
out.write("欢迎光临\r\n上次连线时间: 2026-12-15\r\n".encode("gbk"))
out.write(("size:%s\r\n" % os.popen("stty size 2>/dev/null").read().strip()).encode())
out.write(("term:%s\r\n" % os.environ.get("TERM", "")).encode())
out.flush()
for raw in sys.stdin.buffer:
    line = raw.rstrip(b"\r\n")
    if line == b"bye":
        out.write(b"logout\n")  # the pty makes it CR LF
        out.flush()
        break
    out.write(b"echo:" + line + b"\r\n")
    out.flush()
