// GoogleTest main for the view's widget tests: one QApplication, a private data home, and the
// BBS layer's answers to the view as the program gives them.
#include "bbs/message/BbsViewDuties.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("VEXAL_HOME", home.path().toLocal8Bit());
    QDir(home.path()).mkpath("user");
    QDir(home.path()).mkpath("temp");
    InitProgramPaths();
    InstallBbsViewDuties();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
