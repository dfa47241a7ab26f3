// The real view under the mouse against a loopback host that records every byte: clicks on
// board rows, hints and the editor, selections over Chinese text, copies through the
// clipboard, pastes with re-flow and as a forwarded article, links and the overlay layer.
#include "session/core/Charset.h"
#include "session/core/LinkOpen.h"
#include "session/core/Options.h"
#include "session/view/VexalView.h"
#include "session/core/StatusText.h"
#include "session/core/TextHelpers.h"

#include "../view/BbsHostSession.h"
#include "../view/ViewTestUtil.h"
#include "tests/lib/WholeFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace {

std::string Dump(int kind, const char* name) {
    return ReadWholeFile(std::string(VEXAL_TEST_DATA) + "/bbs/screens/k" + std::to_string(kind) +
                         "_" + name + ".ans");
}

// The client point inside a cell of the view (its left part).
QPoint CellPoint(const CVexalView& view, int column, int row) {
    const int half = view.Metrics().cellWidth / 2;
    return QPoint(view.Origin().x + column * half + 1,
                  view.Origin().y + row * view.Metrics().lineHeight + 2);
}

struct Session {
    LoopbackHost host;
    std::unique_ptr<CVexalView> view;

    explicit Session(int kind = 1) {
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), kind);
        SetFieldText(site.m_name, "mouse");
        site.m_siteType = static_cast<std::uint8_t>(kind);
        view = std::make_unique<CVexalView>(site);
        view->resize(640, 384);
        view->show();
        view->Connect();
    }
    bool Open(const std::string& screen) {
        if (!host.WaitClient()) return false;
        host.Write(screen);
        if (!WaitFor([&] {
                return view->Session().m_connected != 0 && TookEverything(view->Session(), host);
            }))
            return false;
        host.TakeFor(20);  // negotiation answers
        return true;
    }
    // The client point inside a cell (its left part), and a cell boundary.
    QPoint Cell(int column, int row) const { return CellPoint(*view, column, row); }
    QPoint Boundary(int column, int row) const { return Cell(column, row) - QPoint(1, 0); }
    std::string Click(int column, int row) {
        QTest::mouseMove(view.get(), Cell(column, row));
        QTest::mouseClick(view.get(), Qt::LeftButton, Qt::NoModifier, Cell(column, row));
        return host.TakeFor(80);
    }
    void Drag(QPoint from, QPoint to) {
        QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &press);
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &release);
    }
};

// Picks an item of the view's context menu by its mnemonic, as the user does: the right button
// opens the menu, the key picks the item.
void ChooseFromContextMenu(CVexalView* view, QPoint at, Qt::Key mnemonic) {
    QTimer picker;
    picker.setInterval(10);
    QObject::connect(&picker, &QTimer::timeout, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            picker.stop();
            QTest::keyClick(menu, mnemonic);
        }
    });
    picker.start();
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, at);  // the release opens it
}

bool ValidGbk(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = std::uint8_t(text[i]);
        if (c < 0x80) continue;
        if (c < 0x81 || c > 0xFE || i + 1 >= text.size()) return false;
        ++i;
    }
    return true;
}

const std::string kMarkerToRow5 = "\x1b[4;1H \x1b[6;1H>";

}  // namespace

TEST(ViewMouse, ClicksSendTheHotAreaKeys) {
    struct Case {
        const char* what;
        const char* screen;
        std::string extra;
        int column, row;
        std::string bytes;
    };
    const Case cases[] = {
        {"board row 7, marker on row 5", "articles", kMarkerToRow5, 40, 7, "\x1b[B\x1b[B\r"},
        {"[Ctrl-P] hint", "articles", "", 46, 1, "\x10"},
        {"editor, two rows down at column 10", "editor", "\x1b[5;1H", 10, 6,
         "\x01\x1b[B\x1b[B\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C"},
        {"menu item (B)oards", "menu", "", 10, 5, "B\r"},
    };
    for (const Case& c : cases) {
        Session s;
        ASSERT_TRUE(s.Open(Dump(1, c.screen) + c.extra)) << c.what;
        std::string want = c.bytes;  // "\r" stands for the site's Enter
        for (char& ch : want)
            if (ch == '\r') ch = s.view->Session().m_enterKey[0];
        EXPECT_EQ(s.Click(c.column, c.row), want) << c.what << " state " << s.view->PageState();
    }
    // Maple's chat room leaves with "/bye".
    Session maple(2);
    ASSERT_TRUE(maple.Open(Dump(2, "chat")));
    EXPECT_EQ(maple.Click(3, 10), "/bye\n\n");
}

