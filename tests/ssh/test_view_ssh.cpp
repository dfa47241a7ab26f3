// SSH sites in a real session view, against sshd whose account runs the scripted test BBS.
#include "session/view/VexalView.h"

#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/SiteRecord.h"
#include "session/view/UserPassDlg.h"

#include "../view/ViewTestUtil.h"
#include "SshdServer.h"
#include "tests/lib/WholeFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {

const std::string kMenu = Utf8ToGbk("主选单");

std::string ScreenOf(const CVexalView& view) {
    std::string all;
    for (int row = 0; row < view.Session().m_termHeight; ++row)
        all += view.Session().m_emu.GetRowText(row) + "\n";
    return all;
}

bool WaitScreen(const CVexalView& view, const std::string& text, int ms = 15000) {
    return WaitFor([&] { return ScreenOf(view).find(text) != std::string::npos; }, ms);
}

// The chunk with the log-in marker ends plink's prompt watching and is not offered to the
// auto-login table, so the "press any key" page after it may wait for the user's key: once it
// has stood for a moment without the menu, a key is typed. A menu already up (an earlier,
// shorter wait gave up just before it came) is the menu reached.
bool WaitMenuAfterWelcome(CVexalView& view, int ms = 20000) {
    const std::string welcome = Utf8ToGbk("上次连线时间");
    QElapsedTimer welcomeShown;
    bool keyTyped = false;
    return WaitFor(
        [&] {
            const std::string screen = ScreenOf(view);
            if (screen.find(kMenu) != std::string::npos) return true;
            if (screen.find(welcome) == std::string::npos || keyTyped) return false;
            if (!welcomeShown.isValid()) welcomeShown.start();
            if (welcomeShown.elapsed() >= 1500) {
                view.Session().Send("\r", 1);
                keyTyped = true;
            }
            return false;
        },
        ms + 9500);
}

// Watches the account dialog from whatever event loop runs (the dialog may run one of its own):
// does what the test does once it is up, notes whether it was still up after the session had
// closed, and then sends it away, so that a test fails instead of hanging.
class DialogWatch {
public:
    explicit DialogWatch(const int& closed, std::function<void()> onShown = {})
        : m_closed(closed), m_onShown(std::move(onShown)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(20);
    }
    static CUserPassDlg* Shown() {
        auto* dlg = qobject_cast<CUserPassDlg*>(QApplication::activeModalWidget());
        return dlg && dlg->isVisible() ? dlg : nullptr;
    }
    bool m_seen = false;
    bool m_outlived = false;

private:
    void Tick() {
        CUserPassDlg* dlg = Shown();
        if (dlg && !m_seen) {
            m_seen = true;
            if (m_onShown) m_onShown();
        }
        if (!dlg || m_closed == 0) return;
        if (++m_ticksAfterClose < 50) return;  // a second of the loop to take it away
        m_outlived = true;
        dlg->reject();
    }
    const int& m_closed;
    std::function<void()> m_onShown;
    int m_ticksAfterClose = 0;
    QTimer m_timer;
};

// An SSH site at address; with a user, auto-login is on with that account (and password).
SiteRecord SshSite(const std::string& address, const std::string& user = {},
                   const std::string& password = {}) {
    SiteRecord site;
    site.InitFromUrl(address, 22, 1);
    site.m_ssh = 1;
    if (user.empty()) return site;
    SetFieldText(site.m_user, user);
    if (!password.empty()) SetFieldText(site.m_password, password);
    site.m_autoLoginOn = 1;
    return site;
}

// A shown window that goes when its session does (delete on close), as a session window does,
// holding a view of an SSH site whose account lacks the password.
class SessionWindow {
public:
    SessionWindow(const std::string& address, int& closed) : m_window(new QWidget) {
        SiteRecord site = SshSite(address, "vexalbbs");
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->resize(800, 480);
        m_view = new CVexalView(site, m_window);
        m_view->resize(800, 480);
        QObject::connect(m_view, &CVexalView::closeRequested, m_window, &QWidget::close);
        QObject::connect(m_view, &CVexalView::sessionClosed, [&closed] { ++closed; });
        m_window->show();
        m_view->Connect();
    }
    ~SessionWindow() { delete m_window; }
    bool Gone() const { return m_window.isNull(); }
    CVexalView* View() const { return m_window ? m_view : nullptr; }

private:
    QPointer<QWidget> m_window;
    CVexalView* m_view;
};

