#!/usr/bin/env python3
"""Sends one instant message on a real server of the stage, the way that server's users do:
logs in a second account, goes as far as the message prompt for the recipient, and says
"READY"; the text then comes as one line on stdin and is sent at once (so that a test decides
the moment); it stays online WAIT_SECONDS after sending, answered or not, and tells whether
the recipient answered.  (A user who logs off can leave another sender's list of the users
online pointing at an empty entry, and PttBBS then refuses that sender's message as to a user
not on the site: a test gives a sender a wait that outlasts the next sender's message.)

    send_message.py [--fresh-list] [--armed TEXT] SITE PORT FROM_ID FROM_PASSWORD TO_ID WAIT_SECONDS

Prints "READY", then "REPLY <text>" when a message from the recipient came within
WAIT_SECONDS of sending, or "NO REPLY".  Exits 1 (with the reason on stderr) when the message
could not be sent; the whole run is bounded in time.  Uses the kit's telnet client
(lib/bbstelnet.py, standard library).

--fresh-list (PttBBS): the list of the users online is drawn afresh just before the
message goes.  That list stays as it was drawn when the sender made ready, and a user who has
logged off since (another sender, once answered) may have left the recipient's row pointing at
an empty entry: the server then says the recipient is not on the site.

--armed TEXT: the text is typed before "READY", up to the server's question whether to send
it, and the line on stdin (any) only answers that question: the message goes one key after the
test says so, so that it lands on the very page the test waited for.
"""
import os
import re
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
KIT = os.environ.get('VEXAL_REALSITES_KIT', os.path.join(os.path.dirname(ROOT), 'shared', 'realsites'))
sys.path.insert(0, os.path.join(KIT, 'lib'))
import bbstelnet  # noqa: E402

LIMIT_S = 180
DOWN = '\x1b[B'
# A row of a list of the users online: its number, a flag column, the id.
ROW = re.compile(r'^>?\s*\d+\s+(?:\S\s+)?([A-Za-z][A-Za-z0-9]{1,11})\s')


def login(site, port, user, password):
    t = bbstelnet.Telnet(port, 'gbk' if site == 'kbs' else 'cp950')
    t.wait_for('代号' if site == 'kbs' else '代號', limit=20)
    t.send(user + '\r')
    t.settle(0.3, 5)
    t.send(password + '\r')
    menu = {'kbs': '主选单', 'ptt': '主功能表', 'dream': '(G)oodbye'}[site]
    for _ in range(10):
        t.settle(0.6, 5)
        seen = t.plain(t.mark)
        if menu in seen:
            return t
        if '删除' in seen or '刪除' in seen or '如何处理' in seen:
            t.send('y\r')
        else:
            t.send(' ')
    raise TimeoutError('%s: no main menu after logging in %s' % (site, user))


def to_user_row(t, recipient):
    """On a freshly drawn list of the users online (the cursor on its first row): moves the
    cursor down to the recipient's row."""
    raw = t.text()
    for clear in ('\x1b[2J', '\x1b[J'):
        if clear in raw:
            raw = raw[raw.rindex(clear):]
            break
    ids = []
    for line in bbstelnet.ANSI.sub('', raw).replace('\r', '').split('\n'):
        m = ROW.match(line)
        if m:
            ids.append(m.group(1))
    if recipient not in ids:
        raise TimeoutError('%s is not among the users online (%s)' % (recipient, ' '.join(ids)))
    for _ in range(ids.index(recipient)):
        t.send(DOWN)
        t.settle(0.2, 3)


