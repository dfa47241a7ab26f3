// Writes a picture of the whole X display (DISPLAY) to the file named by the first argument.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 3;
    return screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1])) ? 0 : 4;
}
