// Writing on the BBS in a real session against the scripted test BBS host: the article editor
// pops up with the host's editor, sends its text as typed, publishes with Ctrl-X, abandons with
// the host's keys, logs what it sent and refuses files of 64 KB; the post command types the
// host's new-post dialogue, replies and finishes; real dialogs offscreen.
#include "bbs/write/BoardCommands.h"
#include "bbs/write/BoardSearchWalk.h"
#include "bbs/write/EditDlg.h"
#include "bbs/write/NewPostTyper.h"
#include "bbs/message/MessageLog.h"
#include "bbs/write/PostDlg.h"
#include "bbs/write/SearchDlg.h"
#include "bbs/write/UploadAttDlg.h"
#include "session/page/ViewStatus.h"
#include "session/core/DialogText.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "session/view/VexalView.h"
#include "tests/bbsweb/BbsWebServer.h"
#include "web/IpLocationDb.h"

#include "BbsHostSession.h"
#include "ViewTestUtil.h"
#include "tests/lib/WholeFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The two saved members copy the globals in their initialisers, which run before the constructor
// body overwrites them, so the destructor can put the old values back for the next test. host is
// declared before view, so the scripted host outlives the view connected to it.
struct Fixture {
    BbsHost host;
    fs::path root;
    std::string savedDir = g_programDir;
    VexalOptions saved = g_options;
    std::unique_ptr<CVexalView> view;

    Fixture() {
        // mkdtemp writes the unique name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vexal-editdlg-XXXXXX";
        root = ::mkdtemp(tmpl);
        // The message history test places a symbolic link inside this folder, so it has to exist
        // before that test body runs.
        fs::create_directories(root / "user");
        g_programDir = root.string() + "/";
        g_options.PopEditDlgWhenEdit = true;
        g_options.PasteConfirm = true;
        // With this off, the test that reads the post log has to tick the editor's own auto-save
        // box first.
        g_options.AutoSaveEdit = false;
        g_options.AntiIdle = false;
        // The view reaches the editor dialog through this static hook, so it has to be set before
        // a test opens the editor or the host's editor makes it pop up.
        CVexalView::s_createEditDlg = CreateEditDlg;
        InstallPastedPostTyper();
    }
    ~Fixture() {
        // The view goes first, while the hooks, options and program folder it ran with are still
        // in place. The temporary folder goes last, when g_programDir no longer points into it.
        view.reset();
        CVexalView::s_createEditDlg = nullptr;
        CVexalView::s_typeMaplePost = nullptr;
        g_options = saved;
        g_programDir = savedDir;
        fs::remove_all(root);
    }
    // Returns false both when the host does not start and when the first page is not recognised
    // within 15 seconds; the tests turn either into a skip. A start screen other than "articles"
    // is expected to show up as PagePrompt, not as a list.
    bool Connect(const QString& kind, int siteType, const QString& start = "articles") {
        if (!host.Start(kind, QStringList{"--no-login", "--start", start})) return false;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), siteType);
        // The name matters beyond display: the upload page test writes its site setting under the
        // same "testbbs" before it connects.
        SetFieldText(site.m_name, "testbbs");
        view = std::make_unique<CVexalView>(site);
        view->Session().m_sessionId = 1;
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor(
            [&] { return view->PageState() == (start == "articles" ? PageList : PagePrompt); },
            15000);
    }
    // A PttBBS-like site (BIG5, CR as Enter, a bare LF ignored), on its board list.
    bool ConnectPtt() {
        // Here false likewise covers a host that does not start and a list that does not appear in
        // 15 seconds.
        if (!host.Start("maple", QStringList{"--ptt", "--no-login", "--start", "articles"}))
            return false;
        view = std::make_unique<CVexalView>(PttSite(host.Port()));
        view->Session().m_sessionId = 1;
        view->resize(800, 480);
        view->show();
        view->Connect();
        return WaitFor([&] { return view->PageState() == PageList; }, 15000);
    }
    // The payload of the host's first event of that name, once it is logged.
    std::optional<std::string> HostEvent(const std::string& name) {
        // An optional keeps "no such event within 10 seconds" apart from an event with an empty
        // payload. Callers assert on it before they dereference it.
        std::optional<std::string> found;
        WaitFor(
            [&] {
                for (const BbsHost::Event& e : host.Events())
                    if (e.name == name) found = e.payload;
                return found.has_value();
            },
            10000);
        return found;
    }
    // Whether the host has drawn the screen of that name.
    bool HostShowed(const std::string& screen) const {
        // This looks only at what is logged at the moment of the call and does not wait;
        // EnterEditor polls it through WaitFor.
        for (const BbsHost::Event& e : host.Events())
            if (e.name == "screen" && e.payload == screen) return true;
        return false;
    }
    // The bytes go straight to the session and not through key events on the view, so a test
    // decides exactly what the host gets.
    void Key(const std::string& bytes) {
        view->Session().Send(bytes.data(), static_cast<int>(bytes.size()));
    }
    // The cast gives null when the view has no editor dialog yet as well as when it is of another
    // class, which is why EditorShown tests the pointer before asking for visibility.
    CEditDlg* Editor() const { return qobject_cast<CEditDlg*>(view->EditDlg()); }
    bool EditorShown() const { return Editor() && Editor()->isVisible(); }
    // Ctrl-P and a title: the host opens its editor and ours pops up.
    bool EnterEditor() {
        // 0x10 is Ctrl-P. The title is held back until the host has drawn its title screen, so it
        // is not typed ahead of the question.
        Key("\x10");
        if (!WaitFor([&] { return HostShowed("title"); }, 10000)) return false;
        Key("test\r");
        // The two conditions are separate events: the page is recognised from the host's screen,
        // and the pop-up follows from it. Tests that touch Editor() right afterwards need both.
        return WaitFor([&] { return view->PageState() == PageEditor && EditorShown(); }, 10000);
    }
    // Waits until the stream ends with these bytes. It proves only the tail, so tests that care
    // about stray bytes also compare everything after a remembered offset.
    bool HostReceivedEnd(const std::string& tail) {
        return WaitFor(
            [&] {
                const std::string r = host.Received();
                // The size test has to come first: with fewer bytes received than the tail holds,
                // the unsigned subtraction in the next operand would wrap round.
                return r.size() >= tail.size() &&
                       r.compare(r.size() - tail.size(), tail.size(), tail) == 0;
            },
            10000);
    }
    std::string PostLog() const { return ReadWholeFile(CEditDlg::PostLogPath()); }
};

}  // namespace

TEST(EditDlg, PopsUpWithTheHostEditorAndPublishesWithCtrlX) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_TRUE(f.EnterEditor());
    EXPECT_TRUE(f.view->Session().m_editDlgShown);
    CEditDlg* editor = f.Editor();
    // The fixture switched automatic saving off; ticking the box here is what makes the log entry
    // read below appear.
    editor->AutoSaveBox()->setChecked(true);
    editor->Edit()->setPlainText("abc");
    // The stream already holds the Ctrl-P and the title typed by EnterEditor, so the comparison
    // starts from this offset.
    const std::size_t before = f.host.Received().size();
    editor->Publish();
    ASSERT_TRUE(f.HostReceivedEnd("\x18"));
    // The text had no line end of its own. One is added before 0x18, Ctrl-X, so the save key does
    // not land on the last line of text.
    EXPECT_EQ(f.host.Received().substr(before), "abc\n\x18");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(f.view->Session().m_editDlgShown);
    EXPECT_TRUE(editor->Edit()->toPlainText().isEmpty());  // each send empties the text
    // The entry: line end, time stamp, "  @" host, line end, the text as sent.
    const std::string log = f.PostLog();
    // The 2 bytes of line end and 19 of time stamp make 21, the offset used below. substr throws
    // when the offset lies past the end, so the length is asserted first. The stamp itself differs
    // from run to run and is not compared.
    ASSERT_GE(log.size(), 2u + 19u);
    EXPECT_EQ(log.substr(0, 2), "\r\n");
    EXPECT_EQ(log.substr(21), "  @127.0.0.1\r\nabc\r\n");
    // The host saves the post; the list page re-arms the pop-up.
    f.Key("S");
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageList; }, 10000));
    bool posted = false;
    // The payload is the title EnterEditor typed, which ties the logged post to this run of the
    // editor.
    for (const auto& e : f.host.Events()) posted |= e.name == "post" && e.payload == "test";
    EXPECT_TRUE(posted);
}

