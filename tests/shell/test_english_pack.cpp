// The English pack in the real program: a frame with every piece the program installs and an
// online session on the test BBS host, in English. Every menu, bar, sheet page and dialog the
// user can reach shows no Chinese text (the tip of the day and the BBS screen are the host's
// and the user's own texts and stay out of the walk). Every window the walk opens is closed by
// the walk; one that will not close fails the test, and a watchdog ends a walk that hangs.
#include "script/PythonHost.h"

#include "bbs/message/ChatDlg.h"
#include "bbs/message/HistoryDlg.h"
#include "bbs/message/MessageDlg.h"
#include "settings/SimpleFilterDlg.h"
#include "bbs/write/PostDlg.h"
#include "platform/IniFile.h"
#include "session/core/DialogText.h"
#include "session/core/LinkOpen.h"
#include "session/core/PageStates.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"
#include "session/core/Charset.h"
#include "session/core/CommandIds.h"
#include "session/core/ProgramPaths.h"
#include "session/view/VexalView.h"
#include "settings/AddressBookDlg.h"
#include "settings/LangPack.h"
#include "settings/UserProfile.h"
#include "shell/frame/MainFrame.h"
#include "shell/program/ProgramPieces.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"
#include "shell/frame/SwitchBar.h"
#include "shell/app/VexalApp.h"
#include "tests/bbshost/BbsHostProcess.h"
#include "EventWait.h"
#include "tests/lib/TempHome.h"
#include "tests/lib/TestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Ends the test program, naming the step, when a step of the walk does not come back in time
// (a window that no one can close would otherwise hold the test until CTest kills it).
class Watchdog {
public:
    Watchdog() : m_thread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Arm(const std::string& step, int seconds) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_step = step;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        m_armed = true;
        m_wake.notify_all();
    }
    void Disarm() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_armed = false;
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> guard(m_lock);
        while (!m_stop) {
            if (!m_armed) {
                m_wake.wait(guard);
                continue;
            }
            if (m_wake.wait_until(guard, m_deadline) == std::cv_status::timeout && m_armed &&
                std::chrono::steady_clock::now() >= m_deadline) {
                std::fprintf(
                    stderr,
                    "FAILED: the walk hung at \"%s\": a window stayed open or a wait never ended\n",
                    m_step.c_str());
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::string m_step;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_armed = false;
    bool m_stop = false;
    std::thread m_thread;
};

bool HasCjk(const QString& text) {
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x9FFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}

// The letter a text underlines ("&&" is a plain "&"); 0 when none.
QChar Mnemonic(const QString& text) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

// The Chinese texts found, each with where it was seen; and English texts that keep the
// Chinese "(X)" way of showing their letter, and menus in which two items share a letter.
class Leftovers {
public:
    void Check(const QString& where, const QString& text) {
        // An option's value that is the host's own prompt (what the program looks for on the
        // host's screen) is data, not an interface text.
        if (text == QString::fromUtf8("上次连线时间")) return;
        if (HasCjk(text)) m_found.insert((where + ": " + text).toStdString());
        // Nor a text that holds only on Windows (its versions, its font names and smoothing).
        static const QRegularExpression windowsOnly(
            QStringLiteral("\\b(Windows|XP|ClearType|SimSun|GB_2312)\\b"));
        if (text.contains(windowsOnly))
            m_found.insert(("Windows text in " + where + ": " + text).toStdString());
        static const QRegularExpression chineseLetter(QStringLiteral("\\(&[A-Za-z0-9]\\)"));
        if (text.contains(chineseLetter))
            m_found.insert(("(X) letter in " + where + ": " + text).toStdString());
    }
    void Menu(const QString& where, const QWidget* menu) {
        std::map<QChar, QString> letters;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->text().isEmpty()) continue;
            Check(where, action->text());
            const QChar letter = Mnemonic(action->text());
            if (!letter.isNull() && action->isVisible()) {
                auto [it, fresh] = letters.emplace(letter, action->text());
                if (!fresh)
                    m_found.insert(("letter " + QString(letter) + " twice in " + where + ": " +
                                    it->second + " / " + action->text())
                                       .toStdString());
            }
            if (action->menu()) Menu(where + " > " + action->text(), action->menu());
        }
    }
    // Everything a window shows: its caption, its controls, every tab of its sheets.
    void Window(const QString& where, QWidget* window) {
        Check(where, window->windowTitle());
        m_titles.insert(window->windowTitle());
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                QApplication::processEvents();
                Check(where + " tab", tabs->tabText(i));
                ++m_pages[where];
            }
        }
        for (QWidget* child : window->findChildren<QWidget*>()) Control(where, child);
    }
    std::set<std::string> m_found;
    std::set<QString> m_titles;      // the captions of the windows walked
    std::map<QString, int> m_pages;  // sheet pages walked, by where