class ViewSsh : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sshd = new SshdServer;
        s_sshd->Start("view", "vexalbbs", "Pa55word", TestsDir() + "/bbshost/bbshost.py",
                      "--stdio --kind 1");
    }
    static void TearDownTestSuite() {
        delete s_sshd;
        s_sshd = nullptr;
    }
    void SetUp() override {
        if (!s_sshd->Up())
            GTEST_SKIP() << "sshd test peer could not start (needs root and openssh-server)";
    }
    void TearDown() override {
        CVexalSession::s_askUserPassHook = nullptr;
        if (m_view) m_view->Session().StopSsh();
    }

    // An SSH site of the FireBird kind with the built-in auto-login table.
    CVexalView& Open(const std::string& user, const std::string& password) {
        SiteRecord site = SshSite("127.0.0.1:" + std::to_string(s_sshd->Port()), user, password);
        site.m_autoLogin.LoadDefaults(1);
        m_view = std::make_unique<CVexalView>(site, nullptr);
        m_view->resize(800, 480);
        m_view->Connect();
        return *m_view;
    }
    // The host-key question is the user's to answer, typed in the window.
    void AcceptHostKey(CVexalView& view) {
        if (WaitScreen(view, "Store key in cache?", 8000)) view.Session().Send("y\r", 2);
    }

    static inline SshdServer* s_sshd = nullptr;
    std::unique_ptr<CVexalView> m_view;
};

TEST_F(ViewSsh, LogsInWithTheSiteAccountAndTheBbsTable) {
    int asked = 0;
    CVexalSession::s_askUserPassHook = [&](std::string&, std::string&, int&) { return ++asked, 1; };
    CVexalView& view = Open("vexalbbs", "Pa55word");
    QTemporaryDir dir;
    const std::string capture = (dir.path() + "/login.vxt").toStdString();
    ASSERT_TRUE(view.Session().SetCaptureFile(true, capture));
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_EQ(asked, 0) << "the site's account answers the first prompt";
    EXPECT_TRUE(view.Session().m_connected);
    // The password typed into plink is a send like any other: its marker, with stars only.
    view.Session().SetCaptureFile(false, "");
    const std::string got = ReadWholeFile(capture);
    EXPECT_NE(got.find("\x1b[9k<********\n>"), std::string::npos);
    EXPECT_EQ(got.find("Pa55word"), std::string::npos);
}

// The log-in table switches itself off ("%E") once the menu is reached; a reconnect starts a
// new plink that must log in again through the same table.
TEST_F(ViewSsh, ReconnectLogsInAgainThroughTheTable) {
    int asked = 0;
    CVexalSession::s_askUserPassHook = [&](std::string&, std::string&, int&) { return ++asked, 1; };
    CVexalView& view = Open("vexalbbs", "Pa55word");
    const int entries = view.Session().m_site.m_autoLogin.m_count;
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_EQ(view.Session().m_site.m_autoLogin.m_count, 0) << "the table ended itself";
    // Reconnecting an SSH window starts a new plink in place of the running one.
    view.Reconnect(Qt::NoModifier);
    EXPECT_EQ(view.Session().m_site.m_autoLogin.m_count, entries);
    EXPECT_EQ(view.Session().m_loginCount, entries);
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(view.Session().m_connected);
}

