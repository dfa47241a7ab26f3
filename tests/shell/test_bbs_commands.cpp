// The main frame's BBS commands on a session of the scripted test BBS host, as real widgets
// offscreen: every command's enable rule by page, the rule holding for commands that come from
// a script or a key, the away texts lasting exactly as long as their dialogs, and the site
// properties of the session's site.
#include "bbs/write/BatDlg.h"
#include "bbs/write/BoardCommands.h"
#include "bbs/download/DownloadDialogs.h"
#include "bbs/message/MessageLog.h"
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "settings/AddressBook.h"
#include "settings/SitePages.h"
#include "settings/UserProfile.h"
#include "shell/frame/BbsCommands.h"
#include "shell/frame/ChildFrame.h"
#include "shell/frame/MainFrame.h"
#include "shell/frame/MenuTable.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/SmallDialogs.h"

#include "../view/BbsHostSession.h"
#include "FreshProgramHome.h"
#include "tests/lib/TestApp.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Every command of the BBS menu but the garbled-text repair (its rule is the frequency table).
const int kCommands[] = {
    kCmdDownloadArticle, kCmdBatchDownload, kCmdRunBatch,    kCmdSiteProperties, kCmdSiteDecode,
    kCmdSiteAutoLogin,   kCmdSiteFont,      kCmdSiteColours, ID_TOGGLE_EDITOR,   ID_MESSAGE_HISTORY,
    kCmdEnterDigest,     kCmdSelectRead,    kCmdSameTopic,   kCmdTopTen,         ID_POST_ARTICLE,
    kCmdMarkAllRead,     ID_BOARD_SEARCH,   kCmdQuickPaste};
// Enabled on every page while a live session window is active.
const std::set<int> kAlways = {kCmdRunBatch,      kCmdSiteProperties, kCmdSiteDecode,
                               kCmdSiteAutoLogin, kCmdSiteFont,       kCmdSiteColours,
                               ID_TOGGLE_EDITOR,  ID_MESSAGE_HISTORY};

std::set<int> With(std::initializer_list<int> extra, const std::set<int>& base = kAlways) {
    std::set<int> out = base;
    out.insert(extra);
    return out;
}

QString KindOf(QWidget* dialog) {
    if (dynamic_cast<CBatDlg*>(dialog)) return QStringLiteral("CBatDlg");
    if (dynamic_cast<CDLArticleDlg*>(dialog)) return QStringLiteral("CDLArticleDlg");
    if (dynamic_cast<CDLListDlg*>(dialog)) return QStringLiteral("CDLListDlg");
    if (dynamic_cast<CDLDigestDlg*>(dialog)) return QStringLiteral("CDLDigestDlg");
    return QString::fromLatin1(dialog->metaObject()->className());
}

// What a modal dialog opened by a command saw while it was open.
struct SeenDialog {
    QString kind;  // the dialog's class; empty: none opened
    bool awayOn = false;
    std::string awayText;  // GBK
    int page = -1;         // a property sheet's page
};

class BbsCommands : public ::testing::Test {
protected:
    void SetUp() override {
        App<QApplication>();
        home = StartFreshProgramHome(m_tempHome);
        g_messageBoxAnswer = &answer;
        g_lastMessageBoxText.clear();
        DownloadQuestions::s_hook = [](const QString&) { return false; };
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->Create());
        g_options.NoAskWhenClose = true;
        g_options.AntiIdle = false;
        frame->resize(900, 600);
        frame->show();
    }
    void TearDown() override {
        frame.reset();
        DownloadQuestions::s_hook = nullptr;
        g_messageBoxAnswer = nullptr;
        g_userProfile.m_loaded = false;
    }

    // A session window on the test host, shown on the start screen.
    CVexalView* Connect(const char* start, int siteType = SiteFireBird) {
        if (!host.Start(siteType == SiteYTHT ? "ytht" : "firebird",
                        {"--no-login", "--start", start}))
            return nullptr;
        auto* site = new SiteRecord;
        site->InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), siteType);
        SetFieldText(site->m_name, "testbbs");
        frame->OnOpenSessionWindow(reinterpret_cast<WPARAM>(site), 0);
        CVexalView* view = frame->ActiveView();
        if (!view || !WaitFor([&] { return view->PageState() == PageList; }, 15000)) return nullptr;
        return view;
    }
    std::set<int> Enabled() const {
        std::set<int> out;
        for (int id : kCommands)
            if (frame->QueryCommand(id).enabled) out.insert(id);
        return out;
    }
    // Runs the command; a modal dialog it opens is looked at and cancelled.
    SeenDialog Run(int id, const std::function<void(QWidget*)>& inside = {}) {
        SeenDialog seen;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !seen.kind.isEmpty()) return;
            seen.kind = KindOf(modal);
            if (auto* tabs = modal->findChild<QTabWidget*>()) seen.page = tabs->currentIndex();
            seen.awayOn = g_autoReplyOn != 0;
            seen.awayText = AutoReplyText();
            if (inside)
                inside(modal);
            else
                static_cast<QDialog*>(modal)->done(QDialog::Rejected);
        });
        poll.start();
        frame->OnCommand(id);
        poll.stop();
        return seen;
    }

    TempHome m_tempHome;
    fs::path home;
    int answer = IDOK;
    BbsHost host;
    std::unique_ptr<CMainFrame> frame;
};

}  // namespace

