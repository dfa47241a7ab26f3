// Instant messages, the keep-alive, quick leave and the chat helper of a real session against
// the scripted test BBS host: what is captured, what the log file holds, and what the host
// receives, with the real reply and chat dialogs offscreen.
#include "bbs/message/BbsDialogs.h"
#include "bbs/message/ChatDlg.h"
#include "bbs/message/HistoryDlg.h"
#include "bbs/message/MessageDlg.h"
#include "bbs/message/MessageLog.h"
#include "session/core/Options.h"
#include "session/core/StatusText.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"

#include "BbsHostSession.h"
#include "ViewTestUtil.h"
#include "tests/lib/WholeFile.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Stands in for the main frame: records WM_BBS_MESSAGE and hands chat text to the helper.
class FrameStub : public QObject, public CMsgTarget {
public:
    // Compared with an exact 1, so a repeated notification for one message fails a test just as a
    // missing one does.
    int messages = 0;
    std::uintptr_t lastView = 0;
    // Not owned. While it is null, WM_CHAT_TEXT is dropped, which is the state in all tests but
    // the chat one.
    CChatDlg* chat = nullptr;
    // Answers 1 to every message, handled or not. For chat text lParam carries the pointer and
    // wParam the length in bytes, and a zero length is not passed on.
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_BBS_MESSAGE) {
            ++messages;
            lastView = wParam;
        } else if (msg == WM_CHAT_TEXT && chat && wParam != 0) {
            chat->OnReceivedText(reinterpret_cast<const char*>(lParam), static_cast<int>(wParam));
        }
        return 1;
    }
    QObject* MsgObject() override { return this; }
};

// One live session with everything it touches: the scripted host, a temporary folder tree, the
// frame stub and the global options. A test constructs it, adjusts options if it needs to, calls
// Connect, and then drives the session with Key while polling the host's event list.
struct Fixture {
    BbsHost host;
    fs::path root;
    std::string userDir;
    FrameStub frame;
    // Copied by the member initialiser, so it holds the options as they were before the
    // constructor body changes them.
    VexalOptions saved = g_options;
    // Null until Connect has started the host, because the site record needs the host's port.
    std::unique_ptr<CVexalView> view;

    Fixture() {
        // A writable array, since mkdtemp replaces the six X characters in place with the name it
        // created.
        char tmpl[] = "/tmp/vexal-msgview-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root / "user");
        // Ends in a slash because the log tests compare it with a parent path to which they add
        // one.
        userDir = (root / "user").string() + "/";
        g_pageStateHooks.mainFrame = &frame;
        g_options.MsgRecord = true;
        g_options.MsgPopup = true;
        // This flag alone answers nothing. Without a text from SetAutoReply a message goes to the
        // reply dialog, which the dialog test relies on.
        g_options.IsAutoReply = true;
        // Keep-alive bytes would mix into the received stream, whose exact tail several tests
        // compare.
        g_options.AntiIdle = false;
    }
    // The view goes first, while the frame stub, the options and the folder it uses still exist.
    // The rest is process-wide state that would otherwise leak into the next test.
    ~Fixture() {
        view.reset();
        g_pageStateHooks.mainFrame = nullptr;
        CVexalView::s_openMessageDlg = nullptr;
        SetAutoReply(std::nullopt);
        g_options = saved;
        fs::remove_all(root);
    }
    // Returns false when the host does not start or no main menu shows within 15 seconds; callers
    // treat both as a reason to skip. The extra arguments go to the host after "--no-login".
    bool Connect(const QString& kind, int siteType, const QStringList& extra = {}) {
        if (!host.Start(kind, QStringList{"--no-login"} + extra)) return false;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), siteType);
        SetFieldText(site.m_name, "testbbs");
        view = std::make_unique<CVexalView>(site);
        // Set before connecting, so that anything logged by the session lands in the temporary
        // folder.
        view->SetUserDir(userDir);
        view->Session().m_sessionId = 1;
        view->resize(800, 480);
        view->show();
        view->Connect();
        // Either menu title will do, as this one helper serves every kind of host.
        return WaitFor([&] { return ScreenHas(*view, "主选单") || ScreenHas(*view, "主功能表"); },
                       15000);
    }
    // Hands the bytes straight to the session without a key event. The length comes from strlen,
    // so a NUL byte cannot be sent this way.
    void Key(const char* bytes) {
        view->Session().Send(bytes, static_cast<int>(std::strlen(bytes)));
    }
    // Recounts the host's whole event list at each poll and succeeds on at least count matches,
    // not exactly that many. A test that needs an exact number has to look at the events itself.
    bool HostLogged(const std::string& name, int count = 1) {
        return WaitFor(
            [&] {
                int n = 0;
                for (const auto& e : host.Events()) n += e.name == name;
                return n >= count;
            },
            10000);
    }
    // The outcome of reading is not returned; callers notice a log that could not be read by its
    // number of records.
    MessageLogContent Log(const std::string& sender) {
        MessageLogContent log;
        ReadMessageLog(MessageLogPath(userDir, "testbbs", sender), log);
        return log;
    }
};

