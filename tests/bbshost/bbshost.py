#!/usr/bin/env python3
r"""A scripted test BBS host: draws the screens of the five BBS kinds in GBK with ANSI colours.

Usage:
  bbshost.py [options]                      serve telnet on 127.0.0.1 (port 2323 by default)
  bbshost.py --stdio [options]              talk on stdin/stdout (a login program for busybox
                                            telnetd -l, or the forced command of an sshd account)
  bbshost.py --dump DIR [--kind K]          write every screen of every kind (or of kind K) to
                                            DIR/k<kind>_<screen>.ans, as drawn on a fresh screen
  bbshost.py --list                         print the screen names

Options:
  --kind K            BBS kind: 1 firebird, 2 maple, 3 kbs, 4 ytht, 5 lily (number or name; 1)
  --bind ADDR         listen address, loopback only: 127.0.0.1 (default) or ::1
  --port N            TCP port; 0 picks a free one (default 2323). "LISTEN <port>" goes to stdout
  --port-file FILE    also write the port number to FILE once listening
  --log FILE          log what clients send, with timestamps (one line per event, see below)
  --user U            accept only this user id (default: any id)
  --password P        the password to ask for (default: any password is accepted)
  --no-login          skip the log-in dialogue: start at the main menu (or at --start)
  --start SCREEN      first screen after log-in (default menu)
  --chunk N           split every write into pieces of N bytes
  --split-at A,B,...  split every write at these byte offsets (besides --chunk)
  --chunk-delay MS    pause between the pieces of a write
  --delay MS          pause before every write
  --disconnect-after N  close the connection after N screens were drawn
  --cut-after BYTES   close the connection in the middle of a write, once BYTES were sent
  --drop-after S      close the connection S seconds after it opened, whatever it shows
  --message-after S   S seconds after log-in, send an instant message over the current page
  --mail              the new-mail mark is on from the start
  --message-from ID   the sender id of the instant message (default sysop)
  --message-form F    the message's form whatever the kind: oneline, block or maple
  --idle-timeout S    close a connection idle for S seconds (default 600)
  --once              serve one connection, then exit
  --walk list|digest  after log-in (or at once with --no-login) serve the download walks: a board
                      of 58 articles over three list pages, or a three-level digest tree (with
                      --ptt in the Maple digest's form, its articles in the classic pager)
  --walk-stall-ms MS  in the walks, the first return from an article answers with one byte that
                      changes nothing and draws the list only MS later
  --walk-expect articles|digest   print what the walks hold as JSON and exit
  --walk-hostile      in the walks, titles, authors and text with markup, entities, NUL, ESC and
                      BEL bytes, and lines of 10,000 characters
  --walk-count N      the board of the list walk holds N articles (58); a huge N never ends
  --walk-message-at N,M,...  in the walks, an instant message comes over the N-th (M-th, ...) walk
                      page drawn (lists and article pages counted from 1), just as the first key
                      that answers the page arrives; that key opens the reply line, as KBS does
                      (Maple: it is lost, only the reply key opens the line and Enter dismisses),
                      whose Enter sends the reply, or with nothing typed sends none; then the
                      page under it is drawn again
  --walk-message-stays  the instant messages of --walk-message-at take every key and never go
  --walk-goto-prompt  in the list walk, a digit opens the "go to" prompt 转到∶[ N] on the bottom
                      row, as KBS does; Enter jumps to N, closes it when empty, and leaves it up
                      when N is past the last article
  --walk-full-screen  the walks' one-page articles fill the screen to its last row above the pager
  --walk-endless N    in the walks, article N has no end: its pager goes on page after page at 0 %
  --big5              a Maple site that speaks BIG5 (code page 950): its log-in, welcome and menu
                      pages are drawn in traditional characters and typed pairs are read as BIG5
  --ptt               a PttBBS-like site (implies --kind maple --big5): CR is its Enter and a bare
                      LF is ignored everywhere (prompts, lists, editor); articles are shown by the
                      classic pager, whose bottom row (reverse colours) reads "  瀏覽 P.n  " and
                      its key hints, without a percentage; a page key on the last page draws it
                      again as it stands; at the board and digest lists an entry number and
                      Enter move the cursor to that entry
  --board-manager     the user manages the board: a Maple digest shows the manager's key line
  --redraw-prompt     draw the id prompt a second time, in its own write, before reading input
  --redraw-login      after a right password, one write that redraws the log-in screen with the
                      answers filled in (the id in reverse video), clears it (home, erase below)
                      and draws the welcome page, as Maple-family hosts do
  --link TEXT         the address the "links" screen shows; "{port}" in it stands for the port
                      the host listens on (default bbs://127.0.0.1:{port})

Log lines: "<unix time, 3 decimals> c<n> <event> <payload>", events: open, close, recv (bytes the
client sent, telnet commands removed), telnet (the telnet commands), screen (name drawn), login
(user id), title (a new post's title, once entered), post (title), body (the posted text, lines
joined by LF), reply (message reply text),
send (bytes of an instant message). Bytes are
written escaped: printable ASCII as is, \\ \r \n \t \e, the rest \xNN.

Keys: arrows / Enter / Right select and open, Left / q / e go back, Space and PgDn page, PgUp and b
page back. Main menu: B boards, E digest, U users, T talk, C chat, S select board (prompt),
V vote, W instant message, N toggles new mail, G goodbye. Article list: Ctrl-P posts (title
prompt, then the editor; Ctrl-X or Ctrl-W saves, then S/A); on YTHT ? and / search the titles
backwards and forwards. YTHT shows two pages that wait for a key before its last-login page. After an article's end line, Enter
shows the "[G]:" prompt.
"""

import argparse
import os
import select
import socket
import sys
import threading
import time

ESC = "\x1b"
COLS, ROWS = 80, 24
KIND_NAMES = {"firebird": 1, "maple": 2, "kbs": 3, "ytht": 4, "lily": 5}

# Per-kind texts: site name, main-menu title, and the log-in prompt for the user id (both
# forms of the built-in auto-login table occur).
KINDS = {
    1: dict(name="firebird", site="测试火鸟站", menu="主选单", idprompt="请输入代号: "),
    2: dict(name="maple", site="测试枫叶站", menu="主功能表", idprompt="请输入代号，或以 guest 参观，或以 new 注册: "),
    3: dict(name="kbs", site="测试水木站", menu="主选单", idprompt="请输入帐号: "),
    4: dict(name="ytht", site="测试塌糊涂", menu="主选单", idprompt="请输入代号: "),
    5: dict(name="lily", site="测试百合站", menu="主菜单", idprompt="请输入代号: "),
}

MENU_ITEMS = [
    ("E", "Group", "精华公布栏", "digest"),
    ("B", "Boards", "讨论区列表", "boards"),
    ("S", "Select", "选择阅读讨论区", "prompt"),
    ("U", "Users", "使用者列表", "users"),
    ("T", "Talk", "谈天说地", "talk"),
    ("C", "Chat", "聊天室", "chat"),
    ("V", "Vote", "投票箱", "vote"),
    ("W", "Message", "测试讯息", "message"),
    ("G", "Goodbye", "离开本站", "goodbye"),
]

BOARDS = [
    ("sysop", "[站务]", "站长工作室", "SYSOP"),
    ("Test", "[测试]", "测试专用讨论区", "guest"),
    ("Linux", "[电脑]", "Linux 操作系统", "penguin"),
    ("Chinese", "[文学]", "诗词歌赋", "libai"),
    ("Water", "[灌水]", "灌水 & 聊天", "nobody"),
]

# Article list rows: mark, author, date, title ("Mar  9" dates and "12:34" times both occur).
ARTICLES = [
    (" ", "SYSOP", "Mar  9", "● 欢迎来到本站"),
    ("+", "guest", "Dec 15", "● 测试 <b> 标签 & 符号"),
    ("M", "penguin", "12:34", "Re: 怎样编译内核"),
    (" ", "libai", "Jan 31", "● 静夜思"),
    ("G", "nobody", "Feb  1", "● A&B <test> 混排标题"),
]

DIGEST = [
    ("[目录]", "站务公告", "SYSOP", "2026.03.09"),
    ("[文件]", "本站简介", "SYSOP", "2026.03.10"),
    ("@[文件]", "新手上路 <入门> & 问答", "guest", "2026.12.15"),
]
MAPLE_DIGEST = [("◆", "站务公告"), ("◇", "本站简介"), ("◇", "新手上路 <入门> & 问答")]

USERS = [("SYSOP", "站长", "主选单"), ("guest", "客人", "阅读文章"), ("penguin", "企鹅", "聊天室")]

ARTICLE_LINES = 56          # lines of body text (the header comes on top)
PAGE_STEP = 20              # a page moves on by 20 lines, so two lines of the old page stay


# What the host speaks: GBK, or code page 950 for --big5 (one site per process).
ENCODING = "gbk"


def gbk(text):
    return text.encode(ENCODING, "replace")


def width(text):
    return len(gbk(text))


def pad(text, n):
    """Left-justify to n screen columns (a GBK character is two columns wide)."""
    return text + " " * max(0, n - width(text))


def sgr(codes):
    return ESC + "[0" + (";" + codes if codes else "") + "m"


class Screen:
    """A 80x24 page built from coloured text segments, drawn by clearing and positioning."""

    def __init__(self, clear=True):
        self.rows = {}
        self.cursor = (0, 0)
        self.clear = clear
        self.bell = False

    def put(self, row, col, *segs):
        """segs alternate SGR codes and text: put(3, 0, "1;33", "abc", "", "def")."""
        self.rows.setdefault(row, []).append((col, list(zip(segs[0::2], segs[1::2]))))
        return self

    def bar(self, row, *segs, fill="1;37;44"):
        """A highlighted bar: the segments, then the last colour padded to 80 columns."""
        pairs = list(zip(segs[0::2], segs[1::2]))
        used = sum(width(t) for _, t in pairs)
        last = pairs[-1][0] if pairs else fill
        pairs.append((last, " " * max(0, COLS - used)))
        self.rows.setdefault(row, []).append((0, pairs))
        return self

    def at(self, row, col):
        self.cursor = (row, col)
        return self

    def render(self):
        out = ESC + "[H" + ESC + "[2J" if self.clear else ""
        if self.bell:
            out += "\x07"      # after the clear, which would silence it
        for row in sorted(self.rows):
            for col, pairs in self.rows[row]:
                out += ESC + "[%d;%dH" % (row + 1, col + 1)
                for codes, text in pairs:
                    out += sgr(codes) + text
                out += sgr("") + (ESC + "[K" if col == 0 and self.clear is False else "")
        out += ESC + "[%d;%dH" % (self.cursor[0] + 1, self.cursor[1] + 1)
        return gbk(out)


# ---------------------------------------------------------------------------------------------
# Screens. Each takes the session context and returns a Screen. Kind 2 (Maple) has its own
# layout for most pages; the other kinds share one, with their own texts.

