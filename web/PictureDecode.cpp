#include "web/PictureDecode.h"

#include "web/PictureJobs.h"

#include "platform/RegularFile.h"

#include <png.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace {

std::uint16_t Le16(const QByteArray& d, qsizetype at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[at]) |
                                      (static_cast<unsigned char>(d[at + 1]) << 8));
}

void PutLe16(QByteArray& d, qsizetype at, int value) {
    d[at] = static_cast<char>(value & 0xFF);
    d[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// The fields read and rewritten, as byte offsets: the logical screen's size (little-endian 16
// bits) from the file's start, past "GIF89a"; an image's place and size (the same) and its flags
// from its descriptor's 0x2C, which is 10 bytes long.
constexpr qsizetype kScreenWidthAt = 6, kScreenHeightAt = 8;
constexpr qsizetype kImageLeftAt = 1, kImageTopAt = 3, kImageWidthAt = 5, kImageHeightAt = 7;
constexpr qsizetype kImageFlagsAt = 9, kImageDescriptorSize = 10;
static_assert(kScreenWidthAt == sizeof("GIF89a") - 1 && kScreenHeightAt == kScreenWidthAt + 2);
static_assert(kImageTopAt == kImageLeftAt + 2 && kImageWidthAt == kImageTopAt + 2 &&
              kImageHeightAt == kImageWidthAt + 2 && kImageFlagsAt == kImageHeightAt + 2 &&
              kImageDescriptorSize == kImageFlagsAt + 1);

int ColorTableLength(unsigned char packed) {
    return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0;
}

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

std::int64_t Area(QSize s) {
    return s.isEmpty() ? 0 : static_cast<std::int64_t>(s.width()) * s.height();
}

QRect LogicalScreen(const QByteArray& d) {
    return QRect(0, 0, Le16(d, kScreenWidthAt), Le16(d, kScreenHeightAt));
}

QRect DescriptorRect(const QByteArray& d, qsizetype image) {
    return QRect(Le16(d, image + kImageLeftAt), Le16(d, image + kImageTopAt),
                 Le16(d, image + kImageWidthAt), Le16(d, image + kImageHeightAt));
}

// Where an image's LZW data begins: past its descriptor and local colour table.
qsizetype LzwStart(const QByteArray& d, qsizetype image) {
    return image + kImageDescriptorSize +
           ColorTableLength(static_cast<unsigned char>(d[image + kImageFlagsAt]));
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
        if (pos + kImageDescriptorSize > d.size()) return -1;
        const qsizetype data = LzwStart(d, pos) + 1;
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

// Besides PNG (read by libpng), the formats a picture may come in. Everything else the image
// plugins know (TIFF, MNG, WebP, ...) is refused unread: each is a decoder more for hostile bytes.
bool IsStillFormat(const QByteArray& format) {
    return format == "bmp" || format == "jpeg" || format == "gif" || format == "ico";
}

// Qt refuses to allocate an image beyond its own limit (128 MB by default), below what a picture
// of kMaxPicturePixels decodes into (four bytes a pixel): the limit is made ours, once, so that
// the pixel cap alone decides.
void AgreeOnAllocationLimit() {
    static std::once_flag once;
    constexpr std::int64_t kMiB = 1 << 20;
    constexpr std::int64_t kLargestImageMiB = (kMaxPicturePixels * 4 + kMiB - 1) / kMiB;
    std::call_once(
        once, [] { QImageReader::setAllocationLimit(static_cast<int>(kLargestImageMiB) + 1); });
}

// Reads one still picture; one beyond kMaxPicturePixels is refused unread (tooLarge).
QImage DecodeImage(const QByteArray& data, QByteArray format, bool& tooLarge) {
    AgreeOnAllocationLimit();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (format.isEmpty()) format = QImageReader::imageFormat(&buffer);
    if (!IsStillFormat(format)) return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    const QSize size = reader.size();
    tooLarge = size.isValid() && Area(size) > kMaxPicturePixels;
    if (tooLarge) return {};
    QImage image = reader.read();
    tooLarge = Area(image.size()) > kMaxPicturePixels;
    return tooLarge ? QImage() : image;
}

// An LZW code size whose codes the decoder's table of 4096 entries holds (a larger one makes it
// read past its table).
bool LzwCodeSizeFits(const QByteArray& d, qsizetype pos) {
    return static_cast<unsigned char>(d[pos]) <= 11;
}

// The pixels the LZW data at pos (its code size byte, then sub-blocks) encodes, the way the
// decoder expands it: every code is expanded, also after the end code and outside the frame.
// Counting stops once beyond budget.
std::int64_t EncodedPixels(const QByteArray& d, qsizetype pos, std::int64_t budget) {
    constexpr int kTableSize = 4096, kLongestString = 8192;  // the decoder gives up beyond
    const int minSize = static_cast<unsigned char>(d[pos]);
    const int clear = 1 << minSize;
    std::vector<int> length(kTableSize, 1);
    int codeSize = minSize + 1, next = clear + 2, prevLength = 0, count = 0;
    bool first = true;  // the next code follows a clear
    std::uint32_t bits = 0;
    std::int64_t pixels = 0;
    for (qsizetype at = pos + 1; at < d.size() && pixels <= budget;) {
        const int n = static_cast<unsigned char>(d[at++]);
        if (n == 0) break;
        for (const qsizetype end = std::min<qsizetype>(at + n, d.size()); at < end; ++at) {
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(d[at])) << count;
            for (count += 8; count >= codeSize;) {
                const int code = static_cast<int>(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                count -= codeSize;
                if (code == clear) {
                    codeSize = minSize + 1;
                    next = clear + 2;
                    first = true;
                    continue;
                }
                if (code == clear + 1) continue;
                if (first) {
                    // The first code after a clear draws one pixel; a code that is no literal
                    // here leads the decoder through a stale table, as long as it allows.
                    pixels += 1;
                    first = false;
                    prevLength = code < clear ? 1 : kLongestString;
                    continue;
                }
                const int expanded =
                    std::min(code < next ? length[static_cast<std::size_t>(code)] : prevLength + 1,
                             kLongestString);
                pixels += expanded;
                if (next < kTableSize) {
                    length[static_cast<std::size_t>(next)] =
                        std::min(prevLength + 1, kLongestString);
                    if (++next >= (1 << codeSize) && codeSize < 12) ++codeSize;
                }
                prevLength = expanded;
            }
        }
    }
    return pixels;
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

GifCost MeasureGif(const QByteArray& data) {
    GifCost cost;
    qsizetype pos = FirstBlock(data);
    if (pos < 0) return cost;
    const QRect screen = LogicalScreen(data);
    FrameSpan span;
    while (cost.work <= kMaxPictureWork && NextFrame(data, pos, span)) {
        ++cost.frames;
        if (span.image < 0) continue;
        const qsizetype lzw = LzwStart(data, span.image);
        cost.broken = cost.broken || !LzwCodeSizeFits(data, lzw);
        if (cost.broken) break;
        cost.kept += Area((DescriptorRect(data, span.image) & screen).size());
        cost.work += Area(screen.size()) + EncodedPixels(data, lzw, kMaxPictureWork - cost.work);
    }
    return cost;
}

std::vector<PictureFrame> SplitGifFrames(const QByteArray& data) {
    std::vector<PictureFrame> frames;
    const qsizetype first = FirstBlock(data);
    const QRect screen = first >= 0 ? LogicalScreen(data) : QRect();
    qsizetype pos = first;
    FrameSpan span;
    while (pos >= 0 && NextFrame(data, pos, span)) {
        PictureFrame frame;
        if (span.control >= 0) {
            frame.delay = Le16(data, span.control + 4);
            frame.disposal = (static_cast<unsigned char>(data[span.control + 3]) >> 2) & 7;
        }
        if (span.image < 0) continue;  // plain text: counted, nothing to draw
        // A frame never reaches beyond the logical screen, whatever its descriptor claims.
        const QRect descriptor = DescriptorRect(data, span.image);
        const QRect clipped = descriptor & screen;
        if (clipped.isEmpty()) continue;
        QByteArray single = data.left(first);
        const qsizetype singleDescriptor = single.size() + (span.image - span.begin);
        single += data.mid(span.begin, span.end - span.begin);
        single += char(0x3B);
        // The reader draws a frame into a picture of the whole screen. A smaller frame within
        // the screen is placed at the corner of a screen just one column (or row) larger than
        // itself, so that a small frame of a large animation costs its own pixels, not the
        // screen's; the screen still exceeds the frame, so the reader fills what cut-short data
        // leaves undrawn with the background colour, as it does on the whole screen.
        const bool ownScreen = descriptor == clipped && clipped != screen;
        const QSize ownScreenSize = clipped.width() < 0xFFFF
                                        ? QSize(clipped.width() + 1, clipped.height())
                                        : QSize(clipped.width(), clipped.height() + 1);
        if (ownScreen) {
            PutLe16(single, kScreenWidthAt, ownScreenSize.width());
            PutLe16(single, kScreenHeightAt, ownScreenSize.height());
            PutLe16(single, singleDescriptor + kImageLeftAt, 0);
            PutLe16(single, singleDescriptor + kImageTopAt, 0);
        }
        bool tooLarge = false;
        QImage decoded = DecodeImage(single, "gif", tooLarge);
        // The reader gives the whole logical screen with the frame in place, or the frame.
        if (ownScreen && decoded.size() == ownScreenSize)
            decoded = decoded.copy(QRect(QPoint(), clipped.size()));
        else if (decoded.size() == screen.size())
            decoded = decoded.copy(clipped);
        else if (decoded.size() == descriptor.size())
            decoded = decoded.copy(clipped.translated(-descriptor.topLeft()));
        else
            continue;
        frame.x = clipped.x();
        frame.y = clipped.y();
        frame.width = clipped.width();
        frame.height = clipped.height();
        frame.image = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        frames.push_back(std::move(frame));
    }
    return frames;
}

int CountJpegScans(const QByteArray& d) {
    const auto byte = [&d](qsizetype at) { return static_cast<unsigned char>(d[at]); };
    if (d.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) return 0;
    int scans = 0;
    for (qsizetype pos = 2; pos + 1 < d.size();) {
        // Between segments lies entropy-coded data: a marker is 0xFF and a byte that is no
        // stuffed zero, fill byte or restart marker.
        const unsigned char marker = byte(pos + 1);
        if (byte(pos) != 0xFF || marker == 0xFF) {
            ++pos;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            pos += 2;
            continue;
        }
        if (marker == 0xD9 || pos + 3 >= d.size()) break;
        if (marker == 0xDA) ++scans;
        pos += 2 + ((byte(pos + 2) << 8) | byte(pos + 3));
    }
    return scans;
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
    QImage pixels(static_cast<int>(image.width), static_cast<int>(image.height),
                  QImage::Format_RGBA8888);
    if (pixels.isNull() ||
        !png_image_finish_read(&image, nullptr, pixels.bits(),
                               static_cast<png_int_32>(pixels.bytesPerLine()), nullptr)) {
        out.error = pixels.isNull() ? "out of memory" : image.message;
        png_image_free(&image);
        return false;
    }
    out.isPng = true;
    SetStill(out, std::move(pixels));
    return true;
}

namespace {

// A GIF is decoded only when its screen, its frames and what decoding them costs are within the
// caps; frames receives the number of frames.
bool AcceptGif(const QByteArray& data, DecodedPicture& out, int& frames) {
    if (FirstBlock(data) < 0) {
        out.error = "no frame";
        return false;
    }
    const QRect screen = LogicalScreen(data);
    if (screen.isEmpty()) {
        out.error = "empty screen";
        return false;
    }
    if (Area(screen.size()) > kMaxPicturePixels) return RefuseTooLarge(out, "picture too large");
    const GifCost cost = MeasureGif(data);
    frames = cost.frames;
    if (frames == 0) {
        out.error = "no frame";
        return false;
    }
    if (cost.broken) {
        out.error = "broken frame";
        return false;
    }
    if (frames > kMaxPictureFrames || cost.work > kMaxPictureWork || cost.kept > kMaxPicturePixels)
        return RefuseTooLarge(out, "picture too costly");
    return true;
}

}  // namespace

bool LoadPictureFromMemory(const QByteArray& data, DecodedPicture& out) {
    if (data.startsWith("GIF")) {
        out.isGif = true;
        int frames = 0;
        if (!AcceptGif(data, out, frames)) return false;
        if (frames > 1) {
            out.frames = SplitGifFrames(data);
            out.size = LogicalScreen(data).size();
            if (out.frames.size() > 1) return true;
            out.frames.clear();
        }
    } else if (CountJpegScans(data) > kMaxJpegScans) {
        return RefuseTooLarge(out, "too many scans");
    }
    bool tooLarge = false;
    QImage image = DecodeImage(data, {}, tooLarge);
    if (tooLarge) return RefuseTooLarge(out, "picture too large");
    if (image.isNull()) {
        out.error = "cannot decode";
        return false;
    }
    SetStill(out, std::move(image));
    return true;
}

bool LoadPictureFile(const std::string& path, DecodedPicture& out) {
    out = DecodedPicture{};
    // Only a regular file: a FIFO in the cache would hold the program.
    const int fd = OpenRegularFile(path);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        out.error = "cannot open";
        return false;
    }
    if (file.size() > kMaxPictureBytes) return RefuseTooLarge(out, "file too large");
    const QByteArray head = file.peek(8);
    if (head.size() == 8 &&
        png_sig_cmp(reinterpret_cast<png_const_bytep>(head.constData()), 0, 8) == 0) {
        file.close();
        return LoadPngFile(path, out);
    }
    return LoadPictureFromMemory(file.readAll(), out);
}

int FrameWaitMs(const PictureFrame& frame) { return frame.delay >= 5 ? frame.delay * 10 : 100; }

GifAnimator::GifAnimator(const std::vector<PictureFrame>* frames, QSize size, QColor background)
    : m_frames(frames), m_surface(size, QImage::Format_ARGB32_Premultiplied),
      m_background(background) {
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