// Converted to GBK once, because captured text, log records and host traffic are all compared as
// GBK bytes.
const std::string kText = Utf8ToGbk("你好，这是一条测试讯息");

}  // namespace

TEST(ViewMessages, EachFormIsCapturedLoggedAndAnsweredAutomatically) {
    struct Case {
        const char* kind;
        int siteType;
        const char* from;
        std::string sender;  // as captured
        std::string text;
        // In the maple row the literal is closed after \x12 because the "a" of "away" is a hex
        // digit and would be read as part of the escape.
        std::string answer;  // what the host receives for the automatic reply
    } cases[] = {
        {"firebird", SiteFireBird, "sysop", "sysop", " " + kText + " ", "raway\n"},
        {"kbs", SiteKBS, "friend", "friend", kText + "\r\n" + Utf8ToGbk("第二行讯息"), "raway\n"},
        {"maple", SiteMaple, "pal", Utf8ToGbk("★pal"), kText,
         "\x12"
         "away\n\n"},
        {"firebird", SiteFireBird, "../x", "../x", " " + kText + " ", "raway\n"},
    };
    // Each case gets a fresh fixture, so the frame's count starts at zero and the folder holds no
    // log of an earlier case.
    for (const Case& c : cases) {
        Fixture f;
        if (!f.Connect(c.kind, c.siteType, {"--message-from", c.from}))
            GTEST_SKIP() << "the test BBS host cannot start";
        // Must be in place before "W" makes the host send its message, or the message would find
        // no automatic answer.
        SetAutoReply(std::string("away"));
        f.Key("W");
        // The host's "reply" event is the synchronising point: once it is there, the message has
        // been captured and answered, and the checks below can read the session directly.
        ASSERT_TRUE(f.HostLogged("reply")) << c.kind;
        EXPECT_EQ(f.view->Session().m_status.m_message.Sender(), c.sender) << c.kind;
        EXPECT_EQ(f.view->Session().m_status.m_message.Text(), c.text) << c.kind;
        // Direction 0 is a received message; replies are stored with 1.
        EXPECT_EQ(f.view->Session().m_status.m_message.m_direction, 0);
        const std::string received = f.host.Received();
        // Only the tail is compared, since the menu traffic and the "W" come before it. For
        // "raway\n" that is the last 6 bytes.
        EXPECT_EQ(received.substr(received.size() - c.answer.size()), c.answer) << c.kind;
        EXPECT_EQ(f.view->MessageDialog(), nullptr);  // an automatic reply opens no dialog
        // The result is ignored on purpose: on a timeout the next line fails and prints the actual
        // count.
        WaitFor([&] { return f.frame.messages == 1; });
        EXPECT_EQ(f.frame.messages, 1);
        EXPECT_EQ(f.frame.lastView, f.view->ViewHandle());
        // The log: 200-byte header naming the user folder, one record that unscrambles.
        std::size_t files = 0;
        fs::path file;
        // Walks the whole temporary root, not just the user folder, so a log that the sender
        // "../x" had led one level up would still be found and then fail the folder check.
        for (const auto& entry : fs::recursive_directory_iterator(f.root))
            if (entry.is_regular_file()) ++files, file = entry.path();
        ASSERT_EQ(files, 1u) << c.kind;
        EXPECT_EQ(file.parent_path().string() + "/", f.userDir);  // "../x" stays inside
        // A second record would make this 200 + 2 * 1008 = 2216 bytes, so the size also proves
        // that the message was logged once.
        EXPECT_EQ(fs::file_size(file), 200u + 1008u);
        const MessageLogContent log = f.Log(c.sender);
        EXPECT_EQ(log.ownerText, "/user/");
        ASSERT_EQ(log.records.size(), 1u);
        EXPECT_EQ(log.records[0].Text(), c.text);
        EXPECT_EQ(log.records[0].Sender(), c.sender);
    }
}

