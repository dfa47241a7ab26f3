#!/usr/bin/env python3
"""Writes the character-frequency table "codech.frc" used by the garbled-text repair.

Usage: make_codech_frc.py OUTPUT [DICTIONARY]

Source: the word-frequency dictionary that Debian's python3-jieba package ships
(/usr/lib/python3/dist-packages/jieba/dict.txt, lines "word count part-of-speech"). Every
character's weight is the sum of the counts of the words that hold it, as parts per million
of all characters, so that the repair's "common character" mark (a weight above 29) falls on
the few thousand characters that make up nearly all real text.

Layout: 32768 little-endian 32-bit weights; entry (lead - 0x80) * 256 + trail is the weight of
the GBK double-byte code lead, trail.
"""
import os
import struct
import sys

DEFAULT_DICTIONARY = "/usr/lib/python3/dist-packages/jieba/dict.txt"


def character_counts(path):
    counts = {}
    with open(path, encoding="utf-8") as words:
        for line in words:
            fields = line.split()
            if len(fields) < 2 or not fields[1].isdigit():
                continue
            for ch in fields[0]:
                counts[ch] = counts.get(ch, 0) + int(fields[1])
    return counts


def main():
    output = sys.argv[1]
    dictionary = sys.argv[2] if len(sys.argv) > 2 else DEFAULT_DICTIONARY
    counts = character_counts(dictionary)
    total = sum(counts.values()) or 1
    weights = [0] * 32768
    for ch, count in counts.items():
        try:
            code = ch.encode("gbk")
        except UnicodeEncodeError:
            continue
        if len(code) != 2 or code[0] < 0x81:
            continue
        entry = (code[0] - 0x80) * 256 + code[1]
        weights[entry] = min(0xFFFFFFFF, weights[entry] + round(count * 1_000_000 / total))
    with open(output + ".tmp", "wb") as out:
        out.write(struct.pack("<32768I", *weights))
    os.replace(output + ".tmp", output)


if __name__ == "__main__":
    main()