# YTHT's end line under its menus and lists: the clock, the users online, the user's status.
def ytht_end_line(ctx):
    return ("1;33;44", "时间:[", "36;44", "Tue Dec 15 10:30:00 2026", "33;44", "] 在线/朋友:[", "36;44",
            "  12", "33;44", "/", "1;36;44", "  0", "33;44", "] 状态:[", "36;44", "PoMfxc", "33;44",
            "] 使用者:[", "36;44", ctx.user, "33;44", "]")


def status_bar(s, ctx):
    if ctx.kind == 4:
        s.bar(ROWS - 1, *ytht_end_line(ctx))
    elif ctx.maple:
        s.put(ROWS - 1, 0, "1;33;44", "[12/15 星期二 10:30]", "1;37;44",
              " [ 牡羊时 ]  线上 12 人, 我是 %-12s" % ctx.user, "1;36;44", "[呼叫器]关闭 ")
    else:
        s.bar(ROWS - 1, "1;33;44", "[时间 12/15 10:30]", "1;36;44",
              " [呼叫器关闭]  [使用者 %s]  [停留 0:05]" % ctx.user)


def title_bar(s, ctx, left, right):
    """Row 0 bar; the new-mail mark blinks in the middle while mail waits."""
    mark = "邮差来按铃了" if ctx.maple else "[您有信件]"
    mid = ctx.k["site"]
    segs = ["1;33;44", left, "1;37;44", "   " + mid + "   "]
    if ctx.mail:
        segs += [("5;1;31;44" if ctx.mail_blink else "1;31;44"), mark, "1;37;44", "   "]
    segs += ["1;37;44", right]
    s.bar(0, *segs)


def scr_login(ctx):
    if ctx.big5:
        return scr_login_big5(ctx)
    s = Screen()
    s.put(3, 10, "1;36", "欢迎光临 【 %s 】" % ctx.k["site"])
    s.put(5, 10, "", "本站为测试用 BBS, 所有画面均为模拟。")
    s.put(7, 10, "1;33", "目前上站人数: 12 人")
    s.put(20, 0, "", ctx.k["idprompt"] + ctx.line)
    return s.at(20, width(ctx.k["idprompt"] + ctx.line))


# The BIG5 site: traditional texts with trail bytes 0x40..0x7E (功 A5 5C, 許 B3 5C, "：" A1 47,
# 入 A4 4A), a double-line frame (code page 950's F9xx box codes) and the prompts of the built-in
# auto-login table in their traditional form.
BIG5_KIND = dict(name="maple-big5", site="測試楓葉站", menu="主功能表",
                 idprompt="請輸入代號，或以 guest 參觀，或以 new 註冊: ")
BIG5_LOGIN_ROWS = [
    (2, "1;36", "╔" + "═" * 18 + "╗"),
    (3, "1;36", "║" + " " * 2 + "歡迎光臨【測試楓葉站】" + " " * 12 + "║"),
    (4, "1;33", "║" + " " * 2 + "功能許可：測試用 BBS" + " " * 14 + "║"),
    (5, "1;36", "╚" + "═" * 18 + "╝"),
]


def scr_login_big5(ctx):
    s = Screen()
    for row, codes, text in BIG5_LOGIN_ROWS:
        s.put(row, 10, codes, text)
    s.put(20, 0, "", ctx.k["idprompt"] + ctx.line)
    return s.at(20, width(ctx.k["idprompt"] + ctx.line))


def password_prompt(ctx):
    return "請輸入密碼: " if ctx.big5 else "请输入密码: "


def scr_password(ctx):
    s = scr_login(ctx)
    s.rows[20] = [(0, [("", ctx.k["idprompt"] + ctx.user)])]
    s.put(21, 0, "", password_prompt(ctx))
    return s.at(21, width(password_prompt(ctx)))


def scr_badpass(ctx):
    s = scr_login(ctx)
    s.put(22, 0, "1;31", "密码输入错误...")
    return s


def redrawn_login(ctx):
    """The log-in screen once more with the answers filled in, then the welcome page, in one
    write; both clear with home and erase below."""
    clear = ESC + "[H" + ESC + "[J"
    rows = "".join(ESC + "[%d;11H" % (row + 1) + text for row, _, text in BIG5_LOGIN_ROWS) \
        if ctx.big5 else ESC + "[4;11H" + "欢迎光临 【 %s 】" % ctx.k["site"]
    filled = (clear + rows + ESC + "[21;1H" + ctx.k["idprompt"] + ESC + "[0;7m" + pad(ctx.user, 12)
              + ESC + "[m\n\r" + password_prompt(ctx) + "\n\r")
    welcome = scr_welcome(ctx).render()
    return gbk(filled) + gbk(clear) + welcome[len(gbk(ESC + "[H" + ESC + "[2J")):]


def scr_notice(ctx):
    """A page YTHT shows before its last-login page (the day's posts, the users' counts)."""
    s = Screen()
    s.put(0, 20, "1;33", "本日十大热门话题")
    s.put(3, 2, "", "第 %d 名  测试讨论区  测试话题" % (ctx.page + 1))
    s.put(ROWS - 1, 32, "5;1;33", "按任何键继续 ..")
    return s.at(ROWS - 1, 32 + width("按任何键继续 .."))


def scr_welcome(ctx):
    if ctx.big5:
        s = Screen()
        s.put(3, 0, "1;36", "☆ 上次連線時間為 Tue Dec 15 10:00:00 2026")
        s.put(ROWS - 1, 0, "1;33", "按任何鍵繼續 ..")
        return s.at(ROWS - 1, width("按任何鍵繼續 .."))
    s = Screen()
    s.put(2, 0, "1;36", "☆ 这是您第 3 次拜访本站，上次您是从 127.0.0.1 连往本站。")
    s.put(3, 0, "1;36", "☆ 上次连线时间为 Tue Dec 15 10:00:00 2026")
    s.put(ROWS - 1, 0, "1;33", "按任何键继续 ..")
    return s.at(ROWS - 1, width("按任何键继续 .."))


def scr_menu(ctx):
    if ctx.big5:
        s = Screen()
        s.put(0, 0, "1;33;44", "【主功能表】", "1;37;44", "   測試楓葉站   ")
        s.put(5, 20, "1;36", "(B)oards    看板列表")
        s.put(6, 20, "1;36", "(G)oodbye   離開本站")
        return s.at(5, 20)
    s = Screen()
    if ctx.maple:
        title_bar(s, ctx, "【%s】" % ctx.k["menu"], "看板《%s》" % ctx.board)
    else:
        title_bar(s, ctx, "[%s]" % ctx.k["menu"], "讨论区 [%s]" % ctx.board)
    for i, (key, eng, chi, _) in enumerate(MENU_ITEMS):
        s.put(4 + i, 8, "1;36", "(", "1;33", key, "1;36", ")", "", "%-10s %s" % (eng, chi))
    if ctx.sel < len(MENU_ITEMS):
        s.put(4 + ctx.sel, 6, "1;31", ">")
    status_bar(s, ctx)
    return s.at(4 + ctx.sel, 7)


def list_header(s, ctx, title, help_line, columns, maple_help):
    if ctx.maple:
        title_bar(s, ctx, "【%s】" % title, "看板《%s》" % ctx.board)
        s.put(1, 0, "", help_line)
        s.bar(2, "1;37;46", columns, fill="1;37;46")
        s.put(ROWS - 1, 0, "34;46", maple_help[0], "31;47", maple_help[1])
    else:
        title_bar(s, ctx, "[%s]" % title, "讨论区 [%s]" % ctx.board)
        s.put(1, 0, "", help_line)
        s.bar(2, "1;37;44", columns)
        status_bar(s, ctx)


def list_rows(s, ctx, rows):
    for i, text in enumerate(rows):
        s.put(3 + i, 0, "", text)
    sel = min(ctx.sel, len(rows) - 1)
    s.put(3 + sel, 0, "1;31", ">")
    return s.at(3 + sel, 1)


def scr_boards(ctx):
    s = Screen()
    list_header(s, ctx, "讨论区列表",
                " [←,e]离开 [→,Rtn]阅读 [↑,↓]选择 [y]列出 [s]选择 [/]搜寻 [h]求助",
                " 编号  讨论区名称   类别   中文叙述                 版主",
                (" 选择看板 ", " (c)新文章模式 (v/V)标记已读/未读 (y)筛选 (m)我的最爱 (h)说明 "))
    rows = ["  %3d  %-12s %s %s %s" % (i + 1, b[0], b[1], pad(b[2], 24), b[3]) for i, b in enumerate(BOARDS)]
    return list_rows(s, ctx, rows)


def article_rows(ctx):
    posts = ARTICLES + ctx.posted
    rows = []
    for i, (mark, author, date, title) in enumerate(posts):
        if ctx.maple:
            mmdd = {"Mar  9": " 3/09", "Dec 15": "12/15", "12:34": "12/15", "Jan 31": " 1/31",
                    "Feb  1": " 2/01"}.get(date, "12/15")
            rows.append("  %4d %s %5s %-12s %s" % (i + 1, mark, mmdd, author, title))
        else:
            rows.append("  %4d %s %-12s %-6s  %s" % (i + 1, mark, author, date, title))
    return rows


def scr_articles(ctx):
    s = Screen()
    list_header(s, ctx, "版主: SYSOP",
                "离开[←,e] 选择[↑,↓] 阅读[→,Rtn] 发表文章[Ctrl-P] 砍信[d] 备忘录[TAB] 求助[h]",
                " 编号   刊 登 者     日  期  标  题",
                (" 文章选读 ", " (y)回应 (X)推文 (^X)转录 (=[]<>)相关主题 (/?a)找标题/作者 (b)进板画面 "))
    return list_rows(s, ctx, article_rows(ctx))


# What a board's manager sees at the bottom of a Maple digest: the editing keys, no "(enter/".
MAPLE_MANAGER_DIGEST_HELP = (" 【板  主】 ", "  (h)說明  (q/←)離開  (n)新增文章  (g)新增目錄  (e)編輯檔案  ")


def scr_digest(ctx):
    s = Screen()
    list_header(s, ctx, "精华区",
                " F 寄回自己的信箱  ↑↓ 移动  → <Enter> 阅读  ←,q 离开",
                " 编号  类别  标    题                          整  理     编辑日期",
                MAPLE_MANAGER_DIGEST_HELP if ctx.maple and ctx.board_manager else
                (" 精华文章 ", " (enter/→)进入 (←/q)离开 (^P)张贴 (h)说明 "))
    if ctx.maple:
        rows = ["  %4d. %s %s" % (i + 1, sym, t) for i, (sym, t) in enumerate(MAPLE_DIGEST)]
    else:
        rows = ["  %3d  %s%s%-10s %s" % (i + 1, pad(k, 7), pad(t, 34), who, d) for i, (k, t, who, d) in enumerate(DIGEST)]
    return list_rows(s, ctx, rows)


