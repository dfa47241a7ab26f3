#!/usr/bin/env python3
"""Writes a small IP location database for the tests, in the file's own layout.

Usage: make_ipdb.py OUTPUT

Layout: 8-byte header (offsets of the first and last index record), the sorted 7-byte index
(start address, 3-byte record offset), then the records (end address, place). Every place form
the reader must handle has one range; the last record's string runs into the end of the file.
"""
import struct
import sys


def ip(text):
    a, b, c, d = (int(p) for p in text.split("."))
    return (a << 24) | (b << 16) | (c << 8) | d


def z(text):
    return text.encode("gbk") + b"\0"


def off3(value):
    return struct.pack("<I", value)[:3]


class Builder:
    def __init__(self, count):
        self.index_at = 8
        self.body = bytearray()
        self.base = 8 + 7 * count
        self.entries = []

    def here(self):
        return self.base + len(self.body)

    def put(self, data):
        at = self.here()
        self.body += data
        return at

    def record(self, start, end, place):
        self.entries.append((ip(start), self.put(struct.pack("<I", ip(end)) + place(self))))

    def write(self, path):
        index = b"".join(struct.pack("<I", s) + off3(r) for s, r in sorted(self.entries))
        header = struct.pack("<II", self.index_at, self.index_at + 7 * (len(self.entries) - 1))
        with open(path, "wb") as out:
            out.write(header + index + bytes(self.body))


def main():
    b = Builder(15)
    shared_country = b.put(z("SharedCountry"))
    shared_area = b.put(z("SharedArea"))
    mode1_plain = b.put(z("M1Country") + z("M1Area"))
    mode1_mode2 = b.put(b"\x02" + off3(shared_country) + z("M12Area"))

    b.record("0.0.0.0", "0.255.255.255", lambda _: z("Zero") + z(""))
    b.record("1.0.0.0", "1.0.0.255", lambda _: z("CountryA") + z("AreaA"))
    b.record("2.0.0.0", "2.0.0.255", lambda _: b"\x01" + off3(mode1_plain))
    b.record("3.0.0.0", "3.0.0.255", lambda _: b"\x01" + off3(mode1_mode2))
    b.record("4.0.0.0", "4.0.0.255", lambda _: b"\x02" + off3(shared_country) + z("M2Area"))
    b.record("5.0.0.0", "5.0.0.255", lambda _: z("Country5") + b"\x02" + off3(shared_area))
    b.record("6.0.0.0", "6.0.0.255", lambda _: b"\x02" + off3(5) + z("Area6"))
    b.record("7.0.0.0", "7.0.0.255", lambda _: b"\x02" + off3(0xFFFFFF) + z("Area7"))
    # The area redirects to itself.
    b.record("8.0.0.0", "8.0.0.255", lambda s: z("Loop8") + b"\x01" + off3(s.here() + 4 + 6))
    b.record("9.0.0.0", "9.0.0.255", lambda _: z("AB") + z(""))
    b.record("10.0.0.0", "10.0.0.255", lambda _: z("北京") + z("海淀"))
    b.record("11.0.0.0", "11.0.0.255", lambda _: z("ABCDEFG") + z(""))
    b.record("12.0.0.0", "12.0.0.255", lambda _: z("Tagged") + z(" TAGTAG12"))
    b.record("13.0.0.0", "13.0.0.255", lambda _: z("  Blanks  ") + z(""))
    # The last record: its country runs into the end of the file.
    b.record("200.0.0.0", "255.255.255.255", lambda _: b"EndOfFile")
    b.write(sys.argv[1])


if __name__ == "__main__":
    main()
