#!/usr/bin/env python3
"""Checks of the test BBS host itself: log-in dialogue, key handling, split writes, the log,
disconnects, the stdio mode and the screen dump. Run: python3 test_bbshost.py"""

import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = os.path.join(HERE, "bbshost.py")


class Host:
    def __init__(self, *args):
        self.dir = tempfile.TemporaryDirectory()
        self.log = os.path.join(self.dir.name, "log.txt")
        self.proc = subprocess.Popen([sys.executable, HOST, "--port", "0", "--log", self.log,
                                      "--idle-timeout", "20", *args], stdout=subprocess.PIPE)
        line = self.proc.stdout.readline().decode()
        self.port = int(re.match(r"LISTEN (\d+)", line).group(1))
        self.clients = []

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        self.clients.append(s)
        return Client(s)

    def log_lines(self):
        with open(self.log, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        for s in self.clients:
            s.close()
        self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()
        self.dir.cleanup()


class Client:
    def __init__(self, sock):
        self.sock, self.buf = sock, b""
        self.refuse_options = False

    def refuse(self, data):
        """Answers DO with WONT and WILL with DONT; returns the data without the requests."""
        out, answer, i = b"", b"", 0
        while i < len(data):
            if data[i] == 255 and i + 2 < len(data) and data[i + 1] in (251, 252, 253, 254):
                if data[i + 1] in (251, 253):
                    answer += bytes([255, 254 if data[i + 1] == 251 else 252, data[i + 2]])
                i += 3
                continue
            out += data[i:i + 1]
            i += 1
        if answer:
            self.sock.sendall(answer)
        return out

    def until(self, text, timeout=5, encoding="gbk"):
        want = text.encode(encoding)
        end = time.time() + timeout
        while want not in self.buf:
            self.sock.settimeout(max(0.01, end - time.time()))
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                raise AssertionError("no %r in %r" % (text, self.buf[-300:]))
            if not data:
                raise AssertionError("closed before %r" % text)
            self.buf += self.refuse(data) if self.refuse_options else data
        got, self.buf = self.buf, b""
        return got

    def send(self, text):
        self.sock.sendall(text.encode("gbk") if isinstance(text, str) else text)

    def closed(self, timeout=5):
        self.sock.settimeout(timeout)
        try:
            while True:
                data = self.sock.recv(4096)
                if not data:
                    return True
        except OSError:
            return True


class TcpHostTest(unittest.TestCase):
    def tearDown(self):
        self.host.stop()

    def login(self, c, user="guest", password="pw"):
        c.until("请输入代号")
        c.send(user + "\r\n")
        c.until("请输入密码:")
        c.send(password + "\r")
        c.until("上次连线时间")
        c.send(" ")
        return c.until("[主选单]")

    def test_login_menu_and_log(self):
        self.host = Host("--kind", "firebird", "--password", "pw")
        c = self.connect_and_login()
        c.send("B")
        c.until("讨论区列表")
        c.send("\x1b[B\r")           # down, enter: the second board's article list
        c.until("讨论区 [Test]")
        c.send("q")
        c.until("讨论区列表")
        lines = self.host.log_lines()
        self.assertTrue(any(" login guest" in l for l in lines))
        recv = [l for l in lines if " recv " in l]
        self.assertIn("guest\\r\\n", recv[0])
        self.assertRegex(recv[0], r"^\d+\.\d{3} c1 recv ")
        self.assertTrue(any("screen articles" in l for l in lines))

    def connect_and_login(self):
        c = self.host.connect()
        self.login(c)
        return c

    def test_wrong_password_says_error(self):
        self.host = Host("--password", "pw")
        c = self.host.connect()
        c.until("请输入代号")
        c.send("guest\r")
        c.until("请输入密码:")
        c.send("bad\r")
        c.until("错误")

    def test_chunked_writes_arrive_whole(self):
        self.host = Host("--kind", "maple", "--chunk", "7", "--chunk-delay", "1", "--no-login")
        c = self.host.connect()
        c.until("【主功能表】")
        c.send("G")
        c.until("[N]")
        c.send("y")
        self.assertTrue(c.closed())

    def test_disconnect_after_screens(self):
        self.host = Host("--no-login", "--disconnect-after", "2")
        c = self.host.connect()
        c.until("[主选单]")
        c.send("B")
        self.assertTrue(c.closed())
        self.assertTrue(any("close disconnect-after" in l for l in self.host.log_lines()))

    def test_cut_in_the_middle_of_a_screen(self):
        self.host = Host("--no-login", "--cut-after", "100")
        c = self.host.connect()
        got = b""
        c.sock.settimeout(5)
        while True:
            data = c.sock.recv(4096)
            if not data:
                break
            got += data
        self.assertEqual(len(got), 100 + 6)  # the telnet offers come first
        self.assertTrue(any("close cut-after" in l for l in self.host.log_lines()))

    def test_drop_after_seconds(self):
        self.host = Host("--no-login", "--drop-after", "0.3")
        c = self.host.connect()
        c.until("[主选单]")
        self.assertTrue(c.closed())

    def test_article_pages_and_post(self):
        self.host = Host("--kind", "kbs", "--no-login", "--start", "articles")
        c = self.host.connect()
        c.until("发表文章[Ctrl-P]")
        c.send("\r")
        c.until("(36%)")
        c.send(" ")
        c.until("(68%)")
        c.send(" ")
        c.until("(100%)")
        c.send(" ")
        c.until("<Space>,")
        c.send("q")
        c.until("发表文章[Ctrl-P]")
        c.send("\x10")
        c.until("标题：")
        c.send("你好 & <hi>\r")
        c.until("存档 Ctrl-W")
        c.send("\x17")
        c.until("[S]:")
        c.send("s")
        c.until("你好 & <hi>")
        self.assertTrue(any(" post " in l for l in self.host.log_lines()))

    def test_ptt_takes_cr_ignores_a_bare_lf_and_pages_classically(self):
        self.host = Host("--ptt", "--no-login", "--start", "articles")
        c = self.host.connect()
        c.until("(=[]<>)", encoding="cp950")
        c.send("\n")                      # a bare LF opens nothing
        c.send("\r")
        first = c.until("(←/q)結束", encoding="cp950")
        self.assertIn("\x1b[0;7m  瀏覽 P.1  ".encode("cp950"), first)
        self.assertNotIn(b"%)", first)
        c.send(" ")
        c.until("瀏覽 P.2", encoding="cp950")
        c.send(" ")
        last = c.until("瀏覽 P.3", encoding="cp950")
        c.send(" ")                        # the last page stays
        self.assertEqual(c.until("瀏覽 P.3", encoding="cp950"), last)
        c.send("q")
        c.until("(=[]<>)", encoding="cp950")
        # Ctrl-P asks the category first; LF ends no line, CR does; the title and text arrive
        c.send("\x10\n")
        c.until("種類", encoding="cp950")
        c.send("\r")
        c.send("中文 ok\n\r".encode("cp950"))
        c.until("(^X/^Q)", encoding="cp950")
        c.send("a\nb\r\r\nc\r\x18")
        c.until("(^X/^Q)", encoding="cp950")
        c.send("s")
        c.until("(=[]<>)", encoding="cp950")
        lines = self.host.log_lines()
        self.assertTrue(any(l.endswith(" title \\xa4\\xa4\\xa4\\xe5 ok") for l in lines), lines)
        self.assertTrue(any(l.endswith(" body ab\\n\\nc") for l in lines), lines)

    def test_instant_message_and_reply(self):
        self.host = Host("--no-login")
        c = self.host.connect()
        c.until("[主选单]")
        c.send("W")
        self.assertIn(b"\x07", c.until("^Z"))
        c.send("r")
        c.until("回讯息给")
        c.send("收到\r")
        c.until("[主选单]")
        self.assertTrue(any(" reply " in l for l in self.host.log_lines()))

    def test_walk_goto_prompt_and_message(self):
        self.host = Host("--walk", "list", "--kind", "kbs", "--walk-goto-prompt", "--walk-message-at", "2")
        c = self.host.connect()
        c.until("第1篇")
        c.send("9")
        c.until("转到∶[  9]")
        c.send("9\r")                  # past the last article: the prompt stays, the number in it
        self.assertIn("转到∶[ 99]".encode("gbk"), c.until("]"))
        c.send("\b\b\r")             # emptied and closed: the list again (walk page 2)
        c.until("第1篇")
        c.send("j")                    # the key that answers page 2 brings the message, and is lost
        self.assertIn(b"\x07", c.until("条消息"))
        c.send("j\r")                  # only Enter dismisses it; the page under it comes back
        got = c.until("第1篇")
        self.assertIn(b"\x1b[4;1H\x1b[0;1;31m>", got)   # the cursor still on the first article


def read_until(stream, mark, seconds=10):
    """What the stream gives until it has given `mark`, within a bounded time."""
    got, end = b"", time.time() + seconds
    while mark not in got and time.time() < end:
        ready, _, _ = select.select([stream], [], [], max(0.0, end - time.time()))
        if not ready:
            break
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            break
        got += chunk
    return got


class StdioAndDumpTest(unittest.TestCase):
    def test_stdio_login(self):
        if True:
            p = subprocess.Popen([sys.executable, HOST, "--stdio", "--kind", "kbs",
                                  "--idle-timeout", "10"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            p.stdin.write(b"guest\rpw\r \x1b[BG")
            p.stdin.flush()
            # "y" answers the goodbye question, so it goes once the question is asked.
            out = read_until(p.stdout, "您确定要离开".encode("gbk"))
            p.stdin.write(b"y")
            p.stdin.close()
            out += p.stdout.read()
            p.wait(5)
            p.stdout.close()
            text = out.decode("gbk", "replace")
            for want in ("请输入帐号", "请输入密码:", "上次连线时间", "[主选单]", "[N]"):
                self.assertIn(want, text)

    def test_dump_writes_every_screen_of_every_kind(self):
        with tempfile.TemporaryDirectory() as d:
            subprocess.check_call([sys.executable, HOST, "--dump", d])
            names = subprocess.check_output([sys.executable, HOST, "--list"]).decode().split()
            for kind in range(1, 6):
                for name in names:
                    self.assertTrue(os.path.getsize(os.path.join(d, "k%d_%s.ans" % (kind, name))) > 0)

    def test_committed_dump_matches_the_host(self):
        committed = os.path.join(HERE, "..", "data", "bbs", "screens")
        with tempfile.TemporaryDirectory() as d:
            subprocess.check_call([sys.executable, HOST, "--dump", d])
            stale = [n for n in sorted(os.listdir(d))
                     if not os.path.exists(os.path.join(committed, n))
                     or open(os.path.join(d, n), "rb").read() != open(os.path.join(committed, n), "rb").read()]
            self.assertEqual(stale, [], "re-run: bbshost.py --dump tests/data/bbs/screens")


class TelnetdLoginTest(unittest.TestCase):
    """The stdio host behind the system telnet server, as later log-in tests use it."""

    def test_login_through_telnetd(self):
        peer = os.path.join(HERE, "..", "peers", "telnetd-peer.py")
        if not os.path.exists(peer) or not any(os.access(p, os.X_OK) for p in (
                "/usr/sbin/telnetd", "/usr/sbin/in.telnetd", "/usr/libexec/telnetd")):
            self.skipTest("no telnet server installed")
        proc = subprocess.Popen([sys.executable, peer, "127.0.0.1",
                                 os.path.join(HERE, "bbshost-login.sh"), "20"], stdout=subprocess.PIPE)
        try:
            port = int(proc.stdout.readline().split()[0])
            c = Client(socket.create_connection(("127.0.0.1", port), timeout=5))
            c.refuse_options = True
            c.until("请输入代号")
            c.send("guest\r\n")
            c.until("请输入密码:")
            c.send("pw\r\n")
            c.until("上次连线时间")
            c.send(" ")
            c.until("[主选单]")
            c.sock.close()
        finally:
            proc.terminate()
            proc.wait(5)
            proc.stdout.close()


if __name__ == "__main__":
    unittest.main()