private:
    void Control(const QString& where, QWidget* w) {
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            Check(where, button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && edit->text() == "SimSun")
            Check(where + " edit", edit->text());  // a face offered that is not installed
        else if (auto* label = qobject_cast<QLabel*>(w)) {
            Check(where, label->text());
            // A label underlines its letter only with a buddy; without one it shows the "&".
            if (!label->isHidden() && label->textFormat() != Qt::RichText &&
                !Mnemonic(label->text()).isNull() && !label->buddy())
                m_found.insert(("\"&\" shown in " + where + ": " + label->text()).toStdString());
        } else if (auto* group = qobject_cast<QGroupBox*>(w))
            Check(where, group->title());
        else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < combo->count(); ++i) Check(where + " list", combo->itemText(i));
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) Check(where + " list", list->item(i)->text());
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < table->columnCount(); ++c)
                if (QTableWidgetItem* head = table->horizontalHeaderItem(c))
                    Check(where + " header", head->text());
            for (int r = 0; r < table->rowCount(); ++r)
                for (int c = 0; c < table->columnCount(); ++c)
                    if (QTableWidgetItem* item = table->item(r, c))
                        Check(where + " table", item->text());
        } else if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            for (int c = 0; c < tree->columnCount(); ++c)
                Check(where + " header", tree->headerItem()->text(c));
            // The filter editor's rows are the site's log-in table: the host's prompts and the
            // answers to them, data rather than interface texts.
            // So are the messages of the message history.
            if (qobject_cast<CSimpleFilterDlg*>(tree->window()) ||
                qobject_cast<CHistoryDlg*>(tree->window()))
                return;
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int c = 0; c < tree->columnCount(); ++c)
                    Check(where + " tree", (*it)->text(c));
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            Menu(where + " menu", menu);
        }
    }
};

std::string Report(const Leftovers& found) {
    std::string text;
    for (const std::string& line : found.m_found) text += "  " + line + "\n";
    return text;
}

// The visible button of a window that has this control id (what a language pack knows it by).
QAbstractButton* ButtonOf(QWidget* window, int id) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (ControlId(button) == id && button->isVisible()) return button;
    return nullptr;
}

// Clicks the buttons one after the other from the event loop, as the user does; a click that
// opens a dialog comes back when the walk has closed it.
void ClickLater(QWidget* window, std::vector<int> ids, bool thenClose = false) {
    QTimer::singleShot(0, window, [window = QPointer<QWidget>(window), ids, thenClose] {
        for (int id : ids) {
            if (!window) return;
            QAbstractButton* button = ButtonOf(window, id);
            if (!button) {
                ADD_FAILURE() << "no button " << id << " in "
                              << window->windowTitle().toStdString();
                return;
            }
            QTest::mouseClick(button, Qt::LeftButton);
        }
        if (!thenClose || !window) return;
        if (auto* dialog = qobject_cast<QDialog*>(window.data()))
            dialog->reject();
        else
            window->close();
    });
}

// A file dialog is answered with this file, as the user picks it.
bool ChooseFile(QWidget* window, const fs::path& file) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return false;
    QTimer::singleShot(0, dialog, [dialog = QPointer<QFileDialog>(dialog), file] {
        if (!dialog) return;
        // The name as the user types it into the name box.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "no name box in the file dialog";
            return;
        }
        name->setText(QString::fromStdString(file.string()));
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!open) {
            ADD_FAILURE() << "no Open button in the file dialog";
            return;
        }
        QTest::mouseClick(open, Qt::LeftButton);
    });
    return true;
}

