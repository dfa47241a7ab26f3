// The shell's web hooks as the running program installs them, with a real main window
// (offscreen): the IP pop-up made from a database written by make_ipdb.py, shown by a real
// view under the mouse, and the open-URL dialog a link click asks for.
#include "platform/Messages.h"
#include "session/core/Charset.h"
#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"
#include "settings/UserProfile.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/ShellDeps.h"
#include "shell/app/VexalApp.h"
#include "shell/wiring/WebShell.h"
#include "web/WebDialogs.h"

#include "tests/lib/TempHome.h"
#include "../view/ViewTestUtil.h"
#include "tests/lib/TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class WebShell : public ::testing::Test {
protected:
    void SetUp() override {
        App<QApplication>();
        TempHome::WriteFile(g_programDir + "user/Vexal.ini", "[Tip]\r\nStartUp=0\r\n");
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_messageBoxAnswer = &m_answer;
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Create());
        theApp.m_mainWnd = m_frame.get();
        const std::string db = m_home.Dir() + "/test.dat";
        ASSERT_EQ(std::system(("python3 " VEXAL_TEST_DATA "/../web/make_ipdb.py " + db).c_str()),
                  0);
        g_options.IPWryDatFile = db;
        m_savedHook = g_appCommandHook;
        g_appCommandHook = [this](int id) {
            m_commands.push_back(id);
            return true;
        };
        InstallWebHooks();
    }
    void TearDown() override {
        CVexalView::s_mouseHooks.ipPopup = nullptr;
        CVexalView::s_mouseHooks.urlDialog = nullptr;
        g_appCommandHook = m_savedHook;
        theApp.m_mainWnd = nullptr;
        m_frame.reset();
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }
    TempHome m_home;
    int m_answer = IDYES;
    std::unique_ptr<CMainFrame> m_frame;
    std::function<bool(int)> m_savedHook;
    std::vector<int> m_commands;
};

QString PopupText(QWidget* popup) {
    auto* edit = popup ? popup->findChild<QLineEdit*>() : nullptr;
    return edit ? edit->text() : QString();
}

TEST_F(WebShell, IpPopupIsTheMainWindowsOneFilledButNotShown) {
    const auto& popupFor = CVexalView::s_mouseHooks.ipPopup;
    ASSERT_TRUE(popupFor);
    const IpTip tip = popupFor("10.0.0.9");
    QWidget* first = tip.window;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GbkToUtf8(tip.text), "北京海淀") << "the text the view copies";
    EXPECT_EQ(first->parentWidget(), m_frame.get());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::ToolTip)) << "it must never take the keyboard";
    EXPECT_FALSE(first->isVisible()) << "the view places it before it shows";
    EXPECT_EQ(PopupText(first), QString::fromUtf8("北京海淀"));
    EXPECT_EQ(first->width(), 8 * 9);  // nine pixels per GBK byte

    // The one pop-up, filled again for the next address; nothing found says so.
    EXPECT_EQ(popupFor("14.0.0.1").window, first);
    EXPECT_EQ(PopupText(first), QString::fromUtf8("未找到相关记录"));
    EXPECT_EQ(first->width(), 14 * 9);

    // Gone with its main window: the next address gets a fresh one, never the freed one.
    g_options.IPWryDatFile = m_home.Dir() + "/none.dat";
    m_frame.reset();
    theApp.m_mainWnd = nullptr;
    QWidget* again = popupFor("1.0.0.1").window;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PopupText(again), QString::fromUtf8("IP数据库文件打开失败"));
    delete again;
}