def scr_users(ctx):
    s = Screen()
    list_header(s, ctx, "使用者列表",
                "聊天[t] 寄信[m] 送讯息[s] 加,减朋友[o,d] 看说明档[→,r] 切换模式[f] 求救[h]",
                " 编号  使用者代号    昵称            动态",
                (" 休闲聊天 ", " (TAB/f)排序/好友 (t)聊天 (a/d)交友 (q)查询 (w)水球 (s)刷新 "))
    rows = ["  %3d  %-12s  %s  %s" % (i + 1, u, pad(n, 14), what) for i, (u, n, what) in enumerate(USERS)]
    return list_rows(s, ctx, rows)


def article_text(ctx):
    """Header and body lines of the article being read."""
    if ctx.maple:
        head = []
    else:
        head = ["发信人: SYSOP (站长), 信区: %s" % ctx.board,
                "标  题: 欢迎来到本站",
                "发信站: %s (Tue Dec 15 10:30:00 2026), 站内" % ctx.k["site"], ""]
    body = ["第 %02d 行: 这是测试文章的正文，用来翻页。 <tag> & amp" % (i + 1) for i in range(ARTICLE_LINES)]
    return head + body + ["", "--", "※ 来源:·%s 127.0.0.1·[FROM: 127.0.0.1]" % ctx.k["site"]]


def article_page(ctx):
    lines = article_text(ctx)
    shown = ROWS - 1
    if ctx.maple:
        shown = ROWS - 1 - 4       # the header takes four rows on every page
    top = ctx.page * PAGE_STEP
    total = len(lines)
    end = min(total, top + shown)
    pct = 100 if end >= total else end * 100 // total
    return lines[top:end], pct, end >= total


# The classic pager of a PttBBS-like site: the header on the first page only, pages that move on
# by ROWS - 2 lines (the last row of a page is the first of the next), the last page showing what
# is left, and a bottom row without a percentage. Big5 texts in traditional characters; the body
# uses characters that read the same in both scripts.
PTT_ARTICLE_LINES = 50


# Its header: each label in blue on white, its field in the same colours in reverse video.
PTT_LABEL, PTT_FIELD = "34;47", "34;47;7"
PTT_LABELS = (" 作者 ", " 標題 ", " 時間 ")


def ptt_line(text):
    """The segments of a line as the classic pager draws it: a header row in its colours."""
    for label in PTT_LABELS:
        if text.startswith(label):
            field = text[len(label):]
            return [PTT_LABEL, label, PTT_FIELD, field + " " * max(0, COLS - 2 - width(text))]
    return ["", text]


def ptt_article_lines(ctx):
    head = [["34;47", " 作者 ", PTT_FIELD, " SYSOP (站長)" + " " * 42, "34;47", " 看板 ", PTT_FIELD, " %-9s" % ctx.board],
            ["34;47", " 標題 ", PTT_FIELD, " 中文 Test" + " " * 64],
            ["34;47", " 時間 ", PTT_FIELD, " Tue Dec 15 10:30:00 2026" + " " * 49],
            ["36", "─" * 39]]
    body = [["", "第 %02d 行: 中文正文 ABC <tag> & amp" % (i + 1)] for i in range(PTT_ARTICLE_LINES)]
    return head + body + [["", "--"], ["", "※ 發信站: 測試站 127.0.0.1"]]


def ptt_last_page(lines, page):
    return page * (ROWS - 2) + ROWS - 1 >= len(lines)


def scr_ptt_article(ctx):
    return ptt_pager_screen(ptt_article_lines(ctx), ctx.page)


def ptt_pager_screen(lines, page):
    """Page `page` of `lines` (each a list of colour and text segments) in the classic pager."""
    s = Screen()
    top = page * (ROWS - 2)
    for i, segs in enumerate(lines[top:top + ROWS - 1]):
        s.put(i, 0, *segs)
    line = ["7", "  瀏覽 P.%d  " % (page + 1), "7", " (→↓[PgUp][PgDn][Home][End])游標移動",
            "7", "  (←/q)結束  "]
    s.put(ROWS - 1, 0, *line)
    return s.at(ROWS - 1, sum(width(t) for t in line[1::2]))


def scr_article(ctx, end_line=None):
    if ctx.ptt and end_line is None:
        return scr_ptt_article(ctx)
    s = Screen()
    rows, pct, _ = article_page(ctx)
    first = 0
    if ctx.maple:
        s.put(0, 0, "34;47", " 作者 ", "37;44", " SYSOP (站长)" + " " * 42, "34;47", " 看板 ",
              "37;44", " %-9s" % ctx.board)
        s.put(1, 0, "34;47", " 标题 ", "37;44", " 欢迎来到本站" + " " * 61)
        s.put(2, 0, "34;47", " 时间 ", "37;44", " Tue Dec 15 10:30:00 2026" + " " * 49)
        s.put(3, 0, "36", "─" * 39)
        first = 4
    for i, text in enumerate(rows):
        s.put(first + i, 0, "", text)
    if end_line is not None:
        s.put(ROWS - 1, 0, *end_line)
        used = sum(width(t) for t in end_line[1::2])
        return s.at(ROWS - 1, min(used, COLS - 1))
    if ctx.maple:
        line = ["34;46", " 浏览 第 %d/3 页 (%3d%%) " % (ctx.page + 1, pct),
                "31;47", " 目前显示: 第 %02d~%02d 行 " % (ctx.page * PAGE_STEP + 1, ctx.page * PAGE_STEP + 19),
                "30;47", " (y)回应 (X)推文 (←)离开 "]
    else:
        line = ["1;44;32", "下面还有喔 (%d%%)" % pct, "1;44;33", " 第(%d-%d)行 " % (
            ctx.page * PAGE_STEP + 1, ctx.page * PAGE_STEP + len(rows)),
                "0;30;47", " 结束 ← q | ↑ ↓ PgUp PgDn 移动 | h 说明 "]
    s.put(ROWS - 1, 0, *line)
    used = sum(width(t) for t in line[1::2])
    return s.at(ROWS - 1, used)


def end_line(ctx):
    if ctx.from_digest:
        if ctx.maple:
            return ["34;46", " 阅读精华 ", "31;47", " (R)回信 (←)离开 (↑↓)上下篇 "]
        return ["1;44;33", "[精华区阅读]", "0;30;47", " 结束 Q,← │ 上一项 U,↑ │ 下一项 <Enter>,<Space>,↓ │ 回信 R"]
    if ctx.maple:
        return ["34;46", " 文章选读 ", "31;47", " (R)回信 (y)回应 [=[]<>]同主题阅读 (←)离开 "]
    return ["1;44;33", "[阅读文章]", "0;30;47", "  回信 R │ 结束 Q,← │上一封 ↑│下一封 <Space>,↓│主题阅读 ^X或p"]


def scr_article_p2(ctx):
    ctx.page = 1
    return scr_article(ctx)


def scr_article_last(ctx):
    ctx.page = 2
    return scr_article(ctx)


def scr_article_end(ctx):
    ctx.page = 2
    return scr_article(ctx, end_line(ctx))


def scr_digest_article_end(ctx):
    ctx.from_digest = True
    return scr_article_end(ctx)


def scr_gprompt(ctx):
    ctx.page = 2
    return scr_article(ctx, ["", "(R)回信, (D)删除, (G)继续? [G]: "])


def scr_title(ctx):
    s = Screen()
    s.put(0, 0, "1;33", "发表文章于 %s 讨论区" % ctx.board)
    s.put(2, 0, "", "使用第 1 个签名档")
    s.put(3, 0, "", "请注意: 本站站规禁止张贴商业广告。")
    prompt = "標題：" if ctx.big5 else "标题："  # a BIG5 site asks in traditional characters
    s.put(ROWS - 1, 0, "", prompt + ctx.line)
    return s.at(ROWS - 1, width(prompt + ctx.line))


def scr_editor(ctx):
    s = Screen()
    text = ["发信人: %s (客人), 信区: %s" % (ctx.user, ctx.board), "标  题: %s" % (ctx.title or "无题"),
            "发信站: %s (Tue Dec 15 10:40:00 2026), 站内" % ctx.k["site"], ""] + ctx.body + [ctx.line]
    for i, t in enumerate(text[:ROWS - 1]):
        s.put(i, 0, "", t)
    if ctx.maple:
        s.put(ROWS - 1, 0, "34;46", " 编辑文章 ", "31;47", " (^Z)", "30;47", "说明 ", "31;47", "(^P)",
              "30;47", "符号 ", "31;47", "(^G)", "30;47", "插入图文库 ", "31;47", "(^X/^Q)", "30;47",
              "离开 ║插入│aipr║ %d:%d " % (len(text), width(ctx.line) + 1))
    else:
        s.bar(ROWS - 1, "1;33;44", "[插入] ", "1;37;44",
              "求救 Ctrl-Q  存档 Ctrl-W  [行 %d 列 %d]" % (len(text), width(ctx.line) + 1))
    return s.at(min(len(text) - 1, ROWS - 2), width(ctx.line))


def scr_savepost(ctx):
    s = scr_editor(ctx)
    s.rows[ROWS - 1] = []
    s.put(ROWS - 1, 0, "", "(S)发表, (A)取消, (E)再编辑? [S]: ")
    return s.at(ROWS - 1, width("(S)发表, (A)取消, (E)再编辑? [S]: "))