TEST(EditDlg, ClosedByTheUserItStaysClosedUntilAListPageReArmsIt) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_TRUE(f.EnterEditor());
    // This pointer is used through to the end of the test: the dialog is hidden and shown again,
    // not rebuilt, and that is how the draft survives.
    CEditDlg* editor = f.Editor();
    editor->Edit()->setPlainText(QString::fromUtf8("草稿"));
    f.view->Session().SetPopEditDlg(false);  // what the user's own paste into the editor does
    editor->reject();                        // Escape: hidden, the text kept
    EXPECT_FALSE(f.view->Session().m_editDlgShown);
    // The text box holds Unicode while m_text holds GBK, so hiding the editor must have both
    // copied and converted the draft.
    EXPECT_EQ(editor->m_text, Utf8ToGbk("草稿"));
    // Abandon on a FireBird site: Ctrl-W, "a", the enter key, each a byte of its own.
    editor->m_ask = [](const QString&) { return true; };
    // Abandon puts a question through m_ask, and the hook above answers yes without a user.
    editor->Abandon();
    // The two literals must stay apart. A hex escape takes as many hex digits as follow, so
    // "\x17a" would be read as one escape and not as Ctrl-W followed by the letter a.
    ASSERT_TRUE(f.HostReceivedEnd(std::string("\x17"
                                              "a") +
                                  f.view->Session().m_enterKey[0]))
        << f.host.Received();
    // Our host takes "a" back to the list, where the enter key opens an article: back out.
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageArticle; }, 10000));
    // Leaving the list for an article must not bring the editor back; only the editor page does
    // that.
    EXPECT_FALSE(editor->isVisible());
    f.Key("q");
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageList; }, 10000));
    // Back in the editor: the list page re-armed the pop-up, so it shows again.
    ASSERT_TRUE(f.EnterEditor());
    // The draft set before Escape is still there after Escape, Abandon and a second entry into the
    // host's editor.
    EXPECT_EQ(editor->Edit()->toPlainText(), QString::fromUtf8("草稿"));
}

TEST(EditDlg, SendingOutsideTheEditorAsksFirstAndNoSendsNothing) {
    Fixture f;
    if (!f.Connect("maple", SiteMaple)) GTEST_SKIP() << "the test BBS host cannot start";
    // The host is on its article list, not in an editor, so the dialog is open with nothing on the
    // other side ready to take a text.
    f.view->ShowEditDlg(true);  // the editor command on a list page
    CEditDlg* editor = f.Editor();
    ASSERT_NE(editor, nullptr);
    QString asked;
    // The hook records the question and answers no, so the test sees both that it was asked and
    // that a refusal is respected.
    editor->m_ask = [&](const QString& q) {
        asked = q;
        return false;
    };
    editor->Edit()->setPlainText("xyz");
    const std::size_t before = f.host.Received().size();
    editor->SendText();
    EXPECT_EQ(asked, QString::fromUtf8("现在不是发表文章状态，强行粘贴会带来危险\n继续吗？"));
    // Nothing can be waited for when the expected result is silence, so a byte sent by mistake
    // gets 200 ms to reach the host before the counts are compared.
    SettleWithoutExpecting(200);
    EXPECT_EQ(f.host.Received().size(), before);
    EXPECT_EQ(editor->Edit()->toPlainText(), "xyz");  // kept for a second try
    // Abandon on Maple: Ctrl-Q, "y", the enter key.
    editor->m_ask = [](const QString&) { return true; };
    editor->Abandon();
    // Here one literal is enough: y is not a hex digit, so the escape ends before it.
    EXPECT_TRUE(f.HostReceivedEnd(std::string("\x11y") + f.view->Session().m_enterKey[0]))
        << f.host.Received();
}

TEST(EditDlg, FilesBelow64KLoadAndJustTypedTextIsSaved) {
    Fixture f;
    // The editor is built without a view, since loading and saving work on the text box and files
    // alone.
    CEditDlg editor(nullptr);
    const fs::path small = f.root / "small.txt", big = f.root / "big.txt", saved = f.root / "out";
    // The two sizes straddle the limit: 65535 bytes is the largest file accepted, and 65536,
    // exactly 64 * 1024, is the first one refused.
    std::ofstream(small, std::ios::binary) << std::string(65535, 'a');
    std::ofstream(big, std::ios::binary) << std::string(65536, 'b');
    QString told;
    // The hooks replace the message box and the file chooser, which would otherwise wait for a
    // user.
    editor.m_tell = [&](const QString& t) { told = t; };
    QString next;
    // The lambda captures next by reference, so assigning a new path before a call is enough to
    // choose another file. The same hook serves both loading and saving.
    editor.m_chooseFile = [&](bool) { return next; };
    next = QString::fromStdString(small.string());
    editor.LoadFile();
    EXPECT_EQ(editor.Edit()->toPlainText().size(), 65535);
    next = QString::fromStdString(big.string());
    editor.LoadFile();
    EXPECT_EQ(told, QString::fromUtf8("文件大于64K,请采用其他方式处理"));
    EXPECT_EQ(editor.Edit()->toPlainText().size(), 65535);  // the text stays
    // Typed into an editor whose held text was empty: still saved.
    editor.m_text.clear();
    // The words go into the text box only, after m_text was emptied. Saving has to read the box,
    // or the file would come out empty.
    editor.Edit()->setPlainText(QString::fromUtf8("新写的"));
    next = QString::fromStdString(saved.string());
    editor.SaveFile();
    // The chosen name "out" has no extension and ".txt" is added to it. The file holds GBK, as the
    // converted expectation shows.
    EXPECT_EQ(ReadWholeFile(saved.string() + ".txt"), Utf8ToGbk("新写的"));
    // The record of posts before the first post: the button says there is none yet.
    fs::remove(CEditDlg::PostLogPath());
    told.clear();
    // Buttons are found by control id and not by caption, so a reworded label does not break the
    // search. The click runs its handler before it returns, so told can be read straight after the
    // loop.
    for (QPushButton* button : editor.findChildren<QPushButton*>())
        if (ControlId(button) == 1147) button->click();
    EXPECT_TRUE(told.startsWith(QString::fromUtf8("还没有发文记录"))) << told.toStdString();
}

