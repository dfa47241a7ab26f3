#include "web/PictureDecode.h"

#include "web/PictureJobs.h"

#include <png.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cstring>

namespace {

std::uint16_t Le16(const QByteArray& d, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8));
}

int ColorTableLength(unsigned char packed) { return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0; }

// The end of a chain of sub-blocks starting at pos (past its terminator), or -1.
qsizetype SkipSubBlocks(const QByteArray& d, qsizetype pos) {
    while (pos < d.size()) {
        const int n = static_cast<unsigned char>(d[pos]);
        ++pos;
        if (n == 0) return pos;
        pos += n;
    }
    return -1;
}

enum class Block { GraphicControl, Comment, Application, PlainText, Image, Trailer, Invalid };

Block KindAt(const QByteArray& d, qsizetype pos) {
    if (pos >= d.size()) return Block::Invalid;
    const unsigned char c = static_cast<unsigned char>(d[pos]);
    if (c == 0x2C) return Block::Image;
    if (c == 0x3B) return Block::Trailer;
    if (c != 0x21 || pos + 1 >= d.size()) return Block::Invalid;
    switch (static_cast<unsigned char>(d[pos + 1])) {
    case 0xF9: return Block::GraphicControl;
    case 0xFE: return Block::Comment;
    case 0xFF: return Block::Application;
    case 0x01: return Block::PlainText;
    default: return Block::Invalid;
    }
}

// The position past the block at pos, or -1 when it runs past the data.
qsizetype BlockEnd(const QByteArray& d, qsizetype pos) {
    qsizetype end = -1;
    switch (KindAt(d, pos)) {
    case Block::GraphicControl: end = pos + 8; break;
    case Block::Comment: end = SkipSubBlocks(d, pos + 2); break;
    case Block::Application: end = SkipSubBlocks(d, pos + 14); break;
    case Block::PlainText: end = SkipSubBlocks(d, pos + 15); break;
    case Block::Image: {
        if (pos + 10 > d.size()) return -1;
        const qsizetype data = pos + 10 + ColorTableLength(static_cast<unsigned char>(d[pos + 9])) + 1;
        end = data <= d.size() ? SkipSubBlocks(d, data) : -1;
        break;
    }
    case Block::Trailer: end = pos + 1; break;
    case Block::Invalid: return -1;
    }
    return end >= 0 && end <= d.size() ? end : -1;
}

qsizetype FirstBlock(const QByteArray& d) {
    if (d.size() < 13 || !d.startsWith("GIF")) return -1;
    const qsizetype first = 13 + ColorTableLength(static_cast<unsigned char>(d[10]));
    return first <= d.size() ? first : -1;
}

// One frame found by the walk: where it begins and ends and its descriptor.
struct FrameSpan {
    qsizetype begin = -1, end = -1, image = -1, control = -1;
};

// From pos, steps over extensions to just past the next image (or plain text); false at the
// trailer or an invalid block.
bool NextFrame(const QByteArray& d, qsizetype& pos, FrameSpan& span) {
    span = FrameSpan{};
    while (pos >= 0) {
        const Block kind = KindAt(d, pos);
        const qsizetype end = BlockEnd(d, pos);
        if (end < 0 || kind == Block::Trailer || kind == Block::Invalid) return false;
        if (kind == Block::GraphicControl && span.control < 0) span.control = span.begin = pos;
        if (kind == Block::Image || kind == Block::PlainText) {
            if (span.begin < 0) span.begin = pos;
            span.image = kind == Block::Image ? pos : -1;
            span.end = end;
            pos = end;
            return true;
        }
        pos = end;
    }
    return false;
}

QImage DecodeImage(const QByteArray& data, const char* format = nullptr) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<std::int64_t>(size.width()) * size.height() > kMaxPicturePixels) return {};
    return reader.read();
}

bool RefuseTooLarge(DecodedPicture& out, const char* what) {
    out.tooLarge = true;
    out.error = what;
    return false;
}

void SetStill(DecodedPicture& out, QImage image) {
    out.size = image.size();
    out.still = std::move(image);
}

}  // namespace

int CountGifFrames(const QByteArray& data) {
    qsizetype pos = FirstBlock(data);
    int count = 0;
    FrameSpan span;
    while (pos >= 0 && NextFrame(data, pos, span)) ++count;
    return count;
}

