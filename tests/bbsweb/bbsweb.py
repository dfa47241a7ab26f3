#!/usr/bin/env python3
"""A loopback BBS web server for the attachment-upload tests.

Usage: bbsweb.py --record DIR [--login two|one] [--slow-upload] [--stall-logout] [--lifetime S]

Listens on 127.0.0.1 on a free port and prints "LISTEN <port>" once it does. It speaks the CGI
pages the upload worker uses, in GBK, gzip-compressed whenever the client accepts gzip:

  POST /cgi-bin/bbslogin     the log-in page with the guest's and the user's cookie pairs
                             ("--login one": only the guest's pair, as for a wrong password)
  POST /cgi-bin/bbsdoupload  a refresh to "bbsupok?file=M.1.A" (the address split by a line end);
                             "--slow-upload" reads the form 4096 bytes every 50 ms
  GET  /cgi-bin/bbsupok      the result page: the address inside a link tag, with "&amp;" after it
  GET  /cgi-bin/bbsudel      "错误: 文件不存在<br>" for the file "missing", else a success page
  GET  /cgi-bin/bbslogout    a short page ("--stall-logout": no answer for 30 seconds)

Every request is recorded byte for byte as DIR/NNNN.req (numbered from 0001 in arrival order,
written beside and renamed, so a reader never sees half a request). The server ends by itself
after --lifetime seconds (default 120).
"""
import argparse
import gzip
import os
import socket
import socketserver
import sys
import threading
import time

LOGIN_GUEST = "<script>document.cookie='utmpnum=7';document.cookie='utmpkey=11';" \
              "document.cookie='utmpuserid=guest';</script>\n"
LOGIN_USER = "<script>document.cookie='utmpnum=42';document.cookie='utmpkey=3000000001';" \
             "document.cookie='utmpuserid=%s';</script>\n"
UPLOAD_REPLY = "<html><meta http-equiv=Refresh content=0;url=bbsupok?file=M.1\r\n.A>上传中</html>"
RESULT_PAGE = "<html>附件上载成功, URL为 <a href='/file/M.1.A'>http://127.0.0.1/file/M.1.A</a>&amp;x=1" \
              "<br>请把链接复制到文章中</html>"


class State:
    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.count = 0

    def record(self, raw):
        with self.lock:
            self.count += 1
            name = os.path.join(self.options.record, "%04d.req" % self.count)
        with open(name + ".tmp", "wb") as out:
            out.write(raw)
        os.rename(name + ".tmp", name)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.request.settimeout(20)
        self.buffer = b""

    def read_until(self, mark):
        while mark not in self.buffer:
            data = self.request.recv(65536)
            if not data:
                return None
            self.buffer += data
        at = self.buffer.index(mark) + len(mark)
        head, self.buffer = self.buffer[:at], self.buffer[at:]
        return head

    def read_body(self, length, slow):
        body = b""
        while len(body) < length:
            if not self.buffer:
                data = self.request.recv(4096 if slow else 65536)
                if not data:
                    return None
                self.buffer = data
            take = min(length - len(body), len(self.buffer), 4096 if slow else length)
            body, self.buffer = body + self.buffer[:take], self.buffer[take:]
            if slow:
                time.sleep(0.05)
        return body

    def handle(self):
        state = self.server.state
        while True:
            try:
                head = self.read_until(b"\r\n\r\n")
                if head is None:
                    return
                lines = head.decode("latin-1").split("\r\n")
                method, target = lines[0].split(" ")[:2]
                headers = {}
                for line in lines[1:]:
                    if ":" in line:
                        key, value = line.split(":", 1)
                        headers[key.strip().lower()] = value.strip()
                slow = state.options.slow_upload and target.startswith("/cgi-bin/bbsdoupload")
                body = self.read_body(int(headers.get("content-length", "0")), slow)
                if body is None:
                    state.record(head + self.buffer)
                    return
                state.record(head + body)
                self.answer(method, target, headers)
            except (OSError, ValueError):
                return

    def answer(self, method, target, headers):
        options = self.server.state.options
        path = target.split("?", 1)[0]
        query = target.split("?", 1)[1] if "?" in target else ""
        status, page = "200 OK", ""
        if method == "POST" and path == "/cgi-bin/bbslogin":
            page = LOGIN_GUEST + ("" if options.login == "one" else LOGIN_USER % "user")
        elif method == "POST" and path == "/cgi-bin/bbsdoupload":
            page = UPLOAD_REPLY
        elif path == "/cgi-bin/bbsupok":
            page = RESULT_PAGE
        elif path == "/cgi-bin/bbsudel":
            page = "错误: 文件不存在<br>返回" if query == "file=missing" else "<html>已删除<br></html>"
        elif path == "/cgi-bin/bbslogout":
            if options.stall_logout:
                time.sleep(30)
            page = "<html>再见</html>"
        else:
            status, page = "404 Not Found", "not here"
        data = page.encode("gbk")
        extra = ""
        if "gzip" in headers.get("accept-encoding", ""):
            data = gzip.compress(data)
            extra = "Content-Encoding: gzip\r\n"
        reply = ("HTTP/1.1 %s\r\nContent-Type: text/html; charset=gb2312\r\n%sContent-Length: %d\r\n\r\n"
                 % (status, extra, len(data))).encode("latin-1") + data
        self.request.sendall(reply)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--login", choices=["two", "one"], default="two")
    parser.add_argument("--slow-upload", action="store_true")
    parser.add_argument("--stall-logout", action="store_true")
    parser.add_argument("--lifetime", type=float, default=120)
    options = parser.parse_args()
    os.makedirs(options.record, exist_ok=True)
    server = Server(("127.0.0.1", 0), Handler)
    server.state = State(options)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("LISTEN %d" % server.server_address[1], flush=True)
    time.sleep(options.lifetime)
    server.shutdown()
    sys.exit(0)


if __name__ == "__main__":
    main()