// The bottom row as the user sees it: the check box at the left, the eight buttons right to
// left in their order at the right, every one wholly inside the window, clear of the others
// and of the text box, wide enough for its whole text.
void ExpectBottomRowUsable(const CEditDlg& editor, const char* when) {
    // The ids are listed from the right edge leftwards. The checks below rely on this order when
    // they demand that x shrinks from one button to the next.
    const int order[] = {1147, 2, 1079, 1073, 1072, 1119, 1151, 1076};
    // The index has a meaning further down: 0 is the text box, 1 the check box, 2 the rightmost
    // button and 3 onwards the buttons to its left.
    std::vector<QWidget*> controls{editor.Edit(), editor.AutoSaveBox()};
    for (int id : order) {
        QPushButton* button = nullptr;
        for (QPushButton* b : editor.findChildren<QPushButton*>())
            if (ControlId(b) == id) button = b;
        // ASSERT_NE returns from this helper only. The calling test carries on after it, already
        // marked as failed.
        ASSERT_NE(button, nullptr) << id;
        controls.push_back(button);
    }
    // rect() starts at 0,0 in the window's own coordinates, the system in which the geometry of
    // its direct children is given.
    const QRect inside = editor.rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i];
        const auto* button = qobject_cast<QAbstractButton*>(c);
        // The ampersand marks the shortcut letter and is not drawn as such, so it is removed
        // before the text is measured. The text box is no button and gets an empty text.
        const QString text = button ? button->text().remove('&') : QString();
        EXPECT_TRUE(c->isVisible()) << when << " " << text.toStdString();
        EXPECT_TRUE(inside.contains(c->geometry()))
            << when << " " << text.toStdString() << " at x " << c->x() << " width " << c->width()
            << " in " << inside.width();
        if (qobject_cast<QPushButton*>(c)) {
            // The 8 extra pixels leave room for the frame around the caption; a button exactly as
            // wide as its text would have none.
            EXPECT_GE(c->width(), c->fontMetrics().horizontalAdvance(text) + 8)
                << when << " " << text.toStdString();
        }
        // A check box also draws its indicator beside the text, so the width of the text alone is
        // no measure here and the size hint is used.
        if (qobject_cast<QCheckBox*>(c)) {
            EXPECT_GE(c->width(), c->sizeHint().width()) << when;
        }
        // Starting j below i compares a pair once and never a control with itself. Rectangles that
        // merely touch share no pixel and do not count as intersecting.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(c->geometry().intersects(controls[j]->geometry()))
                << when << " " << text.toStdString() << " covers control " << j;
    }
    EXPECT_EQ(controls[1]->x(), 8) << when;
    // QRect::right() is x + width - 1 on both sides of the comparison, so the one cancels out and
    // the gap is a true 8 pixels. In a window 480 wide, inside.right() is 479 and the button has
    // to end at 471.
    EXPECT_EQ(controls[2]->geometry().right(), inside.right() - 8) << when;  // anchored right
    // Index 2 is the anchor checked just above, so the comparison with the right-hand neighbour
    // begins at 3.
    for (std::size_t i = 3; i < controls.size(); ++i)
        EXPECT_LT(controls[i]->x(), controls[i - 1]->x()) << when;
    // The loop starts at 1 because the text box at 0 stands above the row and does not share its
    // bottom edge.
    for (std::size_t i = 1; i < controls.size(); ++i)
        EXPECT_EQ(controls[i]->geometry().bottom(), inside.bottom() - 8) << when;
    EXPECT_EQ(controls[0]->geometry().right(), inside.right() - 10) << when;
}

TEST(EditDlg, EveryControlIsUsableAtTheDefaultAndTheMinimumSize) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_TRUE(f.EnterEditor());
    CEditDlg* editor = f.Editor();
    // Geometry and real mouse clicks are only meaningful once the window is on screen, so the test
    // waits for that before it measures anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    ExpectBottomRowUsable(*editor, "default");
    EXPECT_GE(editor->minimumWidth(), 480);
    EXPECT_GE(editor->minimumHeight(), 100);
    editor->resize(1, 1);  // as far as a drag of the frame can go
    // The window system may apply the new size later than the call, so this gives it time. The
    // result is ignored because the next line makes the same comparison and reports both sizes on
    // failure.
    WaitFor([&] { return editor->size() == editor->minimumSize(); });
    EXPECT_EQ(editor->size(), editor->minimumSize());
    ExpectBottomRowUsable(*editor, "minimum");

    // At the smallest size the buttons take real clicks: send, then close.
    QTest::keyClicks(editor->Edit(), "abc");
    // Typing into the text box is local to the dialog. Nothing goes to the host before the send
    // button is clicked, so the offset may be taken after the typing.
    const std::size_t before = f.host.Received().size();
    QPushButton* send = nullptr;
    QPushButton* close = nullptr;
    for (QPushButton* b : editor->findChildren<QPushButton*>()) {
        if (ControlId(b) == 1076) send = b;
        if (ControlId(b) == 2) close = b;
    }
    ASSERT_TRUE(send && close);
    QTest::mouseClick(send, Qt::LeftButton, {}, send->rect().center());
    ASSERT_TRUE(f.HostReceivedEnd("abc\n")) << f.host.Received();
    // Sending differs from publishing by its end: the text and its line end go out, with no Ctrl-X
    // after them.
    EXPECT_EQ(f.host.Received().substr(before), "abc\n");
    QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(f.view->Session().m_editDlgShown);
}

TEST(Posting, TheNewPostDialogueOfEachSiteKind) {
    // Read the keys as Ctrl-P, title, signature, then two optional parts. A post that refuses
    // replies adds "u", and an attachment replaces the closing empty line with "u". YTHT without
    // replies therefore gives l, u, empty line, while KBS with signature 3 and an attachment gives
    // 3, u. Without a signature, FireBird and LILY take "x", KBS and YTHT "l", and kind 0 no
    // signature line at all.
    struct Case {
        int siteType;
        int signature;
        bool canReply, attachment;
        std::string keys;
    } cases[] = {
        {SiteFireBird, 0, true, false,
         "\x10"
         "test\n"
         "x\n"
         "\n"},
        {SiteLILY, 0, true, false,
         "\x10"
         "test\n"
         "x\n"
         "\n"},
        {SiteMaple, 0, true, false, ""},  // answered question by question instead
        {SiteKBS, 0, true, false,
         "\x10"
         "test\n"
         "l\n"
         "\n"},
        {SiteYTHT, 0, false, false,
         "\x10"
         "test\n"
         "l\n"
         "u\n"
         "\n"},
        {SiteKBS, 3, true, true,
         "\x10"
         "test\n"
         "3\n"
         "u\n"},
        {0, 0, false, true,
         "\x10"
         "test\n"
         "u\n"
         "u\n"},
    };
    for (const Case& c : cases) {
        PostOptions options;
        options.title = "test";
        options.signature = c.signature;
        options.canReply = c.canReply;
        options.attachment = c.attachment;
        EXPECT_EQ(NewPostKeys(c.siteType, options), c.keys) << c.siteType << " " << c.signature;
    }
}

