#include "shell/frame/OwnIcons.h"

#include "platform/RegularFile.h"

#include <QApplication>
#include <QColorSpace>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QStyleOption>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The pictures of the stock icons the program shows, by size: the toolkit's common style ships
// them as files (the information picture it draws itself is kept among the program's icons).
struct StockPicture {
    QStyle::StandardPixmap pixmap;
    const char* pattern;
    std::initializer_list<int> sizes;
    bool square = true;  // n x n pixels, so a file's size is known before it is read
};
#define VEXAL_COMMON_STYLE ":/qt-project.org/styles/commonstyle/images/"
const StockPicture kStockPictures[] = {
    {QStyle::SP_ToolBarHorizontalExtensionButton,
     VEXAL_COMMON_STYLE "toolbar-ext-h-%1.png",
     {8, 16, 32},
     false},
    {QStyle::SP_ToolBarVerticalExtensionButton,
     VEXAL_COMMON_STYLE "toolbar-ext-v-%1.png",
     {5, 10, 20},
     false},
    {QStyle::SP_DirHomeIcon, VEXAL_COMMON_STYLE "dirclosed-%1.png", {16, 32, 128}},
    {QStyle::SP_DriveNetIcon, VEXAL_COMMON_STYLE "networkdrive-%1.png", {16}},
    {QStyle::SP_BrowserReload, VEXAL_COMMON_STYLE "refresh-%1.png", {24, 32}},
    {QStyle::SP_DialogCloseButton, VEXAL_COMMON_STYLE "standardbutton-close-%1.png", {16, 32, 128}},
    {QStyle::SP_FileDialogDetailedView, VEXAL_COMMON_STYLE "viewdetailed-%1.png", {16, 32, 128}},
    {QStyle::SP_FileDialogContentsView, VEXAL_COMMON_STYLE "filecontents-%1.png", {16, 32, 128}},
    {QStyle::SP_DialogOpenButton, VEXAL_COMMON_STYLE "standardbutton-open-%1.png", {16, 32, 128}},
    {QStyle::SP_FileDialogInfoView, VEXAL_COMMON_STYLE "fileinfo-%1.png", {16, 32, 128}},
    {QStyle::SP_ArrowRight, VEXAL_COMMON_STYLE "right-%1.png", {16, 32, 128}},
    {QStyle::SP_DesktopIcon, VEXAL_COMMON_STYLE "desktop-%1.png", {16}},
    {QStyle::SP_MessageBoxInformation, ":/vexal/icons/information-%1.png", {32}},
};
#undef VEXAL_COMMON_STYLE

// Icons only: a picture larger than any icon is refused rather than allocated.
constexpr png_uint_32 kMaxIconSide = 1024;

struct PngSource {
    QByteArray bytes;
    qsizetype at;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (static_cast<size_t>(source->bytes.size() - source->at) < count) png_error(png, "truncated");
    std::memcpy(out, source->bytes.constData() + source->at, count);
    source->at += static_cast<qsizetype>(count);
}