// A link planted at the log's name (to a file of the user's) is replaced by the log: the
// message is logged, and the link's target stays as it was.
TEST(ViewMessages, ALinkAtTheLogsNameIsReplacedByTheLog) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    const fs::path target = f.root / "elsewhere.txt";
    { std::ofstream(target, std::ios::binary) << "untouched"; }
    const std::string log = MessageLogPath(f.userDir, "testbbs", "sysop");
    // Planted before the message arrives, so the very first write to the log meets the link. The
    // first argument is the target, the second the link.
    fs::create_symlink(target, log);
    SetAutoReply(std::string("away"));
    f.Key("W");
    ASSERT_TRUE(f.HostLogged("reply"));
    // Both halves are needed: exists follows links and would already be true for the planted one,
    // while is_symlink looks at the name itself.
    ASSERT_TRUE(WaitFor([&] { return !fs::is_symlink(log) && fs::exists(log); }, 10000));
    EXPECT_EQ(f.Log("sysop").records.size(), 1u);
    EXPECT_EQ(ReadWholeFile(target), "untouched");
}

TEST(ViewMessages, AMessageThatCannotBeLoggedIsSaidInTheMessagePane) {
    // The log's name is taken by a folder: the message is answered all the same, the folder
    // stays, and the message pane says the message was not logged and why.
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string log = MessageLogPath(f.userDir, "testbbs", "sysop");
    // Creates a directory at the log's full path, which makes it impossible to open that name as a
    // file.
    fs::create_directories(log);
    QStringList pane;
    // The sink captures a local list by reference, so it has to be removed before the test can
    // return. Empty texts only clear the pane and are not counted.
    SetStatusTextSink([&](int id, const QString& text) {
        if (id == kPaneMessage && !text.isEmpty()) pane << text;
    });
    SetAutoReply(std::string("away"));
    f.Key("W");
    // Kept in a variable instead of asserted here, because a failing ASSERT would return with the
    // sink still installed.
    const bool replied = f.HostLogged("reply");
    SetStatusTextSink(nullptr);
    ASSERT_TRUE(replied);
    EXPECT_TRUE(fs::is_directory(log));
    ASSERT_EQ(pane.size(), 1) << pane.join("|").toStdString();
    EXPECT_TRUE(pane[0].contains(QStringLiteral("未能记入消息纪录"))) << pane[0].toStdString();
    EXPECT_TRUE(pane[0].contains(QStringLiteral("文件夹"))) << pane[0].toStdString();
}

