// Picture decoding on files the test generates (Qt, and a small GIF writer of its own): PNG variants through
// libpng, JPEG and BMP, GIFs with delays 0/2/10/50, disposal 2 and 3, offset frames, no graphic control
// extension and a truncated file; the size caps; hostile files (frames beyond the screen, data that
// expands a thousandfold, too many frames or scans, formats no picture comes in); and the animation
// stepped frame by frame.
#include "web/PictureDecode.h"
#include "web/PictureJobs.h"
#include "tests/web/GifWriter.h"
#include "tests/lib/TestApp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <QBuffer>
#include <QImageWriter>

#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh directory of its own: files are written under Path(), by Write() or by
// Qt, and then loaded back by name. Tests that decode straight from memory use the same fixture
// but leave the directory empty.
class PictureDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { App<QGuiApplication>(); }
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/vexal-decode-XXXXXX";
        m_dir = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    void Write(const std::string& name, const QByteArray& bytes) {
        // Written by length, since picture bytes contain zeros. The temporary stream closes at the
        // end of the statement, so the file is complete on disk before a test loads it.
        std::ofstream(Path(name), std::ios::binary).write(bytes.constData(), bytes.size());
    }
    std::string m_dir;
};

// Builds a PNG whose chunks are well formed with right checksums but which holds no pixel data, so
// a test can claim any size at the cost of a few dozen bytes.
QByteArray PngHeaderOnly(std::uint32_t w, std::uint32_t h) {
    QByteArray chunk("IHDR");
    // PNG numbers are big-endian: the shift runs from 24 down to 0, so 13 becomes 00 00 00 0D.
    auto be32 = [](QByteArray& b, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) b += char((v >> s) & 0xFF);
    };
    be32(chunk, w);
    be32(chunk, h);
    // The explicit length keeps the trailing zero bytes, which the constructor for plain C strings
    // would stop at.
    chunk += QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // A chunk's length counts its data only: 4 bytes of width, 4 of height and the 5 above make
    // 13. The four letters of the name, already in the chunk, are left out here but are covered by
    // the checksum.
    be32(png, 13);
    auto crc = [](const QByteArray& c) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(c.constData()), static_cast<uInt>(c.size())));
    };
    png += chunk;
    be32(png, crc(chunk));
    for (const char* name : {"IDAT", "IEND"}) {  // empty: the header alone must refuse it
        be32(png, 0);
        png += name;
        // With no data in the chunk, the checksum covers just the name.
        be32(png, crc(QByteArray(name)));
    }
    return png;
}

QByteArray Encoded(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The writer works on the open buffer, which appends to bytes; the format is named because
    // there is no file suffix to tell it from.
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A JPEG stream of nothing but scans: refused by their count before the decoder sees it.
QByteArray ManyScanJpeg(int scans) {
    // Each scan adds 12 bytes: a two-byte marker, a header of 8 that counts its own length field,
    // and two bytes of data. 101 scans therefore make 2 + 101 * 12 + 2 = 1216 bytes, so it is the
    // count and not the file size that is put to the test.
    QByteArray jpeg("\xFF\xD8", 2);
    for (int i = 0; i < scans; ++i)
        jpeg += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34", 12);
    return jpeg + QByteArray("\xFF\xD9", 2);
}

// Reads the second field of statm, the resident pages, and turns it into bytes: 2560 pages of 4096
// bytes are 10 MB. If the file cannot be read the result is 0.
std::int64_t CurrentRssBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The highest resident size since the process began. It never falls, so what earlier tests used
// counts too. Linux reports it in kilobytes, hence the factor of 1024.
std::int64_t PeakRssBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

}  // namespace