TEST_F(ViewSsh, AsksTheUserWhenThePasswordIsMissingOrWrong) {
    std::vector<int> states;
    CVexalSession::s_askUserPassHook = [&](std::string& user, std::string& password, int& state) {
        states.push_back(state);
        EXPECT_EQ(user, "vexalbbs");
        password = states.size() == 1 ? "wrong" : "Pa55word";
        return 0;
    };
    CVexalView& view = Open("vexalbbs", "");
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

// The user declines the account dialog and types the password at plink's own prompt, or types
// it ahead at the host-key question before plink has asked: the host gets it, the capture and
// the packet log keep stars. The dialog is declined at once, or shown and sent away with Esc.
TEST_F(ViewSsh, APasswordTypedIntoPlinkIsNeitherCapturedNorLogged) {
    enum class Way { AtPromptDeclined, AtPromptAfterEsc, AtHostKeyQuestion };
    for (const Way way : {Way::AtPromptDeclined, Way::AtPromptAfterEsc, Way::AtHostKeyQuestion}) {
        SCOPED_TRACE(static_cast<int>(way));
        if (way == Way::AtPromptAfterEsc)
            CVexalSession::s_askUserPassHook = nullptr;
        else
            CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int&) { return 1; };
        const int never = 0;
        DialogWatch watch(never, [] { QTest::keyClick(DialogWatch::Shown(), Qt::Key_Escape); });
        // plink asks about the host key again when it is not known.
        if (way == Way::AtHostKeyQuestion)
            std::ofstream(g_programDir + "user/sshhostkeys", std::ios::trunc);
        const VexalOptions savedOptions = g_options;
        g_options.AnsiLog = true;
        CVexalView& view = Open("vexalbbs", "");
        view.show();
        QTemporaryDir dir;
        const std::string capture = (dir.path() + "/typed.vxt").toStdString();
        ASSERT_TRUE(view.Session().SetCaptureFile(true, capture));
        view.activateWindow();
        view.setFocus();
        const auto typeLine = [&](const char* text) {
            QTest::keyClicks(&view, text);
            QTest::keyClick(&view, Qt::Key_Return);
        };
        if (way == Way::AtHostKeyQuestion) {
            ASSERT_TRUE(WaitScreen(view, "Store key in cache?")) << GbkToUtf8(ScreenOf(view));
            typeLine("y");
            typeLine("Pa55word");
            // plink may take the password with the answer, or ask for it as well.
            if (!WaitMenuAfterWelcome(view, 6000) &&
                ScreenOf(view).find("password: ") != std::string::npos)
                typeLine("Pa55word");
        } else {
            AcceptHostKey(view);
            ASSERT_TRUE(WaitScreen(view, "password: ")) << GbkToUtf8(ScreenOf(view));
            if (way == Way::AtPromptAfterEsc) {
                ASSERT_TRUE(WaitFor([&] { return watch.m_seen && !DialogWatch::Shown(); }, 10000));
            }
            typeLine("Pa55word");
        }
        ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
        view.Session().SetCaptureFile(false, "");
        g_options = savedOptions;
        const auto joined = [](const std::vector<std::string>& parts) {
            std::string all;
            for (const std::string& part : parts) all += part;
            return all;
        };
        const std::vector<std::string> markers = MarkerBodies(ReadWholeFile(capture));
        const std::vector<std::string> records =
            SentRecords(ReadWholeFile(CVexalSock::PacketLogPath()));
        for (const std::string& sent : {joined(markers), joined(records)}) {
            EXPECT_NE(sent.find(std::string("********") + view.Session().m_enterKey),
                      std::string::npos)
                << sent;
            EXPECT_EQ(sent.find("Pa5"), std::string::npos) << sent;
        }
        EXPECT_GE(std::count(markers.begin(), markers.end(), "*"), 8);
        view.Session().StopSsh();
    }
}

// Answers the account dialog as a user does each time it comes up: the name typed when its
// box is open (Enter goes on to the password), then the password and a click on 确定. Notes
// whether the name box was open.
class AccountTyping {
public:
    AccountTyping(std::string user, std::vector<std::string> passwords)
        : m_user(std::move(user)), m_passwords(std::move(passwords)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(20);
    }
    std::vector<bool> m_nameOpen;  // per dialog shown
    std::vector<QString> m_nameShown;

private:
    void Tick() {
        auto* dlg = qobject_cast<CUserPassDlg*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || m_nameOpen.size() >= m_passwords.size()) return;
        m_nameOpen.push_back(dlg->UserEdit()->isEnabled());
        m_nameShown.push_back(dlg->UserEdit()->text());
        if (dlg->UserEdit()->isEnabled()) {
            QTest::keyClicks(dlg->UserEdit(), QString::fromStdString(m_user));
            QTest::keyClick(dlg->UserEdit(), Qt::Key_Return);
        }
        QTest::keyClicks(dlg->PasswordEdit(),
                         QString::fromStdString(m_passwords[m_nameOpen.size() - 1]));
        QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
    }
    std::string m_user;
    std::vector<std::string> m_passwords;
    QTimer m_timer;
};

