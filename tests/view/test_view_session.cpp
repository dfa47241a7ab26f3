// Live sessions against a loopback host: the key table by site kind and page state, typed
// characters and GBK pairing, the offline keys, input-method results under the site's input
// conversion, capture and replay.
#include "session/core/Charset.h"
#include "session/core/Options.h"
#include "session/view/UserPassDlg.h"
#include "session/view/VexalView.h"

#include "ViewTestUtil.h"
#include "../net/LookUpWatch.h"
#include "tests/lib/WholeFile.h"

#include <QFile>
#include <QAction>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

SiteRecord SiteFor(int port, int kind, const char* name) {
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), kind);
    SetFieldText(site.m_name, name);
    site.m_siteType = static_cast<std::uint8_t>(kind);
    return site;
}

// A view connected to its own loopback host, past the session's first data.
struct Session {
    LoopbackHost host;
    std::unique_ptr<CVexalView> view;

    explicit Session(int kind, const char* name = "loop", bool dbcsByClient = false) {
        SiteRecord site = SiteFor(host.Port(), kind, name);
        site.m_display.m_siteHandlesDbcs = dbcsByClient ? 0 : 1;
        view = std::make_unique<CVexalView>(site);
        view->resize(640, 384);
        view->show();
        view->Connect();
    }
    bool Open(const std::string& screen = "\x1b[2J\x1b[1;1Hwelcome") {
        if (!host.WaitClient()) return false;
        host.Write(screen);
        return WaitFor([&] { return view->Session().m_connected != 0; }) && Settle();
    }
    bool Settle() {
        return WaitFor([&] { return TookEverything(view->Session(), host); });
    }
    // Screen text (GBK) at a cursor position set by the host.
    void Show(const std::string& utf8) {
        host.Write(Utf8ToGbk(utf8));
        Settle();
    }
    std::string Key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier,
                    const QString& text = {}) {
        view->OnKeyDown(qtKey, mods, text);
        return host.TakeFor(60);
    }
};

}  // namespace

TEST(ViewKeys, FunctionAndEditingKeysBySiteKindAndPageState) {
    Session telnet(SiteTelnet, "telnet-site");
    ASSERT_TRUE(telnet.Open());
    EXPECT_EQ(telnet.Key(Qt::Key_F8), "\033Ol");
    EXPECT_EQ(telnet.Key(Qt::Key_F1), "\033OP");
    EXPECT_EQ(telnet.Key(Qt::Key_Delete), "\x7f");
    EXPECT_EQ(telnet.Key(Qt::Key_Up), "\033OA");
    EXPECT_EQ(telnet.Key(Qt::Key_Return), "\n");       // the site's Enter sends LF by default
    EXPECT_EQ(telnet.Key(Qt::Key_Backspace), "\x7f");  // BsIsDel defaults on for telnet

    Session bbs(SiteFireBird, "bbs-site", true);
    ASSERT_TRUE(bbs.Open());
    EXPECT_EQ(bbs.Key(Qt::Key_F8), "\033[19~");
    EXPECT_EQ(bbs.Key(Qt::Key_F12), "\033[23~");
    EXPECT_EQ(bbs.Key(Qt::Key_Delete), "\033[3~");
    EXPECT_EQ(bbs.Key(Qt::Key_Backspace), "\b");  // BsIsDel defaults off for BBS kinds
    EXPECT_EQ(bbs.Key(Qt::Key_Home, Qt::ControlModifier), "\x13");
    EXPECT_EQ(bbs.Key(Qt::Key_A, Qt::ControlModifier), "\x01");
    EXPECT_EQ(bbs.Key(Qt::Key_F, Qt::AltModifier, "f"), "");  // left to the menus

    // A Chinese character left of the cursor in the BBS editor: two moves, one with Shift.
    bbs.Show("\x1b[3;1Hab中\x1b[3;5H");
    bbs.view->Session().m_status.m_state = 7;
    EXPECT_EQ(bbs.Key(Qt::Key_Left), "\033[D\033[D");
    EXPECT_EQ(bbs.Key(Qt::Key_Left, Qt::ShiftModifier), "\033OD");
    // Backspace over it in a chat room: BS twice; over ASCII: one byte.
    bbs.view->Session().m_status.m_state = 5;
    EXPECT_EQ(bbs.Key(Qt::Key_Backspace), "\b\b");
    bbs.Show("\x1b[3;3H");
    EXPECT_EQ(bbs.Key(Qt::Key_Backspace), "\b");
    bbs.view->Session().m_bsIsDel = 1;
    EXPECT_EQ(bbs.Key(Qt::Key_Backspace), "\x7f");
    bbs.view->Session().m_status.m_state = 2;
    bbs.Show("\x1b[3;5H");
    EXPECT_EQ(bbs.Key(Qt::Key_Left), "\033OD");  // outside the editor pages
}

