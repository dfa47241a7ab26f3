#!/usr/bin/env python3
"""A hostile host behind sshd: logs in, pauses the screen as long as it may, then floods it
with numbered lines and a last line "END", and waits for the client to leave."""
import sys

out = sys.stdout.buffer
out.write("上次连线时间: 2026-12-16\r\n".encode("gbk"))
out.flush()
out.write(b"\x1b[999999999M")
out.flush()
for i in range(200000):
    out.write(b"flood %06d\n" % i)  # the pty makes it CR LF
out.write(b"END\n")
out.flush()
sys.stdin.buffer.read()
