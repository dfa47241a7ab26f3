// A whole session against the scripted test BBS host: automatic log-in from the site's table,
// the colour GBK menu painted, the page state recognised, a key that changes the page.
#include "session/core/Charset.h"
#include "settings/AddressBook.h"
#include "session/view/VexalView.h"

#include "BbsHostSession.h"
#include "ViewTestUtil.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

std::string TrimmedRow(const CVexalView& view, int row) {
    std::string text = view.Session().m_emu.GetRowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A Maple site on the test host that speaks BIG5, shown in GB and typed in GB.
SiteRecord Big5Site(int port) {
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(port), SiteMaple);
    SetFieldText(site.m_name, "bbshost-big5");
    SetFieldText(site.m_user, "guest");
    SetFieldText(site.m_password, "secret");
    site.m_autoLogin.LoadDefaults(SiteMaple);
    site.m_display.m_displayConversion = DisplayBig5ToGb;
    site.m_display.m_inputConversion = InputGbToBig5;
    return site;
}

// A shown view connecting to the site.
std::unique_ptr<CVexalView> Connected(const SiteRecord& site) {
    auto view = std::make_unique<CVexalView>(site);
    view->resize(800, 480);
    view->show();
    view->Connect();
    return view;
}

}  // namespace

TEST(ViewBbsHost, LogsInPaintsTheMenuAndFollowsKeys) {
    BbsHost host;
    if (!host.Start("firebird")) GTEST_SKIP() << "python3 or the test BBS host cannot start";
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
    SetFieldText(site.m_name, "bbshost-firebird");
    SetFieldText(site.m_user, "guest");
    SetFieldText(site.m_password, "secret");
    site.m_autoLoginOn = 1;
    CVexalView view(site);
    view.resize(800, 480);
    view.show();
    view.Connect();
    ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "主选单"); }, 15000))
        << view.Session().m_emu.GetRowsText(0, 23);
    EXPECT_TRUE(view.Session().m_connected);
    EXPECT_EQ(view.PageState(), PageMenu);
    // The title bar is painted in its colours: its background is not the screen's black.
    const QImage& img = view.BackBuffer();
    EXPECT_NE(img.pixel(2, 2) | 0xFF000000u, 0xFF000000u);
    // "B" opens the board list.
    view.OnKeyDown(Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_TRUE(WaitFor([&] { return view.PageState() == PageList; }, 10000))
        << view.Session().m_emu.GetRowsText(0, 23);
}

TEST(ViewBbsHost, Big5SiteReadsInGbAndTypedGbReachesTheHostAsBig5) {
    BbsHost host;
    if (!host.Start("maple", {"--big5"}))
        GTEST_SKIP() << "python3 or the test BBS host cannot start";
    // The conversions of the example address book's BIG5 site, on the local host.
    CAddrBook book;
    const std::string bookPath = std::string(VEXAL_TEST_DATA) + "/../../res/Address.bok.example";
    const SiteRecord* example = nullptr;
    for (int i = 0; i < 64 && !example && book.ReadSiteAt(i, bookPath); ++i)
        if (book.m_site.Name() == Utf8ToGbk("批踢踢实业坊")) example = &book.m_site;
    ASSERT_NE(example, nullptr);
    ASSERT_EQ(example->m_display.m_displayConversion, DisplayBig5ToGb);
    SiteRecord site = Big5Site(host.Port());
    site.m_display = example->m_display;
    const auto shown = Connected(site);
    CVexalView& view = *shown;
    ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "请输入代号"); }, 15000))
        << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23));
    // The host's BIG5 screen (frame, 功 A5 5C, 許 B3 5C, "：" A1 47) as GB text, as the
    // script module's GetText reads it.
    const std::string pad(10, ' ');
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 2)), pad + "╔══════════════════╗");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 3)), pad + "║  欢迎光临【测试枫叶站】            ║");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 4)), pad + "║  功能许可：测试用 BBS              ║");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 5)), pad + "╚══════════════════╝");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 20)), "请输入代号，或以 guest 参观，或以 new 注册:");
    // GB typed as keys and through the input method goes out as BIG5: 许功 B3 5C A5 5C, 能 AF E0.
    view.OnKeyDown(0, Qt::NoModifier, QString::fromUtf8("许功"));
    view.SendInputText(QString::fromUtf8("能"));
    ASSERT_TRUE(
        WaitFor([&] { return host.Received().find("\xaf\xe0") != std::string::npos; }, 5000))
        << host.Received();
    EXPECT_EQ(host.Received(), "\xb3\\\xa5\\\xaf\xe0");
    // The host echoes them in BIG5; the screen shows them in GB.
    EXPECT_TRUE(WaitFor([&] { return ScreenHas(view, "new 注册: 许功能"); }, 5000))
        << GbkToUtf8(TrimmedRow(view, 20));
}