class EnglishPack : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        App<QApplication>();
        s_watchdog = new Watchdog;
        s_watchdog->Arm("start-up", 120);
        s_tempHome = new TempHome;
        s_home = s_tempHome->Home();
        s_tempHome->MakeUserFolder();
        std::ofstream(s_home / "user" / "Vexal.ini")
            << "[Setup]\r\nNoAskClose=1\r\nAutoLast=0\r\nShowTip=0\r\nMsgRecord=1\r\n";
        std::ofstream(s_home / "langsetting.ini") << "[Setting]\r\nLanguage=English\r\n";
        // The chat tool's actions, as the program's start copies them into the data folder.
        fs::copy_file(fs::path(VEXAL_SOURCE_RES) / "vexal.vsf", s_home / "vexal.vsf");
        // And the tips of the day, in both languages.
        for (const char* tips : {"tips.txt", "tips-en.txt"})
            fs::copy_file(fs::path(VEXAL_SOURCE_RES) / tips, s_home / tips);
        ASSERT_EQ(::chdir(g_programDir.c_str()), 0);
        SetProfilePath(g_programDir + "user/Vexal.ini");
        g_userProfile = UserProfile();
        g_userProfile.LoadCurrentUser();
        g_userProfile.Load();
        StartLanguage(VEXAL_SOURCE_RES);
        ASSERT_EQ(SelectLanguagePack(""), "English");
        // A site that asks for an account is answered "cancel" rather than with a dialog.
        CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int&) { return 1; };
        s_host = new BbsHostProcess;
        const int port = s_host->Start(
            {"--kind", "firebird", "--port", "0", "--no-login", "--idle-timeout", "300"});
        ASSERT_GT(port, 0) << "the test BBS host did not start";

        InstallProgramPieces();
        s_frame = new CMainFrame;
        ASSERT_TRUE(s_frame->Create());
        // The windows the program makes behind its first frame (the picture window).
        if (g_shellHooks.mainFrameCreated) g_shellHooks.mainFrameCreated(s_frame);
        theApp.m_mainWnd = s_frame;
        // The key bindings, as the application makes them once the frame is there.
        if (g_shellHooks.buildAccelerators) g_shellHooks.buildAccelerators();
        s_frame->resize(1000, 700);
        s_frame->show();
        ASSERT_TRUE(OpenSite("Host", port));
        s_watchdog->Disarm();
    }

    static void TearDownTestSuite() {
        s_watchdog->Arm("tear-down", 120);
        if (s_frame) {
            s_frame->m_noQuestions = true;
            s_frame->close();
            theApp.m_mainWnd = nullptr;
            delete s_frame;
            s_frame = nullptr;
        }
        ReleaseProgramPieces();
        g_userProfile.SaveOnce();
        delete s_host;
        s_host = nullptr;
        delete s_tempHome;
        s_tempHome = nullptr;
        CVexalSession::s_askUserPassHook = nullptr;
        delete s_watchdog;
        s_watchdog = nullptr;
    }

    static bool OpenSite(const char* name, int port) {
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteFireBird);
        SetFieldText(site.m_name, name);
        CVexalView* before = s_frame->ActiveView();
        // As quick connect opens it: the site sheet edits the session's own site.
        g_quickConnect = 1;
        return theApp.OpenSession(&site, false) &&
               Spin([before] { return s_frame->ActiveView() && s_frame->ActiveView() != before; });
    }

    // What the user does with a window the walk opened, once it is walked: true when the user
    // takes it in hand (a click that leads on, or that closes it); false leaves it to the walk,
    // which closes it. A click is made from the event loop, never inside the walk's poll, so
    // the windows it opens in turn are walked as well.
    using Answer = std::function<bool(QWidget* window)>;

    // Walks the pop-up menus, dialogs and windows that an action opens, and closes each. A
    // window still open after the walk fails the test and is closed by force.
    static void WalkWhatOpens(const QString& where, const std::function<void()>& open,
                              Leftovers& out, const Answer& answer = {}) {
        s_watchdog->Arm(where.toStdString(), answer ? 150 : 90);
        bool walked = false;
        std::set<QWidget*> seen;
        // The windows already showing; one made before but shown by the command (the chat
        // tool) counts as opened.
        std::set<QWidget*> before;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible()) before.insert(top);
        auto closeOne = [&](QWidget* window) {
            if (seen.insert(window).second) {
                out.Window(where, window);
                walked = true;
                if (answer && answer(window)) return;
            } else if (answer) {
                return;  // answered: the user's clicks close it
            }
            walked = true;
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            else
                window->close();
        };
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                if (seen.insert(popup).second) out.Menu(where, popup);
                walked = true;
                popup->close();
            } else if (QWidget* modal = QApplication::activeModalWidget()) {
                closeOne(modal);
            }
        });
        poll.start(50);
        open();
        const auto settled = [&] {
            return walked && !QApplication::activePopupWidget() &&
                   !QApplication::activeModalWidget();
        };
        Spin(settled, answer ? 60000 : 5000);
        // A modeless window (the chat tool) stays after the command: walk it and close it.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (before.count(top) || !top->isVisible() || top == s_frame) continue;
            closeOne(top);
        }
        const bool closed = Spin(
            [&] {
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (!before.count(top) && top->isVisible() && top != s_frame) return false;
                return !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
            },
            5000);
        poll.stop();
        if (!closed) {
            ADD_FAILURE() << where.toStdString() << " left a window open that would not close";
            for (QWidget* top : QApplication::topLevelWidgets())
                if (!before.count(top) && top != s_frame && top->isVisible()) top->hide();
        }
        EXPECT_TRUE(walked) << where.toStdString() << " opened nothing";
        s_watchdog->Disarm();
    }

    // A menu command as the user picks it: its action, which must be enabled.
    static void Pick(int id, const char* name, Leftovers& out, const Answer& answer = {}) {
        s_frame->UpdateCommandStates();
        QAction* action = s_frame->FindAction(id);
        if (!action || !action->isEnabled()) {
            ADD_FAILURE() << name << " (" << id << ") is not there to pick";
            return;
        }
        WalkWhatOpens(
            QString::fromLatin1(name), [action] { action->trigger(); }, out, answer);
    }

    static std::string ScreenOf(CVexalView* view) {
        std::string all;
        for (int r = 0; r < view->Session().m_termHeight; ++r)
            all += view->Session().m_emu.GetRowText(r) + "\n";
        return all;
    }

    // A new session on the test host, walked by the user to the first board's article list:
    // the main menu, "b" for the boards, Enter for the first one. Null when it did not come.
    static CVexalView* ToArticleList(const char* name) {
        s_watchdog->Arm(std::string("to the article list of ") + name, 90);
        CVexalView* view = OpenSite(name, s_host->Port()) ? s_frame->ActiveView() : nullptr;
        const auto searchable = [] {
            s_frame->UpdateCommandStates();
            QAction* search = s_frame->FindAction(32906);
            return search && search->isEnabled();
        };
        const auto at = [&view](const char* utf8) {
            return Spin([&] { return ScreenOf(view).find(Utf8ToGbk(utf8)) != std::string::npos; });
        };
        if (view && !at("讨论区列表")) {
            ADD_FAILURE() << "the main menu did not come";
            view = nullptr;
        }
        if (view) {
            const std::string menu = ScreenOf(view);
            QTest::keyClick(view, Qt::Key_B);
            if (!Spin([&] { return ScreenOf(view) != menu; }))
                ADD_FAILURE() << "the boards list did not come";
            QTest::keyClick(view, Qt::Key_Return);
            if (!Spin(searchable)) {
                ADD_FAILURE() << "the article list did not come";
                view = nullptr;
            }
        }
        s_watchdog->Disarm();
        return view;
    }

    static inline TempHome* s_tempHome = nullptr;
    static inline fs::path s_home;
    static inline BbsHostProcess* s_host = nullptr;
    static inline CMainFrame* s_frame = nullptr;
    static inline Watchdog* s_watchdog = nullptr;
};