TEST_F(PictureDecodeTest, StillPicturesOfEveryKind) {
    // Width and height differ so that a decoder swapping them is noticed, and the half-transparent
    // colour shows whether alpha survives.
    QImage rgba(7, 5, QImage::Format_RGBA8888);
    rgba.fill(QColor(10, 200, 30, 128));
    ASSERT_TRUE(rgba.save(QString::fromStdString(Path("rgba.png"))));
    // JPEG stores no alpha, so the picture is turned into an opaque format first.
    ASSERT_TRUE(rgba.convertToFormat(QImage::Format_RGB32)
                    .save(QString::fromStdString(Path("a.jpg")), "JPEG"));
    ASSERT_TRUE(rgba.convertToFormat(QImage::Format_RGB32)
                    .save(QString::fromStdString(Path("a.bmp")), "BMP"));
    struct Case {
        const char* file;
        bool png;
    };
    std::vector<Case> cases = {{"rgba.png", true}, {"a.jpg", false}, {"a.bmp", false}};
    QImage palette(7, 5, QImage::Format_Indexed8);  // written with a palette and tRNS
    // Entry 0 is there only for its transparency, which makes the writer add tRNS; the fill below
    // uses entry 1, opaque red.
    palette.setColorTable({qRgba(0, 0, 0, 0), qRgba(255, 0, 0, 255)});
    palette.fill(1);
    ASSERT_TRUE(palette.save(QString::fromStdString(Path("palette.png"))));
    // Sixteen bits a channel, so the loader also meets a PNG deeper than eight bits.
    ASSERT_TRUE(
        rgba.convertToFormat(QImage::Format_RGBA64).save(QString::fromStdString(Path("deep.png"))));
    // A GIF with a single frame has to load as a still picture, like the other formats.
    Write("one.gif", WriteGif({7, 5}, {{QRect(0, 0, 7, 5), 1, 10, 0}}));
    Write("progressive.jpg", Encoded(rgba.convertToFormat(QImage::Format_RGB32), "jpeg", true));
    cases.push_back({"progressive.jpg", false});
    cases.push_back({"palette.png", true});
    cases.push_back({"deep.png", true});
    cases.push_back({"one.gif", false});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        DecodedPicture picture;
        ASSERT_TRUE(LoadPictureFile(Path(k.file), picture)) << picture.error;
        EXPECT_EQ(picture.size, QSize(7, 5));
        EXPECT_EQ(picture.isPng, k.png);
        EXPECT_FALSE(picture.IsAnimated());
    }
    DecodedPicture picture;
    ASSERT_TRUE(LoadPictureFile(Path("rgba.png"), picture));
    EXPECT_EQ(picture.still.pixelColor(3, 3), QColor(10, 200, 30, 128));
}

TEST_F(PictureDecodeTest, RefusesBrokenAndOversizedFiles) {
    // 10 billion pixels, about 40 GB at four bytes each, claimed by a tiny file.
    Write("huge.png", PngHeaderOnly(100000, 100000));
    Write("junk.jpg", QByteArray("not a picture"));
    // A valid 2x2 screen followed at once by the trailer: it fails for having no frame, not for
    // its size.
    Write("frameless.gif", QByteArray("GIF89a\x02\x00\x02\x00\x00\x00\x00\x3B", 14));
    // This one has no frame either, but its screen of 65535x65535 must be reported as too large,
    // so the size has to be judged first.
    Write("huge.gif", QByteArray("GIF89a\xff\xff\xff\xff\x00\x00\x00\x3B", 14));
    struct Case {
        const char* file;
        bool tooLarge;
    };
    for (const Case& k : {Case{"huge.png", true}, Case{"huge.gif", true}, Case{"junk.jpg", false},
                          Case{"frameless.gif", false}, Case{"missing.png", false}}) {
        SCOPED_TRACE(k.file);
        DecodedPicture picture;
        EXPECT_FALSE(LoadPictureFile(Path(k.file), picture));
        EXPECT_EQ(picture.tooLarge, k.tooLarge);
        EXPECT_FALSE(picture.error.empty());
    }
    // A file beyond the byte cap is refused before it is read.
    std::ofstream(Path("big.bmp"), std::ios::binary).seekp(kMaxPictureBytes + 1).put('x');
    // The seek passes over the content without writing it, and the one byte put after it makes the
    // file kMaxPictureBytes + 2 long.
    DecodedPicture picture;
    EXPECT_FALSE(LoadPictureFile(Path("big.bmp"), picture));
    EXPECT_TRUE(picture.tooLarge);
}