// A Maple site's new-post questions as its servers draw them (the cursor row up to the
// cursor, shown in GBK), and the answers.
TEST(Posting, AMapleSitesQuestionsAndTheirAnswers) {
    PostOptions options;
    // The options carry the title in GBK, the same encoding in which the question rows are read.
    options.title = Utf8ToGbk("标题 ok");
    // The two signature rows show the same question: signature 0 is answered with "x" and
    // signature 2 with its number. A row without a question maps to None and an empty answer, so
    // nothing is typed at a screen that asks for nothing.
    struct Case {
        const char* row;
        PostQuestion question;
        int signature;
        std::string answer;
    } cases[] = {
        {"种类：1.问题 2.建议 3.讨论 4.心得 5.闲聊 6.请益 7.情报 8.公告 (1-8或不选)",
         PostQuestion::Category, 0, "\n"},
        {"标题：", PostQuestion::Title, 0, Utf8ToGbk("标题 ok") + "\n"},
        {"选择签名档 (1/2/3, 0=不加)[0]：", PostQuestion::Signature, 0, "x\n"},
        {"选择签名档 (1/2/3, 0=不加)[0]：", PostQuestion::Signature, 2, "2\n"},
        {"  这是本机测试站的 post 画面。", PostQuestion::None, 0, ""},
        {"", PostQuestion::None, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPostQuestion(Utf8ToGbk(c.row)), c.question) << c.row;
        // The options are shared by the whole table. Only the signature changes from row to row,
        // and the title set above stays.
        options.signature = c.signature;
        EXPECT_EQ(PostAnswer(c.question, options), c.answer) << c.row;
    }
}

TEST(Posting, TheCommandAppliesByPageAndSendsTheStepKeys) {
    // Enabled and keys are separate answers. On the article list the command applies but has no
    // step keys, as the dialog supplies them later. Inside an article a "q" precedes the reply key
    // "r", at the article's end the "r" goes alone, and on Maple three more line ends follow in
    // both places.
    struct Case {
        int state, subState, siteType;
        bool enabled;
        std::string keys;
    } cases[] = {
        {PageList, SubBoardArticles, SiteFireBird, true, ""},  // the dialog's
        {PageList, SubBoardList, SiteFireBird, false, ""},
        {PageArticle, SubNone, SiteFireBird, true, "qr\n"},
        {PageArticle, SubLastPage, SiteMaple, true, "qr\n\n\n\n"},
        {PageArticleEnd, SubEndPager, SiteKBS, true, "r\n"},
        {PageArticleEnd, SubEndGPrompt, SiteMaple, true, "r\n\n\n\n"},
        {PageArticleEnd, SubEndDigest, SiteFireBird, false, ""},
        {PageEditor, SubNone, SiteFireBird, true, "\x17\n"},
        {PageMenu, SubNone, SiteFireBird, false, ""},
        {PageNone, SubNone, SiteFireBird, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PostArticleEnabled(c.state, c.subState), c.enabled)
            << c.state << "/" << c.subState;
        EXPECT_EQ(PostStepKeys(c.state, c.subState, c.siteType), c.keys)
            << c.state << "/" << c.subState;
    }
}

TEST(Posting, F5OnABoardListTypesTheNewPostAndInTheEditorPublishes) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    const std::size_t before = f.host.Received().size();
    bool filled = false;
    // PostArticle does not return while its modal dialog is open. The timer is started beforehand
    // so that it fires inside the dialog's own event loop and can fill in and accept it from
    // there.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<CPostDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->TitleEdit()->setText("test");
        filled = true;
        dialog->accept();
    });
    PostArticle(*f.view, nullptr);
    // Checked before the keys, so a dialog that never opened is reported as such and not as
    // missing bytes.
    ASSERT_TRUE(filled);
    // The tail is the signature answer "x" and the closing empty line, the same keys the dialogue
    // table expects for FireBird without a signature.
    ASSERT_TRUE(f.HostReceivedEnd("x\n\n"));
    EXPECT_EQ(f.host.Received().substr(before), "\x10"
                                                "test\n"
                                                "x\n"
                                                "\n");
    // The host is in its editor now and ours popped up: F5 publishes its text.
    ASSERT_TRUE(
        WaitFor([&] { return f.view->PageState() == PageEditor && f.EditorShown(); }, 10000));
    f.Editor()->Edit()->setPlainText("hi");
    const std::size_t typed = f.host.Received().size();
    // The same command now finds the editor open and publishes its text instead of asking for a
    // title.
    PostArticle(*f.view, nullptr);
    ASSERT_TRUE(f.HostReceivedEnd("\x18"));
    EXPECT_EQ(f.host.Received().substr(typed), "hi\n\x18");
    // With the editor closed, F5 in the host editor sends Ctrl-W and a line end.
    f.Key("E");  // back into the host editor from its save prompt
    ASSERT_TRUE(f.HostReceivedEnd("E"));
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageEditor; }, 10000));
    // Hiding the editor is what changes the outcome: the page is still the host's editor, but with
    // no dialog open the command falls back to the step keys for that page.
    f.Editor()->reject();
    const std::size_t closed = f.host.Received().size();
    PostArticle(*f.view, nullptr);
    ASSERT_TRUE(f.HostReceivedEnd("\x17\n"));
    EXPECT_EQ(f.host.Received().substr(closed), "\x17\n");
}

// A PttBBS-like site takes CR as Enter and ignores a bare LF: the post's category and title
// questions are answered as they come, the title arrives in BIG5, and the pasted text is the
// post's whole text.
TEST(Posting, OnAPttSiteTheTitleAndEveryLineOfThePastedTextArrive) {
    Fixture f;
    if (!f.ConnectPtt()) GTEST_SKIP() << "the test BBS host cannot start";
    // As the dialog blocks PostArticle, the timer has to be armed before the call.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<CPostDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // The title mixes Chinese and plain letters, so a wrong encoding would show up in the
        // bytes the host logs.
        dialog->TitleEdit()->setText(QString::fromUtf8("彩色 ok"));
        dialog->accept();
    });
    PostArticle(*f.view, nullptr);
    const std::optional<std::string> title = f.HostEvent("title");
    ASSERT_TRUE(title) << f.host.Log();
    EXPECT_EQ(*title, Utf8ToBig5("彩色 ok"));
    // Both are awaited before the text is set: the next PostArticle publishes only if our editor
    // is open, and the host must be ready to take the text.
    ASSERT_TRUE(
        WaitFor([&] { return f.view->PageState() == PageEditor && f.EditorShown(); }, 10000));
    // The empty third line would reveal line ends that were doubled or merged, and the Chinese on
    // the fourth checks the conversion to BIG5. There is no line end after the last line, so an
    // extra one in the stored body would be noticed as well.
    const char* const text = "line 1\nline 2\n\nline 4 中文\nline 5\nline 6\nline 7";
    f.Editor()->Edit()->setPlainText(QString::fromUtf8(text));
    PostArticle(*f.view, nullptr);  // publishes: the text, then Ctrl-X
    ASSERT_TRUE(f.HostReceivedEnd("\x18"));
    // Ctrl-X leads to the host's save prompt; this key confirms it, and only then is the body
    // logged.
    f.Key("s");
    const std::optional<std::string> body = f.HostEvent("body");
    ASSERT_TRUE(body) << f.host.Log();
    // Nothing typed ahead of the editor: the post holds the text and only the text.
    EXPECT_EQ(*body, Utf8ToBig5(text));
    // This covers the bytes of the whole session, not just the post: not one bare line feed may
    // have been sent to a site that ignores them.
    EXPECT_EQ(f.host.Received().find('\n'), std::string::npos) << f.host.Received();
}

