// The main frame on the desktop as real widgets under the offscreen platform: full screen and
// back, the bar presets and caption buttons, minimising without a tray, and the screen lock.
#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "settings/UserProfile.h"
#include "shell/ChildFrame.h"
#include "shell/MainFrame.h"
#include "shell/ShellDeps.h"
#include "shell/SmallDialogs.h"
#include "shell/StatusBar.h"
#include "shell/VexalApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

int argc = 1;
char arg0[] = "test_desktop_frame";
char* argv[] = {arg0, nullptr};

void Spin(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class DesktopFrame : public ::testing::Test {
protected:
    void SetUp() override {
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        home = fs::temp_directory_path() / ("vexal-desktop-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "user");
        ::setenv("VEXAL_HOME", home.c_str(), 1);
        InitProgramPaths();
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        answer = IDYES;
        g_messageBoxAnswer = &answer;
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        g_options.NoAskWhenClose = true;
        frame->setGeometry(100, 100, 800, 560);
        frame->show();
        Spin([&] { return frame->isVisible(); });
    }
    void TearDown() override {
        frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
        fs::remove_all(home);
    }
    void OpenSession() {
        auto* site = new SiteRecord;
        site->InitFromUrl("127.0.0.1", 9, SiteFireBird);
        SetFieldText(site->m_name, "Local");
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
        ASSERT_EQ(frame->m_sessions.m_count, 1);
        frame->m_sessions.m_windows[0]->setFocus();
        Spin([&] { return frame->ActiveChild() != nullptr; });
    }
    fs::path home;
    int answer = IDYES;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(DesktopFrame, FullScreenAndBackRestoresPlaceAndBars) {
    const QRect before = frame->geometry();
    ASSERT_TRUE(frame->StatusBar()->isVisible());
    frame->OnCommand(32884);
    EXPECT_TRUE(frame->IsFullScreenMode());
    EXPECT_FALSE(frame->StatusBar()->isVisible());
    EXPECT_TRUE(frame->QueryCommand(32884).checked);
    Spin([&] { return frame->isFullScreen() && frame->geometry() != before; });
    frame->OnCommand(32884);
    Spin([&] { return frame->geometry().topLeft() == before.topLeft(); });
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_FALSE(frame->IsFullScreenMode());
    // Back at its place and height (the re-shown bars may ask for a little more width).
    EXPECT_EQ(frame->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(frame->geometry().height(), before.height());
    EXPECT_TRUE(frame->StatusBar()->isVisible());
}

TEST_F(DesktopFrame, BarPresetsAndCaptionButtonsWhileTheMenuBarIsHidden) {
    OpenSession();
    frame->OnCommand(34208);
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_FALSE(frame->StatusBar()->isVisible());
    EXPECT_FALSE(g_options.MenuVisible);
    auto* minimise = frame->findChild<QToolButton*>(QStringLiteral("caption3"));
    ASSERT_NE(minimise, nullptr);
    EXPECT_TRUE(minimise->isVisible());
    EXPECT_EQ(minimise->toolTip(), "Minimize");
    minimise->click();
    EXPECT_TRUE(frame->MdiArea()->subWindowList().front()->isMinimized());

    frame->OnCommand(34210);
    EXPECT_TRUE(frame->menuBar()->isVisible());
    EXPECT_TRUE(frame->StatusBar()->isVisible());
    EXPECT_FALSE(minimise->isVisible());
    frame->OnCommand(34209);
    EXPECT_TRUE(frame->menuBar()->isVisible());
    EXPECT_TRUE(g_options.MenuVisible);
}

TEST_F(DesktopFrame, WithoutATrayMinimisingLeavesAnOrdinaryWindow) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    g_options.MinToTray = true;
    frame->showMinimized();
    QApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(frame->m_trayShown);
}

TEST_F(DesktopFrame, LockNeedsASessionAndComingBackKeepsThePasswordDialog) {
    frame->OnCommand(32856);
    EXPECT_EQ(g_screenLocked, 0);   // nothing to protect

    OpenSession();
    g_userProfile.m_password = "Secret";
    g_options.AutoProtectTime = 3;
    g_options.Timer = 1;
    bool sawDialog = false, stayedAfterSummon = false;
    // The idle timer locks after three ticks; the dialog runs its own loop.
    std::function<void()> poll = [&] {
        if (!frame->m_lockDlg) {
            QTimer::singleShot(50, poll);
            return;
        }
        sawDialog = true;
        frame->BringToFront(false);   // the summon key, the tray, a second start
        stayedAfterSummon = frame->m_lockDlg != nullptr && g_screenLocked == 1;
        auto* edit = frame->m_lockDlg->findChild<QLineEdit*>(QStringLiteral("ctl1008"));
        edit->setText("secret");
        frame->m_lockDlg->accept();
        const bool wrongKept = frame->m_lockDlg != nullptr;
        edit->setText("Secret");
        frame->m_lockDlg->accept();
        EXPECT_TRUE(wrongKept);
    };
    QTimer::singleShot(0, poll);
    Spin([&] { return sawDialog && !frame->m_lockDlg; }, 8000);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(stayedAfterSummon);
    EXPECT_EQ(g_screenLocked, 0);
    g_options.AutoProtectTime = 1800;
}

}  // namespace