TEST_F(PictureDecodeTest, GifFramesCarryDelaysDisposalAndOffsets) {
    // Each entry gives the rectangle, the colour index, the delay in hundredths of a second and
    // the disposal. The checks below show 1 as red, 2 as blue, 3 as green and 4 as black.
    Write("anim.gif", WriteGif({10, 8}, {{QRect(0, 0, 10, 8), 1, 0, 0},
                                         {QRect(2, 1, 4, 3), 2, 2, 0},
                                         {QRect(0, 0, 10, 8), 3, 10, 2},
                                         {QRect(0, 0, 10, 8), 1, 10, 0},
                                         {QRect(8, 6, 2, 2), 4, 50, 3},
                                         {QRect(0, 0, 1, 1), 0, 0, 0}}));
    DecodedPicture picture;
    ASSERT_TRUE(LoadPictureFile(Path("anim.gif"), picture)) << picture.error;
    ASSERT_TRUE(picture.IsAnimated());
    EXPECT_EQ(picture.size, QSize(10, 8));
    ASSERT_EQ(picture.frames.size(), 6u);
    // Delays of 10 and 50 hundredths are 100 and 500 ms; 0 and 2 would be 0 and 20 ms but are
    // played at 100.
    const int waits[] = {100, 100, 100, 100, 500, 100};
    EXPECT_EQ(picture.frames[0].image.pixelColor(0, 0), QColor(Qt::red));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FrameWaitMs(picture.frames[static_cast<std::size_t>(i)]), waits[i]) << i;
    const PictureFrame& offset = picture.frames[1];
    EXPECT_EQ(QRect(offset.x, offset.y, offset.width, offset.height), QRect(2, 1, 4, 3));
    EXPECT_EQ(picture.frames[2].disposal, 2);
    EXPECT_EQ(picture.frames[4].disposal, 3);

    // Stepping: frame 2 lies over frame 1; disposal 2 clears to the background; disposal 3 puts
    // back what the frame covered; after the last frame the surface starts over.
    GifAnimator player(&picture.frames, picture.size, Qt::gray);
    // Show() draws the current frame and returns its wait; Advance() disposes of that frame and
    // moves on. A pixel read between the two therefore shows the disposal alone. Gray is in none
    // of the frames checked, so it can only be the background.
    player.Show();
    EXPECT_EQ(player.Surface().pixelColor(0, 0), QColor(Qt::red));
    player.Advance();
    player.Show();
    EXPECT_EQ(player.Surface().pixelColor(3, 2), QColor(Qt::blue));
    // The blue frame covers x 2 to 5 and y 1 to 3, so the corner keeps the red of the first frame.
    EXPECT_EQ(player.Surface().pixelColor(0, 0), QColor(Qt::red));
    player.Advance();
    player.Show();
    EXPECT_EQ(player.Surface().pixelColor(3, 2), QColor(Qt::green));
    player.Advance();  // disposal 2
    EXPECT_EQ(player.Surface().pixelColor(3, 2), QColor(Qt::gray));
    player.Show();
    // The frame left here filled the screen with red and has disposal 0, so the red stays for the
    // next frame's disposal 3 to bring back.
    player.Advance();
    EXPECT_EQ(player.Show(), 500);
    EXPECT_EQ(player.Surface().pixelColor(9, 7), QColor(Qt::black));
    player.Advance();  // disposal 3 puts red back
    EXPECT_EQ(player.Surface().pixelColor(9, 7), QColor(Qt::red));
    player.Show();
    player.Advance();
    EXPECT_EQ(player.CurrentFrame(), 0);  // the start over clears
    // The last frame has disposal 0 and covers one pixel, so gray here and at (9, 7) comes from
    // the start over. The first frame is not drawn again until the next Show().
    EXPECT_EQ(player.Surface().pixelColor(0, 0), QColor(Qt::gray));
    EXPECT_EQ(player.CurrentFrame(), 0);
    EXPECT_EQ(player.Surface().pixelColor(9, 7), QColor(Qt::gray));
}