// A text pasted on a PttBBS-like site's article list is a post: its first line answers the
// title question once the host asks it, the rest goes into the host's editor only once that
// shows, and the editor's save key follows.
TEST(Posting, OnAPttSiteAPastedTextIsPostedQuestionByQuestion) {
    Fixture f;
    if (!f.ConnectPtt()) GTEST_SKIP() << "the test BBS host cannot start";
    // The paste counts as a post because of the page it is made on, so the starting page is
    // confirmed first.
    ASSERT_EQ(f.view->Session().m_status.SubState(), SubBoardArticles);
    const char* const body = "line 1\n\nline 3 中文\nline 4";
    // The first line becomes the title and the line end after it is the border; the body compared
    // at the end starts behind it.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("文章 ok\n") + QString::fromUtf8(body));
    f.view->PasteFromClipboard(false);
    const std::optional<std::string> title = f.HostEvent("title");
    ASSERT_TRUE(title) << f.host.Log();
    EXPECT_EQ(*title, Utf8ToBig5("文章 ok"));
    // Unlike in the test above, no second command publishes the text. The pasted post sends its
    // own save key once the rest has gone into the editor.
    ASSERT_TRUE(f.HostReceivedEnd("\x18")) << f.host.Log();
    // The pop-up option is on in this fixture and the host's editor was open, yet ours has to stay
    // hidden, since the paste writes into the host's editor directly.
    EXPECT_FALSE(f.EditorShown());
    f.Key("s");
    const std::optional<std::string> stored = f.HostEvent("body");
    ASSERT_TRUE(stored) << f.host.Log();
    EXPECT_EQ(*stored, Utf8ToBig5(body));
    EXPECT_EQ(f.host.Received().find('\n'), std::string::npos) << f.host.Received();
}

TEST(Posting, ATitleLongerThan45BytesKeepsTheDialogOpen) {
    CPostDlg dialog;
    // The letters are ASCII, one byte apiece, so 46 characters are 46 bytes, one above the limit.
    // The second half of the test uses exactly 45.
    dialog.TitleEdit()->setText(QString(46, QLatin1Char('t')));
    // The refusal opens a message box that blocks accept(), so a timer closes it from inside. The
    // test for CPostDlg keeps the timer from closing the dialog under test.
    QTimer::singleShot(50, [] {
        if (QWidget* box = QApplication::activeModalWidget(); box && !qobject_cast<CPostDlg*>(box))
            box->close();
    });
    dialog.accept();
    // The result is still its initial 0, so the refused accept() did not finish the dialog and it
    // can be corrected and accepted again.
    EXPECT_EQ(dialog.result(), 0);
    dialog.TitleEdit()->setText(QString(45, QLatin1Char('t')));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Options().title, std::string(45, 't'));
}

TEST(BoardSearch, TheKeysByAuthorOrTitleAndDirection) {
    // Lower-case "a" and "/" search forward, "A" and "?" backward, and two empty fields give no
    // keys at all. For the cut, a long author keeps 97 bytes: one command byte + 97 + the line end
    // makes 99. In the last row these 97 are the "u" and 96 bytes of 0xb0, which is 48 whole
    // double-byte characters.
    struct Case {
        std::string author, title;
        bool forward;
        std::string keys;
    } cases[] = {
        {"abc", "x", true, "aabc\n"},  // the author wins
        {"abc", "", false, "Aabc\n"},
        {"", "x", false, "?x\n"},
        {"", Utf8ToGbk("标题"), true, "/" + Utf8ToGbk("标题") + "\n"},
        {"", "", true, ""},
        {std::string(120, 'u'), "", true, "a" + std::string(97, 'u') + "\n"},  // 99 bytes in all
        // A cut never splits a double-byte character.
        {"u" + std::string(120 / 2 * 2, '\xb0'), "", true, "au" + std::string(96, '\xb0') + "\n"},
    };
    for (const Case& c : cases) {
        const std::string keys = BoardSearchKeys(c.author, c.title, c.forward);
        EXPECT_EQ(keys, c.keys) << c.author.size() << " " << c.title;
        EXPECT_LE(keys.size(), kMaxBoardSearchBytes);
    }
}

// A PttBBS-like site answers its search keys with a filtered list of its own: the search
// reads the list the site shows and moves the site's cursor there with the arrow keys.
TEST(BoardSearch, OnAPttSiteTheSearchWalksTheListWithTheArrowKeys) {
    Fixture f;
    if (!f.ConnectPtt()) GTEST_SKIP() << "the test BBS host cannot start";
    // The cases depend on their order, because a walk starts where the last one left the cursor.
    // Three steps down end on row 6, so the first began on row 3; one step up then gives row 5,
    // and the last case has to stay there.
    struct Case {
        const char* author;
        bool forward;
        int row;  // the screen row of the article found
        std::string keys;
    } cases[] = {
        {"libai", true, 6, "\x1b[B\x1b[B\x1b[B"},
        {"penguin", false, 5, "\x1b[A"},
        {"SYSOP", true, 5, ""},  // none further: nothing moves
    };
    // Declared after the fixture, the dialog is destroyed before the view it was given.
    CSearchDlg dialog(f.view.get());
    for (const Case& c : cases) {
        dialog.AuthorEdit()->setText(QString::fromUtf8(c.author));
        const std::size_t before = f.host.Received().size();
        dialog.SendBoardSearch(c.forward);
        ASSERT_TRUE(WaitFor(
            [&] {
                // The cursor row alone is not enough: in the third case the cursor already stands
                // on the expected row when the search begins, so the end of the walk has to be
                // awaited too.
                return !CBoardSearchWalk::Running(*f.view) &&
                       f.view->Session().m_emu.CursorRow() == c.row;
            },
            10000))
            << c.author << " at row " << f.view->Session().m_emu.CursorRow();
        if (!c.keys.empty()) {
            ASSERT_TRUE(f.HostReceivedEnd(c.keys)) << f.host.Received().substr(before);
        }
        // The exact comparison also shows that no search letter or author name was sent, only
        // arrow keys: ESC [ B moves down and ESC [ A up.
        EXPECT_EQ(f.host.Received().substr(before), c.keys) << c.author;
    }
}

// YTHT answers a title search that finds nothing by drawing its end line again, the cursor
// put back where the search prompt's input ended: the page is still the board's list, so the
// next search and the post dialogue (F5) go on from it.
TEST(BoardSearch, OnYthtASearchThatFindsNothingLeavesTheList) {
    Fixture f;
    if (!f.Connect("ytht", SiteYTHT)) GTEST_SKIP() << "the test BBS host cannot start";
    CSearchDlg dialog(f.view.get());
    dialog.TitleEdit()->setText("nowhere");
    // Rows count from 0, so the bottom line of the screen is the height less one.
    const int last = f.view->Session().m_termHeight - 1;
    // The end line counts as redrawn only when three things hold together: the cursor is on the
    // bottom row, no reply is outstanding, and the row starts with the time label in its first
    // column. The prompt uses the same row, so the cursor position alone would pass too early.
    auto onEndLine = [&] {
        return f.view->Session().m_emu.CursorRow() == last && !f.view->Session().m_replyPending &&
               f.view->Session().m_emu.GetRowText(last).find(Utf8ToGbk("时间:[")) == 0;
    };
    // The backward search runs first. The forward one then starts from the screen a failed search
    // left behind, which is the situation under test.
    for (const bool forward : {false, true}) {
        dialog.SendBoardSearch(forward);
        ASSERT_TRUE(f.HostReceivedEnd(forward ? "/nowhere\n" : "?nowhere\n")) << f.host.Received();
        ASSERT_TRUE(WaitFor(onEndLine, 10000))
            << GbkToUtf8(f.view->Session().m_emu.GetRowText(last));
        // The page must still be known as the article list, or the post command further down would
        // not apply.
        EXPECT_EQ(f.view->PageState(), PageList) << forward;
        EXPECT_EQ(f.view->Session().m_status.SubState(), SubBoardArticles) << forward;
    }
    const std::size_t before = f.host.Received().size();
    bool filled = false;
    QTimer::singleShot(50, [&] {
        auto* post = qobject_cast<CPostDlg*>(QApplication::activeModalWidget());
        if (!post) return;
        post->TitleEdit()->setText("test");
        filled = true;
        post->accept();
    });
    PostArticle(*f.view, nullptr);
    EXPECT_TRUE(filled) << "F5 gave no title dialog";
    ASSERT_TRUE(f.HostReceivedEnd("l\n\n"));
    // The keys match the YTHT form without signature or attachment and with replies allowed: "l",
    // then the empty line. An unfinished search prompt would have taken these keys for itself.
    EXPECT_EQ(f.host.Received().substr(before), "\x10test\nl\n\n");
}