TEST(ViewKeys, TypedCharactersPairGbkBytesPerView) {
    Session a(SiteFireBird, "pair-a"), b(SiteFireBird, "pair-b");
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    a.view->OnChar(0xD6);
    EXPECT_EQ(a.host.TakeFor(40), "");
    // Enter goes out at once; the lead byte keeps waiting.
    a.view->OnChar(13);
    EXPECT_EQ(a.host.TakeFor(40), "\n");
    // A high byte typed in the other window starts its own pair: it never completes a's.
    b.view->OnChar(0xD0);
    EXPECT_EQ(b.host.TakeFor(40), "");
    a.view->OnChar(0xD0);
    EXPECT_EQ(a.host.TakeFor(60), "\xD6\xD0");
    b.view->OnChar(0xCE);
    EXPECT_EQ(b.host.TakeFor(60), "\xD0\xCE");
    EXPECT_EQ(a.Key(Qt::Key_X, Qt::NoModifier, "x"), "x");
}

TEST(ViewKeys, CtrlVPastesInEditorPagesAndIsSentElsewhere) {
    Session s(SiteFireBird, "paste-site");
    ASSERT_TRUE(s.Open());
    std::vector<int> commands;
    QObject::connect(s.view.get(), &CVexalView::frameCommand,
                     [&](int id) { commands.push_back(id); });
    s.view->Session().m_status.m_state = 7;
    EXPECT_EQ(s.Key(Qt::Key_V, Qt::ControlModifier), "");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], ID_EDIT_PASTE);
    s.view->Session().m_status.m_state = 1;
    EXPECT_EQ(s.Key(Qt::Key_V, Qt::ControlModifier), "\x16");
    EXPECT_EQ(s.Key(Qt::Key_V, Qt::ControlModifier), "\x16");
    EXPECT_EQ(commands.size(), 1u);
}

TEST(ViewKeys, EscCharChoosesWhatEscSends) {
    Session s(SiteFireBird, "esc-site");
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.Key(Qt::Key_Escape), "\x1b");
    s.view->Session().m_escText = CVexalSession::EscTextFor(2);
    EXPECT_EQ(s.Key(Qt::Key_Escape), "\x15");
    EXPECT_STREQ(CVexalSession::EscTextFor(7), "\x1b");
}

TEST(ViewInputMethod, CommitIsConvertedByTheSiteInputConversion) {
    Session s(SiteFireBird, "ime-site");
    ASSERT_TRUE(s.Open());
    struct Case {
        int conversion;
        std::string bytes;
    } cases[] = {{0, "\xD6\xD0\xCE\xC4"}, {2, "\xA4\xA4\xA4\xE5"}, {3, "\xE4\xB8\xAD\xE6\x96\x87"}};
    for (const auto& c : cases) {
        s.view->Session().m_site.m_display.m_inputConversion =
            static_cast<std::uint8_t>(c.conversion);
        QInputMethodEvent ev;
        ev.setCommitString(QString::fromUtf8("中文"));
        QCoreApplication::sendEvent(s.view.get(), &ev);
        EXPECT_EQ(s.host.Take(c.bytes.size()), c.bytes) << "conversion " << c.conversion;
    }
    // The composition window follows the caret.
    s.Show("\x1b[5;11H");
    const QRect r =
        static_cast<QWidget*>(s.view.get())->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_EQ(r.left(), s.view->Origin().x + 10 * s.view->Metrics().cellWidth / 2);
    EXPECT_EQ(r.top(), s.view->Origin().y + 4 * s.view->Metrics().lineHeight);
}