TEST_F(BbsCommands, EachCommandFollowsItsPageRule) {
    // Without a session window only the commands that need none are on.
    EXPECT_EQ(Enabled(), (std::set<int>{kCmdSiteDecode, kCmdSiteAutoLogin, kCmdSiteFont,
                                        kCmdSiteColours, ID_MESSAGE_HISTORY}));
    CVexalView* view = Connect("articles");
    if (!view) GTEST_SKIP() << "the test BBS host cannot start";
    struct Case {
        const char* page;
        int state, subState;
        bool digestFile;
        int siteType;
        std::set<int> enabled;
    } cases[] = {
        {"board articles", PageList, SubBoardArticles, false, SiteFireBird,
         With({kCmdDownloadArticle, kCmdBatchDownload, kCmdTopTen, kCmdMarkAllRead, ID_POST_ARTICLE,
               kCmdEnterDigest, kCmdSelectRead, kCmdSameTopic, ID_BOARD_SEARCH, kCmdQuickPaste})},
        {"board list", PageList, SubBoardList, false, SiteFireBird,
         With({kCmdTopTen, kCmdMarkAllRead})},
        {"digest, on a directory", PageList, SubDigest, false, SiteFireBird,
         With({kCmdBatchDownload})},
        {"digest, on a file", PageList, SubDigest, true, SiteFireBird,
         With({kCmdDownloadArticle, kCmdBatchDownload})},
        {"other list", PageList, SubOtherList, false, SiteFireBird, kAlways},
        {"article", PageArticle, SubNone, false, SiteFireBird,
         With({kCmdDownloadArticle, ID_POST_ARTICLE})},
        {"article end", PageArticleEnd, SubEndPager, false, SiteFireBird,
         With({kCmdDownloadArticle, ID_POST_ARTICLE})},
        {"editor", PageEditor, SubNone, false, SiteFireBird, With({ID_POST_ARTICLE})},
        {"menu", PageMenu, SubNone, false, SiteFireBird, kAlways},
        {"YTHT board articles: no top ten", PageList, SubBoardArticles, false, SiteYTHT,
         With({kCmdDownloadArticle, kCmdBatchDownload, kCmdMarkAllRead, ID_POST_ARTICLE,
               kCmdEnterDigest, kCmdSelectRead, kCmdSameTopic, ID_BOARD_SEARCH, kCmdQuickPaste})},
        {"YTHT board list", PageList, SubBoardList, false, SiteYTHT,
         With({kCmdTopTen, kCmdMarkAllRead})},
    };
    for (const Case& c : cases) {
        view->Session().m_status.m_state = c.state;
        view->Session().m_status.m_subState = c.subState;
        view->Session().m_status.m_digestEntryIsFile = c.digestFile ? 1 : 0;
        view->Session().m_site.m_siteType = c.siteType;
        EXPECT_EQ(Enabled(), c.enabled) << c.page;
    }
    // Replaying, the page is no page at all and the session-window commands are off too.
    view->Session().m_status.m_state = PageList;
    view->Session().m_status.m_subState = SubBoardArticles;
    view->Session().m_site.m_siteType = SiteFireBird;
    view->Session().m_replayMode = 1;
    EXPECT_EQ(Enabled(), (std::set<int>{kCmdSiteDecode, kCmdSiteAutoLogin, kCmdSiteFont,
                                        kCmdSiteColours, ID_MESSAGE_HISTORY}));
    view->Session().m_replayMode = 0;
}

TEST_F(BbsCommands, F4OnADigestListFollowsTheEntryUnderTheCursor) {
    CVexalView* view = Connect("digest");
    if (!view) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_EQ(view->Session().m_status.SubState(), SubDigest);
    ASSERT_EQ(view->Session().m_status.m_digestEntryIsFile, 0);  // the first entry is a directory
    EXPECT_FALSE(frame->QueryCommand(kCmdDownloadArticle).enabled);
    EXPECT_TRUE(
        WaitFor([&] { return !frame->FindAction(kCmdDownloadArticle)->isEnabled(); }, 2000));
    // Asked for by a script or a key all the same, the command does nothing.
    bool opened = false;
    QTimer::singleShot(500, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            static_cast<QDialog*>(modal)->done(QDialog::Rejected);
        }
    });
    SendMessage(frame.get(), WM_COMMAND, kCmdDownloadArticle);
    SettleWithoutExpecting(600);
    EXPECT_FALSE(opened);
    EXPECT_EQ(Run(kCmdDownloadArticle).kind, QString());
    // Down to the file entry: the rule follows the host's cursor.
    const std::string down = "\x1b[B";
    view->Session().Send(down.data(), int(down.size()));
    ASSERT_TRUE(WaitFor([&] { return view->Session().m_status.m_digestEntryIsFile == 1; }, 10000));
    EXPECT_TRUE(frame->QueryCommand(kCmdDownloadArticle).enabled);
    // The BBS bar's button follows without a command or a menu in between.
    QAction* button = frame->FindAction(kCmdDownloadArticle);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(WaitFor([&] { return button->isEnabled(); }, 2000));
    const SeenDialog seen = Run(kCmdDownloadArticle);
    EXPECT_EQ(seen.kind, QStringLiteral("CDLArticleDlg"));
    EXPECT_TRUE(seen.awayOn);
    EXPECT_EQ(GbkToQString(seen.awayText), QStringLiteral("我在下载文章，请稍候再找我 :-)"));
    EXPECT_EQ(g_autoReplyOn, 0);
    EXPECT_EQ(AutoReplyText(), g_options.ReplyStr);
}