TEST(BoardSearch, SendsOnTheBoardListOnlyAndOutlivesItsSession) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    // The dialog lives on the heap and the test deletes it at the end. That works only as long as
    // destroying the view does not delete the dialog with it.
    auto* dialog = new CSearchDlg(f.view.get());
    dialog->show();
    dialog->AuthorEdit()->setText("abc");
    dialog->TitleEdit()->setText("x");
    dialog->SendBoardSearch(true);
    ASSERT_TRUE(f.HostReceivedEnd("aabc\n"));
    // Enter opened an article: a search there sends nothing.
    ASSERT_TRUE(WaitFor([&] { return f.view->PageState() == PageArticle; }, 10000));
    // The pending reply is cleared by hand, so that the article page is what holds the search back
    // and not an outstanding answer.
    f.view->Session().m_replyPending = 0;
    const std::size_t before = f.host.Received().size();
    dialog->SendBoardSearch(false);
    SettleWithoutExpecting(200);
    EXPECT_EQ(f.host.Received().size(), before);
    // The session window goes first: the dialog notices and does nothing.
    f.view.reset();
    // The view is already destroyed here. The call must return without touching it, which a plain
    // pointer kept by the dialog could not ensure.
    dialog->SendBoardSearch(true);
    delete dialog;
}

TEST(BoardCommands, EnableRulesAndKeysByPageAndSiteKind) {
    // The keys do not depend on whether the command is enabled: several disabled rows still list
    // theirs, so callers have to ask both functions. The same-topic keys for KBS are two literals
    // because "\x072" would be read as a single escape, losing the digit 2.
    struct Case {
        int id;
        bool live;
        int state, subState, siteType;
        bool enabled;
        std::string keys;
    } cases[] = {
        {kCmdEnterDigest, true, PageList, SubBoardArticles, SiteFireBird, true, "x"},
        {kCmdEnterDigest, false, PageList, SubBoardArticles, SiteFireBird, false, "x"},
        {kCmdEnterDigest, true, PageList, SubBoardList, SiteFireBird, false, "x"},
        {kCmdSelectRead, true, PageList, SubBoardArticles, SiteKBS, true, "\x07"},
        {kCmdSameTopic, true, PageList, SubBoardArticles, SiteKBS, true,
         "\x07"
         "2\n"},
        {kCmdSameTopic, true, PageList, SubBoardArticles, SiteMaple, true, "\x14"},
        {kCmdSameTopic, true, PageArticle, SubNone, SiteMaple, false, "\x14"},
        {kCmdTopTen, true, PageList, SubBoardArticles, SiteFireBird, true, "H"},
        {kCmdTopTen, true, PageList, SubBoardList, SiteYTHT, true, "\t"},
        {kCmdTopTen, true, PageList, SubBoardArticles, SiteYTHT, false, "\t"},
        {kCmdTopTen, true, PageList, SubDigest, SiteFireBird, false, ""},
        {kCmdMarkAllRead, true, PageList, SubBoardList, SiteFireBird, true, "\r  cq"},
        {kCmdMarkAllRead, true, PageList, SubBoardArticles, SiteKBS, true, "f"},
        {kCmdMarkAllRead, true, PageList, SubBoardArticles, SiteYTHT, true, "ff"},
        {kCmdMarkAllRead, true, PageMenu, SubNone, SiteFireBird, false, ""},
        {kCmdQuickPaste, true, PageList, SubBoardArticles, SiteFireBird, true, ""},
        {kCmdQuickPaste, true, PageEditor, SubNone, SiteFireBird, false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsBoardCommand(c.id));
        EXPECT_EQ(BoardCommandEnabled(c.id, c.live, c.state, c.subState, c.siteType), c.enabled)
            << c.id << " " << c.state << "/" << c.subState << " kind " << c.siteType;
        // The enter key is an argument because some key strings contain it: marking all as read on
        // a FireBird board list begins with it.
        EXPECT_EQ(BoardCommandKeys(c.id, c.state, c.subState, c.siteType, '\r'), c.keys) << c.id;
    }
    // An id outside the set must be turned down, so that other commands are not taken for board
    // commands.
    EXPECT_FALSE(IsBoardCommand(32820));
}

TEST(BoardCommands, TheDigestKeyReachesTheHostFromTheBoardList) {
    Fixture f;
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    RunBoardCommand(*f.view, kCmdEnterDigest);
    EXPECT_TRUE(f.HostReceivedEnd("x"));
}