TEST(ViewBbsHost, Big5SiteLogsInOnceEvenWhenTheHostDrawsAPromptAgain) {
    // The id prompt drawn twice before any answer is read; the log-in screen redrawn with the
    // answers filled in and cleared again in the write that brings the welcome page.
    for (const char* redraw : {"--redraw-prompt", "--redraw-login"}) {
        SCOPED_TRACE(redraw);
        BbsHost host;
        if (!host.Start("maple", {"--big5", redraw, "--password", "secret"}))
            GTEST_SKIP() << "python3 or the test BBS host cannot start";
        SiteRecord site = Big5Site(host.Port());
        site.m_autoLoginOn = 1;
        const auto shown = Connected(site);
        CVexalView& view = *shown;
        ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "主功能表"); }, 15000))
            << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23)) << host.Received();
        // The id, the password and the Enter for the welcome page, once each and in order.
        WaitFor([&] { return host.Received() == "guest\nsecret\n\n"; });
        SettleWithoutExpecting(300);
        EXPECT_EQ(host.Received(), "guest\nsecret\n\n") << host.Log();
    }
}

TEST(ViewBbsHost, GbkExtensionCharactersFramesAndTwoColourCharactersRead) {
    BbsHost host;
    if (!host.Start("firebird", {"--no-login", "--start", "charset"}))
        GTEST_SKIP() << "python3 or the test BBS host cannot start";
    SiteRecord site;
    site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
    const auto shown = Connected(site);
    CVexalView& view = *shown;
    ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "丂丄"); }, 15000))
        << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23));
    const std::string pad(10, ' ');
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 2)), pad + "╔══════════════════╗");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 3)),
              pad + "║  丂丄功能：测试" + std::string(20, ' ') + "║");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 4)), pad + "║  双色字" + std::string(30, ' ') + "║");
    EXPECT_EQ(GbkToUtf8(TrimmedRow(view, 5)), pad + "╚══════════════════╝");
    // Every pair of the frame and of the extension characters reads as one character.
    for (int col = 10; col < 48; col += 2) {
        EXPECT_EQ(view.Session().m_emu.GetDbcsPart(col, 2), 1) << col;
        EXPECT_EQ(view.Session().m_emu.GetDbcsPart(col + 1, 2), 2) << col;
    }
    // The two-colour characters keep the colour of each half.
    EXPECT_NE(view.Session().m_emu.RowCells(4)[14].Fg(), view.Session().m_emu.RowCells(4)[15].Fg());
}

// Typed at its prompt, or typed ahead on a slow host before the prompt has even come: either
// way the password reaches the host and neither the capture nor the packet log keeps it.
TEST(ViewBbsHost, ATypedPasswordIsNeitherCapturedNorLogged) {
    struct Way {
        const char* name;
        QStringList hostArgs;
        bool typedAhead;
    };
    for (const Way& way :
         {Way{"at the prompt", {}, false}, Way{"typed ahead", {"--delay", "400"}, true}}) {
        SCOPED_TRACE(way.name);
        BbsHost host;
        if (!host.Start("firebird", QStringList{"--user", "tester", "--password", "Secret-Bbs-42"} +
                                        way.hostArgs))
            GTEST_SKIP() << "python3 or the test BBS host cannot start";
        const VexalOptions savedOptions = g_options;
        g_options.AnsiLog = true;
        SiteRecord site;
        site.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(host.Port()), SiteFireBird);
        SetFieldText(site.m_name, "typed-password");
        site.m_autoLogin.LoadDefaults(SiteFireBird);  // the prompts it knows; the user types
        const auto shown = Connected(site);
        CVexalView& view = *shown;
        ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "请输入代号"); }, 15000))
            << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23));
        QTemporaryDir dir;
        const std::string capture = (dir.path() + "/typed.vxt").toStdString();
        ASSERT_EQ(ToggleCapture(&view.Session(), capture), 1);
        view.activateWindow();
        view.setFocus();
        QTest::keyClicks(&view, "tester");
        QTest::keyClick(&view, Qt::Key_Return);
        if (!way.typedAhead) {
            ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "请输入密码"); }, 10000))
                << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23));
        }
        QTest::keyClicks(&view, "Secret-Bbs-42");
        QTest::keyClick(&view, Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "上次连线时间"); }, 20000))
            << GbkToUtf8(view.Session().m_emu.GetRowsText(0, 23)) << host.Log();
        QTest::keyClick(&view, Qt::Key_Return);  // past the welcome page: typing is seen again
        ASSERT_TRUE(WaitFor([&] { return ScreenHas(view, "主选单"); }, 10000));
        EXPECT_EQ(ToggleCapture(&view.Session(), ""), 0);
        g_options = savedOptions;

        // The host got the password; the files keep one marker and one record per key, the
        // password's keys as stars and every line end as it was.
        const std::string enter = host.Received().substr(6, 1);
        EXPECT_EQ(host.Received(), "tester" + enter + "Secret-Bbs-42" + enter + enter);
        std::vector<std::string> expected;
        for (char c : std::string("tester")) expected.emplace_back(1, c);
        expected.push_back(enter);
        expected.insert(expected.end(), 13, "*");
        expected.push_back(enter);
        expected.push_back(enter);
        const std::string captured = ReadWholeFile(capture);
        const std::string logged = ReadWholeFile(CVexalSock::PacketLogPath());
        EXPECT_EQ(MarkerBodies(captured), expected);
        std::vector<std::string> records = SentRecords(logged);
        std::erase_if(records, [](const std::string& r) { return r[0] == '\xff'; });  // telnet's
        EXPECT_EQ(records, expected);
        for (const char* secret : {"Secret", "Bbs-42"}) {
            EXPECT_EQ(captured.find(secret), std::string::npos) << secret;
            EXPECT_EQ(logged.find(secret), std::string::npos) << secret;
        }
    }
}

