// The icons the start shows are decoded without the toolkit's image plugins, and show the same
// pictures the toolkit's style would; the background's logo is read when the user put one there.
#include "session/core/ProgramPaths.h"
#include "shell/desktop/BitmapWnd.h"
#include "shell/frame/OwnIcons.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process's own memory map lists loaded shared libraries by path, so a plugin that came from
// an imageformats directory shows up as a line here. A library normally stays mapped once loaded,
// so the answer covers everything the process has done so far, not just the latest call.
bool ImagePluginLoaded() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/imageformats/") != std::string::npos) return true;
    return false;
}

// The first test builds its icons in this order and pairs them with these entries by index.
const QStyle::StandardPixmap kShown[] = {
    QStyle::SP_ToolBarHorizontalExtensionButton,
    QStyle::SP_ToolBarVerticalExtensionButton,
    QStyle::SP_DirHomeIcon,
    QStyle::SP_DriveNetIcon,
    QStyle::SP_BrowserReload,
    QStyle::SP_DialogCloseButton,
    QStyle::SP_FileDialogDetailedView,
    QStyle::SP_FileDialogContentsView,
    QStyle::SP_DialogOpenButton,
    QStyle::SP_FileDialogInfoView,
    QStyle::SP_MessageBoxInformation,
    QStyle::SP_ArrowRight,
    QStyle::SP_DesktopIcon,
};

// QImage's equality also looks at format, so both sides of a comparison go through this one
// format; otherwise equal pictures could compare as different.
QImage Pixels(const QIcon& icon, QSize size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A 24-bit bottom-up bitmap of one colour.
void WriteBitmap(const fs::path& path, int side, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Bitmap rows are padded to a multiple of four bytes: a side of 5 gives 15 bytes of colour and
    // a row of 16, while a side of 16 gives exactly 48.
    const int row = (side * 3 + 3) / 4 * 4;
    // The pixels follow a 14-byte file header and a 40-byte info header, so a side of 16 makes 54
    // + 48 * 16 = 822 bytes.
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * side);
    std::vector<std::uint8_t> bytes(size, 0);
    // Header numbers are stored low byte first whatever the machine's own order: 822 is written as
    // 0x36, 0x03, 0, 0.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(side));
    // A positive height is what marks the rows as running bottom-up.
    put32(22, static_cast<std::uint32_t>(side));
    // One plane and 24 bits per pixel; the high bytes of both fields, and the compression field
    // that means uncompressed, keep the zeros the buffer began with.
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Pixel x=1, y=1 of a 16-wide picture starts at 54 + 48 + 3 = 105. Its bytes go in as
            // blue, green, red, and any row padding stays zero.
            const std::size_t at = 54 + static_cast<std::size_t>(y * row + x * 3);
            bytes[at] = b;
            bytes[at + 1] = g;
            bytes[at + 2] = r;
        }
    // The temporary stream closes at the end of this statement, so the whole file is on disk when
    // the function returns.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// First in this program: nothing before it has read a picture through the toolkit.
TEST(OwnIcons, StockIconsNeedNoImagePluginAndMatchTheStyle) {
    App<QApplication>();
    CStockIconStyle style(QStringLiteral("fusion"));
    std::vector<QIcon> ours;
    for (QStyle::StandardPixmap pixmap : kShown)
        ours.push_back(style.standardIcon(pixmap, nullptr, nullptr));
    const QIcon program = PngIcon(QStringLiteral(":/vexal/icons/vexal-%1.png"), {16, 32, 48, 64});
    // Each icon is drawn before the plugin check, because a picture that is read only on drawing
    // would otherwise not have been decoded yet.
    for (const QIcon& icon : ours) ASSERT_FALSE(Pixels(icon, QSize(16, 16)).isNull());
    EXPECT_EQ(program.availableSizes().size(), 4);
    EXPECT_FALSE(ImagePluginLoaded());

    // The toolkit's style is made only after the plugin check, since drawing its icons may load
    // the very plugin the check looks for.
    std::unique_ptr<QStyle> toolkit(QStyleFactory::create(QStringLiteral("fusion")));
    for (std::size_t i = 0; i < std::size(kShown); ++i) {
        const QIcon theirs = toolkit->standardIcon(kShown[i]);
        // With no sizes the loop below would compare nothing and pass.
        ASSERT_FALSE(theirs.availableSizes().isEmpty()) << kShown[i];
        for (QSize size : theirs.availableSizes())
            EXPECT_EQ(Pixels(ours[i], size), Pixels(theirs, size))
                << kShown[i] << " at " << size.width();
        // A greyed button's picture, and one drawn between two of the files' sizes.
        EXPECT_EQ(Pixels(ours[i], QSize(16, 16), QIcon::Disabled),
                  Pixels(theirs, QSize(16, 16), QIcon::Disabled))
            << kShown[i];
        EXPECT_EQ(Pixels(ours[i], QSize(20, 20)), Pixels(theirs, QSize(20, 20))) << kShown[i];
    }
}