TEST(MessageHistory, OnlyLogsInTheUsersOwnFolderOpen) {
    Fixture f;
    // The folder is given with a trailing slash, so the paths below are formed by plain
    // concatenation.
    const std::string user = (f.root / "user").string() + "/";
    fs::create_directories(f.root / "other");
    // The link sits inside the user's folder but leads to its sibling, so a path through it looks
    // inside as text and lies outside on disk.
    fs::create_symlink(f.root / "other", f.root / "user" / "link");
    // None of the files named here is created, and neither are "sub", "USER" and "user2"; the
    // answer must not depend on the file being there. "USER" shows that case counts, and "user2"
    // that sharing the first letters of the folder name is not enough.
    struct Case {
        std::string path;
        bool inside;
    } cases[] = {
        {user + "a.msg", true},
        {user + "sub/b.msg", true},
        {user + "../other/c.msg", false},  // passes a plain prefix test
        {user + "link/d.msg", false},      // a link out of the folder
        {(f.root / "USER" / "e.msg").string(), false},
        {(f.root / "user2" / "f.msg").string(), false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsFileInsideFolder(c.path, user), c.inside) << c.path;
    // An empty folder name must contain nothing; as a text prefix it would match any path.
    EXPECT_FALSE(IsFileInsideFolder(user + "a.msg", ""));
}

namespace {

// The web server and the host-name fragments of the upload site for one test.
struct UploadSite {
    // Copied before the constructor body changes the settings and restored by the destructor, so a
    // failed assertion that leaves the test early still puts them back.
    WebSettings saved = g_webSettings;
    explicit UploadSite(const std::string& server) {
        g_webSettings.uploadServer = server;
        // The entries are fragments, not whole names: "bbs.up." has to match the host
        // "bbs.up.example" and "kbs." the host "kbs.example".
        g_webSettings.uploadSites[0] = "127.0.0.1";
        g_webSettings.uploadSites[1] = "bbs.up.";
        g_webSettings.uploadKbsSite = "kbs.";
    }
    ~UploadSite() { g_webSettings = saved; }
};

std::string WriteFile(const fs::path& path, std::size_t bytes) {
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before its path is returned.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    return path.string();
}

QString LastStatus(const CPostDlg& dialog) {
    const QListWidget* list = dialog.StatusList();
    // An empty list gives an empty string, so a test may poll this before the first status line
    // exists.
    return list->count() ? list->item(list->count() - 1)->text() : QString();
}

QStringList StatusLines(const CPostDlg& dialog) {
    QStringList lines;
    for (int i = 0; i < dialog.StatusList()->count(); ++i)
        lines << dialog.StatusList()->item(i)->text();
    return lines;
}

}  // namespace

TEST(UploadPanel, OfferedOnTheUploadSiteAndAsksForWhatIsMissing) {
    UploadSite site("http://127.0.0.1:1");
    // The upload panel and the attachment box belong to different kinds of site, and the last row
    // checks a host that gets neither.
    const struct {
        const char* site;
        bool panel, attach;
    } sites[] = {{"127.0.0.1", true, false},
                 {"bbs.up.example", true, false},
                 {"kbs.example", false, true},
                 {"other", false, false}};
    for (const auto& c : sites) {
        CPostDlg dialog;
        dialog.SetUploadFields({c.site, "Test", "user", "pw"}, false);
        dialog.show();
        EXPECT_EQ(dialog.PanelButton()->isVisible(), c.panel) << c.site;
        EXPECT_EQ(dialog.Panel()->isVisible(), c.panel) << c.site;
        EXPECT_EQ(dialog.AttachBox()->isVisible(), c.attach) << c.site;
        dialog.close();
        EXPECT_EQ(dialog.isVisible(), c.panel) << c.site;  // the close box only closes elsewhere
        // The rest of the loop folds the panel in with its button, which only hosts with a panel
        // have.
        if (!c.panel) continue;
        EXPECT_EQ(dialog.PanelButton()->text(), QString::fromUtf8("上传附件 <<"));
        dialog.PanelButton()->click();
        EXPECT_FALSE(dialog.Panel()->isVisible());
        EXPECT_EQ(dialog.PanelButton()->text(), QString::fromUtf8("上传附件 >>"));
        EXPECT_TRUE(dialog.PanelClosed());
    }

    // The first three rows leave one field empty and the last has a keep time just above the upper
    // limit of 999, so the message names the one thing that is wrong. The file need not exist,
    // because the fields are checked before it would be read.
    const struct {
        const char* user;
        const char* password;
        const char* file;
        const char* days;
        const char* message;
    } missing[] = {
        {"", "pw", "/x.jpg", "30", "请填写用户名！"},
        {"user", "", "/x.jpg", "30", "请填写密码！"},
        {"user", "pw", "", "30", "请选择要上传的本地文件！"},
        {"user", "pw", "/x.jpg", "1000", "请输入一个介于 1 和 999 之间的整数。"},
    };
    for (const auto& c : missing) {
        CPostDlg dialog;
        dialog.SetUploadFields({"127.0.0.1", "Test", c.user, c.password}, false);
        QString told;
        dialog.m_tell = [&](const QString& text) { told = text; };
        dialog.LocalFileEdit()->setText(QString::fromUtf8(c.file));
        dialog.KeepDaysEdit()->setText(c.days);
        dialog.UploadButton()->click();
        EXPECT_EQ(told, QString::fromUtf8(c.message));
        // The refusal must come before the run begins, not end a run already under way.
        EXPECT_FALSE(dialog.UploadRunning());
    }
}

TEST(UploadPanel, F5UploadsAFileAndItsAddressEndsUpInTheEditor) {
    BbsWebServer server;
    ASSERT_TRUE(server.Up());
    Fixture f;
    UploadSite site(server.Base());
    if (!f.Connect("firebird", SiteFireBird)) GTEST_SKIP() << "the test BBS host cannot start";
    // User and password are set on the open session's site record; the dialog is expected to take
    // its user field from there, which the test reads back below.
    SetFieldText(f.view->Session().m_site.m_user, "user");
    SetFieldText(f.view->Session().m_site.m_password, "pw");
    const std::string path = WriteFile(f.root / "pic.jpg", 10000);
    const std::size_t before = f.host.Received().size();
    QStringList lines;
    QString user;
    bool uploaded = false;
    // This runs inside the event loop of the dialog that PostArticle opens. The upload is waited
    // for in the same handler, as accepting the dialog ends its life.
    QTimer::singleShot(50, [&] {
        auto* dialog = qobject_cast<CPostDlg*>(QApplication::activeModalWidget());
        if (!dialog) return;
        user = dialog->UserEdit()->text();
        dialog->LocalFileEdit()->setText(QString::fromStdString(path));
        dialog->TitleEdit()->setText("test");
        dialog->UploadButton()->click();
        // The log-out message is the last status of a run, so seeing it means that the upload and
        // its follow-up requests are finished.
        uploaded =
            WaitFor([&] { return LastStatus(*dialog) == QString::fromUtf8("成功注销！"); }, 20000);
        // The lines are copied while the dialog still exists; the checks below run after
        // PostArticle has returned.
        lines = StatusLines(*dialog);
        dialog->accept();
    });
    PostArticle(*f.view, nullptr);
    ASSERT_TRUE(uploaded) << lines.join("|").toStdString();
    EXPECT_EQ(user, "user");
    // The progress lines of the run shared one line of the list.
    EXPECT_EQ(lines.filter(QString::fromUtf8("上传进度")),
              QStringList{QString::fromUtf8("上传进度：100%")});
    EXPECT_EQ(lines.first(), QString::fromUtf8("就绪"));
    // An exact count, so a repeated or dropped request is noticed even when the status lines look
    // right.
    EXPECT_EQ(server.RequestLines().size(), 4u);
    ASSERT_TRUE(f.HostReceivedEnd("x\n\n"));
    EXPECT_EQ(f.host.Received().substr(before), "\x10"
                                                "test\n"
                                                "x\n"
                                                "\n");
    ASSERT_NE(f.Editor(), nullptr);
    const std::string tail = Utf8ToGbk("\n\n附件链接：\nhttp://127.0.0.1/file/M.1.A\n");
    // The length is asserted first because the subtraction in the next line is unsigned and would
    // wrap on a shorter text.
    ASSERT_GE(f.Editor()->m_text.size(), tail.size());
    // The link waits at the end of the editor's held GBK text, even though the host's editor has
    // not been awaited in this test.
    EXPECT_EQ(f.Editor()->m_text.substr(f.Editor()->m_text.size() - tail.size()), tail);
}

TEST(UploadPanel, StopMidUploadAndClosingWhileLoggedInBothLogOut) {
    BbsWebServer server({"--slow-upload"});
    ASSERT_TRUE(server.Up());
    // No connection is made here; the fixture supplies the temporary folder for the two files.
    Fixture f;
    UploadSite site(server.Base());
    CPostDlg dialog;
    dialog.SetUploadFields({"127.0.0.1", "Test", "user", "pw"}, false);
    dialog.show();
    // Larger than what the socket buffers of both ends take in before the slow server reads.
    dialog.LocalFileEdit()->setText(
        QString::fromStdString(WriteFile(f.root / "big.bin", 24 << 20)));
    dialog.UploadButton()->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            // Both signs are needed: the changed caption shows that a run has started, and the
            // progress line that data is already on its way, so the stop really falls into the
            // middle of the transfer.
            return dialog.UploadButton()->text() == QString::fromUtf8("停止(&T)") &&
                   LastStatus(dialog).startsWith(QString::fromUtf8("上传进度"));
        },
        20000));
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QElapsedTimer clock;
    clock.start();
    // The same button now stops the run. The click returns only when the run has ended and the
    // log-out is done, which is why the following lines check without waiting.
    dialog.UploadButton()->click();
    // The server reads slowly, so a stop that waited for the remaining data would exceed this
    // bound.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(dialog.UploadRunning());
    EXPECT_EQ(dialog.UploadButton()->text(), QString::fromUtf8("上传(&U)"));
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(LastStatus(dialog), QString::fromUtf8("成功注销！"));
    EXPECT_EQ(server.RequestLines().back(), "GET /cgi-bin/bbslogout HTTP/1.1");

    // Staying logged in, the run ends without a log-out; closing the dialog logs out.
    dialog.ContinuousBox()->setChecked(true);
    dialog.LocalFileEdit()->setText(QString::fromStdString(WriteFile(f.root / "small.jpg", 100)));
    dialog.UploadButton()->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            // With the log-out left out, the run ends on the file's address as its last status
            // line.
            return !dialog.UploadRunning() && LastStatus(dialog) == "http://127.0.0.1/file/M.1.A";
        },
        20000));
    EXPECT_EQ(server.RequestLines().back(), "GET /cgi-bin/bbsupok?file=M.1.A HTTP/1.1");
    dialog.reject();
    // Closing the dialog sends the log-out that was put off, and the request has already reached
    // the server when reject() returns.
    EXPECT_EQ(server.RequestLines().back(), "GET /cgi-bin/bbslogout HTTP/1.1");
    // Only the finished upload left a link; the one stopped half-way added none.
    EXPECT_EQ(dialog.Links(), "http://127.0.0.1/file/M.1.A\n");
}