class Kbs:
    # 聊天选单 -> S) 送讯息给别人: the id, then the text and the server's confirmation.
    reply_marker = '条消息'  # the count line that ends a KBS message block
    # Each wait names text that only the screen it waits for draws: the main menu's own item
    # "T) 进入聊天选单" and the talk menu's "S) 送讯息给别人" are redrawn as the cursor moves
    # onto them, so their titles would be seen before the key that opens them is answered.
    TALK_MENU = 'E) 回到主选单'
    ID_PROMPT = '送讯息给:'
    TEXT_PROMPT = '请输入音信内容'
    TRIES = 8

    def prepare(self, t, recipient):
        t.send('t\r')
        t.wait_for(self.TALK_MENU)
        t.settle(0.3, 3)
        for _ in range(self.TRIES):
            t.send('s\r')
            t.wait_for(self.ID_PROMPT)
            t.send(recipient + '\r')
            sent = t.mark
            # The id prompt completes from the server's list of the users online, drawn when it
            # opened: an id not in it is taken back letter by letter and the talk menu comes
            # again; with one user online the prompt completes to that user instead.
            if t.wait_for(self.TEXT_PROMPT, self.TALK_MENU) == self.TEXT_PROMPT:
                # The server redraws only what changed of the prompt line: "送" stays.
                addressed = t.plain(sent).replace(' ', '')
                if ('音信给:' + recipient) not in addressed:
                    raise TimeoutError('the server addressed the message to another user: %r'
                                       % addressed[-200:])
                return
            t.settle(1.0, 5)
        raise TimeoutError('%s was not among the users online on %d tries' % (recipient, self.TRIES))

    def compose(self, t, recipient, text):
        t.send(text + '\r')
        t.wait_for('确定要送出吗')


class Ptt:
    # 聊天說話 -> 線上使用者列表, then "w" (丟水球) on the recipient's row; the server confirms.
    def __init__(self, recipient, fresh_list=False):
        self.reply_marker = '★' + recipient
        self.fresh_list = fresh_list

    def prepare(self, t, recipient):
        t.send('t\r')
        t.wait_for('聊天說話')
        t.settle(0.3, 3)
        t.send('\r')
        t.wait_for('丟水球')
        t.settle(0.3, 3)
        to_user_row(t, recipient)

    def compose(self, t, recipient, text):
        if self.fresh_list:
            # A page key on the list's only page draws it afresh, the cursor on its first row.
            t.send(' ')
            t.settle(0.5, 3)
            to_user_row(t, recipient)
        t.send('w')
        t.wait_for('丟' + recipient)
        t.send(text + '\r')
        t.wait_for('[Y/n]')


class Dream(Ptt):
    # 休閒聊天 -> 網友列表, then "w" (熱訊) on the recipient's row; the server confirms.
    def prepare(self, t, recipient):
        t.send('t')
        t.settle(0.3, 3)
        t.send('\r')
        t.wait_for('休閒聊天')
        t.settle(0.3, 3)
        t.send('\r')
        t.wait_for('網友列表')
        t.settle(0.3, 3)
        to_user_row(t, recipient)

    def compose(self, t, recipient, text):
        t.send('w')
        t.wait_for('★[' + recipient)
        t.send(text + '\r')
        t.wait_for('(Y/n)')


def confirm(t):
    """Every server asks whether to send the message composed: yes."""
    t.send('y\r')


def wait_reply(t, start, marker, seconds):
    """What came from the recipient since byte `start`, or None when nothing came in time."""
    end = time.time() + seconds
    while marker not in t.plain(start):
        if t.closed or time.time() >= end:
            return None
        t.poll(0.2)
    t.settle(0.5, 3)
    return ' '.join(t.plain(start).split())


def main():
    args = sys.argv[1:]
    fresh_list = args[:1] == ['--fresh-list']
    if fresh_list:
        args = args[1:]
    armed = None
    if args[:1] == ['--armed'] and len(args) > 1:
        armed, args = args[1], args[2:]
    if len(args) != 6:
        sys.exit(__doc__)
    site, port, user, password, recipient, wait = args
    signal.alarm(LIMIT_S)
    way = {'kbs': Kbs, 'ptt': Ptt, 'dream': Dream}[site]
    way = way() if way is Kbs else way(recipient, fresh_list)
    t = login(site, int(port), user, password)
    try:
        way.prepare(t, recipient)
        if armed is not None:
            way.compose(t, recipient, armed)
        print('READY', flush=True)
        text = sys.stdin.readline().strip()
        start, sent = len(t.raw), time.time()
        if armed is None:
            way.compose(t, recipient, text)
        confirm(t)
        reply = wait_reply(t, start, way.reply_marker, float(wait))
        print('NO REPLY' if reply is None else 'REPLY ' + reply, flush=True)
        time.sleep(max(0.0, sent + float(wait) - time.time()))
    finally:
        t.close()


if __name__ == '__main__':
    try:
        main()
    except (TimeoutError, OSError, KeyError) as e:
        sys.stderr.write('send_message: %s\n' % e)
        sys.exit(1)
