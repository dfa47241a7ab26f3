// The program's pieces fill every hook that is theirs, and the list of hooks names one that a
// piece left empty.
#include "script/PythonHost.h"
#include "session/page/ViewStatus.h"
#include "session/view/VexalView.h"
#include "shell/frame/ShellDeps.h"
#include "shell/program/ProgramHooks.h"
#include "shell/program/ProgramPieces.h"
#include "tests/lib/TempHome.h"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The pieces go in after the application object, as in the program, and read the settings file
// as they go (the web settings): a data home of the test's own keeps the user's out of it.
class ProgramHooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_hook_tables";
        static char* argv[] = {name, nullptr};
        static QApplication app(argc, argv);
    }
    TempHome m_home;
};

TEST_F(ProgramHooks, ThePiecesFillEveryHookOfTheirs) {
    InstallProgramPieces();
    EXPECT_THAT(UnsetProgramHooks(), IsEmpty());
}

TEST_F(ProgramHooks, AHookAPieceLeftEmptyIsNamed) {
    const struct {
        const char* name;
        std::function<void()> empty;
    } cases[] = {
        {"ShellHooks.viewCreated", [] { g_shellHooks.viewCreated = nullptr; }},
        {"ViewMouseHooks.ipPopup", [] { CVexalView::s_mouseHooks.ipPopup = nullptr; }},
        {"PageStateHooks.getStatus", [] { g_pageStateHooks.getStatus = nullptr; }},
        {"CVexalView::s_scriptQuickAway", [] { CVexalView::s_scriptQuickAway = nullptr; }},
        {"ScriptBridge()", [] { SetScriptBridge(nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InstallProgramPieces();
        c.empty();
        EXPECT_THAT(UnsetProgramHooks(), ElementsAre(c.name));
    }
}