// A PttBBS-like site takes CR as Enter and ignores a bare LF: the line ends inside a hot area's
// keys are the site's Enter, as a key press sends it.
TEST(ViewMouse, HotAreaKeysEndTheirLinesWithTheSitesEnter) {
    BbsHost host;
    if (!host.Start("maple", {"--ptt", "--no-login", "--start", "talk"}))
        GTEST_SKIP() << "the test BBS host cannot start";
    CVexalView view(PttSite(host.Port()));
    view.resize(640, 384);
    view.show();
    view.Connect();
    ASSERT_TRUE(WaitFor([&] { return view.PageState() == PageTalk; }, 15000));
    const std::size_t before = host.Received().size();
    QTest::mouseMove(&view, CellPoint(view, 3, 5));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, CellPoint(view, 3, 5));
    ASSERT_TRUE(WaitFor([&] { return host.Received().size() >= before + 4; }, 5000))
        << host.Received();
    EXPECT_EQ(host.Received().substr(before), "\x03\x03\r\r");
}

TEST(ViewMouse, WheelSendsCursorPageAndArticleKeys) {
    Session s;
    ASSERT_TRUE(s.Open(Dump(1, "article")));
    ASSERT_EQ(s.view->PageState(), 3);
    auto wheel = [&](int column, int delta, Qt::KeyboardModifiers mods) {
        const QPoint at = s.Cell(column, 10);
        QWheelEvent e(at, s.view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(s.view.get(), &e);
        return s.host.TakeFor(60);
    };
    EXPECT_EQ(wheel(78, -120, Qt::NoModifier), "n");
    EXPECT_EQ(wheel(78, 120, Qt::NoModifier), "l");
    EXPECT_EQ(wheel(30, -240, Qt::NoModifier), "\x1b[B\x1b[B");
    EXPECT_EQ(wheel(30, 120, Qt::ControlModifier), "\x1b[5~");
}

TEST(ViewMouse, SelectionsOverChineseCutNoCharacterInHalf) {
    Session s;
    const std::string han = Utf8ToGbk("中文测试一二三四五六");
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1H" + han + "\x1b[4;1H" + han + "\x1b[5;1Hab" + han));
    g_options.SelAntiHalf = true;
    // Stream: from the second half of a character to the first half of another.
    g_options.SelectRect = false;
    s.Drag(s.Boundary(3, 2), s.Boundary(9, 2));
    EXPECT_EQ(s.view->Selection().Span().left, 2);
    EXPECT_EQ(s.view->Selection().Span().right, 10);
    std::string text = s.view->CopyText();
    EXPECT_TRUE(ValidGbk(text));
    EXPECT_EQ(GbkToUtf8(text), "文测试一");
    // Block: the left edge falls on second halves in two of three rows and moves left.
    g_options.SelectRect = true;
    s.Drag(s.Boundary(3, 2), s.Boundary(9, 4));
    EXPECT_EQ(s.view->Selection().Span().left, 2);
    text = s.view->CopyText();
    EXPECT_TRUE(ValidGbk(text.substr(0, text.find('\r')))) << text;
    EXPECT_EQ(GbkToUtf8(text.substr(0, text.find('\r'))), "文测试一");
    g_options.SelectRect = false;
    // The copy reaches the clipboard as Unicode.
    s.Drag(s.Boundary(0, 2), s.Boundary(4, 2));
    s.view->OnCommand(ID_EDIT_COPY);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("中文"));
}

// Desktop text ends its lines with LF: both copies of the context menu give it that way, in the
// Unicode form and in the program's own code page alike.
TEST(ViewMouse, CopiesGiveTheDesktopItsLineEnds) {
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1H\x1b[1;31mred\x1b[m one\x1b[4;1Htwo"));
    const bool rect = g_options.SelectRect, unicode = g_options.CopyUnicode,
               ansi = g_options.AnsiCP;
    g_options.SelectRect = true;
    g_options.AnsiCP = false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const bool copyUnicode : {true, false}) {
        g_options.CopyUnicode = copyUnicode;
        s.Drag(s.Boundary(0, 2), s.Boundary(7, 3));
        ChooseFromContextMenu(s.view.get(), s.Cell(3, 3), Qt::Key_C);  // 文本复制(&C)
        EXPECT_EQ(clipboard->text(), QStringLiteral("red one\ntwo")) << copyUnicode;
        if (!copyUnicode) {
            EXPECT_EQ(clipboard->mimeData()->data(QStringLiteral("text/plain;charset=GBK")),
                      QByteArray("red one\ntwo"));
        }
        s.Drag(s.Boundary(0, 2), s.Boundary(7, 3));
        ChooseFromContextMenu(s.view.get(), s.Cell(3, 3), Qt::Key_A);  // &ANSI 彩色复制
        const QString coloured = clipboard->text();
        EXPECT_TRUE(coloured.contains(QStringLiteral("\x1b[")) && coloured.contains('\n'))
            << coloured.toStdString();
        EXPECT_FALSE(coloured.contains('\r')) << coloured.toStdString();
    }
    g_options.SelectRect = rect;
    g_options.CopyUnicode = unicode;
    g_options.AnsiCP = ansi;
}

TEST(ViewMouse, PasteInTheEditorIsReflowed) {
    // A 60-column terminal: lines of 78 are longer than the screen, so the text is re-flowed.
    const int width = g_options.TermWidth;
    g_options.TermWidth = 60;
    Session s;
    g_options.TermWidth = width;
    ASSERT_EQ(s.view->Session().m_termWidth, 60);
    ASSERT_TRUE(s.Open(Dump(1, "editor") + "\x1b[5;1H"));
    ASSERT_EQ(s.view->PageState(), 7);
    const char enter = s.view->Session().m_enterKey[0];
    const auto textEndingLinesWith = [](const char* lineEnd) {
        std::string text;
        for (int i = 0; i < 30; ++i) {
            std::string line;
            for (int k = 0; k < 39; ++k) line += Utf8ToGbk(k % 2 ? "文" : "中");
            text += line + lineEnd;
        }
        return text;
    };
    const std::string text = textEndingLinesWith("\n");
    g_options.AutoWarp = true;
    g_options.WarpAlwaysAsk = false;
    g_options.WarpNumber = 40;
    g_options.AnsiCP = false;
    // Desktop text (LF), text from the other platform (CR LF) and old Mac text (CR) are one paste.
    std::string sent;
    for (const char* lineEnd : {"\n", "\r\n", "\r"}) {
        QGuiApplication::clipboard()->setText(GbkToQString(textEndingLinesWith(lineEnd)));
        ChooseFromContextMenu(s.view.get(), s.Cell(30, 10), Qt::Key_V);  // 文本粘贴(Ctrl+&V)
        std::string got = s.host.Take(30 * 78, 3000);
        got += s.host.TakeFor(60);
        if (sent.empty())
            sent = got;
        else
            EXPECT_EQ(got, sent) << "lines ending in " << EscapeControlText(lineEnd);
    }
    EXPECT_TRUE(ValidGbk(sent));
    std::size_t start = 0, lines = 0;
    for (std::size_t at = sent.find(enter); at != std::string::npos; at = sent.find(enter, start)) {
        EXPECT_LE(at - start, 41u);
        start = at + 1;
        ++lines;
    }
    EXPECT_GE(lines, 57u);  // 2340 bytes at 40 or 41
    // The setting over 255 is stored as 255, never as the terminal width.
    g_options.WarpNumber = 300;
    s.view->ReflowText(text);
    s.host.TakeFor(40);
    EXPECT_EQ(g_options.WarpNumber, 255);
    g_options.WarpNumber = 76;
}

// Two lines wider than the screen, outside the editor: the large-paste question comes first.
// The host hanging up while it is up closes the window (no close report), the question with
// it; else the window's own buttons answer it. Each happens from the event loop that runs while
// the question is up.
TEST(ViewMouse, LargePasteAsksFirstAndTheWindowMayCloseUnderTheQuestion) {
    const VexalOptions saved = g_options;
    g_options.PasteConfirm = true;
    g_options.AnsiCP = false;
    const std::string text = std::string(70, 'a') + "\n" + std::string(70, 'b');
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    const auto question = [] {
        return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    std::function<void()> whenAsked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (question() && whenAsked) std::exchange(whenAsked, nullptr)();
    });
    watch.start(10);
    {
        g_options.SiteReport = false;
        LoopbackHost host;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
        QPointer<QWidget> window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->resize(640, 384);
        auto* view = new CVexalView(site, window);
        view->resize(640, 384);
        QObject::connect(view, &CVexalView::closeRequested, window, &QWidget::close);
        window->show();
        view->Connect();
        ASSERT_TRUE(host.WaitClient());
        host.Write("hello");
        ASSERT_TRUE(WaitFor([&] { return view->Session().m_connected != 0; }));
        whenAsked = [&] { host.Hangup(); };
        ChooseFromContextMenu(view, QPoint(100, 100), Qt::Key_V);
        EXPECT_TRUE(WaitFor([&] { return window.isNull(); }))
            << "the window closed with its session";
        SettleWithoutExpecting(100);
        EXPECT_EQ(question(), nullptr);
        delete window;
        g_options.SiteReport = saved.SiteReport;
    }
    for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        Session s;
        ASSERT_TRUE(s.Open("hello"));
        bool asked = false;
        whenAsked = [&] {
            asked = true;
            QTest::mouseClick(question()->button(answer), Qt::LeftButton);
        };
        ChooseFromContextMenu(s.view.get(), s.Cell(30, 10), Qt::Key_V);
        ASSERT_TRUE(WaitFor([&] { return asked; })) << "the question came up";
        EXPECT_EQ(s.host.TakeFor(200), answer == QMessageBox::Yes ? text : std::string());
    }
    g_options = saved;
}

TEST(ViewMouse, ForwardedArticlePastedOnABoardListIsPosted) {
    Session s;
    ASSERT_TRUE(s.Open(Dump(1, "articles")));
    ASSERT_EQ(s.view->PageState(), 2);
    ASSERT_EQ(s.view->Session().m_status.m_subState, 100);
    const std::string article = Utf8ToGbk(
        "发信人: guest (客人), 信区: Test\n标  题: 测试转载\n发信站: 测试站\n\n正文一行\n");
    QGuiApplication::clipboard()->setText(GbkToQString(article));
    s.view->OnCommand(ID_EDIT_PASTE);
    const std::string want = "\x10" + Utf8ToGbk("[转载]测试转载") + "\n\n" + article + "\x17\n";
    EXPECT_EQ(s.host.Take(want.size()), want);
}

TEST(ViewMouse, LinksOpenAsWrittenAndLocalTargetsAreRefused) {
    std::vector<std::string> started;
    g_linkHooks.startProgram = [&](const std::string& program,
                                   const std::vector<std::string>& args) {
        started.push_back(program + " " + (args.empty() ? "" : args.back()));
        return true;
    };
    QString lastStatus;
    SetStatusTextSink([&](int pane, const QString& text) {
        if (pane == kPaneMessage) lastStatus = text;
    });
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1Hsee Foobar.Com here"));
    s.Click(8, 2);
    EXPECT_EQ(s.view->LinkText(), "Foobar.Com");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("http://Foobar.Com"), std::string::npos) << started[0];
    // A host-sent link naming a local file is refused with a word in the status bar.
    s.view->ActivateLink("\x01"
                         "file:///etc/passwd");
    s.view->ActivateLink("\x03"
                         "file:///etc/passwd");
    EXPECT_EQ(started.size(), 1u);
    EXPECT_TRUE(lastStatus.contains("file:///etc/passwd")) << lastStatus.toStdString();
    SetStatusTextSink({});
    g_linkHooks.startProgram = nullptr;
}

TEST(ViewMouse, OverlayNeverHidesHostText) {
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[5;1Hhost text on row four"));
    std::string longLine(100, 'x');
    for (int i = 80; i < 100; ++i) longLine[std::size_t(i)] = char('a' + (i - 80) % 26);
    s.view->Session().m_overlay.SetRowText(s.view->Session().m_emu, longLine, 3);
    const std::string before = s.view->Session().m_emu.GetRowText(4);
    ASSERT_TRUE(s.view->MoreLine().Show(s.view->Session().m_emu, 3));
    EXPECT_FALSE(s.view->MoreLine().Show(s.view->Session().m_emu, 3));  // same row: nothing changes
    EXPECT_EQ(s.view->MoreLine().m_firstRow, 4);
    EXPECT_EQ(s.view->MoreLine().RowText(4).substr(0, 20), longLine.substr(80, 20));
    // Readers see the host's text, also text the host writes under the overlay.
    EXPECT_EQ(s.view->Session().m_emu.GetRowText(4), before);
    s.host.Write("\x1b[5;1Hnew host text");
    WaitFor([&] { return s.view->Session().m_emu.GetRowText(4).substr(0, 13) == "new host text"; });
    EXPECT_EQ(s.view->Session().m_emu.GetRowText(4).substr(0, 13), "new host text");
    // The overlay is painted over the screen: the row shows cyan. (The tracker moves the
    // overlay to the row under the mouse after a chunk; put it back on row 3.)
    s.view->MoreLine().Show(s.view->Session().m_emu, 3);
    const QImage shot = s.view->grab().toImage();
    const QColor cell =
        shot.pixelColor(s.Cell(60, 4) + QPoint(0, s.view->Metrics().lineHeight / 2 - 2));
    EXPECT_GT(cell.green(), 100) << cell.name().toStdString();
    EXPECT_GT(cell.blue(), 100) << cell.name().toStdString();
    s.view->MoreLine().Restore();
    EXPECT_EQ(s.view->Session().m_emu.GetRowText(4).substr(0, 13), "new host text");
    // On the last row the overlay goes above it.
    s.view->Session().m_overlay.SetRowText(s.view->Session().m_emu, longLine, 23);
    ASSERT_TRUE(s.view->MoreLine().Show(s.view->Session().m_emu, 23));
    EXPECT_EQ(s.view->MoreLine().m_firstRow, 22);
}

TEST(ViewMouse, ContextMenuCommandsGreyWhatComesLater) {
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1Hplain"));
    EXPECT_TRUE(s.view->IsViewCommandEnabled(ID_EDIT_COPY));
    EXPECT_FALSE(s.view->IsViewCommandEnabled(32920));  // no link, no selection
    s.Drag(s.Boundary(0, 2), s.Boundary(5, 2));
    EXPECT_TRUE(s.view->IsViewCommandEnabled(32920));
    // No picture window in this test, and no download tool's script engine.
    for (int later : {32945, 32891}) EXPECT_FALSE(s.view->IsViewCommandEnabled(later)) << later;
    // The garbled-text repair and the article download act on a live session.
    for (int live : {32789, 32905}) EXPECT_TRUE(s.view->IsViewCommandEnabled(live)) << live;
    EXPECT_EQ(s.view->GetSelectionAsLink(true), "plain");
}

TEST(ViewMouse, HotAreasShowTheirPointerPictures) {
    Session s;
    ASSERT_TRUE(s.Open(Dump(1, "articles")));
    QTest::mouseMove(s.view.get(), s.Cell(40, 7));
    // A board row is an item: our own hand picture, not a plain arrow.
    WaitFor([&] { return s.view->cursor().shape() == Qt::BitmapCursor; });
    EXPECT_EQ(s.view->cursor().shape(), Qt::BitmapCursor);
    EXPECT_FALSE(s.view->cursor().pixmap().isNull());
    QTest::mouseMove(s.view.get(), s.Cell(3, 10));
    WaitFor([&] { return s.view->cursor().shape() == Qt::BitmapCursor; });
    EXPECT_EQ(s.view->cursor().shape(), Qt::BitmapCursor);  // the back picture
}

TEST(ViewMouse, APointerRestingOnTheViewTakesTheNewPagesItem) {
    // The view comes under a pointer that rests (its window's layout moves it there): no
    // enter event tells the view the mouse is over it, and the mouse never moves again.
    LoopbackHost host;
    QWidget window;
    window.resize(1400, 420);
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    SetFieldText(site.m_name, "resting");
    site.m_siteType = 1;
    auto* view = new CVexalView(site, &window);
    view->setGeometry(700, 0, 640, 384);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[H\x1b[J");
    ASSERT_TRUE(WaitFor([&] { return view->Session().m_connected != 0; }));
    const int half = view->Metrics().cellWidth / 2;
    const QPoint item(view->Origin().x + 10 * half + 1,
                      view->Origin().y + 5 * view->Metrics().lineHeight + 2);
    QCursor::setPos(window.mapToGlobal(item));  // over the window, left of the view
    ASSERT_TRUE(WaitFor([&] { return window.underMouse() && !view->underMouse(); }));
    view->move(0, 0);
    ASSERT_TRUE(WaitFor([&] { return view->underMouse(); }));
    host.TakeFor(20);

    host.Write(Dump(1, "menu"));
    ASSERT_TRUE(WaitFor([&] { return view->PageState() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return view->HotArea().Action().starts_with('B'); }, 2000))
        << "the resting pointer shows the item's area: '" << view->HotArea().Action() << "'";
    EXPECT_EQ(view->cursor().shape(), Qt::BitmapCursor) << "the hand over the item";
    // Another page with another item under the same cell: the pointer follows it at once.
    std::string moved = Dump(1, "menu");
    const std::size_t groupRow = moved.find("\x1b[5;9H"), boardsRow = moved.find("\x1b[6;9H");
    ASSERT_TRUE(groupRow != std::string::npos && boardsRow != std::string::npos);
    moved[groupRow + 2] = '6';  // (E)Group down to row 5, (B)Boards up to row 4
    moved[boardsRow + 2] = '5';
    host.Write(moved);
    EXPECT_TRUE(WaitFor([&] { return view->HotArea().Action().starts_with('E'); }, 2000))
        << view->HotArea().Action();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, item);
    EXPECT_EQ(host.TakeFor(100), std::string("E") + view->Session().m_enterKey[0]);
}

// A link's mark and its click go with the pointer: on the frame's tool bar nothing of the view
// is under it. A menu opened over the link still acts on it.
TEST(ViewMouse, TheLinkMarkGoesWhenThePointerMovesOntoTheToolBar) {
    std::vector<std::string> started;
    g_linkHooks.startProgram = [&](const std::string& program,
                                   const std::vector<std::string>& args) {
        started.push_back(program + " " + (args.empty() ? "" : args.back()));
        return true;
    };
    LoopbackHost host;
    QWidget frame;
    frame.resize(700, 430);
    auto* bar = new QToolBar(&frame);
    bar->setGeometry(0, 0, 700, 40);
    bar->addAction(QStringLiteral("Tool"));
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), 1);
    auto* view = new CVexalView(site, &frame);
    view->setGeometry(0, 40, 640, 384);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const QPoint onBar(20, 20);
    QTest::mouseMove(bar, onBar);  // the pointer comes from elsewhere, as a user's does
    view->Connect();
    ASSERT_TRUE(host.WaitClient());
    host.Write("\x1b[2J\x1b[3;1Hsee Foobar.Com here");
    ASSERT_TRUE(WaitFor([&] { return view->Session().m_connected != 0; }));
    ASSERT_TRUE(WaitFor(
        [&] { return view->Session().m_emu.GetRowText(2).find("Foobar") != std::string::npos; }));
    const QPoint onLink(view->Origin().x + 8 * (view->Metrics().cellWidth / 2) + 1,
                        view->Origin().y + 2 * view->Metrics().lineHeight + 2);
    const auto linkRow = [&] {
        return view->BackBuffer().copy(0, 2 * view->Metrics().lineHeight, view->width(),
                                       view->Metrics().lineHeight);
    };
    const QImage plain = linkRow();

    QTest::mouseMove(view, onLink);
    ASSERT_TRUE(WaitFor([&] { return linkRow() != plain; }))
        << "the link under the pointer is marked";
    QTest::mouseMove(bar, onBar);
    WaitFor([&] { return linkRow() == plain; });
    EXPECT_EQ(linkRow(), plain) << "the mark went with the pointer";
    EXPECT_EQ(view->LinkCommandText(false), "") << "and so did the link's click and copy";

    QTest::mouseMove(view, onLink);  // back on the very cell
    EXPECT_TRUE(WaitFor([&] { return linkRow() != plain; }));
    ChooseFromContextMenu(view, onLink, Qt::Key_U);  // 打开链接(&U)
    ASSERT_EQ(started.size(), 1u);
    EXPECT_NE(started[0].find("http://Foobar.Com"), std::string::npos) << started[0];
    g_linkHooks.startProgram = nullptr;
}

TEST(ViewMouse, DoubleClickOnTheTopRowsAndClicksInsideASelection) {
    Session s;
    ASSERT_TRUE(s.Open(Dump(1, "articles")));
    // The double click sends "1" and Enter; its own release runs no hot-area action.
    const QPoint top = s.Cell(30, 0);
    auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent e(type, top, s.view->mapToGlobal(top), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(s.view.get(), &e);
    };
    // As the desktop delivers it: press, release, double click, release.
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    const std::string sent = s.host.TakeFor(80);
    const std::string enter(1, s.view->Session().m_enterKey[0]);
    EXPECT_EQ(sent, "1" + enter + "1" + enter) << "the first click's action and the double click's";
    EXPECT_FALSE(s.view->Selection().DoubleClicked());
    // A plain click inside a selection clears it after a quarter second.
    g_options.ViewDrag = true;
    s.Drag(s.Boundary(10, 5), s.Boundary(20, 5));
    ASSERT_TRUE(s.view->HasSelection());
    s.host.TakeFor(40);
    const QPoint inside = s.Cell(14, 5);
    QMouseEvent press(QEvent::MouseButtonPress, inside, s.view->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, s.view->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view.get(), &release);
    EXPECT_TRUE(s.view->HasSelection());
    EXPECT_TRUE(WaitFor([&] { return !s.view->HasSelection(); }, 2000));
}

TEST(ViewMouse, TextDroppedOnTheViewGoesToTheAddressBox) {
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J"));
    QMimeData data;
    data.setText(QString::fromUtf8("bbs.example.cn"));
    const QPoint at = s.Cell(10, 10);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Without an address box the drop is let go without harm.
    QCoreApplication::sendEvent(s.view.get(), &drop);
    std::string received;
    CVexalView::s_mouseHooks.addressBox = [&](const std::string& text) { received = text; };
    // The desktop enters the view before it drops.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(s.view.get(), &again);
    CVexalView::s_mouseHooks.addressBox = nullptr;
    EXPECT_EQ(received, "bbs.example.cn");
    EXPECT_EQ(s.host.TakeFor(40), "");
}

TEST(ViewMouse, ScriptLinksAndInBandCommands) {
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1Hsome text the script knows as a link"));
    // "OnParseURL" names a span from the mouse cell: two cells before it to eight after it.
    CVexalView::s_mouseHooks.parseUrl = [](int, int, int, ParsedUrl& out) {
        out.text = "http://example.cn/x";
        out.start = -2;
        out.end = 8;
        return true;
    };
    QTest::mouseMove(s.view.get(), s.Cell(5, 2));
    CVexalView::s_mouseHooks.parseUrl = nullptr;
    EXPECT_EQ(s.view->HotArea().GetKind(), CHotArea::kLink);
    EXPECT_EQ(s.view->HotRect(), (TermRect{3, 2, 13, 2}));
    EXPECT_EQ(s.view->HotArea().Action(), "\xFF\x03http://example.cn/x");
    // A span over more than three rows ends at the start of the third row below its first.
    ParsedUrl longSpan;
    longSpan.text = std::string(400, 'a');
    longSpan.start = 0;
    longSpan.end = 400;
    TermRect rect;
    ASSERT_TRUE(s.view->SpanToCellRect(0, rect, longSpan));
    EXPECT_EQ(rect, (TermRect{0, 0, 80, 2}));
    EXPECT_EQ(longSpan.text.size(), 240u);
    // The in-band "dup" asks the main window for a second window on a copy of the site.
    const SiteRecord* site = nullptr;
    int count = -1;
    CVexalView::s_mouseHooks.duplicateSession = [&](const SiteRecord& record, int loginCount) {
        site = &record;
        count = loginCount;
    };
    s.view->Session().m_loginCount = 3;
    s.view->ActivateLink("\x02"
                         "DUP");
    CVexalView::s_mouseHooks.duplicateSession = nullptr;
    EXPECT_EQ(site, &s.view->Session().m_site);
    EXPECT_EQ(count, 3);
}

TEST(ViewMouse, IpAddressesShowThePopupAndClicksAskTheUrlDialog) {
    const bool showIp = g_options.ShowIP, confirm = g_options.UrlWithConfirm;
    g_options.ShowIP = true;
    QWidget popup(nullptr, Qt::ToolTip);  // as the real pop-up: the view keeps the keyboard
    popup.setFixedSize(180, 20);
    std::vector<std::string> asked;
    CVexalView::s_mouseHooks.ipPopup = [&](const std::string& ip) {
        asked.push_back(ip);
        return IpTip{&popup, "place"};
    };
    std::vector<std::string> dialogs;
    CVexalView::s_mouseHooks.urlDialog = [&](const std::string& url) { dialogs.push_back(url); };
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1Hfrom 10.1.2.3 here\x1b[5;55Hfrom 10.9.8.7 here\x1b[7;1Hsee "
                       "Foobar.Com here"));
    // The pop-up's bottom-left corner sits above the mouse, clear of the address's row.
    QTest::mouseMove(s.view.get(), s.Cell(7, 2));
    ASSERT_EQ(asked, std::vector<std::string>{"10.1.2.3"});
    EXPECT_TRUE(popup.isVisible());
    const QPoint mouse = s.view->mapToGlobal(s.Cell(7, 2));
    const int rowTop =
        s.view->mapToGlobal(QPoint(0, s.view->Origin().y + 2 * s.view->Metrics().lineHeight)).y();
    EXPECT_EQ(popup.geometry().bottom(), rowTop - 1);
    // (The pointer the tracker reads may lag a cell behind the test's move, so the column is loose.)
    EXPECT_LE(std::abs(popup.geometry().x() - mouse.x()), s.view->Metrics().cellWidth);
    // Near the right edge it is pulled left to end five pixels before the view's edge.
    QTest::mouseMove(s.view.get(), s.Cell(62, 4));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "10.9.8.7");
    EXPECT_EQ(popup.geometry().x() + popup.width(),
              s.view->mapToGlobal(QPoint(s.view->width(), 0)).x() - 5);
    // Without ShowIP no pop-up is asked for.
    g_options.ShowIP = false;
    QTest::mouseMove(s.view.get(), s.Cell(8, 2));
    EXPECT_EQ(asked.size(), 2u);
    // With UrlWithConfirm a plain click asks the open-URL dialog and opens nothing itself.
    g_options.UrlWithConfirm = true;
    s.Click(8, 6);
    EXPECT_EQ(dialogs, std::vector<std::string>{"Foobar.Com"});
    CVexalView::s_mouseHooks.ipPopup = nullptr;
    CVexalView::s_mouseHooks.urlDialog = nullptr;
    g_options.ShowIP = showIp;
    g_options.UrlWithConfirm = confirm;
}