// Without a saved account the name is asked before plink starts and is the one plink logs in
// with; a wrong password brings the dialog back with that name, which plink can no longer change.
TEST_F(ViewSsh, NameGivenInTheAccountDialogIsTheOnePlinkLogsInWith) {
    const std::size_t logBefore = ReadWholeFile(s_sshd->Dir() + "/sshd.log").size();
    AccountTyping typing("vexalbbs", {"wrong", "Pa55word"});
    SiteRecord site = SshSite("127.0.0.1:" + std::to_string(s_sshd->Port()));
    site.m_autoLogin.LoadDefaults(1);
    m_view = std::make_unique<CVexalView>(site, nullptr);
    m_view->resize(800, 480);
    m_view->Connect();
    AcceptHostKey(*m_view);
    // Logged in: the account's BBS asks for its own id (auto-login is off).
    ASSERT_TRUE(WaitScreen(*m_view, Utf8ToGbk("请输入代号"), 20000))
        << GbkToUtf8(ScreenOf(*m_view));
    EXPECT_EQ(typing.m_nameOpen, (std::vector<bool>{true, false}));
    ASSERT_EQ(typing.m_nameShown.size(), 2u);
    EXPECT_EQ(typing.m_nameShown[1], QStringLiteral("vexalbbs"));
    const std::string log = ReadWholeFile(s_sshd->Dir() + "/sshd.log").substr(logBefore);
    EXPECT_NE(log.find("Failed password for vexalbbs"), std::string::npos) << log;
    EXPECT_NE(log.find("Accepted password for vexalbbs"), std::string::npos) << log;
    EXPECT_EQ(log.find("invalid user"), std::string::npos) << log;
}

// Cancelling the account dialog starts no plink: the window says the session ended.
TEST_F(ViewSsh, CancelledAccountDialogStartsNothing) {
    CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int&) { return 1; };
    const SiteRecord site = SshSite("127.0.0.1:" + std::to_string(s_sshd->Port()));
    m_view = std::make_unique<CVexalView>(site, nullptr);
    m_view->Connect();
    EXPECT_FALSE(m_view->Session().SshRunning());
    EXPECT_TRUE(WaitScreen(*m_view, Utf8ToGbk("已断开"), 3000)) << GbkToUtf8(ScreenOf(*m_view));
}

// plink going while the account dialog waits, without a close report: the window closes with
// the session, and the dialog with it.
TEST_F(ViewSsh, PlinkEndingUnderTheAccountDialogClosesTheWindow) {
    const bool reportWas = g_options.SiteReport;
    g_options.SiteReport = false;
    int closed = 0;
    pid_t plink = 0;
    DialogWatch watch(closed, [&] {
        plink = ChildNamed("plink");
        if (plink > 0) ::kill(plink, SIGTERM);
    });
    SessionWindow window("127.0.0.1:" + std::to_string(s_sshd->Port()), closed);
    const auto keyAsked = [&] {
        return window.View() && ScreenOf(*window.View()).find("Store key") != std::string::npos;
    };
    WaitFor([&] { return watch.m_seen || keyAsked(); }, 15000);
    if (!watch.m_seen && keyAsked()) window.View()->Session().Send("y\r", 2);
    ASSERT_TRUE(WaitFor([&] { return watch.m_seen; }, 15000)) << "the account dialog came up";
    ASSERT_GT(plink, 0);
    EXPECT_TRUE(WaitFor([&] { return window.Gone(); }, 15000))
        << "the window closed with its session";
    SettleWithoutExpecting(200);
    g_options.SiteReport = reportWas;
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(watch.m_outlived);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<CUserPassDlg*>(w), nullptr);
}

