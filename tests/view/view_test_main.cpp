// GoogleTest main for the view's widget tests: one QApplication, a private data home, and the
// BBS layer's answers to the view as the program gives them.
#include "bbs/message/BbsViewDuties.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "tests/lib/TempHome.h"

#include <QApplication>

#include <sys/stat.h>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    TempHome home;
    home.MakeUserFolder();
    ::mkdir(home.File("temp").c_str(), 0700);
    InstallBbsViewDuties();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