// The pop-up names the place of the address under the mouse and nothing else: it goes as soon
// as the address is no longer what the user looks at.
TEST(ViewMouse, TheIpPopupGoesWhenTheAddressDoes) {
    const bool showIp = g_options.ShowIP;
    g_options.ShowIP = true;
    QWidget popup(nullptr, Qt::ToolTip);
    popup.setFixedSize(180, 20);
    CVexalView::s_mouseHooks.ipPopup = [&](const std::string&) { return IpTip{&popup, "place"}; };
    Session s;
    ASSERT_TRUE(s.Open("\x1b[2J\x1b[3;1Hfrom 10.1.2.3 here\x1b[5;1Hfrom 10.9.8.7 here"));
    // Off the address to plain text, and back on another one.
    const auto onAddress = [&](int row) {
        QTest::mouseMove(s.view.get(), s.Cell(1, 10));
        QTest::mouseMove(s.view.get(), s.Cell(7, row));
        return popup.isVisible();
    };
    const QImage topRow =
        s.view->BackBuffer().copy(0, 0, s.view->width(), s.view->Metrics().lineHeight);
    ASSERT_TRUE(onAddress(2));
    QTest::mouseMove(s.view.get(), s.Cell(1, 2));
    EXPECT_FALSE(popup.isVisible()) << "the mouse left the address";
    SettleWithoutExpecting(50);
    EXPECT_EQ(s.view->BackBuffer().copy(0, 0, s.view->width(), s.view->Metrics().lineHeight),
              topRow)
        << "the link's mark never lands on another row";
    ASSERT_TRUE(onAddress(4));
    QTest::mouseMove(s.view.get(), s.Cell(9, 2));
    EXPECT_TRUE(popup.isVisible()) << "straight from one address to the next";
    // A modifier held down is not a key typed: Ctrl+Insert, the copy, begins so.
    QTest::keyPress(s.view.get(), Qt::Key_Control);
    EXPECT_TRUE(popup.isVisible()) << "Ctrl alone";
    QTest::keyRelease(s.view.get(), Qt::Key_Control);

    const std::vector<std::pair<const char*, std::function<void()>>> endings = {
        {"a key typed", [&] { QTest::keyClick(s.view.get(), Qt::Key_A); }},
        {"the focus lost",
         [&] {
             QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
             QCoreApplication::sendEvent(s.view.get(), &out);
         }},
        {"the mouse out of the view",
         [&] {
             QEvent leave(QEvent::Leave);
             QCoreApplication::sendEvent(s.view.get(), &leave);
         }},
        {"the host drew over the address",
         [&] {
             s.host.Write("\x1b[3;1Hfrom nowhere at all");
             WaitFor([&] { return !popup.isVisible(); }, 1500);
         }},
    };
    for (const auto& [what, end] : endings) {
        ASSERT_TRUE(onAddress(2)) << what;
        end();
        EXPECT_FALSE(popup.isVisible()) << what;
        s.host.Write("\x1b[3;1Hfrom 10.1.2.3 here");
        WaitFor([&] {
            return s.view->Session().m_emu.GetRowText(2).find("10.1.2.3") != std::string::npos;
        });
    }
    // New text that is again an address keeps the pop-up, named afresh.
    ASSERT_TRUE(onAddress(4));
    s.host.Write("\x1b[5;1Hfrom 10.9.8.6 here");
    WaitFor([&] {
        return s.view->Session().m_emu.GetRowText(4).find("10.9.8.6") != std::string::npos;
    });
    SettleWithoutExpecting(150);  // the pop-up does not go
    EXPECT_TRUE(popup.isVisible());
    CVexalView::s_mouseHooks.ipPopup = nullptr;
    g_options.ShowIP = showIp;
}
