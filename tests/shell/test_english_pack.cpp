// The English pack in the real program: a frame with every piece the program installs and an
// online session on the test BBS host, in English. Every menu, bar, sheet page and dialog the
// user can reach shows no Chinese text (the tip of the day and the BBS screen are the host's
// and the user's own texts and stay out of the walk).
#include "script/PythonHost.h"

#include "platform/IniFile.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/LangPack.h"
#include "settings/UserProfile.h"
#include "shell/MainFrame.h"
#include "shell/ProgramPieces.h"
#include "shell/ShellDeps.h"
#include "shell/SmallDialogs.h"
#include "shell/VexalApp.h"
#include "tests/bbshost/BbsHostProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

namespace fs = std::filesystem;

namespace {

int argc = 1;
char arg0[] = "test_english_pack";
char* argv[] = {arg0, nullptr};

bool Spin(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

bool HasCjk(const QString& text) {
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) return true;
    }
    return false;
}

// The Chinese texts found, each with where it was seen.
class Leftovers {
public:
    void Check(const QString& where, const QString& text) {
        if (HasCjk(text)) m_found.insert((where + ": " + text).toStdString());
    }
    void Menu(const QString& where, const QWidget* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) continue;
            Check(where, action->text());
            if (action->menu()) Menu(where + " > " + action->text(), action->menu());
        }
    }
    // Everything a window shows: its caption, its controls, every tab of its sheets.
    void Window(const QString& where, QWidget* window) {
        Check(where, window->windowTitle());
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                Check(where + " tab", tabs->tabText(i));
            }
        }
        for (QWidget* child : window->findChildren<QWidget*>()) Control(where, child);
    }
    std::set<std::string> m_found;

private:
    void Control(const QString& where, QWidget* w) {
        if (auto* button = qobject_cast<QAbstractButton*>(w)) Check(where, button->text());
        else if (auto* label = qobject_cast<QLabel*>(w)) Check(where, label->text());
        else if (auto* group = qobject_cast<QGroupBox*>(w)) Check(where, group->title());
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) Check(where + " list", combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) Check(where + " list", list->item(i)->text());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c) Check(where + " header", tree->headerItem()->text(c));
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < tree->columnCount(); ++c) Check(where + " tree", (*it)->text(c));
        }
    }
};

class EnglishPack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
        s_home = fs::temp_directory_path() / ("vexal-english-pack-" + std::to_string(::getpid()));
        fs::remove_all(s_home);
        fs::create_directories(s_home / "user");
        std::ofstream(s_home / "user" / "Vexal.ini") << "[Setup]\r\nNoAskClose=1\r\nAutoLast=0\r\nShowTip=0\r\n";
        std::ofstream(s_home / "langsetting.ini") << "[Setting]\r\nLanguage=English\r\n";
        ::setenv("VEXAL_HOME", s_home.c_str(), 1);
        InitProgramPaths();
        ASSERT_EQ(::chdir(g_programDir.c_str()), 0);
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        StartLanguage(VEXAL_SOURCE_RES);
        ASSERT_EQ(SelectLanguagePack(""), "English");
        s_host = new BbsHostProcess;
        const int port = s_host->Start({"--kind", "firebird", "--port", "0", "--no-login", "--idle-timeout", "120"});
        ASSERT_GT(port, 0) << "the test BBS host did not start";

        InstallProgramPieces();
        s_frame = new CMainFrame;
        ASSERT_TRUE(s_frame->Create());
        theApp.m_mainWnd = s_frame;
        s_frame->resize(1000, 700);
        s_frame->show();
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
        SetFieldText(site.m_name, "Host");
        ASSERT_TRUE(theApp.OpenSession(&site, false));
        ASSERT_TRUE(Spin([] { return s_frame->ActiveView() && s_frame->ActiveView()->m_connected; }));
    }

    static void TearDownTestSuite() {
        if (s_frame) {
            s_frame->m_noQuestions = true;
            s_frame->close();
            theApp.m_mainWnd = nullptr;
            delete s_frame;
            s_frame = nullptr;
        }
        ReleaseProgramPieces();
        delete s_host;
        s_host = nullptr;
        fs::remove_all(s_home);
    }

    // Walks the pop-up menu or the dialog that an action opens, then closes it.
    static void WalkWhatOpens(const QString& where, const std::function<void()>& open, Leftovers& out) {
        bool walked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                out.Menu(where, popup);
                walked = true;
                popup->close();
            } else if (QWidget* modal = QApplication::activeModalWidget()) {
                out.Window(where, modal);
                walked = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                else modal->close();
            }
        });
        poll.start(50);
        const std::set<QWidget*> before(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend());
        open();
        Spin([&] { return walked; }, 3000);
        poll.stop();
        // A modeless window (the chat tool) stays after the command: walk it and close it.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (before.count(top) || !top->isVisible() || top == s_frame) continue;
            out.Window(where, top);
            walked = true;
            top->close();
        }
        EXPECT_TRUE(walked) << where.toStdString() << " opened nothing";
    }

    static inline fs::path s_home;
    static inline BbsHostProcess* s_host = nullptr;
    static inline CMainFrame* s_frame = nullptr;
};

std::string Report(const Leftovers& found) {
    std::string text;
    for (const std::string& line : found.m_found) text += "  " + line + "\n";
    return text;
}

TEST_F(EnglishPack, MenusAndBarsShowNoChinese) {
    Leftovers found;
    found.Menu("menu bar", s_frame->menuBar());
    for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
        found.Check("bar", bar->windowTitle());
        for (QAction* action : bar->actions()) found.Check("bar " + bar->windowTitle(), action->iconText());
    }
    CVexalView* view = s_frame->ActiveView();
    ASSERT_NE(view, nullptr);
    WalkWhatOpens("terminal menu", [&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), view->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(view, &event);
    }, found);
    for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
        if (!bar->isVisible()) continue;
        WalkWhatOpens("bars menu", [&] { emit bar->customContextMenuRequested(QPoint(2, 2)); }, found);
        break;
    }
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

TEST_F(EnglishPack, SheetsAndDialogsShowNoChinese) {
    // The commands that open a window: the two sheets, the key editor, the IP look-up, the chat
    // tool, the address book, quick connect, the about box and the lock dialog.
    const struct {
        int id;
        const char* name;
    } commands[] = {{32784, "options sheet"}, {32791, "site sheet"},   {32883, "key editor"},
                    {32910, "IP dialog"},     {34212, "chat tool"},    {32841, "address book"},
                    {32804, "quick connect"}, {57664, "about box"},   {32792, "article editor"},
                    {32827, "message log"},   {32906, "search"},       {32811, "batch download"}};
    Leftovers found;
    for (const auto& command : commands)
        WalkWhatOpens(QString::fromLatin1(command.name), [&] { s_frame->OnCommand(command.id); }, found);
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

}  // namespace