def scr_talk(ctx):
    s = Screen()
    s.put(0, 0, "1;32", "%s: 你好!" % ctx.user)
    s.put(1, 0, "", ctx.line)
    if ctx.maple:
        s.bar(11, "1;37;46", "  谈天说地  %s 与 sysop 谈天中  (^C)离开 " % ctx.user, fill="1;37;46")
    else:
        # a divider of grey cells with only a few blanks: the talk page's mark
        mid = " %s 与 sysop 谈天中 " % ctx.user
        side = (COLS - width(mid)) // 2
        line = "─" * (side // 2) + mid + "─" * ((COLS - width(mid) - side) // 2)
        s.put(11, 0, "", line)
    s.put(12, 0, "1;33", "sysop: 你好，有什么事吗?")
    return s.at(1, width(ctx.line))


def scr_chat(ctx):
    s = Screen()
    if ctx.maple:
        s.bar(0, "1;37;44", " 聊天室 大厅  话题 测试聊天  线上 3 人")
    else:
        s.bar(0, "1;37;44", " 聊天室 [大厅]  话题: 测试聊天  线上 3 人")
    rule = "─" * 40
    s.put(1, 0, "36", rule)
    lines = ["→ %s 进入聊天室" % ctx.user, "sysop: 大家好", "penguin: 欢迎 <新人> & 老人"] + ctx.chat
    for i, t in enumerate(lines[-18:]):
        s.put(2 + i, 0, "", t)
    s.put(ROWS - 3, 0, "36", rule)
    s.put(ROWS - 2, 0, "", "> " + ctx.line)
    return s.at(ROWS - 2, 2 + width(ctx.line))


CHAT_USERS = [("sysop", "站长"), ("penguin", "企鹅"), ("averylongid12", "长名字"), ("房间管理员", "房管")]


def chat_user_list(ctx):
    """The room's answer to "/l": one coloured line per user (long, many escape sequences),
    then a short closing line."""
    out = "\r\n"
    for uid, nick in CHAT_USERS + [(ctx.user, "我")]:
        cells = [sgr("1;33") + pad(uid, 14), sgr("0;36") + pad(nick, 12), sgr("1;32") + pad("大厅", 8),
                 sgr("0;37") + pad("闲聊中", 10), sgr("1;35") + pad("127.0.0.1", 16), sgr("0")]
        out += "".join(cells) + sgr("1;34") + " " + sgr("0;37") + " " + sgr("0") + "\r\n"
    # The closing line is as long and as coloured as the others, but has only three words.
    out += sgr("1;37") + "共 %d 人" % (len(CHAT_USERS) + 1) + (sgr("0;37") + " ") * 10 + "\r\n"
    return gbk(out)


def scr_prompt(ctx):
    s = scr_menu(ctx)
    q = "请输入讨论区名称(按空白键自动搜寻): " + ctx.line
    s.rows[ROWS - 1] = [(0, [("", q)])]
    return s.at(ROWS - 1, width(q))


def scr_goodbye(ctx):
    s = Screen()
    q = "您确定要离开【 %s 】吗? [N] " % ctx.k["site"]
    s.put(10, 20, "1;33", "感谢光临 %s" % ctx.k["site"])
    s.put(ROWS - 1, 0, "", q)
    return s.at(ROWS - 1, width(q))


def scr_links(ctx):
    """An address written in a page's text (--link), for a client to recognise and open."""
    s = Screen()
    title_bar(s, ctx, "[本站链接]", "")
    s.put(5, 10, "", "本站地址: " + ctx.link)
    status_bar(s, ctx)
    return s.at(ROWS - 2, 0)


def scr_vote(ctx):
    s = Screen()
    s.put(0, 0, "1;33", "----====  投票箱  ====----")
    s.put(2, 0, "", "[1] 本站应该增加什么讨论区?")
    s.put(3, 0, "", "[2] 你喜欢新的界面吗?")
    s.put(ROWS - 1, 0, "", "请选择 1-2, 0 离开, <H> 说明")
    return s.at(ROWS - 1, width("请选择 1-2, 0 离开, <H> 说明"))


def scr_select(ctx, row):
    s = Screen()
    s.put(2, 0, "1;33", "请选择要进行的动作:")
    for i in range(6):
        s.put(3 + i, 4, "", "[%d] %s" % (i, ["一般", "回信", "转寄", "转载", "取消", "删除"][i]))
    return s.at(row, 4)


def scr_select4(ctx):
    return scr_select(ctx, 7)


def scr_select5(ctx):
    return scr_select(ctx, 8)


def scr_upload(ctx):
    s = Screen()
    s.put(0, 0, "1;33", "附件上传地址:")
    s.put(1, 0, "", "http://127.0.0.1/upload?board=%s" % ctx.board)
    q = "请按 Enter 继续, u 上传附件, Q 退出 [Q]"
    s.put(ROWS - 1, 0, "", q)
    return s.at(ROWS - 1, width(q))


MESSAGE_TEXT = "你好，这是一条测试讯息"


def message_form(ctx):
    """The form of the instant message: --message-form, else the kind's own."""
    if ctx.msg_form:
        return ctx.msg_form
    return "maple" if ctx.maple else "block" if ctx.kind == 3 else "oneline"


def message_overlay(ctx):
    """The instant message drawn over the current page, with a bell."""
    s = Screen(clear=False)
    s.bell = True
    who = ctx.msg_from
    form = message_form(ctx)
    if form == "maple":
        s.put(ROWS - 1, 0, "33;46", pad("★" + who, 12), "37;45", " %s " % MESSAGE_TEXT,
              "0", " " * (COLS - 12 - width(MESSAGE_TEXT) - 2))
    elif form == "block":
        head = "%s (10:30:25):" % who
        s.put(0, 0, "1;33;44", head, "1;37;44", " " * (COLS - width(head)))
        s.put(1, 0, "", MESSAGE_TEXT)
        s.put(2, 0, "", "第二行讯息")
        s.put(3, 0, "1;33", "按 ^Z 回复, Enter 继续, 还有 0 条消息")
    else:
        text = " %s " % MESSAGE_TEXT
        head = "%s(站长):" % who
        fill = COLS - width(head) - width(text) - width("^Z回")
        s.put(0, 0, "1;33;44", head, "1;37;44", text, "1;33;44", "^Z回" + " " * fill)
    return s


def scr_message(ctx):
    """The main menu with a message over it (as a fresh dump; live it covers any page)."""
    base = scr_menu(ctx)
    over = message_overlay(ctx)
    for row, items in over.rows.items():
        base.rows[row] = items
    base.bell = True
    return base


def scr_menu_mail(ctx):
    ctx.mail = True
    return scr_menu(ctx)


def scr_menu_mail_steady(ctx):
    ctx.mail = True
    ctx.mail_blink = False
    return scr_menu(ctx)


class RawScreen:
    """A page whose rows are given as bytes, for what text segments cannot say: the two halves
    of one character in different colours."""

    def __init__(self, rows, cursor=(0, 0)):
        self.rows, self.cursor = rows, cursor

    def render(self):
        out = gbk(ESC + "[H" + ESC + "[2J")
        for row, col, data in self.rows:
            out += gbk(ESC + "[%d;%dH" % (row + 1, col + 1)) + data + gbk(sgr(""))
        return out + gbk(ESC + "[%d;%dH" % (self.cursor[0] + 1, self.cursor[1] + 1))


# Characters every GBK BBS shows: extension characters (丂 81 40, 丄 81 41), characters whose
# trail byte is 0x40..0x7E (功 B9 A6 is not, 能 C4 DC is not, "测" B2 E2 is not, but 丂 and the
# double-line frame ╔═╗║╚╝ A8 54..A8 61 are) and two-colour characters: the lead byte in one
# colour, the trail in another.
TWO_COLOUR = "双色字"


def scr_charset(ctx):
    frame = lambda text: gbk(sgr("1;36")) + gbk(text)
    two = b"".join(gbk(sgr("1;31")) + gbk(ch)[:1] + gbk(sgr("1;32")) + gbk(ch)[1:] for ch in TWO_COLOUR)
    rows = [
        (2, 10, frame("╔" + "═" * 18 + "╗")),
        (3, 10, frame("║") + gbk(sgr("1;33") + "  丂丄功能：测试" + " " * 20) + frame("║")),
        (4, 10, frame("║") + gbk(sgr("") + "  ") + two + gbk(sgr("") + " " * 30) + frame("║")),
        (5, 10, frame("╚" + "═" * 18 + "╝")),
    ]
    return RawScreen(rows, (22, 0))


# BBS art: a blue title row across the terminal, a block picture (full blocks, two rows, in
# bright red), a single-line frame whose sides run over three rows, a double-line frame of two
# by two boxes beside them (every corner, tee and the cross), a line of text and a double line
# of 18 glyphs; the cursor rests on a blank cell below them.
ART_CURSOR = (15, 40)


def scr_art(ctx):
    cyan = lambda text: gbk(sgr("1;36") + text)
    rows = [
        (0, 0, gbk(sgr("44") + " " * 80)),
        (2, 10, gbk(sgr("1;31") + "\u2588" * 8)),
        (3, 10, gbk(sgr("1;31") + "\u2588" * 8)),
        (6, 4, cyan("\u250c" + "\u2500" * 10 + "\u2510")),
        (7, 4, cyan("\u2502" + " " * 20 + "\u2502")),
        (8, 4, cyan("\u2514" + "\u2500" * 10 + "\u2518")),
        (2, 40, cyan("\u2554" + "\u2550" * 4 + "\u2566" + "\u2550" * 4 + "\u2557")),
        (3, 40, cyan("\u2551" + " " * 8 + "\u2551" + " " * 8 + "\u2551")),
        (4, 40, cyan("\u2560" + "\u2550" * 4 + "\u256c" + "\u2550" * 4 + "\u2563")),
        (5, 40, cyan("\u2551" + " " * 8 + "\u2551" + " " * 8 + "\u2551")),
        (6, 40, cyan("\u255a" + "\u2550" * 4 + "\u2569" + "\u2550" * 4 + "\u255d")),
        (13, 4, cyan("\u2550" * 18)),
        (11, 2, gbk(sgr("1;37") + "Hello, BBS world: 水木清华站 欢迎光临 abcdefghijklmnopqrstuvwxyz 0123456789")),
    ]
    return RawScreen(rows, ART_CURSOR)


# Default colours brought back after a colour, as hosts do without resetting the rest: red
# blocks then blocks in the default foreground, red background then the default background.
COLOURS_ROWS = {"foreground": 2, "background": 4}


def scr_colours(ctx):
    rows = [
        (0, 0, gbk(sgr("44") + " " * 80)),
        (2, 10, gbk(sgr("31") + "\u2588" * 4 + ESC + "[39m" + "\u2588" * 4)),
        (4, 10, gbk(sgr("41") + " " * 8 + ESC + "[49m" + " " * 8)),
    ]
    return RawScreen(rows, (22, 0))


SCREENS = {
    "art": scr_art, "colours": scr_colours,
    "login": scr_login, "password": scr_password, "notice": scr_notice, "welcome": scr_welcome, "menu": scr_menu,
    "menu_mail": scr_menu_mail, "menu_mail_steady": scr_menu_mail_steady, "boards": scr_boards,
    "articles": scr_articles, "digest": scr_digest, "users": scr_users, "article": scr_article,
    "article_p2": scr_article_p2, "article_last": scr_article_last, "article_end": scr_article_end,
    "digest_article_end": scr_digest_article_end, "gprompt": scr_gprompt, "title": scr_title,
    "editor": scr_editor, "savepost": scr_savepost, "talk": scr_talk, "chat": scr_chat,
    "prompt": scr_prompt, "goodbye": scr_goodbye, "vote": scr_vote, "select4": scr_select4,
    "select5": scr_select5, "upload": scr_upload, "links": scr_links, "message": scr_message, "charset": scr_charset,
}


# ---------------------------------------------------------------------------------------------
# Sessions: key parsing and the page each key leads to.

KEY_SEQS = {
    b"\x1b[A": "up", b"\x1b[B": "down", b"\x1b[C": "right", b"\x1b[D": "left",
    b"\x1bOA": "up", b"\x1bOB": "down", b"\x1bOC": "right", b"\x1bOD": "left",
    b"\x1b[5~": "pgup", b"\x1b[6~": "pgdn", b"\x1b[1~": "home", b"\x1b[4~": "end",
    b"\x1b[H": "home", b"\x1b[F": "end", b"\x1b[2~": "ins", b"\x1b[3~": "del",
}


def split_keys(data, bare_lf=True):
    """Bytes a client sent -> key names and characters (GBK pairs kept whole). Without bare_lf,
    an LF that does not follow a CR is no key at all, as on hosts that take CR as Enter."""
    keys, i = [], 0
    while i < len(data):
        for seq, name in KEY_SEQS.items():
            if data.startswith(seq, i):
                keys.append(name)
                i += len(seq)
                break
        else:
            b = data[i]
            if b == 13:
                keys.append("enter")
                i += 2 if data[i + 1:i + 2] in (b"\n", b"\0") else 1
            elif b == 10:
                if bare_lf:
                    keys.append("enter")
                i += 1
            elif b >= 0x81 and i + 1 < len(data):
                keys.append(data[i:i + 2].decode(ENCODING, "replace"))
                i += 2
            else:
                keys.append({8: "bs", 127: "bs", 27: "esc", 32: " "}.get(b, chr(b)))
                i += 1
    return keys


def escape_bytes(data):
    out = []
    for b in data:
        c = chr(b)
        if c == "\\":
            out.append("\\\\")
        elif c in "\r\n\t":
            out.append({"\r": "\\r", "\n": "\\n", "\t": "\\t"}[c])
        elif b == 27:
            out.append("\\e")
        elif 32 <= b < 127:
            out.append(c)
        else:
            out.append("\\x%02x" % b)
    return "".join(out)


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, conn, event, payload=""):
        if not self.file:
            return
        with self.lock:
            self.file.write("%.3f c%d %s %s\n" % (time.time(), conn, event, payload))
            self.file.flush()