// A host key the user accepts that cannot be written to user/sshhostkeys (a folder stands in
// its place) is not lost without a word: a box says so, once, and the log-in goes on.
TEST_F(ViewSsh, AnAcceptedHostKeyThatCannotBeKeptIsToldOnce) {
    const std::string keys = g_programDir + "user/sshhostkeys";
    std::filesystem::remove(keys);
    std::filesystem::create_directory(keys);
    CVexalView& view = Open("vexalbbs", "Pa55word");
    ASSERT_TRUE(WaitScreen(view, "Store key in cache?")) << GbkToUtf8(ScreenOf(view));
    view.Session().Send("y\r", 2);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    int told = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        told += box && box->isVisible() && box->text().contains("user/sshhostkeys");
    }
    view.Session().StopSsh();
    std::filesystem::remove_all(keys);
    EXPECT_EQ(told, 1);
}

// The box saying the host key was not kept and the account dialog never stand one over the
// other: whichever comes second waits until the first is answered.
TEST_F(ViewSsh, TheHostKeyBoxAndTheAccountDialogComeOneAfterTheOther) {
    const std::string keys = g_programDir + "user/sshhostkeys";
    std::filesystem::remove(keys);
    std::filesystem::create_directory(keys);
    const auto keyBoxes = [] {
        std::vector<QMessageBox*> shown;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->text().contains("user/sshhostkeys"))
                shown.push_back(box);
        }
        return shown;
    };
    CVexalView& view = Open("vexalbbs", "");  // the name is known, the password is asked
    ASSERT_TRUE(WaitScreen(view, "Store key in cache?")) << GbkToUtf8(ScreenOf(view));
    view.Session().Send("y\r", 2);
    bool together = false, dialogSeen = false, boxSeen = false;
    // Answers whichever is up, noting whether both ever were.
    const auto answer = [&] {
        std::vector<QMessageBox*> boxes = keyBoxes();
        CUserPassDlg* dlg = DialogWatch::Shown();
        together = together || (dlg && !boxes.empty());
        boxSeen = boxSeen || !boxes.empty();
        if (dlg) {
            dialogSeen = true;
            QTest::keyClicks(dlg->PasswordEdit(), QStringLiteral("Pa55word"));
            QTest::mouseClick(dlg->OkButton(), Qt::LeftButton);
        } else if (!boxes.empty() && (dialogSeen || view.Session().Ssh().Login().Waiting())) {
            // Once plink asks for the password the dialog is due: a box still up is read first.
            boxes[0]->accept();
        }
        return false;
    };
    WaitFor(
        [&] {
            answer();
            return dialogSeen && boxSeen && keyBoxes().empty() && !DialogWatch::Shown();
        },
        15000);
    ASSERT_TRUE(dialogSeen);
    EXPECT_TRUE(boxSeen) << "the host key's loss was told";
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    EXPECT_FALSE(together) << "the box and the dialog were up at once";
    view.Session().StopSsh();
    std::filesystem::remove_all(keys);
}

// Runs last in its suite: it ends the suite's sshd.
TEST_F(ViewSsh, AbandonClosesAndServerGoneEndsTheSession) {
    CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int& state) {
        state = 100;
        return 2;
    };
    {
        CVexalView& view = Open("vexalbbs", "");
        int closed = 0;
        QObject::connect(&view, &CVexalView::sessionClosed, [&] { ++closed; });
        AcceptHostKey(view);
        ASSERT_TRUE(WaitFor([&] { return closed > 0; }, 15000)) << GbkToUtf8(ScreenOf(view));
        EXPECT_FALSE(view.Session().m_connected);
    }
    CVexalSession::s_askUserPassHook = nullptr;
    CVexalView& view = Open("vexalbbs", "Pa55word");
    int closed = 0;
    QObject::connect(&view, &CVexalView::sessionClosed, [&] { ++closed; });
    AcceptHostKey(view);
    ASSERT_TRUE(WaitMenuAfterWelcome(view)) << GbkToUtf8(ScreenOf(view));
    s_sshd->Kill();
    EXPECT_TRUE(WaitFor([&] { return closed > 0; }, 15000)) << GbkToUtf8(ScreenOf(view));
    EXPECT_FALSE(view.Session().m_connected);
}

}  // namespace

