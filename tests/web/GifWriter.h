// Test fixtures: GIF files written byte by byte, so every block kind the decoder walks is under
// the test's control.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

namespace {

// A small GIF writer: an 8-colour global table, frames as uncompressed LZW (a clear code before
// every few pixels keeps the codes 4 bits wide), each with or without a graphic control block.
struct GifFrameSpec { QRect rect; int colour; int delay; int disposal; bool control = true; };
constexpr QRgb kGifColours[8] = {0xffffffff, 0xffff0000, 0xff0000ff, 0xff00ff00, 0xff000000, 0xff808080, 0xffffff00, 0xff00ffff};

QByteArray Le16Bytes(int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); }

QByteArray WriteGif(QSize screen, const std::vector<GifFrameSpec>& frames) {
    QByteArray gif("GIF89a");
    gif += Le16Bytes(screen.width()) + Le16Bytes(screen.height());
    gif += char(0xF2);
    gif += QByteArray(2, 0);
    for (QRgb c : kGifColours) gif += QByteArray(1, char(qRed(c))) + char(qGreen(c)) + char(qBlue(c));
    for (const GifFrameSpec& f : frames) {
        if (f.control) gif += QByteArray("\x21\xF9\x04", 3) + char(f.disposal << 2) + Le16Bytes(f.delay) + QByteArray(2, 0);
        gif += char(0x2C) + Le16Bytes(f.rect.x()) + Le16Bytes(f.rect.y()) + Le16Bytes(f.rect.width()) + Le16Bytes(f.rect.height()) + char(0);
        gif += char(3);
        QByteArray codes;
        std::uint32_t bits = 0;
        int count = 0;
        auto put = [&](int code) {
            bits |= static_cast<std::uint32_t>(code) << count;
            count += 4;
            while (count >= 8) { codes += char(bits & 0xFF); bits >>= 8; count -= 8; }
        };
        const int pixels = f.rect.width() * f.rect.height();
        for (int i = 0; i < pixels; ++i) {
            if (i % 4 == 0) put(8);
            put(f.colour);
        }
        put(9);
        if (count > 0) codes += char(bits & 0xFF);
        for (qsizetype at = 0; at < codes.size(); at += 255) {
            const QByteArray piece = codes.mid(at, 255);
            gif += char(piece.size()) + piece;
        }
        gif += char(0);
    }
    return gif + char(0x3B);
}

}  // namespace