TEST(ViewInputMethod, AnAbandonedCompositionSendsItsLettersWithIMEChar) {
    Session s(SiteFireBird, "imechar-site");
    ASSERT_TRUE(s.Open());
    auto compose = [&](const char* preedit) {
        QInputMethodEvent ev(QString::fromUtf8(preedit), {});
        QCoreApplication::sendEvent(s.view.get(), &ev);
    };
    compose("zhong");
    compose("");
    EXPECT_EQ(s.host.TakeFor(60), "");  // option off: a cancelled composition sends nothing
    g_options.IMEChar = true;
    compose("zhong");
    compose("");
    EXPECT_EQ(s.host.Take(5), "zhong");
    g_options.IMEChar = false;
}

TEST(ViewSession, ClosedSessionKeysReconnectOrClose) {
    Session s(SiteFireBird, "report-site");
    ASSERT_TRUE(s.Open());
    int closeRequests = 0;
    QObject::connect(s.view.get(), &CVexalView::closeRequested, [&] { ++closeRequests; });
    s.view->Session().Disconnect();
    ASSERT_FALSE(s.view->Session().m_connected);
    EXPECT_EQ(s.view->Session().m_status.m_state, 9);
    s.view->OnChar(27);
    EXPECT_EQ(closeRequests, 0);
    s.view->OnChar('x');
    EXPECT_EQ(closeRequests, 1);
    // Enter reconnects: the host sees a new client.
    LoopbackHost& host = s.host;
    s.view->OnChar(13);
    ASSERT_TRUE(host.WaitConnections(2));
    host.Write("again");
    EXPECT_TRUE(WaitFor([&] { return s.view->Session().m_connected != 0; }));
}

// The window goes while its site's name is being looked up: the late answer comes to nothing
// (AddressSanitizer watches the freed view), and nothing waited for the name server.
TEST(ViewSession, ClosingTheWindowDuringTheNameLookUpIsSafe) {
    const int before = lookupwatch::OnMainThread();
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6 site" : "IPv4 site");
        const char* name = ipv6 ? "lookup-v6" : "lookup-v4";
        WriteSiteIniInt(name, "IsIPv6", ipv6 ? 1 : 0);
        SiteRecord site;
        site.InitFromUrl(lookupwatch::kHeldName, 23, SiteFireBird);
        SetFieldText(site.m_name, name);
        lookupwatch::Close();
        auto view = std::make_unique<CVexalView>(site);
        view->show();
        view->Connect();
        ASSERT_TRUE(lookupwatch::WaitHeld(1));
        EXPECT_TRUE(WaitFor([&] { return view->Session().ResolverRunning(); }));
        view.reset();
        ASSERT_TRUE(lookupwatch::ReleaseAndWait());
        SettleWithoutExpecting(100);  // an answer that was not dropped would be delivered now
    }
    EXPECT_EQ(lookupwatch::OnMainThread(), before);
}

TEST(ViewSession, PerSiteKeysAreReadAtConnectWithTheirClamps) {
    WriteSiteIniInt("keys-site", "ESCChar", 7);
    WriteSiteIniInt("keys-site", "MaxHistLine", 5);
    WriteSiteIniInt("keys-site", "TermWidth", 300);
    WriteSiteIniInt("keys-site", "TermHeight", 30);
    WriteSiteIniString("keys-site", "TermType", "xterm");
    Session s(SiteFireBird, "keys-site");
    EXPECT_EQ(s.view->Session().m_escChar, 0);
    EXPECT_STREQ(s.view->Session().m_escText, "\x1b");
    EXPECT_EQ(s.view->Session().m_termWidth, 80);
    EXPECT_EQ(s.view->Session().m_termHeight, 30);
    EXPECT_EQ(s.view->Session().m_maxHistLine, 30);
    EXPECT_EQ(s.view->Session().m_termType, "xterm");
    EXPECT_EQ(s.view->Session().m_bsIsDel, 0);  // BBS kinds default to BS
    ASSERT_TRUE(s.Open());
    EXPECT_EQ(s.view->Session().m_emu.LastLine(), 29);
    WriteSiteIniInt("keys-site", "ESCChar", 1);
    Session again(SiteFireBird, "keys-site");
    EXPECT_STREQ(again.view->Session().m_escText, "\x1b\x1b");
}