class Context:
    def __init__(self, kind, user="guest", big5=False, ptt=False):
        self.kind = kind
        self.big5 = big5
        self.ptt = ptt
        self.k = BIG5_KIND if big5 else KINDS[kind]
        self.maple = kind == 2
        self.user = user
        self.board = "Test"
        self.sel = 0
        self.page = 0
        self.mail = False
        self.mail_blink = True
        self.from_digest = False
        self.board_manager = False
        self.line = ""
        self.title = ""
        self.body = []
        self.chat = []
        self.posted = []
        self.msg_from = "sysop"
        self.msg_form = None
        self.link = "bbs://127.0.0.1:2323"


# ---------------------------------------------------------------------------------------------
# Download walks (--walk list | digest): a board of WALK_COUNT articles over three list pages and
# a digest tree three levels deep, in the layout FireBird, KBS, YTHT and LILY share. Articles
# have 1, 2 or 5 pages; a page moves on by ROWS - 2 lines and the last page shows the final
# ROWS - 1 lines, so it repeats the end of the page before it. Typing a number and Enter moves
# the cursor to that entry, a second Enter opens it.

WALK_COUNT = 58
WALK_MARKS = [" ", "+", "M", "m", "G", "g"]
WALK_AUTHORS = ["SYSOP", "guest", "penguin", "libai", "nobody"]
WALK_DATES = ["Mar  9", "12:34", "Apr 30", "May  6", "Mar 10", "Jan 31"]
WALK_PAGE_STEP = ROWS - 2
LIST_ROWS = ROWS - 4         # list rows 3 .. ROWS - 2

# The digest tree: (title, children) for a directory, (title, None) for a file.
WALK_DIGEST = [
    ("站务公告", [
        ("本站规章 <b>", None),
        ("历史资料", [("创站经过 & 人物", None), ("空目录", [])]),
        ("版主名单", None),
    ]),
    ("本站简介", None),
    ("长目录", [("长目录文章 %02d" % (i + 1), None) for i in range(LIST_ROWS + 5)]),
    ("空的目录", []),
]


# --walk-hostile: titles, authors and text made to break a page that does not escape them, with
# NUL, ESC, BEL and other control bytes, and lines of 10,000 characters (which wrap and scroll the screen).
HOSTILE_TITLES = ['<script>alert("x")</script>', '<img src=x onerror=alert(1)>', 'A&B "q" \'s\' &amp;&#60;',
                  'NUL\x00ESC\x1bBEL\x07 SOH\x01 DEL\x7f 标题',
                  '</title><script>1</script>']
HOSTILE_AUTHORS = ["<b>x</b>", "a&b", "\"q\"", "&lt;"]
HOSTILE_LINES = ['<script>alert(document.cookie)</script>', '&<>"\' &amp; &#x3C; &lt;',
                 'NUL \x00 here, ESC \x1b x, BEL \x07, SOH \x01, FS \x1c, DEL \x7f.',
                 '<!-- -->]]><![CDATA[ <a href="javascript:alert(1)">']
# An article ends with these: each wraps over many rows and scrolls the screen.
HOSTILE_LONG_LINES = ["x" * 10000, "长" * 5000]
HOSTILE = False
WALK_ONE_PAGE_LINES = 15     # --walk-full-screen: ROWS - 1, every row above the pager
PTT = False                  # --ptt: the walks are drawn as a PttBBS-like site draws them
WALK_ENDLESS = 0             # --walk-endless: the article of this key never ends


class EndlessLines:
    """An article's lines without end, made when shown."""

    def __len__(self):
        return 10 ** 9

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[k] for k in range(*i.indices(len(self)))]
        return "第 %09d 行: 没有尽头的文章" % (i + 1)


def hostile_digest():
    """The digest tree with every title hostile, and one directory of many entries."""
    t = HOSTILE_TITLES
    return [(t[0], [(t[1], None), (t[2], [(t[3], None), (t[4], [])])]), (t[3], None),
            (t[4], [(t[i % len(t)], None) for i in range(LIST_ROWS + 5)])]


def walk_article(n):
    mark = WALK_MARKS[n % len(WALK_MARKS)]
    author = WALK_AUTHORS[n % len(WALK_AUTHORS)]
    date = WALK_DATES[n % len(WALK_DATES)]
    if HOSTILE:
        return mark, HOSTILE_AUTHORS[n % len(HOSTILE_AUTHORS)], date, HOSTILE_TITLES[n % len(HOSTILE_TITLES)]
    title = ["第%d篇 <b>粗体</b> 标题" % n, "第%d篇 A&B 讨论" % n, "第%d篇 测试文章" % n][n % 3]
    return mark, author, date, title


def walk_article_lines(key, title):
    """Every line of an article: 1, 2 or 5 pages by the key."""
    if key == WALK_ENDLESS:
        return EndlessLines()
    total = [WALK_ONE_PAGE_LINES, 30, 100][key % 3]
    if PTT:
        # The Maple header, and a body that reads the same in either script.
        head = [" 作者  SYSOP (站長)", " 標題  第%d篇" % key, " 時間  Tue Dec 15 10:30:00 2026", ""]
        return head + ["第 %03d 行: 中文正文 <i> & %d" % (i + 1, key) for i in range(total - len(head))]
    head = ["发信人: SYSOP (站长), 信区: Test", "标  题: %s" % title,
            "发信站: 测试站 (Tue Dec 15 10:30:00 2026), 站内", ""]
    if HOSTILE:
        body = [HOSTILE_LINES[(key + i) % len(HOSTILE_LINES)] for i in range(total - len(head) - 2)]
        return head + body + HOSTILE_LONG_LINES
    return head + ["第 %03d 行: %s 的正文 <i> & %d" % (i + 1, title[:6], key) for i in range(total - len(head))]


class WalkListRows:
    """The board's list rows, made when shown: a list of any length costs nothing."""

    def __len__(self):
        return WALK_COUNT

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[k] for k in range(*i.indices(len(self)))]
        return "  %4d %s %-12s %-6s  %s" % ((i + 1,) + walk_article(i + 1))


def walk_page_top(lines, page):
    return min(page * WALK_PAGE_STEP, max(0, len(lines) - (ROWS - 1)))


def walk_list_screen(ctx, rows, sel, digest):
    s = Screen()
    if digest:
        help_line = ("", "")
        if ctx.maple:
            help_line = MAPLE_MANAGER_DIGEST_HELP if ctx.board_manager else (" 精华文章 ", " (enter/→)进入 (←/q)离开 (^P)张贴 (h)说明 ")
        list_header(s, ctx, "精华区", " F 寄回自己的信箱  ↑↓ 移动  → <Enter> 阅读  ←,q 离开",
                    " 编号  类别  标    题                          整  理     编辑日期", help_line)
    else:
        list_header(s, ctx, "版主: SYSOP",
                    "离开[←,e] 选择[↑,↓] 阅读[→,Rtn] 发表文章[Ctrl-P] 砍信[d] 备忘录[TAB] 求助[h]",
                    " 编号   刊 登 者     日  期  标  题", ("", ""))
    top = sel // LIST_ROWS * LIST_ROWS
    shown = rows[top:top + LIST_ROWS] or ["      << 目前没有内容 >>"]
    for i, text in enumerate(shown):
        s.put(3 + i, 0, "", text)
    s.put(3 + sel - top, 0, "1;31", ">")
    return s.at(3 + sel - top, 1)


