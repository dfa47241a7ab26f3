#!/usr/bin/env python3
"""A network between the program and a real server of the stage: a loopback relay that hands
every reply of the server on in pieces, some time apart, and delays what goes either way, as a
real network does.  On loopback a reply comes whole half a millisecond after the key; through
the relay it comes the way a user's client sees it, and a client that judges a half-drawn page
shows it.

    shaper.py SERVER_PORT [--piece BYTES] [--gap MS] [--delay MS] [--lifetime S] [--idle S]

Listens on 127.0.0.1 on a free port and prints that port as one line on stdout, then nothing
more (its stdout may be closed).  Every connection to it is relayed to 127.0.0.1:SERVER_PORT:
what the server sends goes on in pieces of at most --piece bytes (default 256), --gap ms apart
(default 20), each --delay ms (default 30) after it came; what the client sends goes on whole,
--delay ms after it came.  Bounded: at most MAX_CONNECTIONS at once, at most QUEUE_PIECES
pieces held per direction (reading waits meanwhile), and the relay ends by itself --idle s
(default 3600) after its last connection closed, or --lifetime s (default 14400) after it
started, whichever comes first.  Standard library only.
"""
import argparse
import asyncio
import sys

MAX_CONNECTIONS = 32
QUEUE_PIECES = 1024
READ_SIZE = 65536


class Relay:
    def __init__(self, args):
        self.args = args
        self.open = 0
        self.idle_since = None

    async def pump(self, reader, writer, piece, gap):
        """Bytes from reader to writer: each read cut into pieces, each piece due `delay`
        after its read and at least `gap` after the piece before."""
        loop = asyncio.get_running_loop()
        queue = asyncio.Queue(QUEUE_PIECES)
        delay = self.args.delay / 1000.0

        async def feed():
            while True:
                data = await reader.read(READ_SIZE)
                if not data:
                    break
                due = loop.time() + delay
                for i in range(0, len(data), piece):
                    await queue.put((due, data[i:i + piece]))
            await queue.put(None)

        async def drain():
            last = float('-inf')
            while True:
                item = await queue.get()
                if item is None:
                    return
                due, chunk = item
                at = max(due, last + gap)
                await asyncio.sleep(max(0.0, at - loop.time()))
                writer.write(chunk)
                await writer.drain()
                last = loop.time()

        feeder = asyncio.ensure_future(feed())
        try:
            await drain()
        finally:
            feeder.cancel()

    async def serve(self, client_reader, client_writer):
        if self.open >= MAX_CONNECTIONS:
            client_writer.close()
            return
        self.open += 1
        self.idle_since = None
        server_writer = None
        try:
            server_reader, server_writer = await asyncio.wait_for(
                asyncio.open_connection('127.0.0.1', self.args.server_port), 10)
            ways = [asyncio.ensure_future(self.pump(server_reader, client_writer,
                                                    self.args.piece, self.args.gap / 1000.0)),
                    asyncio.ensure_future(self.pump(client_reader, server_writer, READ_SIZE, 0.0))]
            # Either side closing ends the connection on both.
            done, pending = await asyncio.wait(ways, return_when=asyncio.FIRST_COMPLETED)
            for way in pending:
                way.cancel()
            await asyncio.gather(*ways, return_exceptions=True)
        except (OSError, asyncio.TimeoutError) as e:
            sys.stderr.write('shaper: %s\n' % e)
        finally:
            for w in (client_writer, server_writer):
                if w is not None:
                    w.close()
            self.open -= 1
            if self.open == 0:
                self.idle_since = asyncio.get_running_loop().time()

    async def run(self):
        loop = asyncio.get_running_loop()
        server = await asyncio.start_server(self.serve, '127.0.0.1', 0)
        print(server.sockets[0].getsockname()[1], flush=True)
        started = self.idle_since = loop.time()
        while True:
            await asyncio.sleep(1)
            now = loop.time()
            if now - started > self.args.lifetime:
                break
            if self.idle_since is not None and now - self.idle_since > self.args.idle:
                break
        server.close()


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('server_port', type=int)
    p.add_argument('--piece', type=int, default=256)
    p.add_argument('--gap', type=float, default=20)
    p.add_argument('--delay', type=float, default=30)
    p.add_argument('--lifetime', type=float, default=14400)
    p.add_argument('--idle', type=float, default=3600)
    args = p.parse_args()
    if args.piece < 1:
        p.error('--piece must be at least 1')
    asyncio.run(Relay(args).run())


if __name__ == '__main__':
    main()