TEST(ViewSession, ReconnectTogglesTheSiteCopyOnly) {
    Session s(SiteFireBird, "toggle-site");
    ASSERT_TRUE(s.Open());
    const std::uint8_t autoLogin = s.view->Session().m_site.m_autoLoginOn;
    // The SSH start asks for the account this site lacks: the user cancels.
    CVexalSession::s_askUserPassHook = [](std::string&, std::string&, int&) { return 1; };
    s.view->Reconnect(Qt::ShiftModifier);  // connected: flags toggle, nothing else happens
    EXPECT_NE(s.view->Session().m_site.m_autoLoginOn, autoLogin);
    EXPECT_TRUE(s.view->Session().m_connected);
    s.view->Reconnect(Qt::ControlModifier);
    EXPECT_EQ(s.view->Session().m_site.m_ssh, 1u);
    EXPECT_EQ(s.view->Session().m_site.m_port, 22u);
    s.view->Reconnect(Qt::ControlModifier);
    EXPECT_EQ(s.view->Session().m_site.m_ssh, 0u);
    EXPECT_EQ(s.view->Session().m_site.m_port, 23u);
    CVexalSession::s_askUserPassHook = nullptr;
}

TEST(ViewCapture, CaptureThenReplayGivesTheSameScreenWithNoConnection) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/session.vxt").toStdString();
    Session live(SiteFireBird, "capture-site");
    ASSERT_TRUE(live.Open());
    ASSERT_EQ(ToggleCapture(&live.view->Session(), path), 1);
    live.Show("\x1b[2J\x1b[1;1H\x1b[1;33;44m第一屏\x1b[0m first");
    live.view->OnChar('q');
    EXPECT_EQ(live.host.Take(1), "q");
    live.Show("\x1b[3;1H\x1b[32m第二屏 second\x1b[0m\x1b[5;7H");
    // Another window's stop acts on the capturing view.
    Session other(SiteFireBird, "other-site");
    ASSERT_TRUE(other.Open());
    EXPECT_EQ(ToggleCapture(&other.view->Session(), ""), 0);
    EXPECT_EQ(live.view->Session().m_capturing, 0);
    EXPECT_EQ(g_captureSession, nullptr);

    CVexalView replay{SiteRecord()};
    replay.resize(640, 384);
    replay.show();
    replay.OpenCaptureFile(path);
    EXPECT_EQ(replay.Session().m_replayMode, 1);
    EXPECT_TRUE(replay.Session().m_emu.IsWaitingForKey());  // stopped at the marker of the sent "q"
    EXPECT_EQ(replay.Session().m_emu.GetRowText(2).substr(0, 6), std::string(6, ' '));
    replay.OnKeyDown(Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(replay.Session().m_emu.IsWaitingForKey());
    for (int row = 0; row < 24; ++row) {
        const ScreenRowView a = live.view->Session().m_emu.RowCells(row);
        const ScreenRowView b = replay.Session().m_emu.RowCells(row);
        for (int c = 0; c < 80; ++c) ASSERT_TRUE(a[c] == b[c]) << "row " << row << " col " << c;
    }
    EXPECT_EQ(replay.Session().m_emu.CursorRow(), live.view->Session().m_emu.CursorRow());
    EXPECT_EQ(replay.Session().m_emu.CursorCol(), live.view->Session().m_emu.CursorCol());
    EXPECT_FALSE(replay.Session().IsOpen());
    EXPECT_EQ(replay.PageState(), 0);
    // Keys in a replay window only resume it; they never reach any host.
    replay.OnChar('z');
    EXPECT_EQ(replay.Session().m_bytesSent, 0);
    EXPECT_EQ(ToggleCapture(&replay.Session(), path), 0);  // a replaying window does not capture
}

TEST(ViewCapture, ReplayShowsOnlyTheFirst64000Bytes) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/long.vxt";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64000 - 5, 'a'));
    f.write("\x1b[2JLATE" + QByteArray(100000 - 64000, 'b'));
    f.close();
    CVexalView replay{SiteRecord()};
    replay.resize(640, 384);
    replay.OpenCaptureFile(path.toStdString());
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(replay.Session().m_emu.GetRowText(row).find("LATE"), std::string::npos);
    // A file that cannot be read leaves the window empty.
    CVexalView missing{SiteRecord()};
    missing.OpenCaptureFile((dir.path() + "/none.vxt").toStdString());
    EXPECT_EQ(missing.Session().m_replayMode, 0);
    EXPECT_EQ(missing.Session().m_started, 0);
}