TEST(UploadPage, TheAddressGoesToTheBrowserAndDoneSendsOneLineFeed) {
    Fixture f;
    // The setting is stored under the name Connect gives the site and is written before
    // connecting, so that it is there when the upload page appears.
    WriteSiteIniString("testbbs", "HttpUpload", "1");
    std::vector<std::string> opened;
    const auto savedStart = g_linkHooks.startProgram;
    // The hook records the call and reports success instead of starting a real browser.
    g_linkHooks.startProgram = [&](const std::string& program,
                                   const std::vector<std::string>& args) {
        opened.push_back(program + " " + (args.empty() ? "" : args[0]));
        return true;
    };
    CVexalView::s_showUploadAttDlg = ShowUploadAttDlg;
    // A failed connection is only remembered here. The skip and the assertions come after both
    // hooks are restored, since leaving the test earlier would leave startProgram pointing at a
    // lambda with dangling references.
    const bool connected = f.Connect("firebird", SiteFireBird, "upload");
    CUploadAttDlg* dialog = nullptr;
    const bool shown = connected && WaitFor(
                                        [&] {
                                            // The view creates the dialog itself, so the test
                                            // looks it up among the view's children.
                                            dialog = f.view->findChild<CUploadAttDlg*>();
                                            return dialog && dialog->isVisible();
                                        },
                                        10000);
    CVexalView::s_showUploadAttDlg = nullptr;
    g_linkHooks.startProgram = savedStart;
    if (!connected) GTEST_SKIP() << "the test BBS host cannot start";
    ASSERT_TRUE(shown);
    ASSERT_EQ(opened.size(), 1u);
    // rfind with position 0 matches only at the start of the string, so this is a prefix test; the
    // board name behind it is left open.
    EXPECT_EQ(opened[0].rfind("xdg-open http://127.0.0.1/upload?board=", 0), 0u) << opened[0];
    const std::size_t before = f.host.Received().size();
    dialog->accept();
    ASSERT_TRUE(f.HostReceivedEnd("\n"));
    EXPECT_EQ(f.host.Received().substr(before), "\n");
}

TEST(UploadPage, OnlyAWholeWebAddressIsOpened) {
    // A null address means the row must be refused. Blanks around an address are trimmed, but one
    // inside it, another scheme, a scheme with no host or plain text leaves nothing to open.
    const struct {
        const char* row;
        const char* address;
    } rows[] = {
        {"  http://bbs.example/upload?board=Test   ", "http://bbs.example/upload?board=Test"},
        {"https://bbs.example/", "https://bbs.example/"},
        {"http://bbs.example/a b", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"http://", nullptr},
        {"请按回车继续", nullptr},
        {"", nullptr},
    };
    for (const auto& c : rows) {
        const std::optional<std::string> address = UploadPageAddress(Utf8ToGbk(c.row));
        EXPECT_EQ(address.has_value(), c.address != nullptr) << c.row;
        // The first check does not stop the loop when it fails, so both sides are tested before
        // they are compared.
        if (address && c.address) {
            EXPECT_EQ(*address, c.address);
        }
    }
}

// The walk over a Maple site's list reads the rows as PttBBS and DreamBBS draw them.
TEST(BoardSearch, AWalkReadsTheMapleRowsAndPicksItsMove) {
    // The rows differ where the parser must cope: a cursor mark in front of one of them, "+" or
    // "M" after the number, and double-byte titles. Together they form a page with articles 1 to
    // 4, which the walk cases below refer to by number.
    const char* const pttRows[] = {
        "      1 +   2/02 alice01      □ Walk 01 水中有石",
        ">     2 +   3/03 bob02        □ Walk 02 日出月落",
        "      3 +   4/04 carol03      □ Walk 03 天大地大",
        "      4 M   5/05 alice01      □ Walk 04 人山人海",
    };
    std::vector<ArticleListEntry> page;
    for (const char* row : pttRows) {
        ArticleListEntry e;
        ASSERT_TRUE(e.ParseMaple(Utf8ToGbk(row))) << row;
        page.push_back(e);
    }
    ArticleListEntry dream;
    ASSERT_TRUE(dream.ParseMaple(Utf8ToGbk(">   32 +   11/06 bob02        ◇ Walk 32 日出月落")));
    EXPECT_EQ(dream.number, 32);
    EXPECT_STREQ(dream.author, "bob02");
    // from is the article under the cursor, and reached the last number seen before a page turn, 0
    // when there was none. full tells whether the page is filled, so that more may follow. With a
    // full page and no match the move is Turn with the page's last number, 4; if reached is
    // already 4, the turn brought nothing new and the walk stops.
    struct Case {
        const char* author;
        const char* title;
        bool forward, full;
        int from, reached;
        WalkMove::Kind kind;
        int number;
    } cases[] = {
        {"alice01", "", true, true, 2, 0, WalkMove::Found, 4},
        {"ALICE01", "", false, true, 4, 0, WalkMove::Found, 1},  // any case
        {"alice0", "", true, true, 1, 0, WalkMove::Turn, 4},     // the whole name only
        {"bob02", "", true, false, 2, 0, WalkMove::Stop, 0},     // the last page
        {"bob02", "", true, true, 2, 4, WalkMove::Stop, 0},      // a turn showed nothing new
        {"", "天大地大", true, true, 1, 0, WalkMove::Found, 3},
        {"", "walk 0", false, true, 3, 0, WalkMove::Found, 2},
        {"", "人山人海", false, true, 4, 0, WalkMove::Stop, 0},  // the first page
    };
    for (const Case& c : cases) {
        const BoardSearchQuery query{Utf8ToGbk(c.author), Utf8ToGbk(c.title), c.forward};
        // The starting article itself is not considered. Forward from 2, "alice01" skips to 4;
        // backward from 4, the title that only article 4 has finds nothing, and as the page begins
        // with number 1 the walk stops there.
        const WalkMove move = NextWalkMove(page, c.full, c.from, c.reached, query);
        EXPECT_EQ(move.kind, c.kind) << c.author << c.title << " from " << c.from;
        EXPECT_EQ(move.number, c.number) << c.author << c.title << " from " << c.from;
    }
}
