// Which bytes of a GBK text form double-byte characters.
//
// One rule for every reader of screen rows and GBK texts (painting, selection, keys, the screen
// readers, the page recogniser): the text is read from its start; a lead byte 0x81..0xFE
// followed by a trail byte 0x40..0x7E or 0x80..0xFE is one character over two bytes. BIG5 text
// (shown as it is) pairs by the same rule, its trails 0x40..0x7E and 0xA1..0xFE lying inside.
// A byte of 0x80 or above that cannot start such a pair still takes the byte after it when that
// byte is 0x80 or above too, and otherwise stands as a lead without a trail: that is how these
// bytes were always read, and hosts that send them rely on the same columns.
#pragma once

#include <cstddef>
#include <cstdint>

enum DbcsPart : std::uint8_t { kDbcsSingle = 0, kDbcsLead = 1, kDbcsTrail = 2 };

inline bool IsGbkLeadByte(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
inline bool IsGbkTrailByte(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// Whether the byte at a character start opens a two-byte character with the byte after it.
inline bool OpensDbcsPair(std::uint8_t byte, std::uint8_t next) {
    return byte >= 0x80 && (next >= 0x80 || (IsGbkLeadByte(byte) && IsGbkTrailByte(next)));
}

// Bytes the character starting at i takes in a text of count bytes read from its start: 2 for a
// pair, else 1. byteAt(k) gives byte k.
template <class ByteAt>
inline std::size_t DbcsCharLength(const ByteAt& byteAt, std::size_t count, std::size_t i) {
    return i + 1 < count && OpensDbcsPair(std::uint8_t(byteAt(i)), std::uint8_t(byteAt(i + 1))) ? 2
                                                                                                : 1;
}

// The part (DbcsPart) of every byte of a text of count bytes, read from its start.
template <class ByteAt>
inline void MarkDbcsParts(const ByteAt& byteAt, std::size_t count, std::uint8_t* parts) {
    for (std::size_t i = 0; i < count;) {
        const std::uint8_t b = std::uint8_t(byteAt(i));
        if (b < 0x80) {
            parts[i++] = kDbcsSingle;
        } else if (DbcsCharLength(byteAt, count, i) == 2) {
            parts[i] = kDbcsLead;
            parts[i + 1] = kDbcsTrail;
            i += 2;
        } else {
            parts[i++] = kDbcsLead;
        }
    }
}

// The part of byte `position` alone, read from the text's start (kDbcsSingle outside it).
template <class ByteAt>
inline int DbcsPartOf(const ByteAt& byteAt, std::size_t count, std::size_t position) {
    if (position >= count) return kDbcsSingle;
    for (std::size_t i = 0;;) {
        const std::size_t length =
            std::uint8_t(byteAt(i)) < 0x80 ? 1 : DbcsCharLength(byteAt, count, i);
        if (position < i + length)
            return std::uint8_t(byteAt(i)) < 0x80 ? kDbcsSingle
                   : position == i                ? kDbcsLead
                                                  : kDbcsTrail;
        i += length;
    }
}