TEST(ViewAntiIdle, ScriptHookReplacesTheTextOnlyWhenItRuns) {
    Session s(SiteFireBird, "idle-site");
    ASSERT_TRUE(s.Open());
    const VexalOptions saved = g_options;
    g_options.AntiIdle = true;
    g_options.IdleTime = 1;
    g_options.Timer = 1;
    g_options.AntiIdleStr = "\\r";
    // Only the test's own ticks count: the view's one-second timer is moved out of the way.
    s.view->SetTimer(ID_TIMER_SCRIPT, 3600 * 1000);
    s.host.TakeFor(30);
    std::vector<std::string> events;
    bool scriptHasHook = false;
    CVexalSession::s_scriptEvent = [&](const char* name, int) {
        events.emplace_back(name);
        return scriptHasHook && std::string(name) == "antiIdle";
    };
    s.view->OnScriptTimer();  // no hook in the user's script: the text goes out
    EXPECT_EQ(s.host.TakeFor(60), "\r");
    scriptHasHook = true;
    s.view->OnScriptTimer();  // the hook ran: nothing else is sent
    EXPECT_EQ(s.host.TakeFor(60), "");
    EXPECT_EQ(events, (std::vector<std::string>{"OnTimer", "antiIdle", "OnTimer", "antiIdle"}));
    CVexalSession::s_scriptEvent = nullptr;
    g_options = saved;
}

// The real one-second timer: with IdleTime 2 the text goes out on the second tick after the last
// send (never sooner than a second after it), again after its own send, and after the host
// has left and the session is opened again; offline the timer rests.
TEST(ViewAntiIdle, TheTextGoesOutOnTimeAndTheTimerRestsWhileOffline) {
    const VexalOptions saved = g_options;
    g_options.AntiIdle = true;
    g_options.IdleTime = 2;
    g_options.Timer = 1;
    g_options.AntiIdleStr = "\\r";
    Session s(SiteFireBird, "idle-on-time");
    ASSERT_TRUE(s.Open());
    auto quietThenText = [&] {
        QElapsedTimer since;
        since.start();
        const std::string got = s.host.Take(1, 20000);
        EXPECT_EQ(got, "\r");
        EXPECT_GE(since.elapsed(), 900);
    };
    s.host.TakeFor(30);
    s.view->Session().Send("x", 1);
    EXPECT_EQ(s.host.Take(1), "x");
    quietThenText();
    quietThenText();

    s.host.Hangup();
    EXPECT_TRUE(WaitFor([&] { return s.view->Session().m_connected == 0; }, 20000));
    EXPECT_TRUE(WaitFor([&] { return !s.view->TimerRuns(ID_TIMER_SCRIPT); }, 20000));
    s.view->Connect();
    ASSERT_TRUE(s.host.WaitConnections(2));
    s.host.Write("\x1b[2J\x1b[1;1Hagain");
    ASSERT_TRUE(WaitFor([&] { return s.view->Session().m_connected != 0; }, 20000));
    EXPECT_TRUE(s.view->TimerRuns(ID_TIMER_SCRIPT));
    s.host.TakeFor(30);
    s.view->Session().Send("y", 1);
    EXPECT_EQ(s.host.Take(1), "y");
    quietThenText();
    g_options = saved;
}