TEST_F(PictureDecodeTest, GifWithoutControlExtensionsAndCutShort) {
    // The final false leaves out the graphic control extension, and with it the place where delay
    // and disposal are stored.
    const QByteArray plain = WriteGif({6, 6}, {{QRect(0, 0, 6, 6), 1, 0, 0, false},
                                               {QRect(0, 0, 6, 6), 2, 0, 0, false},
                                               {QRect(0, 0, 6, 6), 3, 0, 0, false}});
    ASSERT_EQ(CountGifFrames(plain), 3);
    const std::vector<PictureFrame> frames = SplitGifFrames(plain);
    ASSERT_EQ(frames.size(), 3u);
    // -1 marks a delay that was not given, as distinct from a stored 0; both wait 100 ms.
    EXPECT_EQ(frames[0].delay, -1);
    EXPECT_EQ(frames[0].disposal, 0);
    EXPECT_EQ(FrameWaitMs(frames[0]), 100);
    // Cut inside the last frame's data: the complete frames play.
    const QByteArray cut = plain.left(plain.size() - 6);
    // The six bytes take the trailer and the end of the third frame's data, and a frame that is
    // not complete is not counted.
    EXPECT_EQ(CountGifFrames(cut), 2);
    DecodedPicture picture;
    ASSERT_TRUE(LoadPictureFromMemory(cut, picture));
    EXPECT_EQ(picture.frames.size(), 2u);
    EXPECT_EQ(picture.frames[1].image.pixelColor(0, 0), QColor(Qt::blue));
}

// A frame smaller than the screen keeps its own pixels at its place, and what its cut-short
// data leaves undrawn shows the background colour (white), as on the whole screen.
TEST_F(PictureDecodeTest, SmallFramesKeepTheirPixelsAndTheBackgroundWhereDataRunsShort) {
    // The number given to PlainLzw is how many pixels the data draws: all 80 of the first frame,
    // but 5 of the 12 in the second. Its data blocks are complete, so unlike a frame in a cut file
    // it is kept.
    const QByteArray gif =
        WriteGifWithData({10, 8}, {{{QRect(0, 0, 10, 8), 1, 10, 0}, PlainLzw(80, 1)},
                                   {{QRect(2, 1, 4, 3), 2, 10, 0}, PlainLzw(5, 2)},
                                   {{QRect(9, 7, 1, 1), 3, 10, 0}, PlainLzw(1, 3)}});
    DecodedPicture picture;
    ASSERT_TRUE(LoadPictureFromMemory(gif, picture)) << picture.error;
    ASSERT_EQ(picture.frames.size(), 3u);
    const PictureFrame& part = picture.frames[1];
    EXPECT_EQ(QRect(part.x, part.y, part.width, part.height), QRect(2, 1, 4, 3));
    ASSERT_EQ(part.image.size(), QSize(4, 3));
    // Coordinates are relative to the frame: four pixels fill its first row, so the fifth is at
    // (0, 1), which is (2, 2) on the screen.
    EXPECT_EQ(part.image.pixelColor(0, 1), QColor(Qt::blue));   // the fifth pixel drawn
    EXPECT_EQ(part.image.pixelColor(1, 1), QColor(Qt::white));  // the sixth never came
    EXPECT_EQ(part.image.pixelColor(3, 2), QColor(Qt::white));
    ASSERT_EQ(picture.frames[2].image.size(), QSize(1, 1));
    EXPECT_EQ(picture.frames[2].image.pixelColor(0, 0), QColor(Qt::green));
}

