// The main frame on the desktop as real widgets under the offscreen platform: full screen and
// back, the bar presets and caption buttons, minimising without a tray, and the screen lock.
#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/UserProfile.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/StatusBar.h"
#include "shell/frame/SwitchBar.h"
#include "shell/app/VexalApp.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"
#include "tests/lib/EventWaits.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

class DesktopFrame : public ::testing::Test {
protected:
    void SetUp() override {
        App<QApplication>();
        home = m_tempHome.Home();
        m_tempHome.MakeUserFolder();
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
        WaitFor([&] { return frame->isVisible(); });
    }
    void TearDown() override {
        frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }
    void OpenSession() {
        auto* site = new SiteRecord;
        site->InitFromUrl("127.0.0.1", 9, SiteFireBird);
        SetFieldText(site->m_name, "Local");
        const int before = frame->m_sessions.m_count;
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
        ASSERT_EQ(frame->m_sessions.m_count, before + 1);
        frame->m_sessions.m_windows[before]->setFocus();
        WaitFor([&] { return frame->ActiveChild() != nullptr; });
    }
    TempHome m_tempHome;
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
    WaitFor([&] { return frame->isFullScreen() && frame->geometry() != before; });
    frame->OnCommand(32884);
    WaitFor([&] { return frame->geometry().topLeft() == before.topLeft(); });
    EXPECT_FALSE(frame->isFullScreen());
    EXPECT_FALSE(frame->IsFullScreenMode());
    // Back at its place and height (the re-shown bars may ask for a little more width).
    EXPECT_EQ(frame->geometry().topLeft(), before.topLeft());
    EXPECT_EQ(frame->geometry().height(), before.height());
    EXPECT_TRUE(frame->StatusBar()->isVisible());
}

TEST_F(DesktopFrame, FullScreenFromMaximisedFollowsADisplayChangeAndEndsMaximised) {
    frame->showMaximized();
    WaitFor([&] { return frame->isMaximized(); });
    frame->OnCommand(32884);
    WaitFor([&] { return frame->isFullScreen(); });
    EXPECT_FALSE(frame->menuBar()->isVisible());
    EXPECT_FALSE(frame->StatusBar()->isVisible());
    // The monitor changed under the frame: full screen covers it again, and keeps what its
    // end puts back.
    frame->setGeometry(10, 10, 300, 200);
    frame->OnDisplayChange();
    EXPECT_EQ(frame->geometry(), frame->screen()->geometry());
    EXPECT_TRUE(frame->IsFullScreenMode());
    frame->OnCommand(32884);
    WaitFor([&] { return frame->isMaximized(); });
    EXPECT_TRUE(frame->isMaximized());
    EXPECT_TRUE(frame->StatusBar()->isVisible());
    EXPECT_TRUE(frame->menuBar()->isVisible());
}

TEST_F(DesktopFrame, FloatingFullScreenBarLeavesFullScreenAndIsRemembered) {
    g_options.FullScreenBar = true;
    frame->OnCommand(32884);
    QToolBar* bar = frame->FullScreenBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isWindow());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->windowTitle(), "Full Screen");
    const QRect monitor = frame->screen()->geometry();
    EXPECT_EQ(bar->pos().y(), monitor.top() + 30);
    EXPECT_LE(bar->frameGeometry().right(), monitor.right());
    // Hiding the bars (the boss key) takes it too, and brings it back as it was.
    frame->HideOrRestoreBars(false, false);
    EXPECT_FALSE(bar->isVisible());
    frame->HideOrRestoreBars(true, false);
    EXPECT_TRUE(bar->isVisible());
    // Its button leaves full screen; it was open, so it comes again next time.
    ASSERT_FALSE(bar->actions().isEmpty());
    bar->actions().front()->trigger();
    EXPECT_FALSE(frame->IsFullScreenMode());
    EXPECT_EQ(frame->FullScreenBar(), nullptr);
    EXPECT_TRUE(g_options.FullScreenBar);
    // Closed by the user: the next full screen has none, and the top edge shows and hides the
    // main tool bar in turn.
    frame->OnCommand(32884);
    ASSERT_NE(frame->FullScreenBar(), nullptr);
    frame->FullScreenBar()->close();
    frame->OnCommand(32884);
    EXPECT_FALSE(g_options.FullScreenBar);
    frame->OnCommand(32884);
    EXPECT_EQ(frame->FullScreenBar(), nullptr);
    auto* mainBar = frame->findChild<QToolBar*>(QStringLiteral("bar%1").arg(kBarMain));
    ASSERT_NE(mainBar, nullptr);
    frame->OnTopEdgeHover();
    EXPECT_TRUE(mainBar->isVisible());
    frame->OnTopEdgeHover();
    EXPECT_FALSE(mainBar->isVisible());
    // A session view reports its top edge by message, which does the same.
    PostMessage(frame.get(), WM_TOP_EDGE_HOVER);
    EXPECT_TRUE(WaitFor([&] { return mainBar->isVisible(); }));
    PostMessage(frame.get(), WM_TOP_EDGE_HOVER);
    EXPECT_TRUE(WaitFor([&] { return !mainBar->isVisible(); }));
    frame->OnCommand(32884);
}