std::vector<PictureFrame> SplitGifFrames(const QByteArray& data) {
    std::vector<PictureFrame> frames;
    const qsizetype first = FirstBlock(data);
    qsizetype pos = first;
    FrameSpan span;
    while (pos >= 0 && NextFrame(data, pos, span)) {
        PictureFrame frame;
        if (span.control >= 0) {
            frame.delay = Le16(data, span.control + 4);
            frame.disposal = (static_cast<unsigned char>(data[span.control + 3]) >> 2) & 7;
        }
        if (span.image < 0) continue;   // plain text: counted, nothing to draw
        frame.x = Le16(data, span.image + 1);
        frame.y = Le16(data, span.image + 3);
        frame.width = Le16(data, span.image + 5);
        frame.height = Le16(data, span.image + 7);
        QByteArray single = data.left(first);
        single += data.mid(span.begin, span.end - span.begin);
        single += char(0x3B);
        QImage decoded = DecodeImage(single, "gif");
        if (decoded.isNull()) continue;
        // The reader may give the whole logical screen with the frame in place, or the frame.
        const QRect rect(frame.x, frame.y, frame.width, frame.height);
        if (decoded.size() != rect.size()) decoded = decoded.copy(rect);
        frame.image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        frames.push_back(std::move(frame));
    }
    return frames;
}

bool LoadPngFile(const std::string& path, DecodedPicture& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        out.error = image.message;
        return false;
    }
    if (static_cast<std::int64_t>(image.width) * image.height > kMaxPicturePixels) {
        png_image_free(&image);
        return RefuseTooLarge(out, "picture too large");
    }
    image.format = PNG_FORMAT_RGBA;
    QImage pixels(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    if (pixels.isNull() || !png_image_finish_read(&image, nullptr, pixels.bits(), static_cast<png_int_32>(pixels.bytesPerLine()), nullptr)) {
        out.error = pixels.isNull() ? "out of memory" : image.message;
        png_image_free(&image);
        return false;
    }
    out.isPng = true;
    SetStill(out, std::move(pixels));
    return true;
}

bool LoadPictureFromMemory(const QByteArray& data, DecodedPicture& out) {
    if (data.startsWith("GIF")) {
        out.isGif = true;
        if (data.size() >= 10 && static_cast<std::int64_t>(Le16(data, 6)) * Le16(data, 8) > kMaxPicturePixels)
            return RefuseTooLarge(out, "picture too large");
        const int count = CountGifFrames(data);
        if (count == 0) { out.error = "no frame"; return false; }
        if (count > 1) {
            out.frames = SplitGifFrames(data);
            out.size = QSize(Le16(data, 6), Le16(data, 8));
            if (out.frames.size() > 1) return true;
            out.frames.clear();
        }
    }
    QImage image = DecodeImage(data);
    if (image.isNull()) { out.error = "cannot decode"; return false; }
    SetStill(out, std::move(image));
    return true;
}

bool LoadPictureFile(const std::string& path, DecodedPicture& out) {
    out = DecodedPicture{};
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) { out.error = "cannot open"; return false; }
    if (file.size() > kMaxPictureBytes) return RefuseTooLarge(out, "file too large");
    const QByteArray head = file.peek(8);
    if (head.size() == 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(head.constData()), 0, 8) == 0) {
        file.close();
        return LoadPngFile(path, out);
    }
    return LoadPictureFromMemory(file.readAll(), out);
}

int FrameWaitMs(const PictureFrame& frame) { return frame.delay >= 5 ? frame.delay * 10 : 100; }

GifAnimator::GifAnimator(const std::vector<PictureFrame>* frames, QSize size, QColor background)
    : m_frames(frames), m_surface(size, QImage::Format_ARGB32_Premultiplied), m_background(background) {
    m_surface.fill(m_background);
}

int GifAnimator::Show() {
    if (m_frames->empty()) return 100;
    const PictureFrame& frame = (*m_frames)[static_cast<std::size_t>(m_current)];
    const QRect rect(frame.x, frame.y, frame.width, frame.height);
    if (frame.disposal == 3) m_saved = m_surface.copy(rect);
    QPainter painter(&m_surface);
    painter.drawImage(rect.topLeft(), frame.image);
    return FrameWaitMs(frame);
}

void GifAnimator::Advance() {
    if (m_frames->empty()) return;
    const PictureFrame& frame = (*m_frames)[static_cast<std::size_t>(m_current)];
    const QRect rect(frame.x, frame.y, frame.width, frame.height);
    {
        QPainter painter(&m_surface);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (frame.disposal == 2) painter.fillRect(rect, m_background);
        if (frame.disposal == 3 && !m_saved.isNull()) painter.drawImage(rect.topLeft(), m_saved);
    }
    m_saved = QImage();
    if (++m_current >= static_cast<int>(m_frames->size())) {
        m_current = 0;
        m_surface.fill(m_background);
    }
}