TEST_F(PictureDecodeTest, HostileFilesAreClippedOrRefusedBeforeTheyCost) {
    const QRect huge(0, 0, 65535, 65535);
    // One frame more than the limit, each of a single pixel, so nothing but their number can be at
    // fault.
    std::vector<std::pair<GifFrameSpec, QByteArray>> tiny(
        kMaxPictureFrames + 1, {{QRect(0, 0, 1, 1), 1, 10, 0}, PlainLzw(1, 1)});
    QByteArray wideCodes = PlainLzw(100, 1);
    // The first byte of the data is the code size, and codes start one bit wider: 12 asks for 13
    // bits where GIF allows at most 12.
    wideCodes[0] = 12;  // codes beyond the decoder's table
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loads;
        bool tooLarge;
        int frames;
    };
    // Frames outside the screen are dropped yet the file still loads, with none left. Size can add
    // up over frames: eleven of one pixel on 4000x4000 stand for 176 million screen pixels, and
    // two of 5000x5000 keep 50 million, or 200 MB at four bytes each. Broken or foreign data fails
    // without tooLarge.
    const Case cases[] = {
        {"descriptors of 65535x65535 on a 100x100 screen", HugeDescriptorGif(), true, false, 2},
        {"frames wholly outside the screen",
         WriteGifWithData({100, 100}, {{{QRect(200, 200, 10, 10), 1, 10, 0}, PlainLzw(100, 1)},
                                       {{QRect(0, 300, 10, 10), 2, 10, 0}, PlainLzw(100, 2)}}),
         true, false, 0},
        {"one frame whose data expands to 200 million pixels",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, BombLzw(50000)}}), false,
         true, 0},
        {"that data as the second frame",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 100, 100), 1, 10, 0}, PlainLzw(10000, 1)},
                                       {{QRect(0, 0, 100, 100), 1, 10, 0}, BombLzw(50000)}}),
         false, true, 0},
        {"more frames than an animation may have", WriteGifWithData({10, 10}, tiny), false, true,
         0},
        {"eleven frames over a 4000x4000 screen",
         WriteGifWithData({4000, 4000}, std::vector(11, tiny[0])), false, true, 0},
        {"two frames keeping 5000x5000 each",
         WriteGifWithData({5000, 5000}, {{{QRect(0, 0, 5000, 5000), 1, 10, 0}, PlainLzw(4, 1)},
                                         {{QRect(0, 0, 5000, 5000), 2, 10, 0}, PlainLzw(4, 2)}}),
         false, true, 0},
        {"an LZW code size of 12",
         WriteGifWithData({100, 100}, {{{QRect(0, 0, 10, 10), 1, 10, 0}, wideCodes}}), false, false,
         0},
        {"an empty screen", WriteGifWithData({0, 0}, {{{huge, 1, 10, 0}, PlainLzw(100, 1)}}), false,
         false, 0},
        {"a JPEG of 101 scans", ManyScanJpeg(kMaxJpegScans + 1), false, true, 0},
        {"a TIFF, which no picture comes in", Encoded(QImage(4, 4, QImage::Format_RGB32), "tiff"),
         false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Taken anew for each case, so the memory check at the end measures growth from just
        // before this decode.
        const std::int64_t before = CurrentRssBytes();
        DecodedPicture picture;
        EXPECT_EQ(LoadPictureFromMemory(k.bytes, picture), k.loads) << picture.error;
        EXPECT_EQ(picture.tooLarge, k.tooLarge);
        EXPECT_EQ(picture.error.empty(), k.loads);
        // A refused file leaves no frames behind, even where the first frame was good and the
        // second was the costly one.
        EXPECT_EQ(picture.frames.size(), static_cast<std::size_t>(k.frames));
        // Every frame lies within the screen, and so does what it keeps.
        const QRect screen(QPoint(0, 0), picture.size);
        for (const PictureFrame& frame : picture.frames) {
            EXPECT_TRUE(screen.contains(QRect(frame.x, frame.y, frame.width, frame.height)));
            // The kept image must match the clipped rectangle: a descriptor of 65535x65535 would
            // otherwise need about 17 GB.
            EXPECT_EQ(frame.image.size(), QSize(frame.width, frame.height));
        }
        // The size is checked only for files that load, and those all have a 100x100 screen.
        if (k.loads) {
            EXPECT_EQ(picture.size, QSize(100, 100));
        }
        // The file that took gigabytes stays within a few megabytes of pictures; the peak is
        // measured loosely, the sanitizers' own use included.
        EXPECT_LT(PeakRssBytes() - before, 1LL << 30);
    }
}