namespace {

// plink's own reason for giving up is in the one close report the window shows: a port where
// nothing listens ("FATAL ERROR: Connection refused"), a host name that resolves nowhere
// ("Unable to open connection:" and the resolver's words on the next line).
TEST(ViewSshFailure, PlinksReasonForGivingUpIsReportedOnce) {
    const struct {
        std::string address;
        std::string reason;  // what the report's reason starts with; empty: any words
    } cases[] = {{"127.0.0.1:" + std::to_string(FreeLoopbackPort()), "Connection refused"},
                 {"nohost.invalid", ""}};
    const bool reportWas = g_options.SiteReport;
    g_options.SiteReport = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const SiteRecord site = SshSite(c.address, "vexalbbs", "Pa55word");
        CVexalView view(site, nullptr);
        view.resize(800, 480);
        int closed = 0;
        QObject::connect(&view, &CVexalView::sessionClosed, [&] { ++closed; });
        view.Connect();
        ASSERT_TRUE(WaitFor([&] { return closed > 0 && !view.Session().SshRunning(); }, 20000))
            << GbkToUtf8(ScreenOf(view));
        // plink's own end follows its last words.
        WaitFor(
            [&] {
                return ScreenOf(view).find(Utf8ToGbk("原因：") + c.reason) != std::string::npos;
            },
            15000);
        const std::string screen = ScreenOf(view);
        EXPECT_EQ(closed, 1);
        const std::string report = Utf8ToGbk("与站点的连接已断开");
        const std::size_t first = screen.find(report);
        ASSERT_NE(first, std::string::npos) << GbkToUtf8(screen);
        EXPECT_EQ(screen.find(report, first + 1), std::string::npos) << "one report\n"
                                                                     << GbkToUtf8(screen);
        const std::string reasonHead = Utf8ToGbk("原因：");
        const std::size_t reason = screen.find(reasonHead);
        ASSERT_NE(reason, std::string::npos) << GbkToUtf8(screen);
        EXPECT_EQ(screen.find(reasonHead, reason + 1), std::string::npos) << GbkToUtf8(screen);
        const std::string words = screen.substr(reason + reasonHead.size(), 40);
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(words[0]))) << GbkToUtf8(screen);
        EXPECT_EQ(words.compare(0, c.reason.size(), c.reason), 0) << GbkToUtf8(screen);
    }
    g_options.SiteReport = reportWas;
}

// plink's last words while the account dialog waits, with the close report: they wait behind
// the dialog, the session ends once with plink's reason, and the question that no longer stands
// goes with it.
TEST(ViewSshFailure, PlinkEndingUnderTheAccountDialogEndsTheSessionOnce) {
    QTemporaryDir dir;
    const QString fake = dir.path() + "/plink";
    {
        std::ofstream script(fake.toStdString());
        script << "#!/bin/sh\nprintf \"vexalbbs@127.0.0.1's password: \"\nsleep 1\n"
                  "printf 'FATAL ERROR: Network error\\r\\n'\n";
    }
    std::filesystem::permissions(fake.toStdString(), std::filesystem::perms::owner_all);
    const VexalOptions savedOptions = g_options;
    g_options.SiteReport = true;
    g_options.Plink = fake.toStdString();
    int closed = 0;
    DialogWatch watch(closed);
    SessionWindow window("127.0.0.1:" + std::to_string(FreeLoopbackPort()), closed);
    ASSERT_TRUE(WaitFor([&] { return watch.m_seen; }, 15000)) << "the account dialog came up";
    EXPECT_TRUE(WaitFor([&] { return closed > 0 && !DialogWatch::Shown(); }, 15000));
    SettleWithoutExpecting(300);
    g_options = savedOptions;
    ASSERT_FALSE(window.Gone());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(watch.m_outlived) << "the dialog stayed up over the closed session";
    EXPECT_FALSE(window.View()->Session().SshRunning());
    const std::string screen = ScreenOf(*window.View());
    EXPECT_NE(screen.find(Utf8ToGbk("与站点的连接已断开")), std::string::npos) << GbkToUtf8(screen);
    EXPECT_NE(screen.find(Utf8ToGbk("原因：Network error")), std::string::npos)
        << GbkToUtf8(screen);
}
}  // namespace

