#pragma once
// Icons decoded without the toolkit's image readers.
//
// The first picture a Qt program reads through QImageReader makes the toolkit look at, and load,
// every image-format plugin it has; the style's stock icons first ask the icon theme, which walks
// the theme folders. The program's own icons and the stock pictures its windows show are PNG
// files among the resources, so they are decoded here with libpng and handed over as pixmaps,
// and the start pays for neither.

#include <QIcon>
#include <QImage>
#include <QProxyStyle>
#include <QString>

#include <initializer_list>
#include <map>

// A PNG file (a resource path or a file name); a null image when it cannot be read.
QImage ReadPngImage(const QString& path);

// One icon of the PNG files that `pattern` names with "%1" put to each size.
QIcon PngIcon(const QString& pattern, std::initializer_list<int> sizes);

// The same icon of square pictures, each file read the first time it is drawn: a tool bar
// button draws one size of the three or four a stock picture comes in, and the large ones cost
// the most to decode. A null icon when none of the files exists.
QIcon LazyPngIcon(const QString& pattern, std::initializer_list<int> sizes);

// The application's style: the toolkit's own, whose stock icons (the menu bar's and tool bars'
// extension arrows, the tool bar's pictures) come from the same picture files, decoded here.
class CStockIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap pixmap, const QStyleOption* option,
                       const QWidget* widget) const override;

private:
    mutable std::map<int, QIcon> m_icons;
};
