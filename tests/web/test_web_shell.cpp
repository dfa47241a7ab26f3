// The shell's web hooks as the running program installs them, with a real main window
// (offscreen): the IP pop-up made from a database written by make_ipdb.py, and the open-URL
// dialog a link click asks for.
#include "platform/Messages.h"
#include "session/core/Charset.h"
#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/LangPackUi.h"
#include "settings/UserProfile.h"
#include "shell/MainFrame.h"
#include "shell/ShellDeps.h"
#include "shell/VexalApp.h"
#include "shell/WebShell.h"
#include "web/WebDialogs.h"

#include "../core/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

int argc = 1;
char arg0[] = "test_web_shell";
char* argv[] = {arg0, nullptr};

class WebShell : public ::testing::Test {
protected:
    void SetUp() override {
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        TempHome::WriteFile(g_programDir + "user/Vexal.ini", "[Tip]\r\nStartUp=0\r\n");
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_messageBoxAnswer = &m_answer;
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->Create());
        theApp.m_mainWnd = m_frame.get();
        const std::string db = m_home.Dir() + "/test.dat";
        ASSERT_EQ(std::system(("python3 " VEXAL_TEST_DATA "/../web/make_ipdb.py " + db).c_str()), 0);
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
    QWidget* first = popupFor("10.0.0.9");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), m_frame.get());
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::ToolTip)) << "it must never take the keyboard";
    EXPECT_FALSE(first->isVisible()) << "the view places it before it shows";
    EXPECT_EQ(PopupText(first), QString::fromUtf8("北京海淀"));
    EXPECT_EQ(first->width(), 8 * 9);   // nine pixels per GBK byte

    // The one pop-up, filled again for the next address; nothing found says so.
    EXPECT_EQ(popupFor("14.0.0.1"), first);
    EXPECT_EQ(PopupText(first), QString::fromUtf8("未找到相关记录"));
    EXPECT_EQ(first->width(), 14 * 9);

    // Gone with its main window: the next address gets a fresh one, never the freed one.
    g_options.IPWryDatFile = m_home.Dir() + "/none.dat";
    m_frame.reset();
    theApp.m_mainWnd = nullptr;
    QWidget* again = popupFor("1.0.0.1");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PopupText(again), QString::fromUtf8("IP数据库文件打开失败"));
    delete again;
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