TEST(ViewMessages, TheReplyDialogDeclinesAndSendsOneAtATime) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    // Without this hook no reply dialog opens; the fixture's destructor clears it again.
    CVexalView::s_openMessageDlg = OpenMessageDlg;
    f.Key("W");
    ASSERT_TRUE(WaitFor([&] { return f.view->MessageDialog() != nullptr; }, 10000));
    auto* dialog = qobject_cast<CMessageDlg*>(f.view->MessageDialog());
    ASSERT_NE(dialog, nullptr);
    // The session goes on receiving while the dialog is open: the host's reply line shows.
    EXPECT_TRUE(WaitFor([&] { return ScreenHas(*f.view, "回讯息给"); }, 10000));
    EXPECT_EQ(dialog->ReplyLimit(), CMessageDlg::kSingleLineLimit);
    // An empty reply asks first; "No" keeps the dialog open, Escape then declines.
    std::string asked;
    // Takes the place of the question box: it records the text and answers "No". sendEvent
    // delivers synchronously, so the answer has been used by the time the hook is cleared.
    g_bbsMessageBoxHook = [&](const std::string& text) {
        asked = text;
        return false;
    };
    QKeyEvent emptyEnter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->ReplyEdit(), &emptyEnter);
    g_bbsMessageBoxHook = nullptr;
    EXPECT_EQ(asked, "真的不回答这条信息吗?");
    EXPECT_EQ(f.view->MessageDialog(), dialog);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
    // The reply key and an empty line: the host sends no reply for it.
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string got = f.host.Received();
            // The size check comes first because substr throws when its start lies beyond the end,
            // as the wrapped-around position of a shorter string would.
            return got.size() >= 2 && got.substr(got.size() - 2) == "r\r";
        },
        10000))
        << f.host.Log();
    EXPECT_EQ(f.view->MessageDialog(), nullptr);

    // The second message: typed reply, Enter sends it and logs it as a reply.
    f.Key("W");
    ASSERT_TRUE(WaitFor([&] { return f.view->MessageDialog() != nullptr; }, 10000));
    // Fetched again, as the first dialog was closed by the decline and its pointer must not be
    // used any more.
    dialog = qobject_cast<CMessageDlg*>(f.view->MessageDialog());
    ASSERT_NE(dialog, nullptr);
    dialog->ReplyEdit()->setPlainText(QStringLiteral("thanks"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->ReplyEdit(), &enter);
    // One is enough although this is the second message: declining the first produced no "reply"
    // event.
    ASSERT_TRUE(f.HostLogged("reply", 1));
    const auto events = f.host.Events();
    std::vector<std::string> replies;
    for (const auto& e : events)
        if (e.name == "reply") replies.push_back(e.payload);
    EXPECT_EQ(replies, (std::vector<std::string>{"thanks"}));
    const MessageLogContent log = f.Log("sysop");
    ASSERT_EQ(log.records.size(), 3u);  // two received, one reply; the decline logs nothing
    // Records are in the order they were written, so index 0 and 1 are the received messages and 2
    // is the reply.
    EXPECT_EQ(log.records[2].m_direction, 1);
    EXPECT_EQ(log.records[2].Text(), "thanks");
    EXPECT_EQ(log.records[2].Sender(), "sysop");
}

TEST(ViewMessages, KeepAliveGoesOutAfterIdleTimeAndNotBefore) {
    Fixture f;
    // Set after the fixture has switched the keep-alive off and before Connect; the fixture
    // restores the saved options at the end.
    g_options.AntiIdle = true;
    g_options.IdleTime = 3;
    g_options.Timer = 1;
    // Caret notation for the NUL byte, which is what the test then looks for in the host's input.
    g_options.AntiIdleStr = "^@";
    int programIdle = 40;
    // The view gets a pointer to a local variable, so the pointer is set back to null before the
    // test ends.
    CVexalView::s_programIdleSeconds = &programIdle;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    f.Key("B");  // the last user send
    ASSERT_TRUE(WaitFor([&] { return f.host.Received().find('\0') != std::string::npos; }, 8000));
    // Finds the last input before the first chunk that holds a NUL. With input at 4.0 and 5.0
    // seconds and the NUL at 7.6, lastKey ends as 5.0 and the difference is 2.6.
    double lastKey = 0, keepAlive = 0;
    for (const auto& e : f.host.Events()) {
        if (e.name != "recv") continue;
        // Tested before lastKey is updated, otherwise the keep-alive would count as a key and the
        // difference would be zero.
        if (e.payload.find('\0') != std::string::npos) {
            keepAlive = e.time;
            break;
        }
        lastKey = e.time;
    }
    // The ticks are not aligned with the send, so the third one comes between 2 and 3 seconds
    // after it. The bounds add a little slack below and more above for a busy machine.
    EXPECT_GE(keepAlive - lastKey, 1.9);  // the third one-second tick after the send
    EXPECT_LE(keepAlive - lastKey, 4.5);
    EXPECT_EQ(programIdle, 40);  // the keep-alive is no user activity for the screen lock
    CVexalView::s_programIdleSeconds = nullptr;
}