[[noreturn]] void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// The libpng part, in a frame of its own that holds no object with a destructor: a libpng error
// jumps back to its start, and the image and row table it fills live in the caller's frame.
bool DecodePng(PngSource* source, QImage* pixels, std::vector<png_bytep>* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, source, ReadPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info),
                      height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide)
        png_error(png, "not an icon");
    // Eight-bit RGBA whatever the file holds; the gamma the file names is kept as the picture's
    // colour space, not applied, as the toolkit's own reader does, so the pictures stay its own.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    *pixels = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (pixels->isNull()) png_error(png, "out of memory");
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0)
        pixels->setColorSpace(
            QColorSpace(QColorSpace::Primaries::SRgb, static_cast<float>(1.0 / fileGamma)));
    rows->resize(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = pixels->scanLine(static_cast<int>(y));
    png_read_image(png, rows->data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The pictures of one icon, each read when a size it is the best for is first asked for; the
// copies of an icon share them. The choice of picture, its scaling and the disabled and
// selected looks are the toolkit's own for an icon of pictures.
class LazyPngEngine : public QIconEngine {
public:
    struct Pictures {
        QString pattern;
        std::vector<int> sides;       // ascending: the files that exist
        std::map<int, QPixmap> read;  // by side; a null pixmap for a file that did not decode
    };

    explicit LazyPngEngine(std::shared_ptr<Pictures> pictures) : m_pictures(std::move(pictures)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const QPixmap* picture = Best(size);
        if (!picture) return {};
        QSize actual = picture->size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        const QPixmap* picture = Best(size);
        if (!picture) return {};
        QPixmap shown = *picture;
        const QSize actual = actualSize(size, mode, state);
        if (shown.size() != actual)
            shown = shown.scaled(actual, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (mode != QIcon::Normal) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            const QPixmap generated =
                QApplication::style()->generatedIconPixmap(mode, shown, &option);
            if (!generated.isNull()) shown = generated;
        }
        return shown;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        QList<QSize> sizes;
        if (mode != QIcon::Normal || state != QIcon::Off) return sizes;
        for (int side : m_pictures->sides) sizes.push_back(QSize(side, side));
        return sizes;
    }

    bool isNull() override { return m_pictures->sides.empty(); }
    QString key() const override { return QStringLiteral("VexalLazyPng"); }
    QIconEngine* clone() const override { return new LazyPngEngine(m_pictures); }

private:
    // The smallest picture at least as large as asked for, else the largest, as the toolkit
    // chooses among an icon's pictures; a file that does not decode drops out of the choice.
    const QPixmap* Best(const QSize& size) {
        const qint64 wanted = qint64(size.width()) * size.height();
        std::vector<int>& sides = m_pictures->sides;
        while (!sides.empty()) {
            auto chosen = sides.end() - 1;
            for (auto it = sides.begin(); it != sides.end(); ++it)
                if (qint64(*it) * *it >= wanted) {
                    chosen = it;
                    break;
                }
            const int side = *chosen;
            auto [at, fresh] = m_pictures->read.try_emplace(side);
            if (fresh) {
                const QImage image = ReadPngImage(m_pictures->pattern.arg(side));
                if (!image.isNull()) at->second = QPixmap::fromImage(image);
            }
            if (!at->second.isNull()) return &at->second;
            sides.erase(chosen);
        }
        return nullptr;
    }

    std::shared_ptr<Pictures> m_pictures;
};

}  // namespace

QImage ReadPngImage(const QString& path) {
    // A file on disk only when it is a regular one of an icon's size: a FIFO or a device would
    // hold the program. The program's built-in icons are resources.
    QByteArray data;
    if (path.startsWith(QLatin1Char(':'))) {
        QFile resource(path);
        if (!resource.open(QIODevice::ReadOnly)) return QImage();
        data = resource.readAll();
    } else {
        std::string bytes;
        if (!ReadRegularFile(QFile::encodeName(path).toStdString(), bytes, 16u << 20))
            return QImage();
        data = QByteArray::fromStdString(bytes);
    }
    PngSource source{data, 0};
    if (source.bytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(source.bytes.constData()), 0, 8) != 0)
        return QImage();
    QImage pixels;
    std::vector<png_bytep> rows;
    return DecodePng(&source, &pixels, &rows) ? pixels : QImage();
}

QIcon PngIcon(const QString& pattern, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        const QImage image = ReadPngImage(pattern.arg(size));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon LazyPngIcon(const QString& pattern, std::initializer_list<int> sizes) {
    auto pictures = std::make_shared<LazyPngEngine::Pictures>();
    pictures->pattern = pattern;
    for (int side : sizes)
        if (QFile::exists(pattern.arg(side))) pictures->sides.push_back(side);
    if (pictures->sides.empty()) return QIcon();
    std::sort(pictures->sides.begin(), pictures->sides.end());
    return QIcon(new LazyPngEngine(std::move(pictures)));
}

QIcon CStockIconStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option,
                                    const QWidget* widget) const {
    if (auto it = m_icons.find(pixmap); it != m_icons.end()) return it->second;
    for (const StockPicture& picture : kStockPictures) {
        if (picture.pixmap != pixmap) continue;
        const QString pattern = QString::fromLatin1(picture.pattern);
        QIcon icon =
            picture.square ? LazyPngIcon(pattern, picture.sizes) : PngIcon(pattern, picture.sizes);
        if (icon.isNull()) break;  // a toolkit without the file: its own way
        return m_icons[pixmap] = icon;
    }
    return QProxyStyle::standardIcon(pixmap, option, widget);
}