TEST_F(DesktopFrame, ArrowsInTheTabControlWalkAndMoveTheWindows) {
    OpenSession();
    CSwitchTabCtrl* tabs = frame->SwitchBar()->GetTabCtrl();
    const auto press = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, mods);
        return frame->PreTranslateKey(&event);
    };
    // A click on the tab that is already current puts the keyboard into the tab control.
    const auto focusTabs = [&] {
        // The window's own activation is over: it has put the keyboard somewhere.
        WaitFor([&] { return frame->isActiveWindow() && QApplication::focusWidget(); });
        const QPoint at = tabs->tabRect(tabs->currentIndex()).center();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, at);
        return QApplication::focusWidget() == tabs;
    };
    frame->activateWindow();
    ASSERT_TRUE(focusTabs());
    EXPECT_FALSE(press(Qt::Key_Left)) << "one window: the keys are the tab control's own";

    OpenSession();
    CChildFrame* first = frame->m_sessions.m_windows[0];
    CChildFrame* second = frame->m_sessions.m_windows[1];
    frame->ActivateWindowAt(1);
    ASSERT_TRUE(focusTabs());
    EXPECT_TRUE(press(Qt::Key_Left));
    EXPECT_EQ(frame->m_sessions.m_active, 0);
    SettleWithoutExpecting(200);  // the keyboard would leave the tabs now
    EXPECT_EQ(QApplication::focusWidget(), tabs)
        << "the walk goes on from the tabs: "
        << QApplication::focusWidget()->metaObject()->className();
    EXPECT_TRUE(press(Qt::Key_Right));
    EXPECT_EQ(frame->m_sessions.m_active, 1);
    EXPECT_TRUE(press(Qt::Key_Left, Qt::ControlModifier));
    EXPECT_EQ(frame->m_sessions.m_windows[0], second);
    EXPECT_EQ(frame->m_sessions.m_windows[1], first);
    EXPECT_TRUE(press(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(frame->m_sessions.m_windows[1], second);
    EXPECT_TRUE(press(Qt::Key_X)) << "other keys stop in the tab control";
    EXPECT_TRUE(press(Qt::Key_Return));
    // Outside the tab control the keys go on to the session.
    second->m_view->setFocus();
    WaitFor([&] { return QApplication::focusWidget() == second->m_view; });
    EXPECT_FALSE(press(Qt::Key_Left));
}

TEST_F(DesktopFrame, AutoSizeSnapsTheFrameToWholeCells) {
    OpenSession();
    CChildFrame* window = frame->m_sessions.m_windows[0];
    CVexalView* view = window->m_view;
    FontChoice fonts = view->Fonts().Choice();
    fonts.fixFont = true;  // 24 x 24 pixels for two columns: wider than the bars need
    fonts.fixFontSize = 24;
    view->Fonts().SetChoice(fonts);
    window->showMaximized();
    WaitFor([&] { return window->isMaximized(); });
    g_options.AutoSize = false;
    frame->resize(1200, 800);
    SettleWithoutExpecting(400);  // a snap would come now
    EXPECT_EQ(frame->size(), QSize(1200, 800)) << "AutoSize off";

    g_options.AutoSize = true;
    const QPoint place = frame->pos();
    frame->resize(1180, 790);
    WaitFor([&] { return view->size() == QSize(960, 576); });
    EXPECT_EQ(view->size(), QSize(960, 576));  // 80 x 12 by 24 x 24
    EXPECT_EQ(frame->pos(), place);
    EXPECT_EQ(frame->CalcSnappedSize(frame->size()), frame->size()) << "a snapped size stays";

    // Only a maximised session window is snapped to.
    window->showNormal();
    WaitFor([&] { return !window->isMaximized(); });
    EXPECT_FALSE(frame->CalcSnappedSize(QSize(1200, 800)).has_value());
    g_options.AutoSize = false;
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
    EXPECT_FALSE(frame->Desktop().m_trayShown);
}

TEST_F(DesktopFrame, LockNeedsASessionAndComingBackKeepsThePasswordDialog) {
    frame->OnCommand(32856);
    EXPECT_EQ(g_screenLocked, 0);  // nothing to protect

    OpenSession();
    g_userProfile.m_password = "Secret";
    g_options.AutoProtectTime = 3;
    g_options.Timer = 1;
    bool sawDialog = false, stayedAfterSummon = false;
    // The idle timer locks after three ticks; the dialog runs its own loop.
    std::function<void()> poll = [&] {
        if (!frame->Desktop().m_lockDlg) {
            QTimer::singleShot(50, poll);
            return;
        }
        sawDialog = true;
        frame->Desktop().BringToFront(false);  // the summon key, the tray, a second start
        stayedAfterSummon = frame->Desktop().m_lockDlg != nullptr && g_screenLocked == 1;
        auto* edit = frame->Desktop().m_lockDlg->findChild<QLineEdit*>(QStringLiteral("ctl1008"));
        edit->setText("secret");
        frame->Desktop().m_lockDlg->accept();
        const bool wrongKept = frame->Desktop().m_lockDlg != nullptr;
        edit->setText("Secret");
        frame->Desktop().m_lockDlg->accept();
        EXPECT_TRUE(wrongKept);
    };
    QTimer::singleShot(0, poll);
    WaitFor([&] { return sawDialog && !frame->Desktop().m_lockDlg; }, 8000);
    EXPECT_TRUE(sawDialog);
    EXPECT_TRUE(stayedAfterSummon);
    EXPECT_EQ(g_screenLocked, 0);
    g_options.AutoProtectTime = 1800;
}

}  // namespace