namespace {

// plink's output joins the same bounded receive queue as a socket's: a paused screen holds
// plink (and through it the host) back, and every byte arrives once the pause ends.
// The pause lasts until the test ends it (the real one ends after a few seconds, sooner than a
// loaded machine may fill the queue).
class HeldPauseSession : public CVexalSession {
public:
    using CVexalSession::CVexalSession;
    void SetTimer(std::uint32_t id, int ms) override {
        if (id != ID_TIMER_RESUME) CVexalSession::SetTimer(id, ms);
    }
};

class ViewSshFlood : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_sshd = new SshdServer;
        s_sshd->Start("flood", "vexalbbs", "Pa55word", TestsDir() + "/ssh/flood_host.py");
    }
    static void TearDownTestSuite() {
        delete s_sshd;
        s_sshd = nullptr;
    }
    static inline SshdServer* s_sshd = nullptr;
};

TEST_F(ViewSshFlood, PausedScreenHoldsPlinkBackAndLosesNothing) {
    if (!s_sshd->Up())
        GTEST_SKIP() << "sshd test peer could not start (needs root and openssh-server)";
    const SiteRecord site =
        SshSite("127.0.0.1:" + std::to_string(s_sshd->Port()), "vexalbbs", "Pa55word");
    CVexalView view(std::make_unique<HeldPauseSession>(site), nullptr);
    view.resize(800, 480);
    view.Connect();
    QTemporaryDir dir;
    const std::string capture = (dir.path() + "/flood.vxt").toStdString();
    ASSERT_TRUE(view.Session().SetCaptureFile(true, capture));
    if (WaitScreen(view, "Store key in cache?", 8000)) view.Session().Send("y\r", 2);
    ASSERT_TRUE(WaitFor([&] { return view.Session().m_paused != 0; }, 20000))
        << GbkToUtf8(ScreenOf(view));
    // Until the queue is full and plink's output waits, then a while longer: it stays bounded.
    std::size_t mostQueued = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 heldAt = -1;
    while (clock.elapsed() < 30000 && (heldAt < 0 || clock.elapsed() < heldAt + 1000)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::size_t queued = 0;
        for (const ReceiveChunk& c : view.Session().m_recvQueue) queued += c.data.size();
        mostQueued = std::max(mostQueued, queued);
        if (heldAt < 0 && view.Session().Ssh().Held()) heldAt = clock.elapsed();
    }
    EXPECT_GE(heldAt, 0) << "plink's output waits while the screen is paused";
    // The session takes plink's whole queue while its own holds less than its limit.
    EXPECT_LE(mostQueued,
              CVexalSock::kMaxQueuedBytes + CPlinkProcess::kQueueLimit + CPlinkProcess::kReadChunk);
    EXPECT_TRUE(view.Session().m_paused);

    view.Session().m_emu.OnResumeTimer();
    ASSERT_TRUE(WaitScreen(view, "END", 60000)) << GbkToUtf8(ScreenOf(view));
    view.Session().SetCaptureFile(false, "");
    view.Session().StopSsh();
    const std::string got = ReadWholeFile(capture);
    std::string expected;
    char line[32];
    for (int i = 0; i < 200000; ++i)
        expected.append(line, std::snprintf(line, sizeof line, "flood %06d\r\n", i));
    expected += "END\r\n";
    const std::size_t from = got.find("flood 000000");
    ASSERT_NE(from, std::string::npos);
    const std::string seen = got.substr(from, expected.size());
    const auto diff = std::mismatch(seen.begin(), seen.end(), expected.begin());
    EXPECT_TRUE(seen == expected) << "every line, in order, none twice; first difference at "
                                  << (diff.first - seen.begin()) << " of " << expected.size();
}

}  // namespace