// Without OpenCC's tables a BIG5 site is shown with its characters as they come (traditional,
// in GB), and a GB site shown as BIG5 in GB: a box says so once a run, not once a window.
// Runs last: it changes what the whole run knows of the tables.
TEST(ViewBbsHost, WithoutTheMappingTablesTextShowsAsItCameAndIsToldOnce) {
    BbsHost host;
    if (!host.Start("maple", {"--big5"}))
        GTEST_SKIP() << "python3 or the test BBS host cannot start";
    QTemporaryDir empty;
    SetChineseMappingFolder(empty.path().toStdString());
    const auto shownBoxes = [] {
        int shown = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            shown += box && box->isVisible() && box->text().contains(QString::fromUtf8("繁简转换"));
        }
        return shown;
    };
    // Turned on for a session that is open already (its site's properties), the loss is told
    // at once, naming what is missing, not only at the next connect.
    SiteRecord plain = Big5Site(host.Port());
    plain.m_display.m_displayConversion = 0;
    CVexalView open(plain);
    open.Session().m_site.m_display.m_displayConversion = DisplayBig5ToGb;
    open.LoadViewSiteOptions(false);
    EXPECT_EQ(shownBoxes(), 1) << "told when the setting was made";
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible()) continue;
        EXPECT_TRUE(box->text().contains(empty.path())) << box->text().toStdString();
    }
    const auto first = Connected(Big5Site(host.Port()));
    const auto second = Connected(Big5Site(host.Port()));
    EXPECT_TRUE(WaitFor([&] { return ScreenHas(*second, "請輸入代號"); }, 15000))
        << GbkToUtf8(second->Session().m_emu.GetRowsText(0, 23));
    const int told = shownBoxes();
    // A GB site shown as BIG5 shows its simplified characters as they came, painted as the
    // same site without the conversion is, not as the "?" of characters BIG5 lacks.
    BbsHost gb;
    ASSERT_TRUE(gb.Start("firebird"));
    SiteRecord asIs;
    asIs.InitFromUrl("127.0.0.1", static_cast<std::uint32_t>(gb.Port()), SiteFireBird);
    SiteRecord asBig5 = asIs;
    asBig5.m_display.m_displayConversion = DisplayGbToBig5;
    const auto plainView = Connected(asIs);
    const auto big5View = Connected(asBig5);
    for (const auto* view : {plainView.get(), big5View.get()})
        ASSERT_TRUE(WaitFor([&] { return ScreenHas(*view, "请输入代号"); }, 15000))
            << GbkToUtf8(view->Session().m_emu.GetRowsText(0, 23));
    EXPECT_EQ(big5View->Session().m_emu.GetRowsText(0, 23),
              plainView->Session().m_emu.GetRowsText(0, 23));
    EXPECT_TRUE(WaitFor([&] { return big5View->BackBuffer() == plainView->BackBuffer(); }, 5000));
    SetChineseMappingFolder("");
    EXPECT_EQ(told, 1);
}