// Under the mouse: the pointer coming up onto an address from below never runs into the pop-up
// (it would leave the view and take the pop-up down), the pointer can rest on the pop-up, and
// a copy then takes the place it names.
TEST_F(WebShell, IpPopupStaysClearOfThePointerAndItsPlaceIsCopied) {
    const bool showIp = g_options.ShowIP;
    g_options.ShowIP = true;
    // The pop-up's window is made first, so that the offscreen pointer finds it over the view
    // as a real one stands over the terminal.
    QWidget* popup = CVexalView::s_mouseHooks.ipPopup("10.0.0.9").window;
    ASSERT_NE(popup, nullptr);
    popup->winId();
    LoopbackHost host;
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    CVexalView view(site);
    view.resize(640, 384);
    view.show();
    view.Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[2J\x1b[6;1Hfrom 10.0.0.9 here");
    ASSERT_TRUE(WaitFor([&] { return view.Session().m_connected != 0; }));
    ASSERT_TRUE(WaitFor(
        [&] { return view.Session().m_emu.GetRowText(5).find("10.0.0.9") != std::string::npos; }));
    const int half = view.Metrics().cellWidth / 2,
              rowTop = view.Origin().y + 5 * view.Metrics().lineHeight;
    const int x = view.Origin().x + 8 * half + 1;

    for (int y = rowTop + 2 * view.Metrics().lineHeight - 2; y >= rowTop; y -= 2) {
        QTest::mouseMove(&view, QPoint(x, y));
        if (y >= rowTop + view.Metrics().lineHeight) continue;  // below the address
        ASSERT_TRUE(popup->isVisible()) << "the pointer on the address at y " << y - rowTop;
        EXPECT_FALSE(popup->geometry().contains(QCursor::pos())) << y - rowTop;
        EXPECT_LE(popup->geometry().bottom(), view.mapToGlobal(QPoint(0, rowTop)).y() - 1);
    }
    EXPECT_EQ(popup->geometry().left(), view.mapToGlobal(QPoint(x, 0)).x());

    // Straight up onto the pop-up: it stays while the pointer rests there, and the copy takes
    // its text rather than the address.
    QTest::mouseMove(&view, view.mapFromGlobal(popup->geometry().center()));
    ASSERT_TRUE(popup->isVisible());
    g_options.CopyUnicode = true;
    view.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("北京海淀"));
    // Off the pop-up to the text beside the address, it goes; the address alone is copied then.
    QTest::mouseMove(&view, QPoint(x, rowTop + view.Metrics().lineHeight + 2));
    EXPECT_FALSE(popup->isVisible());
    QTest::mouseMove(&view, QPoint(x, rowTop + 2));
    ASSERT_TRUE(popup->isVisible());
    view.OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("10.0.0.9"));
    // Out of the pop-up to anywhere but the view, it goes too.
    QTest::mouseMove(&view, view.mapFromGlobal(popup->geometry().center()));
    ASSERT_TRUE(popup->isVisible());
    QCursor::setPos(view.mapToGlobal(QPoint(view.width() + 50, -50)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    g_options.ShowIP = showIp;
}

// An address on the top row of a window at the top of the screen has no room above: the
// pop-up goes below the row and the pointer's picture.
TEST_F(WebShell, IpPopupWithoutRoomAboveGoesBelowThePointer) {
    const bool showIp = g_options.ShowIP;
    g_options.ShowIP = true;
    QWidget* popup = CVexalView::s_mouseHooks.ipPopup("10.0.0.9").window;
    ASSERT_NE(popup, nullptr);
    popup->winId();
    LoopbackHost host;
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    CVexalView view(site);
    view.setGeometry(0, 0, 640, 384);
    view.show();
    view.Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[2J\x1b[1;1Hfrom 10.0.0.9 here");
    ASSERT_TRUE(WaitFor([&] { return view.Session().m_connected != 0; }));
    ASSERT_TRUE(WaitFor(
        [&] { return view.Session().m_emu.GetRowText(0).find("10.0.0.9") != std::string::npos; }));
    const int half = view.Metrics().cellWidth / 2;
    const QPoint at(view.Origin().x + 8 * half + 1, view.Origin().y + 2);
    QTest::mouseMove(&view, at);
    ASSERT_TRUE(popup->isVisible());
    const QCursor pointer = view.cursor();
    const int reach =
        pointer.pixmap().isNull() ? 32 : pointer.pixmap().height() - pointer.hotSpot().y();
    EXPECT_GE(popup->geometry().top(), view.mapToGlobal(at).y() + reach);
    EXPECT_GE(popup->geometry().top(),
              view.mapToGlobal(QPoint(0, view.Origin().y + view.Metrics().lineHeight)).y());
    g_options.ShowIP = showIp;
}

TEST_F(WebShell, LinkDialogIsModalOverTheMainWindowAndSendsItsCommandThere) {
    const auto& ask = CVexalView::s_mouseHooks.urlDialog;
    ASSERT_TRUE(ask);
    QString shownText;
    bool modal = false;
    QWidget* parent = nullptr;
    // The dialog runs its own loop: answer it from inside with "下载工具(&D)".
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CURLDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        modal = dialog->isModal();
        parent = dialog->parentWidget();
        shownText = dialog->findChild<QLineEdit*>()->text();
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (ControlId(button) == 1167) button->click();
    });
    ask(Utf8ToGbk("bbs.example.org/文章"));
    EXPECT_TRUE(modal);
    EXPECT_EQ(parent, m_frame.get());
    EXPECT_EQ(shownText, QString::fromUtf8("bbs.example.org/文章"));
    EXPECT_EQ(m_commands, std::vector<int>{32891});
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
