# -*- coding: utf-8 -*-
# The user's script module. Vexal imports it from the script folder when it starts (and again
# on "re-initialise Python"), calls its functions below as event hooks, and runs script files
# and the "py:" code of custom commands inside it, so everything defined here is visible to
# them. Scripts are Python 3; text handed to the program is GBK (str is encoded for you,
# bytes go as they are).
#
# A script finds the serial of the session it was started for in sys.argv[0], e.g.
#     import sys
#     sid = int(sys.argv[0])
#     SendString(sid, 'hello\r')
#
# The functions of the module Vexal are available here under their own names:
from Vexal import *

# Event hooks. Define any of them to take part; leave one out and the program does what it
# does without scripts. They run on the program's window thread: keep them short.
#
# def OnVexalStart(): ...                      the main window is shown
# def OnVexalClose(): ...                      the main window starts closing
# def OnSessionOpen(serial): ...               first data of a connection
# def OnSessionClose(serial): ...              the host closed the connection
# def OnDataCome(serial): ...                  after every received chunk
# def OnTimer(serial): ...                     every timer tick while online
# def antiIdle(serial): ...                    replaces sending the anti-idle text
# def OnKeyDown(serial, vk, repeat, flags):    return (1,) to eat the key
# def OnLButtonUp(serial, col, row): ...       also OnRButtonUp, OnMButtonUp
# def OnRButtonUp(serial, col, row):          return True to keep the context menu shut
# def GetArticleTitle():                       return (text1, text2) to title a picture
# def OnParseURL(serial, col, row):            return (link, start, length, kind, hasTip,
#                                                      tip, text2, isPicture), trailing items optional
# def OnGetMessage(serial):                    return (sender, text) for a message
# def OnGetStatus(serial):                     return (state, substate) (option PythonStatus)