TEST_F(BbsCommands, AwayTextsLastAsLongAsTheirDialogs) {
    CVexalView* view = Connect("articles");
    if (!view) GTEST_SKIP() << "the test BBS host cannot start";
    struct Case {
        int id;
        const char* dialog;
        const char* away;
    } cases[] = {
        {kCmdRunBatch, "CBatDlg", "我在执行批处理，请稍候再找我 :-)"},
        {kCmdBatchDownload, "CDLListDlg", "我在下载文章，请稍候再找我 :-)"},
    };
    for (const Case& c : cases) {
        const SeenDialog seen = Run(c.id);
        EXPECT_EQ(seen.kind, QString::fromLatin1(c.dialog)) << c.id;
        EXPECT_TRUE(seen.awayOn) << c.id;
        EXPECT_EQ(GbkToQString(seen.awayText), QString::fromUtf8(c.away)) << c.id;
        EXPECT_EQ(g_autoReplyOn, 0) << c.id;
        EXPECT_EQ(AutoReplyText(), g_options.ReplyStr) << c.id;
        EXPECT_FALSE(view->DownloadRunning()) << c.id;
    }
    // Paused, the batch download does nothing and leaves the away text alone.
    SetAutoReply(std::string("boss"));
    view->Session().m_paused = 1;
    EXPECT_EQ(Run(kCmdBatchDownload).kind, QString());
    EXPECT_EQ(AutoReplyText(), "boss");
    view->Session().m_paused = 0;
    SetAutoReply(std::nullopt);
}

TEST_F(BbsCommands, SitePropertiesEditTheBookRecordOfTheSession) {
    CVexalView* view = Connect("articles");
    if (!view) GTEST_SKIP() << "the test BBS host cannot start";
    // Not in the book: said so, nothing opens.
    EXPECT_EQ(Run(kCmdSiteFont).kind, QString());
    EXPECT_EQ(g_lastMessageBoxText, "站点未找到!");

    CAddrBook book;
    book.SetOwnerName(g_userProfile.m_userName);
    book.m_bookPath = g_userProfile.m_bookPath;
    fs::create_directories(fs::path(book.m_bookPath).parent_path());
    ASSERT_TRUE(book.AppendSite(view->Session().m_site));
    struct Case {
        int id;
        int page;
    } pages[] = {
        {kCmdSiteDecode, 1}, {kCmdSiteAutoLogin, 2}, {kCmdSiteFont, 4}, {kCmdSiteColours, 5}};
    for (const Case& c : pages) EXPECT_EQ(Run(c.id).page, c.page) << c.id;
    // The remembered page: the one shown last.
    EXPECT_EQ(Run(kCmdSiteProperties).page, 5);

    // OK with a new host name: the book, the session's record and its resolver follow.
    view->Session().m_resolved = 1;
    g_sitePageIndex = 0;
    Run(kCmdSiteProperties, [](QWidget* sheet) {
        auto* login = sheet->findChild<CSiteLoginPage*>();
        ASSERT_NE(login, nullptr);
        login->m_hostEdit->setText(QStringLiteral("localhost"));
        static_cast<QDialog*>(sheet)->accept();
    });
    EXPECT_EQ(view->Session().m_site.Host(), "localhost");
    EXPECT_EQ(view->Session().m_resolved, 0);
    SiteRecord stored;
    ASSERT_TRUE(
        FindSiteInBook(g_userProfile.m_userName, g_userProfile.m_bookPath, "testbbs", stored));
    EXPECT_EQ(stored.Host(), "localhost");

    // A quick-connect session edits its own record without the book.
    view->Session().m_quickConnect = 1;
    SetFieldText(view->Session().m_site.m_name, "elsewhere");
    g_lastMessageBoxText.clear();
    EXPECT_EQ(Run(kCmdSiteFont).page, 4);
    EXPECT_TRUE(g_lastMessageBoxText.empty());
}
