// Test fixtures: GIF files written byte by byte, so every block kind the decoder walks is under
// the test's control, hostile ones included (descriptors beyond the screen, data that expands
// far beyond its frame).
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <utility>
#include <vector>

// A small GIF writer: an 8-colour global table, frames as uncompressed LZW (a clear code before
// every few pixels keeps the codes 4 bits wide), each with or without a graphic control block.
struct GifFrameSpec {
    QRect rect;
    int colour;
    int delay;
    int disposal;
    bool control = true;
};
inline constexpr QRgb kGifColours[8] = {0xffffffff, 0xffff0000, 0xff0000ff, 0xff00ff00,
                                        0xff000000, 0xff808080, 0xffffff00, 0xff00ffff};

inline QByteArray Le16Bytes(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }

inline QByteArray GifHeader(QSize screen) {
    QByteArray gif("GIF89a");
    gif += Le16Bytes(screen.width()) + Le16Bytes(screen.height());
    gif += char(0xF2);
    gif += QByteArray(2, 0);
    for (QRgb c : kGifColours)
        gif += QByteArray(1, char(qRed(c))) + char(qGreen(c)) + char(qBlue(c));
    return gif;
}

// Codes packed low bit first, each in the width the decoder reads it with.
class LzwBits {
public:
    void Put(int code, int width) {
        m_bits |= static_cast<std::uint64_t>(code) << m_count;
        for (m_count += width; m_count >= 8; m_count -= 8, m_bits >>= 8)
            m_bytes += char(m_bits & 0xFF);
    }
    // The code size byte (3) and the codes in sub-blocks, terminated.
    QByteArray Data() {
        if (m_count > 0) m_bytes += char(m_bits & 0xFF);
        QByteArray data(1, char(3));
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const QByteArray piece = m_bytes.mid(at, 255);
            data += char(piece.size()) + piece;
        }
        return data + char(0);
    }

private:
    QByteArray m_bytes;
    std::uint64_t m_bits = 0;
    int m_count = 0;
};

// `pixels` pixels of one colour, a clear code before every four.
inline QByteArray PlainLzw(std::int64_t pixels, int colour) {
    LzwBits bits;
    for (std::int64_t i = 0; i < pixels; ++i) {
        if (i % 4 == 0) bits.Put(8, 4);
        bits.Put(colour, 4);
    }
    bits.Put(9, 4);
    return bits.Data();
}

// Data made to expand: the table is filled with ever longer runs of colour 0, then every code
// names the longest run, about 4000 pixels for 12 bits.
inline QByteArray BombLzw(int longestCodes) {
    LzwBits bits;
    int width = 4, next = 10;
    bits.Put(8, width);
    bits.Put(0, width);
    for (; next < 4096;) {
        bits.Put(next, width);  // the entry being made: one pixel longer than the last
        if (++next >= (1 << width) && width < 12) ++width;
    }
    for (int i = 0; i < longestCodes; ++i) bits.Put(4095, 12);
    bits.Put(9, 12);
    return bits.Data();
}

inline QByteArray GifFrameBlock(const GifFrameSpec& f, const QByteArray& lzw) {
    QByteArray block;
    if (f.control)
        block += QByteArray("\x21\xF9\x04", 3) + char(f.disposal << 2) + Le16Bytes(f.delay) +
                 QByteArray(2, 0);
    block += char(0x2C) + Le16Bytes(f.rect.x()) + Le16Bytes(f.rect.y()) +
             Le16Bytes(f.rect.width()) + Le16Bytes(f.rect.height()) + char(0);
    return block + lzw;
}

// Frames whose data fills their rectangles.
inline QByteArray WriteGif(QSize screen, const std::vector<GifFrameSpec>& frames) {
    QByteArray gif = GifHeader(screen);
    for (const GifFrameSpec& f : frames)
        gif += GifFrameBlock(
            f, PlainLzw(static_cast<std::int64_t>(f.rect.width()) * f.rect.height(), f.colour));
    return gif + char(0x3B);
}

// Frames with data of their own, whatever their descriptors claim.
inline QByteArray WriteGifWithData(QSize screen,
                                   const std::vector<std::pair<GifFrameSpec, QByteArray>>& frames) {
    QByteArray gif = GifHeader(screen);
    for (const auto& [f, lzw] : frames) gif += GifFrameBlock(f, lzw);
    return gif + char(0x3B);
}

// The file that froze the viewer: a 100x100 screen and two frames whose descriptors claim
// 65535x65535, with about 25 KB of data each (51 KB in all).
inline QByteArray HugeDescriptorGif() {
    const QRect huge(0, 0, 65535, 65535);
    return WriteGifWithData({100, 100}, {{{huge, 1, 10, 0}, PlainLzw(34000, 1)},
                                         {{huge, 2, 10, 0}, PlainLzw(34000, 2)}});
}
