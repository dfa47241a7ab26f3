# -*- coding: utf-8 -*-
# Example: sends the anti-idle text every minute for an hour while the session stays online.
import sys, time

sid = int(sys.argv[0])
for _ in range(60):
    if not IsConnected(sid):
        break
    SendParsedString(sid, AntiIdleString())
    time.sleep(60)
