// The floor of the start-up measurement: a bare main window with a menu bar on the same toolkit,
// marked the way the program marks its own first frame (shell/frame/FirstFrame.h).
#include "shell/frame/FirstFrame.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char** argv) {
    StartMark("main");
    QApplication app(argc, argv);
    StartMark("application");
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    for (const char* title : {"&File", "&Edit", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.resize(1024, 768);
    StartMark("show");
    AfterFirstFrame(&window, {});
    window.show();
    return QApplication::exec();
}