TEST(ViewMessages, ChatHelperListsTheRoomAndSendsActions) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    f.Key("C");
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageChatRoom; }, 10000))
        << f.view->Session().m_emu.GetRowsText(0, 23);
    CChatDlg chat;
    // From here on the frame stub passes the room's text to the helper, which builds the user list
    // from it.
    f.frame.chat = &chat;
    EXPECT_FALSE(chat.OnRefresh());  // no session yet: refused
    chat.SetView(f.view.get());
    // Only starts the request; the names arrive as chat text afterwards, so the list is read once
    // Collecting is false.
    ASSERT_TRUE(chat.OnRefresh());
    ASSERT_TRUE(WaitFor([&] { return !chat.Collecting(); }, 10000));
    EXPECT_EQ(chat.UserIds(), (std::vector<std::string>{"sysop", "penguin", "averylon", "guest"}));
    EXPECT_EQ(chat.Users()->count(), 4);
    EXPECT_NE(f.host.Received().find("\n/l\n"), std::string::npos);

    const fs::path vsf = f.root / "test.vsf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(vsf) << "act=act,id,msg\r\nwave=/wave\r\n";
    ASSERT_TRUE(chat.LoadActions(vsf.string()));
    // Row 1 is "penguin" and action row 0 is "act,id,msg". With "text" from the prompt below, the
    // line sent is "act penguin text".
    chat.Users()->setCurrentRow(1);
    chat.Actions()->setCurrentRow(0);
    chat.m_askText = [] { return std::optional<std::string>("text"); };
    ASSERT_TRUE(chat.SendSelectedAction());
    EXPECT_TRUE(WaitFor(
        [&] { return f.host.Received().find("act penguin text\n") != std::string::npos; }, 5000));
    chat.m_askText = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(chat.SendSelectedAction());  // a cancelled text sends nothing

    // Quick leave from the chat room (once the room shows the line again): Ctrl-D, then the
    // mail-back tail.
    ASSERT_TRUE(WaitFor(
        [&] {
            return ScreenHas(*f.view, "act penguin text") && f.view->PageState() == PageChatRoom;
        },
        5000));
    f.view->QuickAway();
    EXPECT_TRUE(WaitFor(
        [&] {
            // Ctrl-D, seven left-arrow sequences and two line feeds, then "M" and three line
            // feeds. Matched as one string, so nothing may come in between.
            return f.host.Received().find(
                       "\x04\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\x1b[D\n\nM\n\n\n") !=
                   std::string::npos;
        },
        5000))
        << EscapeControlText(f.host.Received()) << " state " << f.view->PageState();
    // The helper notices that its session is gone and refuses to send.
    f.view.reset();
    EXPECT_EQ(chat.View(), nullptr);
    EXPECT_FALSE(chat.OnRefresh());
    // Row 1 is the plain "/wave", which needs no text. Row 0 would be refused anyway, because the
    // prompt still returns nothing, and would prove nothing about the lost session.
    chat.Actions()->setCurrentRow(1);
    EXPECT_FALSE(chat.SendSelectedAction());
}

