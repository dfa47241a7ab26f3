# -*- coding: utf-8 -*-
# Example: shows the first screen row of the session this script was started for in the
# status bar. Run it from the script menu or from a custom command ("pyf:hello.py").
import sys

sid = int(sys.argv[0])
row = GetText(sid, 0)
if row is None:
    SetScriptInfo(' hello.py: the session is not online')
else:
    SetScriptInfo(' ' + row.strip())
