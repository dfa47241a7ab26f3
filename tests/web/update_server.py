#!/usr/bin/env python3
"""A loopback HTTP server for the update-check tests.

Usage: update_server.py FOLDER PORTFILE

Serves the files of FOLDER on 127.0.0.1 (a free port, written to PORTFILE once listening).
Any path under /hold/ is answered only after 30 seconds, to test stopping a transfer; the file
".held" in the served folder says that such a request has come in.
"""
import http.server
import os
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/hold/"):
            with open(".held", "w"):
                pass
            time.sleep(30)
        return super().do_GET()

    def log_message(self, *args):
        pass


def main():
    folder, port_file = sys.argv[1], sys.argv[2]
    os.chdir(folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(port_file + ".tmp", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