TEST(HistoryDialog, FiltersSearchesExportsAndRefusesForeignLogs) {
    char tmpl[] = "/tmp/vexal-hist-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "user" / "bob");
    fs::create_directories(root / "user" / "eve");
    const std::string bob = (root / "user" / "bob").string() + "/";
    const std::string eve = (root / "user" / "eve").string() + "/";
    // The ASSERT inside returns from the lambda only, so a failed save is reported but the test
    // body goes on.
    auto save = [&](const char* text, int direction, std::uint32_t time) {
        CMessage m;
        m.SetSender("sysop");
        m.SetText(text);
        m.m_direction = direction;
        m.m_time = time;
        ASSERT_TRUE(m.Save("site", bob));
    };
    // The three times are a minute apart, which gives the list and the export a definite order.
    save("first Apple", 0, 1700000000);
    save("a reply", 1, 1700000060);
    save("second apple", 0, 1700000120);

    CHistoryDlg dialog("", "site", "sysop", bob);
    ASSERT_TRUE(dialog.Load());
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(1),
              QStringLiteral("second apple"));  // newest first
    EXPECT_EQ(dialog.List()->topLevelItem(0)->text(0),
              QString::fromStdString(MessageTimeText(1700000120)));
    // One of the three records has direction 1, so this filter leaves one row and the received
    // filter leaves two.
    dialog.SetFilter(CHistoryDlg::FilterReplies);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 1);
    dialog.SetFilter(CHistoryDlg::FilterReceived);
    ASSERT_EQ(dialog.List()->topLevelItemCount(), 2);
    dialog.SetFilter(CHistoryDlg::FilterAll);
    // "下一条" goes towards older messages, from the newest when nothing is selected.
    ASSERT_TRUE(dialog.Search(QStringLiteral("APPLE"), false));
    EXPECT_EQ(dialog.TextView()->toPlainText(), QStringLiteral("second apple"));
    // Continues from the selected message, passing over "a reply", which does not contain the
    // word.
    ASSERT_TRUE(dialog.Search(QStringLiteral("apple"), false));
    EXPECT_EQ(dialog.TextView()->toPlainText(), QStringLiteral("first Apple"));
    // No older match is left. The failed search keeps the selection on "first Apple", which is why
    // the search towards newer messages then finds "second apple".
    EXPECT_FALSE(dialog.Search(QStringLiteral("apple"), false));
    ASSERT_TRUE(dialog.Search(QStringLiteral("apple"), true));  // "上一条": towards newer
    EXPECT_EQ(dialog.TextView()->toPlainText(), QStringLiteral("second apple"));
    EXPECT_FALSE(dialog.Search(QString(), true));
    const std::string exported = (root / "out.txt").string();
    ASSERT_TRUE(dialog.ExportTo(exported));
    const std::string text = ReadWholeFile(exported);
    // The export runs oldest first, the reverse of the list, and labels a reply "Reply" where a
    // received message has its sender.
    EXPECT_EQ(text, MessageTimeText(1700000000) + " sysop: first Apple\n" +
                        MessageTimeText(1700000060) + " Reply: a reply\n" +
                        MessageTimeText(1700000120) + " sysop: second apple\n");

    // Bob's log copied into Eve's folder names Bob as its owner: refused there.
    fs::copy_file(bob + "site-sysop.msg", eve + "site-sysop.msg");
    std::vector<std::string> boxes;
    // Each failed Load shows one message box, and collecting the texts tells the two reasons for
    // refusal apart.
    g_bbsMessageBoxHook = [&](const std::string& t) {
        boxes.push_back(t);
        return true;
    };
    CHistoryDlg foreign("", "site", "sysop", eve);
    EXPECT_FALSE(foreign.Load());
    CHistoryDlg missing("", "site", "nobody", bob);
    EXPECT_FALSE(missing.Load());
    g_bbsMessageBoxHook = nullptr;
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "历史纪录文件所属错误!");
    // rfind with position 0 tests for a prefix; what follows the fixed words is left open.
    EXPECT_EQ(boxes[1].rfind("不能打开消息纪录文件!", 0), 0u);
    fs::remove_all(root);
}