// The scroll-back commands are bound to Shift+PageUp and Shift+PageDown but never act: the keys
// belong to the host, even when the window holds accelerators for them.
TEST(ViewKeys, ShiftPageKeysReachTheHostPastTheAccelerators) {
    Session bbs(SiteFireBird, "page-keys");
    ASSERT_TRUE(bbs.Open());
    int triggered = 0;
    for (int key : {Qt::Key_PageUp, Qt::Key_PageDown}) {
        auto* accelerator = new QAction(bbs.view.get());
        accelerator->setShortcut(QKeySequence(Qt::SHIFT | key));
        accelerator->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(accelerator, &QAction::triggered, [&] { ++triggered; });
        bbs.view->addAction(accelerator);
    }
    bbs.view->activateWindow();
    bbs.view->setFocus();
    ASSERT_TRUE(WaitFor([&] { return bbs.view->hasFocus(); }));
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
        const char* bytes;
    } cases[] = {{Qt::Key_PageUp, Qt::ShiftModifier, "\033[5~"},
                 {Qt::Key_PageDown, Qt::ShiftModifier, "\033[6~"},
                 {Qt::Key_PageUp, Qt::NoModifier, "\033[5~"},
                 {Qt::Key_PageDown, Qt::NoModifier, "\033[6~"}};
    for (const auto& c : cases) {
        QTest::keyClick(bbs.view.get(), static_cast<Qt::Key>(c.key), c.mods);
        EXPECT_EQ(bbs.host.TakeFor(60), c.bytes) << c.key << " " << c.mods;
    }
    EXPECT_EQ(triggered, 0);
    EXPECT_FALSE(bbs.view->IsScrollBackEnabled());
}

// Every send, the Enter key's included, goes through the one send path: a replay marker in the
// capture file and the idle count back to 0.
TEST(ViewCapture, EverySendHasItsMarkerAndResetsTheIdleCount) {
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/keys.vxt").toStdString();
    Session bbs(SiteFireBird, "marker-site");
    // Past the log-in screens (the site's log-in marker shown), where nothing typed is hidden.
    ASSERT_TRUE(bbs.Open("\x1b[2J\x1b[1;1H" + Utf8ToGbk("上次连线时间")));
    ASSERT_EQ(ToggleCapture(&bbs.view->Session(), path), 1);
    const struct {
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{Qt::Key_A, Qt::NoModifier},           {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Enter, Qt::KeypadModifier},   {Qt::Key_Up, Qt::NoModifier},
                {Qt::Key_PageDown, Qt::ShiftModifier}, {Qt::Key_Escape, Qt::NoModifier},
                {Qt::Key_C, Qt::ControlModifier}};
    std::string markers;
    for (const auto& k : keys) {
        g_idleSeconds = 77;
        bbs.view->Session().m_idleTicks = 55;
        QTest::keyClick(bbs.view.get(), static_cast<Qt::Key>(k.key), k.mods);
        // Looked at before the event loop runs again: the view's timers count on from 0.
        EXPECT_EQ(g_idleSeconds, 0) << k.key;
        EXPECT_EQ(bbs.view->Session().m_idleTicks, 0) << k.key;
        const std::string sent = bbs.host.TakeFor(60);
        ASSERT_FALSE(sent.empty()) << k.key;
        markers += "\x1b[" + std::to_string(sent.size()) + "k<" + sent + ">";
    }
    EXPECT_EQ(ToggleCapture(&bbs.view->Session(), ""), 0);
    EXPECT_EQ(ReadWholeFile(path), markers);
}

// The SSH account dialog: OK only with both texts; a given user name is fixed and the focus
// goes to the password.
TEST(ViewSshDialog, OkNeedsUserNameAndPassword) {
    {
        CUserPassDlg dlg("", "", 0);
        dlg.show();
        EXPECT_FALSE(dlg.OkButton()->isEnabled());
        dlg.UserEdit()->setText("guest");
        EXPECT_FALSE(dlg.OkButton()->isEnabled()) << "a user name alone is not enough";
        dlg.PasswordEdit()->setText("pw");
        EXPECT_TRUE(dlg.OkButton()->isEnabled());
        dlg.UserEdit()->clear();
        EXPECT_FALSE(dlg.OkButton()->isEnabled());
    }
    CUserPassDlg dlg("bbs", "", 1);
    dlg.show();
    EXPECT_FALSE(dlg.UserEdit()->isEnabled());
    EXPECT_FALSE(dlg.OkButton()->isEnabled());
    QTest::keyClicks(dlg.PasswordEdit(), "secret");
    EXPECT_TRUE(dlg.OkButton()->isEnabled());
    EXPECT_EQ(dlg.Password(), "secret");
    dlg.Abandon();
    EXPECT_TRUE(dlg.Abandoned());
}
