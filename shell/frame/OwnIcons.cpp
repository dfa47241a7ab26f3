#include "shell/frame/OwnIcons.h"

#include <QFile>
#include <QPixmap>

#include <png.h>

namespace {

// The pictures of the stock icons the program shows, by size: the toolkit's common style ships
// them as files (the information picture it draws itself is kept among the program's icons).
struct StockPicture {
    QStyle::StandardPixmap pixmap;
    const char* pattern;
    std::initializer_list<int> sizes;
};
#define VEXAL_COMMON_STYLE ":/qt-project.org/styles/commonstyle/images/"
const StockPicture kStockPictures[] = {
    {QStyle::SP_ToolBarHorizontalExtensionButton, VEXAL_COMMON_STYLE "toolbar-ext-h-%1.png", {8, 16, 32}},
    {QStyle::SP_ToolBarVerticalExtensionButton, VEXAL_COMMON_STYLE "toolbar-ext-v-%1.png", {5, 10, 20}},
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
constexpr unsigned kMaxIconSide = 1024;

}  // namespace

QImage ReadPngImage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    const QByteArray bytes = file.readAll();
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), static_cast<size_t>(bytes.size()))) return QImage();
    if (image.width > kMaxIconSide || image.height > kMaxIconSide) {
        png_image_free(&image);
        return QImage();
    }
    image.format = PNG_FORMAT_RGBA;
    QImage pixels(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGBA8888);
    if (pixels.isNull() || !png_image_finish_read(&image, nullptr, pixels.bits(), static_cast<png_int_32>(pixels.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return QImage();
    }
    return pixels;
}

QIcon PngIcon(const QString& pattern, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        const QImage image = ReadPngImage(pattern.arg(size));
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QIcon CStockIconStyle::standardIcon(StandardPixmap pixmap, const QStyleOption* option, const QWidget* widget) const {
    if (auto it = m_icons.find(pixmap); it != m_icons.end()) return it->second;
    for (const StockPicture& picture : kStockPictures) {
        if (picture.pixmap != pixmap) continue;
        QIcon icon = PngIcon(QString::fromLatin1(picture.pattern), picture.sizes);
        if (icon.isNull()) break;  // a toolkit without the file: its own way
        return m_icons[pixmap] = icon;
    }
    return QProxyStyle::standardIcon(pixmap, option, widget);
}