TEST(ViewTimers, PictureHoverShowsThePreviewOnceAfterItsDelay) {
    const VexalOptions saved = g_options;
    g_options.PicHoverTime = 300;
    CVexalView view{SiteRecord()};
    int previews = 0;
    // Counts only calls for this very view.
    CVexalView::s_previewHoverPicture = [&](CVexalView* v) { previews += v == &view; };
    QElapsedTimer clock;
    clock.start();
    view.StartPictureHover();
    ASSERT_TRUE(WaitFor([&] { return previews == 1; }, 3000));
    // 20 ms below the configured 300, as a timer may fire slightly early.
    EXPECT_GE(clock.elapsed(), 280);
    // Longer than the hover delay, so a timer that kept running would fire a second time within
    // the wait.
    SettleWithoutExpecting(400);
    EXPECT_EQ(previews, 1);  // the timer stopped with the preview
    // Leaving the link before the delay shows nothing.
    view.StartPictureHover();
    // Well short of the 300 ms delay, so the hover is stopped while its timer is still pending.
    SettleWithoutExpecting(100);
    view.StopPictureHover();
    SettleWithoutExpecting(400);
    EXPECT_EQ(previews, 1);
    CVexalView::s_previewHoverPicture = nullptr;
    g_options = saved;
}

TEST(ViewMessages, AFileIsPastedAsAByteExactMimePart) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    const std::string path = std::string(VEXAL_TEST_DATA) + "/messages/attach.bin";
    const std::string content = ReadWholeFile(path);
    ASSERT_EQ(content.size(), 114u);  // 152 Base64 characters: two whole lines, an empty last one
    const std::string b64 = Base64Encode(content);
    const std::string want = "Content-Type: application/octet-stream; name=\"attach.bin\"\r\n"
                             "Content-Transfer-Encoding: base64\r\n"
                             "Content-Disposition: attachment; filename=\"attach.bin\"\r\n\r\n" +
                             b64.substr(0, 76) + "\r\n" + b64.substr(76, 76) + "\r\n" + "\r\n\r\n";
    // Only the last component of the path appears in the headers expected above; the bytes come
    // from the second argument.
    f.view->SendAttachment(path, content);
    EXPECT_TRUE(WaitFor([&] { return f.host.Received().find(want) != std::string::npos; }, 5000))
        << EscapeControlText(f.host.Received());
}

TEST(MessageDialog, MultiLineRepliesTakeLineFeedsUntilTheyHoldMoreThanTen) {
    CVexalView view{SiteRecord()};
    CMessage message;
    message.SetSender("sysop");
    message.SetText("block");
    // Created on the heap with the view as its parent, so the view deletes it if it is still there
    // at the end.
    auto* dialog = new CMessageDlg(&view, message, true, QStringLiteral("12:00"), &view);
    view.SetMessageDialog(dialog);
    EXPECT_EQ(dialog->ReplyLimit(), view.Session().m_termWidth * 12);
    dialog->ReplyEdit()->setPlainText(QStringLiteral("one\ntwo"));
    // setPlainText leaves the cursor at the start; the line feed is meant to be added after "two".
    // The text goes from one line feed to two.
    dialog->ReplyEdit()->moveCursor(QTextCursor::End);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->ReplyEdit(), &enter);
    EXPECT_EQ(view.MessageDialog(), dialog);  // a line feed, not a send
    EXPECT_EQ(dialog->ReplyEdit()->toPlainText().count(QLatin1Char('\n')), 2);
    // Ctrl+Enter sends at once.
    QKeyEvent ctrlEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
    QApplication::sendEvent(dialog->ReplyEdit(), &ctrlEnter);
    EXPECT_EQ(view.MessageDialog(), nullptr);

    auto* second = new CMessageDlg(&view, message, true, QStringLiteral("12:00"), &view);
    view.SetMessageDialog(second);
    // Eleven repeats give eleven line feeds, just over the limit of ten, so the same plain Enter
    // that added a line before now sends.
    second->ReplyEdit()->setPlainText(QString(QStringLiteral("x\n")).repeated(11));
    QApplication::sendEvent(second->ReplyEdit(), &enter);
    EXPECT_EQ(view.MessageDialog(), nullptr);  // more than ten line feeds: Enter sends
    // A single-line reply is limited to 53 bytes.
    CMessageDlg single(&view, message, false, QStringLiteral("12:00"));
    // Sixty ASCII characters are sixty bytes, of which the edit keeps the first 53.
    single.ReplyEdit()->setPlainText(QString(60, QLatin1Char('a')));
    EXPECT_EQ(single.ReplyEdit()->toPlainText().size(), 53);
}
