#include "settings/UserProfile.h"
#include "shell/VexalApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vexal"));
    QApplication::setQuitOnLastWindowClosed(true);
    if (!theApp.InitInstance(QApplication::arguments())) return 1;
    const int loop = QApplication::exec();
    const int code = theApp.ExitInstance();
    // The per-user file is written once here, while everything it refers to still lives,
    // rather than from a static destructor whose order against other globals is unknown.
    g_userProfile.SaveOnce();
    return loop != 0 ? loop : code;
}