TEST_F(EnglishPack, MenusAndBarsShowNoChinese) {
    Leftovers found;
    found.Menu("menu bar", s_frame->menuBar());
    for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
        found.Check("bar", bar->windowTitle());
        for (QAction* action : bar->actions()) {
            found.Check("bar " + bar->windowTitle(), action->iconText());
            found.Check("bar tip " + bar->windowTitle(), action->toolTip());
        }
    }
    CVexalView* view = s_frame->ActiveView();
    ASSERT_NE(view, nullptr);
    WalkWhatOpens(
        "terminal menu",
        [&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20),
                                    view->mapToGlobal(QPoint(20, 20)));
            QApplication::sendEvent(view, &event);
        },
        found);
    WalkWhatOpens(
        "tab menu",
        [&] {
            s_frame->SwitchBar()->GetTabCtrl()->m_onTabMenu(0,
                                                            s_frame->mapToGlobal(QPoint(40, 40)));
        },
        found);
    for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
        if (!bar->isVisible()) continue;
        WalkWhatOpens(
            "bars menu", [&] { emit bar->customContextMenuRequested(QPoint(2, 2)); }, found);
        break;
    }
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

TEST_F(EnglishPack, SheetsAndDialogsShowNoChinese) {
    // The menu commands that open a window: the two sheets and the site sheet's pages, the key
    // editor, the IP look-up, the chat tool, the small dialogs and the file dialogs.
    const struct {
        int id;
        const char* name;
    } commands[] = {{32784, "options sheet"},  {32791, "site sheet"},    {32939, "auto login"},
                    {32940, "fonts"},          {32941, "colour scheme"}, {32942, "decoding"},
                    {32883, "key editor"},     {32910, "IP dialog"},     {34212, "chat tool"},
                    {32841, "address book"},   {32804, "quick connect"}, {57664, "about box"},
                    {32792, "article editor"}, {32827, "message log"},   {32779, "terminal file"},
                    {32786, "packet capture"}, {32790, "batch run"},     {32888, "script run"},
                    {32837, "tip of the day"}};
    Leftovers found;
    for (const auto& command : commands) Pick(command.id, command.name, found);
    // The lock: the user comes back with the (empty) password of the default user.
    Pick(32856, "lock", found, [](QWidget* window) {
        if (!qobject_cast<CLockDlg*>(window)) return false;
        ClickLater(window, {1});
        return true;
    });
    // The site sheet's filter editor, from the auto-login page.
    Pick(32939, "filter editor", found, [](QWidget* window) {
        auto* pages = window->findChild<QTabWidget*>();
        if (!pages) return false;
        for (int i = 0; i < pages->count() && !ButtonOf(window, 1019); ++i)
            pages->setCurrentIndex(i);
        if (!ButtonOf(window, 1019)) return false;
        ClickLater(window, {1019}, true);
        return true;
    });
    // The address book refuses to import a file that is no book; with no site, it has nothing
    // to export.
    const fs::path foreign = s_home / "not-a-book.bok";
    std::ofstream(foreign) << "This is not an address book.\n";
    Pick(32841, "address book import", found, [foreign](QWidget* window) {
        if (auto* files = qobject_cast<QFileDialog*>(window))
            return files->acceptMode() == QFileDialog::AcceptOpen && ChooseFile(window, foreign);
        if (!qobject_cast<CAddrBookDlg*>(window)) return false;
        ClickLater(window, {1025, 1182}, true);
        return true;
    });
    for (const char* title : {"Away", "Filter Editor", "Address Book", "Import Address Book"})
        EXPECT_TRUE(found.m_titles.count(QString::fromLatin1(title))) << "not walked: " << title;
    // Every page of the two sheets was shown.
    EXPECT_GE(found.m_pages[QStringLiteral("options sheet")], 8);
    EXPECT_GE(found.m_pages[QStringLiteral("site sheet")], 6);
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

// The dialogs of a board's article list: the user walks there on the test host (the boards
// list, then the first board) and picks the commands.
TEST_F(EnglishPack, BoardDialogsShowNoChinese) {
    CVexalView* view = ToArticleList("Boards");
    ASSERT_NE(view, nullptr);
    const struct {
        int id;
        const char* name;
    } commands[] = {{32906, "search"}, {32811, "batch download"}, {32905, "article download"}};
    Leftovers found;
    for (const auto& command : commands) Pick(command.id, command.name, found);
    // The post dialog, on a fresh article list: the user types a title and the host's editor
    // opens. A file pasted there as an attachment must not be empty.
    view = ToArticleList("Post");
    ASSERT_NE(view, nullptr);
    Pick(32820, "post dialog", found, [](QWidget* window) {
        auto* post = qobject_cast<CPostDlg*>(window);
        if (!post) return false;
        QTimer::singleShot(0, post, [post = QPointer<CPostDlg>(post)] {
            for (QLineEdit* edit : post->findChildren<QLineEdit*>())
                if (ControlId(edit) == 1014) QTest::keyClicks(edit, QStringLiteral("Walk"));
            if (post) ClickLater(post, {1});
        });
        return true;
    });
    ASSERT_TRUE(Spin([view] { return view->PageState() == PageEditor; }, 30000)) << ScreenOf(view);
    const fs::path empty = s_home / "empty.txt";
    std::ofstream{empty};
    Pick(32777, "paste file", found,
         [empty](QWidget* window) { return ChooseFile(window, empty); });
    for (const char* title : {"Article Title", "File Error"})
        EXPECT_TRUE(found.m_titles.count(QString::fromLatin1(title))) << "not walked: " << title;
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

// The host's instant message: the reply dialog, where an empty reply asks first and the
// sender's history opens; then the recorded message, opened from the menu.
TEST_F(EnglishPack, MessageDialogsShowNoChinese) {
    s_watchdog->Arm("to the main menu", 90);
    ASSERT_TRUE(OpenSite("Messages", s_host->Port()));
    CVexalView* view = s_frame->ActiveView();
    const auto screen = [view] {
        std::string all;
        for (int r = 0; r < view->Session().m_termHeight; ++r)
            all += view->Session().m_emu.GetRowText(r) + "\n";
        return all;
    };
    ASSERT_TRUE(Spin([&] { return screen().find(Utf8ToGbk("讨论区列表")) != std::string::npos; }))
        << "the main menu did not come";
    s_watchdog->Disarm();
    Leftovers found;
    WalkWhatOpens(
        "message dialog", [view] { QTest::keyClick(view, Qt::Key_W); }, found,
        [](QWidget* window) {
            if (!qobject_cast<CMessageDlg*>(window)) return false;
            ClickLater(window, {1, 1025, 2});
            return true;
        });
    fs::path log;
    for (const auto& entry : fs::recursive_directory_iterator(g_userProfile.m_userDir))
        if (entry.path().extension() == ".msg") log = entry.path();
    ASSERT_FALSE(log.empty()) << "the message was not recorded";
    Pick(32827, "message history", found,
         [log](QWidget* window) { return ChooseFile(window, log); });
    for (const char* title : {"Reply to Message", "Confirm", "Message History"})
        EXPECT_TRUE(found.m_titles.count(QString::fromLatin1(title))) << "not walked: " << title;
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

// A host page that gives an address to upload an attachment at, on a site that uploads by HTTP.
TEST_F(EnglishPack, UploadDialogShowsNoChinese) {
    BbsHostProcess host;
    const int port = host.Start({"--kind", "firebird", "--port", "0", "--no-login", "--start",
                                 "upload", "--idle-timeout", "300"});
    ASSERT_GT(port, 0) << "the test BBS host did not start";
    ASSERT_TRUE(WriteSiteIniString("Upload", "HttpUpload", "1"));
    // The dialog hands the page to the browser: the walk only notes it.
    std::vector<std::string> browsed;
    const auto startProgram = g_linkHooks.startProgram;
    g_linkHooks.startProgram = [&browsed](const std::string&,
                                          const std::vector<std::string>& args) {
        browsed.insert(browsed.end(), args.begin(), args.end());
        return true;
    };
    Leftovers found;
    WalkWhatOpens(
        "upload dialog", [port] { EXPECT_TRUE(OpenSite("Upload", port)); }, found);
    g_linkHooks.startProgram = startProgram;
    EXPECT_TRUE(found.m_titles.count(QStringLiteral("Upload Attachment")));
    EXPECT_EQ(browsed.size(), 1u);
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
}

// An SSH site without an account asks for one before plink starts; the user cancels it, and
// the session window then says so in English.
TEST_F(EnglishPack, SshAccountDialogShowsNoChinese) {
    const auto answerHook = CVexalSession::s_askUserPassHook;
    CVexalSession::s_askUserPassHook = nullptr;
    Leftovers found;
    WalkWhatOpens(
        "ssh account dialog",
        [] {
            SiteRecord site;
            site.InitFromUrl("127.0.0.1", 22, SiteFireBird);
            SetFieldText(site.m_name, "Secure");
            site.m_ssh = 1;
            g_quickConnect = 1;
            EXPECT_TRUE(theApp.OpenSession(&site, false));
        },
        found);
    CVexalSession::s_askUserPassHook = answerHook;
    EXPECT_TRUE(found.m_titles.count(QStringLiteral("Enter User Name and Password")));
    EXPECT_TRUE(found.m_found.empty()) << "Chinese left in English mode:\n" << Report(found);
    CVexalView* cancelled = s_frame->ActiveView();
    ASSERT_NE(cancelled, nullptr);
    const auto screen = [cancelled] { return GbkToQString(ScreenOf(cancelled)); };
    ASSERT_TRUE(Spin([&] { return screen().contains(QStringLiteral("Disconnected")); }, 5000))
        << screen().toStdString();
    EXPECT_FALSE(HasCjk(screen())) << screen().toStdString();
}

// Every text of the program's string table has an English text in the pack, without Chinese:
// among them the messages of the boxes that only a real failure opens.
TEST_F(EnglishPack, EveryStringHasAnEnglishText) {
    std::vector<std::string> wrong;
    for (int id : BuiltinStringIds()) {
        const QString english = GbkToQString(PackString(id));
        if (english.isEmpty())
            wrong.push_back(std::to_string(id) + ": no English text");
        else if (HasCjk(english))
            wrong.push_back(std::to_string(id) + ": " + english.toStdString());
    }
    std::string all;
    for (const std::string& line : wrong) all += "  " + line + "\n";
    EXPECT_TRUE(wrong.empty()) << all;
}

// The session window's own screens: while a host that takes the connection says nothing yet,
// and when the host cannot be reached (a loopback port where nothing listens).
TEST_F(EnglishPack, SessionScreensAreInEnglish) {
    s_watchdog->Arm("refused connection", 90);
    const auto screenOf = [](CVexalView* view) {
        QString all;
        for (int r = 0; r < view->Session().m_termHeight; ++r)
            all += GbkToQString(view->Session().m_emu.GetRowText(r)) + "\n";
        return all;
    };
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(OpenSite("Silent", silent.serverPort()));
    CVexalView* waiting = s_frame->ActiveView();
    ASSERT_TRUE(
        Spin([&] { return screenOf(waiting).contains(QStringLiteral("Connecting...")); }, 30000))
        << screenOf(waiting).toStdString();
    EXPECT_FALSE(HasCjk(screenOf(waiting))) << screenOf(waiting).toStdString();

    int closedPort = 0;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closedPort = gone.serverPort();
    }
    ASSERT_TRUE(OpenSite("Nobody", closedPort));
    CVexalView* view = s_frame->ActiveView();
    const auto screen = [&] { return screenOf(view); };
    ASSERT_TRUE(Spin([&] { return screen().contains(QStringLiteral("Cannot connect")); }, 30000))
        << screen().toStdString();
    const QString shown = screen();
    EXPECT_TRUE(shown.contains(QStringLiteral("Reason: Connection refused")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Close window"))) << shown.toStdString();
    EXPECT_FALSE(HasCjk(shown)) << shown.toStdString();
    s_watchdog->Disarm();
}

// The language switched while the program runs: the bars and the status bar follow at once,
// and the built-in language shows its own words where the pack shows English ones (the tip's
// heading, the word after the options are read again). The walk ends in English again.
TEST_F(EnglishPack, LanguageSwitchRelabelsTheBarsAndTheBuiltinLanguageShowsItsOwnWords) {
    // The language menu's item, by its command (the built-in language) or its name (a pack).
    const auto pickLanguage = [](int id, const QString& name) {
        QAction* pick = nullptr;
        for (QMenu* menu : s_frame->menuBar()->findChildren<QMenu*>())
            for (QAction* action : menu->actions()) {
                const int command = action->data().toInt();
                if (command >= kLanguageBuiltinCommand && command <= kLanguageLastCommand &&
                    (command == id || action->text() == name))
                    pick = action;
            }
        ASSERT_NE(pick, nullptr) << "no language item " << id << " " << name.toStdString();
        pick->trigger();
    };
    // What the bars and the status bar show: every text in the active language, Chinese ones
    // included or not.
    const auto checkBars = [](bool chinese) {
        SCOPED_TRACE(chinese ? "built-in language" : "English");
        int panes = 0;
        for (QToolBar* bar : s_frame->findChildren<QToolBar*>()) {
            if (!bar->windowTitle().isEmpty()) {
                EXPECT_EQ(HasCjk(bar->windowTitle()), chinese) << bar->windowTitle().toStdString();
            }
            for (QAction* action : bar->actions()) {
                const int id = action->data().toInt();
                if (id <= 0 || BuiltinString(id).empty() || action->iconText().isEmpty()) continue;
                EXPECT_EQ(action->iconText().toStdString(), GbkToUtf8(LoadLangString(id))) << id;
                if (!chinese || HasCjk(GbkToQString(BuiltinString(id)))) {
                    EXPECT_EQ(HasCjk(action->toolTip()), chinese)
                        << id << ": " << action->toolTip().toStdString();
                }
            }
        }
        // The status panes that show nothing yet show their tips.
        for (QLabel* pane : s_frame->statusBar()->findChildren<QLabel*>()) {
            if (!pane->text().isEmpty() || pane->toolTip().isEmpty()) continue;
            EXPECT_EQ(HasCjk(pane->toolTip()), chinese) << pane->toolTip().toStdString();
            ++panes;
        }
        EXPECT_GT(panes, 0);
    };
    const auto reloadOptions = [] {
        if (QAction* reload = s_frame->FindAction(32971)) reload->trigger();
        return s_frame->statusBar()->findChild<QLabel*>(QStringLiteral("pane0"))->text();
    };
    const auto tipHeading = [] { return CTipDlg((s_home / "tips.txt").string()).HeadingText(); };
    // The chat helper, made once with the frame, opened after the switch.
    const auto checkChatHelper = [](bool chinese) {
        SCOPED_TRACE(chinese ? "chat helper, built-in language" : "chat helper, English");
        s_frame->UpdateCommandStates();
        QAction* open = s_frame->FindAction(ID_CHAT_HELPER);
        ASSERT_TRUE(open && open->isEnabled());
        open->trigger();
        ASSERT_TRUE(g_chatDlg && g_chatDlg->isVisible());
        QStringList texts{g_chatDlg->windowTitle()};
        for (const QPushButton* button : g_chatDlg->findChildren<QPushButton*>())
            texts << button->text();
        for (int i = 0; i < g_chatDlg->Actions()->count(); ++i)
            texts << g_chatDlg->Actions()->item(i)->text();
        g_chatDlg->hide();
        EXPECT_GT(texts.size(), 3);
        for (const QString& text : texts) EXPECT_EQ(HasCjk(text), chinese) << text.toStdString();
    };

    checkBars(false);
    pickLanguage(kLanguageBuiltinCommand, {});
    ASSERT_EQ(g_languageCommandId, kLanguageBuiltinCommand);
    checkBars(true);
    EXPECT_EQ(reloadOptions(), QString::fromUtf8("配置已更新"));
    EXPECT_TRUE(HasCjk(tipHeading())) << tipHeading().toStdString();
    checkChatHelper(true);

    pickLanguage(0, QStringLiteral("English"));
    ASSERT_NE(g_languageCommandId, kLanguageBuiltinCommand);
    checkBars(false);
    EXPECT_EQ(reloadOptions(), QStringLiteral("configuration updated"));
    EXPECT_EQ(tipHeading(), QStringLiteral("Did you know..."));
    checkChatHelper(false);
}

}  // namespace