def walk_article_screen(ctx, lines, page, end):
    s = Screen()
    top = walk_page_top(lines, page)
    for i, text in enumerate(lines[top:top + ROWS - 1]):
        s.put(i, 0, "", text)
    if end:
        line = end_line(ctx)
    else:
        pct = min(100, (top + ROWS - 1) * 100 // len(lines))
        line = ["1;44;32", "下面还有喔 (%d%%)" % pct, "1;44;33", " 第(%d-%d)行 " % (top + 1, top + ROWS - 1),
                "0;30;47", " 结束 ← q | ↑ ↓ PgUp PgDn 移动 | h 说明 "]
    s.put(ROWS - 1, 0, *line)
    return s.at(ROWS - 1, min(COLS - 1, sum(width(t) for t in line[1::2])))


def walk_digest_rows(entries, maple=False):
    if maple:
        return ["  %4d. %s %s" % (i + 1, "◇" if kids is None else "◆", t) for i, (t, kids) in enumerate(entries)]
    return ["  %3d  %s%s%-10s %s" % (i + 1, pad("[文件]" if kids is None else "[目录]", 7), pad(t, 34),
                                     "SYSOP", "2026.12.15") for i, (t, kids) in enumerate(entries)]


def walk_digest_expected(entries, path="", stack_sum=0):
    """name -> (title, None or child names, article lines of a file): what a digest download
    should write."""
    out = {}
    for i, (title, kids) in enumerate(entries):
        name = "%s%d" % (path, i + 1)
        lines = walk_article_lines(stack_sum + i + 1, title) if kids is None else None
        out[name] = (title, None if kids is None else len(kids), lines)
        if kids:
            out.update(walk_digest_expected(kids, name + "-", stack_sum + i))
    return out


class WalkPages:
    """Pages of the download walks, mixed into Session."""

    def walk_start(self):
        self.walk = dict(sel=0, digits="", page=0, lines=[], stack=[], stalled=False, drawn=0)
        self.walk_show_list()

    def walk_drawn(self):
        """One more walk page is on screen: a message may come over it."""
        self.walk["drawn"] += 1
        if self.walk["drawn"] in self.args.walk_message_at:
            self.walk["message_due"] = True

    def walk_message_due(self):
        """A message comes over the page before the key that answers it is read."""
        if getattr(self, "walk", None) and self.walk.get("message_due"):
            self.walk["message_due"] = False
            self.instant_message()

    def walk_redraw(self, page):
        """The walk page a message covered, drawn again whole."""
        if page == "walk_goto":
            self.walk_show_list()
            self.walk_show_goto()
        elif page in ("walk_line", "walk_line_end"):
            self.walk_show_line(self.walk["line_top"])
        elif page in ("walk_article", "walk_article_end"):
            self.walk_show_article()
        else:
            self.walk_show_list()

    def walk_show_goto(self):
        self.page = "walk_goto"
        self.send(gbk(ESC + "[%d;1H" % ROWS + ESC + "[K" + "转到∶[%3s" % self.walk["digits"])
                  + gbk("]" + ESC + "[D"))

    def on_walk_goto(self, key):
        w = self.walk
        if key.isdigit() and len(w["digits"]) < 6:
            w["digits"] += key
            return self.walk_show_goto()
        if key == "bs":
            w["digits"] = w["digits"][:-1]
            return self.walk_show_goto()
        if key != "enter" and not w["digits"]:
            return self.walk_show_list()   # the number taken back, the prompt goes
        if key != "enter":
            return                     # the prompt takes its keys; others are lost
        n = int(w["digits"]) if w["digits"] else 0
        if w["digits"] and not 1 <= n <= len(self.walk_rows()):
            return self.walk_show_goto()   # past the end: the prompt stays up
        w["digits"] = ""
        if n:
            w["sel"] = n - 1
        self.walk_show_list()

    def walk_entries(self):
        node = WALK_DIGEST
        for i in self.walk["stack"]:
            node = node[i][1]
        return node

    def walk_rows(self):
        if self.args.walk == "digest":
            return walk_digest_rows(self.walk_entries(), self.ctx.maple)
        return WalkListRows()

    def walk_show_list(self):
        self.page = "walk_list"
        self.log.write(self.id, "screen", "walk_list@%d" % self.walk["sel"])
        self.send(walk_list_screen(self.ctx, self.walk_rows(), self.walk["sel"],
                                   self.args.walk == "digest").render())
        self.walk_drawn()

    def walk_show_article(self):
        w = self.walk
        if self.ctx.ptt:
            self.page = "walk_article"
            self.log.write(self.id, "screen", "walk_article@%d" % (w["page"] * (ROWS - 2)))
            return self.send(ptt_pager_screen([ptt_line(t) for t in w["lines"]], w["page"]).render())
        top = walk_page_top(w["lines"], w["page"])
        end = top + ROWS - 1 >= len(w["lines"]) and (self.ctx.kind == 1 or w["at_end"])
        self.page = "walk_article_end" if end else "walk_article"
        self.log.write(self.id, "screen", "%s@%d" % (self.page, top))
        self.send(walk_article_screen(self.ctx, w["lines"], w["page"], end).render())
        self.walk_drawn()

    def walk_open(self):
        w = self.walk
        rows = self.walk_rows()
        if not rows:
            return self.walk_show_list()
        if self.args.walk == "digest":
            title, kids = self.walk_entries()[w["sel"]]
            if kids is not None:
                w["stack"].append(w["sel"])
                w["sel"] = 0
                return self.walk_show_list()
            key = sum(w["stack"]) + w["sel"] + 1
            self.ctx.from_digest = True
        else:
            key = w["sel"] + 1
            title = walk_article(key)[3]
            self.ctx.from_digest = False
        w.update(lines=walk_article_lines(key, title), page=0, at_end=False)
        self.walk_show_article()

    def on_walk_list(self, key):
        w = self.walk
        count = len(self.walk_rows())
        if key.isdigit() and self.args.walk_goto_prompt and self.args.walk == "list":
            w["digits"] = key
            return self.walk_show_goto()
        if key.isdigit():
            w["digits"] += key
            return
        if key == "enter" and w["digits"]:
            n = int(w["digits"])
            w["digits"] = ""
            if 1 <= n <= count:
                w["sel"] = n - 1
            return self.walk_show_list()
        w["digits"] = ""
        if key in ("enter", "right", "r"):
            self.walk_open()
        elif key in ("down", "j", "up", "k") and count:
            w["sel"] = (w["sel"] + (1 if key in ("down", "j") else -1)) % count
            self.walk_show_list()
        elif key in (" ", "pgdn") and count:
            w["sel"] = min(count - 1, (w["sel"] // LIST_ROWS + 1) * LIST_ROWS)
            self.walk_show_list()
        elif key in ("left", "q", "e") and w["stack"]:
            w["sel"] = w["stack"].pop()
            self.walk_show_list()
        else:
            self.walk_show_list()      # Ctrl-L and the rest redraw

    def on_walk_article(self, key):
        w = self.walk
        if key in ("q", "left", "e"):
            return self.walk_leave()
        if self.ctx.ptt:
            if key in (" ", "pgdn", "down", "right", "enter") and not ptt_last_page(w["lines"], w["page"]):
                w["page"] += 1
            return self.walk_show_article()
        if key in (" ", "pgdn", "right"):
            if walk_page_top(w["lines"], w["page"]) + ROWS - 1 >= len(w["lines"]):
                w["at_end"] = True
            else:
                w["page"] += 1
        elif key in ("down", "j"):
            # one line on: pages are counted in lines here
            top = walk_page_top(w["lines"], w["page"])
            if top + ROWS - 1 >= len(w["lines"]):
                w["at_end"] = True
            else:
                return self.walk_show_line(top + 1)
        self.walk_show_article()

    def walk_show_line(self, top):
        w = self.walk
        s = Screen()
        for i, text in enumerate(w["lines"][top:top + ROWS - 1]):
            s.put(i, 0, "", text)
        end = top + ROWS - 1 >= len(w["lines"]) and self.ctx.kind == 1
        line = end_line(self.ctx) if end else ["1;44;32", "下面还有喔 (%d%%)" % min(100, (top + ROWS - 1) * 100 // len(w["lines"])),
                                              "0;30;47", " 结束 ← q | ↑ ↓ PgUp PgDn 移动 | h 说明 "]
        s.put(ROWS - 1, 0, *line)
        s.at(ROWS - 1, min(COLS - 1, sum(width(t) for t in line[1::2])))
        self.page = "walk_line_end" if end else "walk_line"
        w["line_top"] = top
        self.log.write(self.id, "screen", "%s@%d" % (self.page, top))
        self.send(s.render())
        self.walk_drawn()

    def on_walk_line(self, key):
        w = self.walk
        if key in ("q", "left", "e"):
            return self.walk_leave()
        if key in ("down", "j"):
            top = w["line_top"]
            if top + ROWS - 1 < len(w["lines"]):
                top += 1
            return self.walk_show_line(top)
        self.walk_show_line(w["line_top"])

    def on_walk_line_end(self, key):
        self.walk_leave()

    def on_walk_article_end(self, key):
        self.walk_leave()

    def walk_leave(self):
        if self.args.walk_stall_ms and not self.walk["stalled"]:
            # once per connection: answer at once with a byte that changes nothing on screen,
            # then draw the list only after the stall
            self.walk["stalled"] = True
            self.send(gbk(ESC + "[0m"))
            time.sleep(self.args.walk_stall_ms / 1000.0)
        self.walk_show_list()


class Session(WalkPages):
    """One client: the page it sees and what its keys do."""

    def __init__(self, args, write, close, log, conn_id):
        self.args, self.write_raw, self.close_raw, self.log, self.id = args, write, close, log, conn_id
        self.ctx = Context(args.kind, big5=args.big5, ptt=args.ptt)
        self.ctx.mail = args.mail
        self.ctx.msg_from = args.message_from
        self.ctx.board_manager = args.board_manager
        self.ctx.msg_form = args.message_form
        self.ctx.link = args.link
        self.page = None
        self.drawn = 0
        self.last_search = ""      # YTHT keeps the last title searched for
        self.search_forward, self.search_prompt = False, ""
        self.sent = 0
        self.closed = False
        self.lock = threading.RLock()
        self.under_message = None
        self.back = "menu"

    # output ---------------------------------------------------------------------------------
    def send(self, data):
        if self.closed:
            return
        if self.args.delay:
            time.sleep(self.args.delay / 1000.0)
        cuts = set(self.args.split_at)
        if self.args.chunk:
            cuts.update(range(self.args.chunk, len(data), self.args.chunk))
        if self.args.cut_after:
            cuts.add(self.args.cut_after - self.sent)
        pos = 0
        for cut in sorted(c for c in cuts if 0 < c < len(data)) + [len(data)]:
            self.write_raw(data[pos:cut])
            self.sent += cut - pos
            pos = cut
            if self.args.cut_after and self.sent >= self.args.cut_after:
                self.close("cut-after")
                return
            if cut < len(data) and self.args.chunk_delay:
                time.sleep(self.args.chunk_delay / 1000.0)

    def show(self, name):
        self.page = name
        self.log.write(self.id, "screen", name)
        self.send(SCREENS[name](self.ctx).render())
        self.drawn += 1
        if self.args.disconnect_after and self.drawn >= self.args.disconnect_after:
            self.close("disconnect-after")

    def close(self, why):
        if not self.closed:
            self.log.write(self.id, "close", why)
            self.closed = True
            self.close_raw()

    def start(self):
        self.log.write(self.id, "open", KINDS[self.ctx.kind]["name"])
        if self.args.walk:
            self.walk_start()
        elif self.args.no_login:
            self.show(self.args.start)
        else:
            self.show("login")
            if self.args.redraw_prompt:
                # The prompt again, in a write of its own, before any answer is read: a client
                # must not answer it twice.
                time.sleep(0.3)
                self.send(gbk(ESC + "[21;1H" + ESC + "[K" + self.ctx.k["idprompt"]))
        if self.args.message_after:
            t = threading.Timer(self.args.message_after, self.instant_message)
            t.daemon = True
            t.start()
        if self.args.drop_after:
            t = threading.Timer(self.args.drop_after, self.drop)
            t.daemon = True
            t.start()

    def drop(self):
        with self.lock:
            self.close("drop-after")

    def instant_message(self):
        with self.lock:
            if self.closed or self.page in ("login", "password", "welcome"):
                return
            self.under_message = self.page
            data = message_overlay(self.ctx).render()
            self.log.write(self.id, "send", escape_bytes(data))
            self.page = "message"
            self.send(data)

    # input ----------------------------------------------------------------------------------
    def receive(self, data):
        with self.lock:
            self.log.write(self.id, "recv", escape_bytes(data))
            for key in split_keys(data, bare_lf=not self.args.ptt):
                if self.closed:
                    return
                self.walk_message_due()
                handler = getattr(self, "on_" + self.page, None) or self.on_any
                handler(key)
            # Every key of this read is answered and its screens sent: a test that waits for the
            # host to be done with what it sent looks for this, not for the first screen drawn.
            self.log.write(self.id, "handled", str(len(data)))

    def edit_line(self, key, echo=True):
        """Line input; returns the finished line on Enter, else None (echoing typed text)."""
        if key == "enter":
            line, self.ctx.line = self.ctx.line, ""
            return line
        if key == "bs":
            if self.ctx.line:
                self.ctx.line = self.ctx.line[:-1]
                if echo:
                    self.send(b"\b \b")
        elif len(key) == 1 and (key >= " " or ord(key) >= 0x80) and width(self.ctx.line) < 60:
            self.ctx.line += key
            if echo:
                self.send(gbk(key))
        return None

    def on_any(self, key):
        self.show("menu")

    def on_login(self, key):
        line = self.edit_line(key)
        if line is None:
            return
        if not line or (self.args.user and line != self.args.user):
            self.show("login")
            return
        self.ctx.user = line
        # only the new prompt, as a BBS does: a redraw would show the id prompt again, and an
        # auto-login table answers the first prompt it finds in a chunk
        self.page = "password"
        self.log.write(self.id, "screen", "password")
        self.send(gbk("\r\n" + password_prompt(self.ctx)))

    def on_password(self, key):
        line = self.edit_line(key, echo=False)
        if line is None:
            return
        if self.args.password is not None and line != self.args.password:
            self.log.write(self.id, "login-failed", self.ctx.user)
            self.send(scr_badpass(self.ctx).render())
            self.page = "login"
            return
        self.log.write(self.id, "login", self.ctx.user)
        if self.args.redraw_login:
            self.page = "welcome"
            self.log.write(self.id, "screen", "welcome")
            self.send(redrawn_login(self.ctx))
            return
        if self.ctx.kind == 4:
            self.ctx.page = 0
            self.show("notice")
            return
        self.show("welcome")

    def on_notice(self, key):
        # YTHT: two pages that wait for a key, then the last-login page.
        self.ctx.page += 1
        self.show("notice" if self.ctx.page < 2 else "welcome")

    def on_welcome(self, key):
        self.ctx.sel = 0
        self.show(self.args.start if self.args.start != "login" else "menu")

    def move(self, key, count):
        if key == "up":
            self.ctx.sel = (self.ctx.sel - 1) % count
        elif key == "down":
            self.ctx.sel = (self.ctx.sel + 1) % count
        else:
            return False
        self.show(self.page)
        return True

    def open_list(self, name):
        self.ctx.sel = 0
        self.show(name)

    def on_menu(self, key):
        if self.move(key, len(MENU_ITEMS)):
            return
        if key in ("enter", "right"):
            target = MENU_ITEMS[self.ctx.sel][3]
        else:
            target = next((t for k, _, _, t in MENU_ITEMS if k == key.upper()), None)
            if key.upper() == "N":
                self.ctx.mail = not self.ctx.mail
                self.show("menu")
                return
        if target == "message":
            self.instant_message()
        elif target:
            self.ctx.line = ""
            self.open_list(target) if target in ("boards", "digest", "users") else self.show(target)

    on_menu_mail = on_menu
    on_menu_mail_steady = on_menu

    def on_boards(self, key):
        if self.move(key, len(BOARDS)):
            return
        if key in ("enter", "right"):
            self.ctx.board = BOARDS[self.ctx.sel][0]
            self.open_list("articles")
        elif key in ("left", "q", "e"):
            self.ctx.sel = 1
            self.show("menu")

    def ptt_jump(self, key, count):
        """A PttBBS list takes an entry number and Enter as "go to that entry"; True when the
        key was part of one."""
        if not self.ctx.ptt:
            return False
        if key.isdigit():
            self.ctx.line += key
            return True
        digits, self.ctx.line = self.ctx.line, ""
        if key == "enter" and digits:
            self.ctx.sel = min(max(int(digits), 1), count) - 1
            self.show(self.page)
            return True
        return False

    def on_articles(self, key):
        if self.move(key, len(ARTICLES) + len(self.ctx.posted)):
            return
        if self.ptt_jump(key, len(ARTICLES) + len(self.ctx.posted)):
            return
        if key in ("enter", "right", "r"):
            self.ctx.page, self.ctx.from_digest = 0, False
            self.show("article")
        elif key == "\x10":
            self.ctx.line = ""
            if self.ctx.ptt:
                return self.show_ptt_category()
            self.show("title")
        elif key in ("left", "q", "e"):
            self.open_list("boards")
        elif key in ("?", "/") and self.ctx.kind == 4:
            self.search_title(key == "/")

    # YTHT's title search: the prompt on the last row; a title found moves the cursor, none
    # found draws the end line again and puts the cursor back where the prompt's input ended.
    def search_title(self, forward):
        self.ctx.line, self.search_forward = "", forward
        self.page = "search"
        self.log.write(self.id, "screen", "search")
        self.search_prompt = "%s搜寻标题 [%s]: " % ("往后" if forward else "往前", self.last_search[:16])
        self.send(gbk(ESC + "[%d;1H" % ROWS + ESC + "[K" + self.search_prompt))

    def on_search(self, key):
        line = self.edit_line(key)
        if line is None:
            return
        end_col = width(self.search_prompt) + width(line) + 1
        if line:
            self.last_search = line
        rows = ARTICLES + self.ctx.posted
        step = 1 if self.search_forward else -1
        at = self.ctx.sel + step
        while 0 <= at < len(rows) and self.last_search.lower() not in rows[at][3].lower():
            at += step
        if self.last_search and 0 <= at < len(rows):
            self.ctx.sel = at
            self.show("articles")
            return
        self.page = "articles"
        end = Screen(clear=False)
        status_bar(end, self.ctx)
        self.send(end.at(ROWS - 1, end_col - 1).render())

    def on_digest(self, key):
        if self.move(key, len(DIGEST)) or self.ptt_jump(key, len(DIGEST)):
            return
        if key in ("enter", "right"):
            if self.ctx.sel == 0:
                self.show("digest")
            else:
                self.ctx.page, self.ctx.from_digest = 0, True
                self.show("article")
        elif key in ("left", "q", "e"):
            self.ctx.sel = 0
            self.show("menu")

    def on_users(self, key):
        if not self.move(key, len(USERS)) and key in ("left", "q", "e"):
            self.show("menu")

    def leave_article(self):
        self.show("digest" if self.ctx.from_digest else "articles")

    def draw_article(self, end=False):
        self.page = "article_end" if end else "article"
        self.log.write(self.id, "screen", self.page + "@%d" % self.ctx.page)
        self.send((scr_article(self.ctx, end_line(self.ctx)) if end else scr_article(self.ctx)).render())

    def on_ptt_article(self, key):
        if key in (" ", "pgdn", "down", "right", "enter"):
            if not ptt_last_page(ptt_article_lines(self.ctx), self.ctx.page):
                self.ctx.page += 1
            self.draw_article()
        elif key in ("pgup", "up", "b") and self.ctx.page > 0:
            self.ctx.page -= 1
            self.draw_article()
        elif key in ("q", "left", "e"):
            self.leave_article()

    def on_article(self, key):
        if self.ctx.ptt:
            return self.on_ptt_article(key)
        _, _, last = article_page(self.ctx)
        if key in (" ", "pgdn", "down", "right", "enter"):
            if last:
                self.draw_article(end=True)
            else:
                # FireBird shows the last page with the end line at once; the others show the
                # 100% page first
                self.ctx.page += 1
                _, _, last = article_page(self.ctx)
                self.draw_article(end=last and self.ctx.kind == 1)
        elif key in ("pgup", "up", "b") and self.ctx.page > 0:
            self.ctx.page -= 1
            self.draw_article()
        elif key in ("q", "left", "e"):
            self.leave_article()

    def on_article_end(self, key):
        if key == "enter" and not self.ctx.from_digest:
            self.show("gprompt")
        else:
            self.leave_article()

    def on_gprompt(self, key):
        self.leave_article()

    def show_ptt_category(self):
        # A PttBBS post starts with the article's category; Enter takes none.
        self.page = "ptt_category"
        self.log.write(self.id, "screen", self.page)
        s = Screen()
        s.put(0, 0, "1;33", "發表文章於【 %s 】看板" % self.ctx.board)
        text = "種類：1.問題 2.建議 3.討論 4.心得 5.閒聊 [ ] " + self.ctx.line
        s.put(ROWS - 1, 0, "", text)
        self.send(s.at(ROWS - 1, width(text)).render())

    def on_ptt_category(self, key):
        if key == "esc":
            return self.show("articles")
        if self.edit_line(key, echo=False) is not None:
            self.show("title")
        else:
            self.show_ptt_category()

    def on_title(self, key):
        if key == "esc":
            self.show("articles")
            return
        line = self.edit_line(key)
        if line is not None:
            self.ctx.title, self.ctx.body = line, []
            self.log.write(self.id, "title", escape_bytes(gbk(line)))
            self.show("editor")

    def on_editor(self, key):
        if key in ("\x18", "\x17"):
            self.show("savepost")
        elif key == "enter":
            self.ctx.body.append(self.ctx.line)
            self.ctx.line = ""
            self.show("editor")
        else:
            self.edit_line(key)

    def on_savepost(self, key):
        if key.upper() in ("S", "ENTER"):
            self.log.write(self.id, "post", escape_bytes(gbk(self.ctx.title)))
            body = self.ctx.body + ([self.ctx.line] if self.ctx.line else [])
            self.log.write(self.id, "body", escape_bytes(gbk("\n".join(body))))
            self.ctx.posted.append(("N", self.ctx.user, "12:34", self.ctx.title))
            self.open_list("articles")
        elif key.upper() == "A":
            self.open_list("articles")
        elif key.upper() == "E":
            self.show("editor")

    def on_talk(self, key):
        if key in ("\x03", "\x04"):
            self.show("menu")
        elif self.edit_line(key) is not None:
            self.show("talk")

    def on_chat(self, key):
        if key == "\x04":
            self.show("menu")
            return
        line = self.edit_line(key)
        if line is None:
            return
        if line == "":
            return  # an empty line says nothing to the room
        if line in ("/q", "/bye", "/quit"):
            self.show("menu")
        elif line == "/l":
            self.send(chat_user_list(self.ctx))
        else:
            self.ctx.chat.append("%s: %s" % (self.ctx.user, line))
            self.show("chat")

    def on_prompt(self, key):
        line = self.edit_line(key)
        if line is not None:
            names = [b[0] for b in BOARDS]
            self.ctx.board = line if line in names else self.ctx.board
            self.open_list("articles")

    def on_goodbye(self, key):
        if key.upper() == "Y":
            self.send(gbk(ESC + "[2J" + ESC + "[H" + "再见!\r\n"))
            self.close("goodbye")
        else:
            self.show("menu")

    def on_message(self, key):
        if self.args.walk_message_stays:
            return                     # a message no key takes away
        reply_key = "\x12" if self.ctx.maple else "r"
        # KBS opens the reply line on the first key it takes, whichever it is (the key that
        # answered the page, when the message came just before it), and only an empty reply
        # line lets the page come back.
        if key == reply_key or (self.args.walk and not self.ctx.maple):
            self.page = "message_reply"
            self.ctx.line = ""
            prompt = "回讯息给 sysop: "
            self.send(gbk(ESC + "[%d;1H" % ROWS + ESC + "[K" + prompt))
            return
        if self.args.walk and key != "enter":
            return                     # in a walk, the message waits for Enter
        self.back_from_message()

    def on_message_reply(self, key):
        line = self.edit_line(key)
        if line is not None and not line:
            self.back_from_message()   # an empty reply sends nothing
        elif line is not None:
            self.log.write(self.id, "reply", escape_bytes(gbk(line)))
            if self.ctx.maple:
                # Maple confirms the sent message and waits for a key.
                self.page = "message_ack"
                self.send(gbk(ESC + "[%d;1H" % ROWS + ESC + "[K" + "讯息已送出, 请按任意键继续"))
            else:
                self.back_from_message()

    def on_message_ack(self, key):
        self.back_from_message()

    def back_from_message(self):
        under = self.under_message or "menu"
        self.under_message = None
        if under.startswith("walk_"):
            self.walk_redraw(under)
        elif under in ("article", "article_end"):
            self.draw_article(end=under == "article_end")
        else:
            self.show(under if under in SCREENS else "menu")


# ---------------------------------------------------------------------------------------------
# Telnet transport

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


class TelnetFilter:
    """Removes telnet commands from what the client sends (kept across reads)."""

    def __init__(self):
        self.state, self.cmd = 0, bytearray()

    def feed(self, data):
        text, cmds = bytearray(), bytearray()
        for b in data:
            if self.state == 0:
                if b == IAC:
                    self.state, self.cmd = 1, bytearray([b])
                else:
                    text.append(b)
            elif self.state == 1:
                self.cmd.append(b)
                if b == IAC:
                    text.append(IAC)
                    self.state = 0
                elif b in (DO, DONT, WILL, WONT):
                    self.state = 2
                elif b == SB:
                    self.state = 3
                else:
                    cmds += self.cmd
                    self.state = 0
            elif self.state == 2:
                self.cmd.append(b)
                cmds += self.cmd
                self.state = 0
            else:
                self.cmd.append(b)
                if self.cmd[-2:] == bytes([IAC, SE]):
                    cmds += self.cmd
                    self.state = 0
        return bytes(text), bytes(cmds)


def serve_socket(sock, args, log, conn_id):
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    wlock = threading.Lock()

    def write(data):
        with wlock:
            try:
                sock.sendall(data)
            except OSError:
                pass

    def close():
        try:
            sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    session = Session(args, write, close, log, conn_id)
    write(bytes([IAC, WILL, 1, IAC, WILL, 3]))      # we echo; suppress go-ahead
    session.start()
    telnet = TelnetFilter()
    try:
        while not session.closed:
            ready, _, _ = select.select([sock], [], [], args.idle_timeout)
            if not ready:
                session.close("idle")
                break
            data = sock.recv(4096)
            if not data:
                log.write(conn_id, "close", "peer")
                session.closed = True
                break
            text, cmds = telnet.feed(data)
            if cmds:
                log.write(conn_id, "telnet", escape_bytes(cmds))
            if text:
                session.receive(text)
    finally:
        sock.close()


def serve_tcp(args, log):
    family = socket.AF_INET6 if ":" in args.bind else socket.AF_INET
    srv = socket.socket(family, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind((args.bind, args.port))
    srv.listen(8)
    port = srv.getsockname()[1]
    args.link = args.link.replace("{port}", str(port))
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write("%d\n" % port)
        os.replace(args.port_file + ".tmp", args.port_file)
    print("LISTEN %d" % port, flush=True)
    conn_id = 0
    try:
        while True:
            sock, _ = srv.accept()
            conn_id += 1
            if args.once:
                serve_socket(sock, args, log, conn_id)
                break
            threading.Thread(target=serve_socket, args=(sock, args, log, conn_id), daemon=True).start()
    except KeyboardInterrupt:
        pass
    finally:
        srv.close()


def serve_stdio(args, log):
    fd_in, fd_out = sys.stdin.fileno(), sys.stdout.fileno()
    saved = None
    if os.isatty(fd_in):
        import termios
        import tty
        saved = termios.tcgetattr(fd_in)
        tty.setraw(fd_in)
    closed = []

    def write(data):
        try:
            os.write(fd_out, data)
        except OSError:
            closed.append(1)

    session = Session(args, write, lambda: closed.append(1), log, 1)
    try:
        session.start()
        while not session.closed and not closed:
            ready, _, _ = select.select([fd_in], [], [], args.idle_timeout)
            if not ready:
                session.close("idle")
                break
            data = os.read(fd_in, 4096)
            if not data:
                log.write(1, "close", "peer")
                break
            session.receive(data)
    finally:
        if saved is not None:
            import termios
            termios.tcsetattr(fd_in, termios.TCSADRAIN, saved)


def dump(args):
    os.makedirs(args.dump, exist_ok=True)
    kinds = [args.kind] if args.kind_given else sorted(KINDS)
    for kind in kinds:
        for name, fn in SCREENS.items():
            ctx = Context(kind)
            with open(os.path.join(args.dump, "k%d_%s.ans" % (kind, name)), "wb") as f:
                f.write(fn(ctx).render())


def print_walk_expectation(what):
    """What a download of the walks should give, as JSON (for the tests)."""
    import json
    if what == "articles":
        out = {}
        for n in range(1, WALK_COUNT + 1):
            mark, author, date, title = walk_article(n)
            out[n] = dict(mark=mark, author=author, date=date, title=title,
                          lines=walk_article_lines(n, title))
    else:
        out = {name: dict(title=t, children=c, **({} if lines is None else dict(lines=lines)))
               for name, (t, c, lines) in walk_digest_expected(WALK_DIGEST).items()}
    print(json.dumps(out, ensure_ascii=False))


def parse_args(argv):
    p = argparse.ArgumentParser(description="Scripted test BBS host (see the top of this file).")
    p.add_argument("--kind", default=None)
    p.add_argument("--bind", default="127.0.0.1")
    p.add_argument("--port", type=int, default=2323)
    p.add_argument("--port-file")
    p.add_argument("--log")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--no-login", action="store_true")
    p.add_argument("--start", default="menu", choices=sorted(SCREENS))
    p.add_argument("--chunk", type=int, default=0)
    p.add_argument("--split-at", default="")
    p.add_argument("--chunk-delay", type=int, default=0)
    p.add_argument("--delay", type=int, default=0)
    p.add_argument("--disconnect-after", type=int, default=0)
    p.add_argument("--cut-after", type=int, default=0)
    p.add_argument("--drop-after", type=float, default=0)
    p.add_argument("--message-after", type=float, default=0)
    p.add_argument("--mail", action="store_true")
    p.add_argument("--message-from", default="sysop")
    p.add_argument("--board-manager", action="store_true")
    p.add_argument("--message-form", default=None, choices=["oneline", "block", "maple"])
    p.add_argument("--idle-timeout", type=float, default=600)
    p.add_argument("--once", action="store_true")
    p.add_argument("--big5", action="store_true")
    p.add_argument("--ptt", action="store_true")
    p.add_argument("--redraw-prompt", action="store_true")
    p.add_argument("--redraw-login", action="store_true")
    p.add_argument("--link", default="bbs://127.0.0.1:{port}")
    p.add_argument("--stdio", action="store_true")
    p.add_argument("--dump")
    p.add_argument("--list", action="store_true")
    p.add_argument("--walk", choices=["list", "digest"])
    p.add_argument("--walk-stall-ms", type=int, default=0)
    p.add_argument("--walk-hostile", action="store_true")
    p.add_argument("--walk-count", type=int, default=WALK_COUNT)
    p.add_argument("--walk-full-screen", action="store_true")
    p.add_argument("--walk-endless", type=int, default=0)
    p.add_argument("--walk-expect", choices=["articles", "digest"])
    p.add_argument("--walk-message-at", default="")
    p.add_argument("--walk-goto-prompt", action="store_true")
    p.add_argument("--walk-message-stays", action="store_true")
    args = p.parse_args(argv)
    args.kind_given = args.kind is not None
    if args.ptt:
        if args.kind_given and args.kind.lower() not in ("2", "maple"):
            p.error("--ptt is a Maple site (--kind 2)")
        args.big5 = True
    kind = (args.kind or ("2" if args.big5 else "1")).lower()
    args.kind = KIND_NAMES.get(kind) or (int(kind) if kind.isdigit() else 0)
    if args.kind not in KINDS:
        p.error("--kind must be 1..5 or firebird, maple, kbs, ytht, lily")
    if args.big5 and args.kind != 2:
        p.error("--big5 is a Maple site (--kind 2)")
    if args.bind not in ("127.0.0.1", "::1", "localhost"):
        p.error("--bind: loopback addresses only (127.0.0.1 or ::1)")
    try:
        args.split_at = [int(x) for x in args.split_at.split(",") if x.strip()]
    except ValueError:
        p.error("--split-at takes byte offsets separated by commas")
    try:
        args.walk_message_at = {int(x) for x in args.walk_message_at.split(",") if x.strip()}
    except ValueError:
        p.error("--walk-message-at takes page counts separated by commas")
    return args


def main(argv=None):
    global ENCODING, HOSTILE, PTT, WALK_COUNT, WALK_DIGEST, WALK_ONE_PAGE_LINES, WALK_ENDLESS
    args = parse_args(sys.argv[1:] if argv is None else argv)
    PTT = args.ptt
    WALK_ENDLESS = args.walk_endless
    WALK_COUNT = args.walk_count
    if args.walk_full_screen:
        WALK_ONE_PAGE_LINES = ROWS - 1
    if args.walk_hostile:
        HOSTILE = True
        WALK_DIGEST = hostile_digest()
    if args.big5:
        ENCODING = "cp950"
    if args.list:
        print("\n".join(SCREENS))
        return 0
    if args.dump:
        dump(args)
        return 0
    if args.walk_expect:
        print_walk_expectation(args.walk_expect)
        return 0
    log = Log(args.log)
    if args.stdio:
        serve_stdio(args, log)
    else:
        serve_tcp(args, log)
    return 0


if __name__ == "__main__":
    sys.exit(main())