// A picture file is read when its size is first drawn, not when the icon is made; one that
// does not decode gives way to the next best.
TEST(OwnIcons, APictureIsReadWhenItsSizeIsFirstDrawn) {
    App<QApplication>();
    const fs::path dir = fs::temp_directory_path() / ("vexal-lazy-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // QFile::copy refuses to overwrite, so an earlier file is removed first; that lets a later
    // call swap a picture. A copied resource comes out read-only, hence the added write
    // permission.
    const auto place = [&dir](const char* resource, const char* name) {
        const QString target = QString::fromStdString((dir / name).string());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(QString::fromLatin1(resource), target)) << resource;
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    };
    place(":/vexal/icons/vexal-16.png", "pic-16.png");
    place(":/vexal/icons/vexal-32.png", "pic-32.png");
    // The file has a proper PNG signature but no valid chunks after it, so it exists yet cannot be
    // decoded.
    std::ofstream(dir / "pic-64.png", std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";
    const QIcon icon =
        LazyPngIcon(QString::fromStdString((dir / "pic-%1.png").string()), {16, 32, 64, 128});
    ASSERT_FALSE(icon.isNull());
    // 64 is listed although its file is broken, and 128 is not because it has no file: the sizes
    // follow what is on disk.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}))
        << "the files there, none read";

    // This has to come before the first draw at 32, or the icon would already hold the old
    // picture.
    place(":/vexal/icons/information-32.png", "pic-32.png");  // changed after the icon was made
    const QImage small = ReadPngImage(QStringLiteral(":/vexal/icons/vexal-16.png"))
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage changed = ReadPngImage(QStringLiteral(":/vexal/icons/information-32.png"))
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(Pixels(icon, QSize(16, 16)), small);
    EXPECT_EQ(Pixels(icon, QSize(32, 32)), changed) << "read at its first draw";
    // The 64 request ends at the swapped 32 picture, and since equality includes dimensions, it
    // must come back without being enlarged.
    EXPECT_EQ(Pixels(icon, QSize(64, 64)), changed)
        << "the broken 64 gives way to the largest that reads";
    fs::remove_all(dir);
    EXPECT_EQ(Pixels(icon, QSize(16, 16)), small) << "a picture once read stays";
    EXPECT_TRUE(LazyPngIcon(QString::fromStdString((dir / "none-%1.png").string()), {16}).isNull());
}

TEST(OwnIcons, BrokenOrMissingPngGivesNoPicture) {
    App<QApplication>();
    const fs::path dir = fs::temp_directory_path() / ("vexal-icons-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    QFile source(QStringLiteral(":/vexal/icons/vexal-32.png"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray png = source.readAll();
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The eight bytes of the second case are exactly the PNG signature, with no chunk following.
    const Case cases[] = {{"truncated", png.left(png.size() / 2)},
                          {"header only", png.left(8)},
                          {"not a png", QByteArray("BM not a png at all")},
                          {"empty", QByteArray()}};
    for (const Case& c : cases) {
        const fs::path path = dir / "icon.png";
        // All cases reuse one path, so truncating keeps a longer earlier case from leaving bytes
        // behind; the empty case leaves a file of zero length, unlike the missing one tried after
        // the loop.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(c.bytes.constData(), c.bytes.size());
        EXPECT_TRUE(ReadPngImage(QString::fromStdString(path.string())).isNull()) << c.name;
    }
    EXPECT_TRUE(ReadPngImage(QString::fromStdString((dir / "none.png").string())).isNull());
    // The intact picture still reads, which shows that the null results above come from the bad
    // input.
    EXPECT_EQ(ReadPngImage(QStringLiteral(":/vexal/icons/vexal-32.png")).size(), QSize(32, 32));
    fs::remove_all(dir);
}

TEST(OwnIcons, BackgroundShowsTheUsersLogoOnceItIsThere) {
    App<QApplication>();
    TempHome tempHome;
    const fs::path home = tempHome.Home();
    tempHome.MakeUserFolder();
    CBitmapWnd background;
    background.resize(400, 300);
    background.show();
    const QPoint centre(200, 150);
    // Taken before the logo file exists, to compare with the same pixel afterwards.
    const QRgb builtin = background.viewport()->grab().toImage().pixel(centre);
    WriteBitmap(home / "user" / "mylogo.bmp", 16, 0xff, 0x00, 0x00);
    // The same window is grabbed again, so the new file has to be noticed without making another
    // background.
    EXPECT_EQ(background.viewport()->grab().toImage().pixel(centre), qRgb(0xff, 0x00, 0x00));
    // Had the built-in picture been red at this point, the check above would prove nothing.
    EXPECT_NE(builtin, qRgb(0xff, 0x00, 0x00));
}
