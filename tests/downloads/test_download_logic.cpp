// The send-and-wait engine, the HTML converter, the resume records and the list walk around an
// instant message, without a window: a real emulator fed with host bytes behind a small session.
#include "bbs/download/ArticleDownload.h"
#include "bbs/download/AutoRun.h"
#include "bbs/download/DownloadSession.h"
#include "session/page/EntryParsers.h"
#include "bbs/download/HtmlConvert.h"
#include "bbs/download/ListDownload.h"
#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"
#include "tests/downloads/FakeDownloadSession.h"
#include "tests/lib/WholeFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::int32_t g_now = 0;

class AutoRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        CAutoRun::s_clock = [] { return g_now; };
        g_now = 1000;
        run.SetView(&session);
    }
    void TearDown() override { CAutoRun::s_clock = nullptr; }
    FakeSession session;
    CAutoRun run;
};

TEST_F(AutoRunTest, PollFollowsItsRulesInOrder) {
    EXPECT_EQ(run.Poll(), AutoRunIdle);
    run.Run(std::string_view("\x1b[D", 3), PageList, 501);
    EXPECT_EQ(session.m_sent, "\x1b[D");
    EXPECT_EQ(run.Poll(), AutoRunBusy);  // unanswered
    g_now += 5000;
    EXPECT_EQ(run.Poll(), AutoRunBusy);
    g_now += 1;
    EXPECT_EQ(run.Poll(), AutoRunTimedOut);  // a host that never answers holds no longer
    session.m_awaiting = 0;
    session.m_state = PageList;
    EXPECT_EQ(run.Poll(), AutoRunReached);
    EXPECT_EQ(run.Poll(), AutoRunReached);  // never disarms itself

    // Time-out: 5000 ms still waits, 5001 ms times out.
    run.Run(" ", PageArticle, 502);
    session.m_awaiting = 0;
    session.m_state = PageMenu;
    g_now += 5000;
    EXPECT_EQ(run.Poll(), AutoRunWaiting);
    g_now += 1;
    EXPECT_EQ(run.Poll(), AutoRunTimedOut);

    // An article page that has not turned holds the wait, but no longer than any wait; a turn
    // seen in one chunk of the answer counts though the last chunk leaves the flag clear.
    for (int state : {PageArticle, PageArticleEnd, PagePrompt}) {
        run.Run(" ", PageArticle, 502);
        session.m_awaiting = 0;
        session.m_state = state;
        session.m_status.m_pageTurned = 0;
        EXPECT_EQ(run.Poll(), AutoRunBusy) << state;
        g_now += 5001;
        EXPECT_EQ(run.Poll(), AutoRunTimedOut) << state;
        session.m_status.m_pageTurned = 1;
        EXPECT_EQ(run.Poll(), AutoRunReached) << state;
        run.NoteChunk();
        session.m_status.m_pageTurned = 0;
        EXPECT_EQ(run.Poll(), AutoRunReached) << state;
    }
}

TEST_F(AutoRunTest, PseudoStatesAndRearm) {
    struct Case {
        int expected;
        int shown;
        int result;
    } cases[] = {
        {kExpectListOrArticle, PageList, AutoRunReached},
        {kExpectListOrArticle, PageArticleEnd, AutoRunReached},
        {kExpectListOrArticle, PagePrompt, AutoRunReached},
        {kExpectListOrArticle, PageMenu, AutoRunWaiting},
        {kExpectAnything, PageMenu, AutoRunReached},
        {kExpectAnything, PageNone, AutoRunReached},
    };
    for (const Case& c : cases) {
        run.Run("x", c.expected, 1);
        session.m_awaiting = 0;
        session.m_state = c.shown;
        session.m_status.m_pageTurned = 1;
        EXPECT_EQ(run.Poll(), c.result) << c.expected << " " << c.shown;
    }
    session.m_live = false;  // offline: the state reads PageNone, which a re-arm expects
    run.Rearm(404);
    EXPECT_EQ(run.m_expectedState, PageNone);
    EXPECT_EQ(run.Poll(), AutoRunReached);
}

TEST_F(AutoRunTest, StallChoiceFromTheOptionOrTheDialog) {
    int busy = 0;
    int applied = -99;
    const auto apply = [&](int choice) { applied = choice; };
    const auto resolve = [&](int option, const StallQuestion& ask) {
        applied = -99;
        ResolveStallChoice(run, option, ask, busy, apply);
        return applied;
    };
    run.Run("x", PageList, 1);
    for (int option : {0, 1, 2, 3}) EXPECT_EQ(resolve(option, nullptr), option);
    for (int option : {4, 7, -5}) {
        g_now += 100;
        EXPECT_EQ(resolve(option, nullptr), StallKeepWaiting) << option;
        EXPECT_EQ(run.m_startTicks, g_now);
    }
    // The question is answered later: busy holds the ticks off until then.
    std::function<void(int)> answer;
    EXPECT_EQ(resolve(-1, [&](std::function<void(int)> answered) { answer = std::move(answered); }),
              -99);
    EXPECT_EQ(busy, 1);
    ASSERT_TRUE(answer);
    answer(2);
    EXPECT_EQ(applied, 2);
    EXPECT_EQ(busy, 0);
    EXPECT_EQ(resolve(-1, [](std::function<void(int)> answered) { answered(-1); }),
              StallKeepWaiting);
}

// ---- HTML ----------------------------------------------------------------------------------

class HtmlTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vexal-html-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Row(const std::string& hostBytes) {
        session.m_emu.Feed("\x1b[H\x1b[2J" + hostBytes);
        CHTMLConvert html(&session);
        std::string out;
        html.RowsToHtml(out, 0, 1);
        return out;
    }
    std::filesystem::path dir;
    FakeSession session;
};

TEST_F(HtmlTest, RowsKeepColoursAndEscapeText) {
    struct Case {
        std::string host;
        const char* html;
    } cases[] = {
        {"", "&nbsp;<br>\n"},
        {"a<b", "a&lt;b<br>\n"},
        {"\"&>", "&quot;&amp;&gt;<br>\n"},
        {"\x1b[1;33mX", "<font color=\"#ffff55\" >X</font><br>\n"},  // bold 3 -> entry 11
        {"\x1b[33mX", "<font color=\"#aaaa00\" >X</font><br>\n"},    // normal 3 stays
        {"\x1b[44mX", "<span style=\"background-color: #0000aa\">X</span><br>\n"},
        // A colour run inside a background run: the tags nest, each closed before the one
        // around it.
        {"\x1b[32;44mX\x1b[mY",
         "<span style=\"background-color: #0000aa\"><font color=\"#00aa00\" >X</font></span>Y"
         "<br>\n"},
        {"\x1b[32;44mX\x1b[41mY",
         "<span style=\"background-color: #0000aa\"><font color=\"#00aa00\" >X</font></span>"
         "<span style=\"background-color: #aa0000\"><font color=\"#00aa00\" >Y</font></span>"
         "<br>\n"},
        {"\xB2\xE2", "\xB2\xE2<br>\n"},
        // Control bytes the emulator keeps in cells have no place in a page: blanks.
        {"a\x01"
         "b\x1f"
         "c\x7f",
         "a&nbsp;b&nbsp;c&nbsp;<br>\n"},
        {std::string("a\0b", 3), "ab<br>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Row(c.host), c.html) << c.host;
}

TEST_F(HtmlTest, EveryAppendLeavesACompleteFileAndReopenCutsAfterTheClosingTags) {
    const std::string path = (dir / "p.htm").string();
    CHTMLConvert html(&session);
    ASSERT_TRUE(html.Begin(path, "h", "s", "<b>&", false));
    std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("<title>&lt;b&gt;&amp; </title>"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - CHTMLConvert::kClosingTags.size()),
              CHTMLConvert::kClosingTags);
    EXPECT_EQ(html.GetEndOffset(), text.size() - CHTMLConvert::kClosingTags.size());
    html.AppendText("one\n");
    html.AppendText("two");
    text = ReadWholeFile(path);
    EXPECT_EQ(text.substr(html.GetEndOffset() - 8),
              std::string("one\r\ntwo") + std::string(CHTMLConvert::kClosingTags));
    const std::uint32_t end = html.GetEndOffset();
    html.AppendText("lost");

    CHTMLConvert again(&session);
    EXPECT_FALSE(again.Reopen(path, std::uint32_t(text.size() + 100), &session));
    ASSERT_TRUE(again.Reopen(path, end, &session));
    EXPECT_EQ(ReadWholeFile(path), text);
    EXPECT_FALSE(again.Reopen((dir / "none.htm").string(), 0, &session));
    EXPECT_FALSE(again.Begin("", "h", "s", "t", false));
}

// A resume record names any path and offset it likes: only a page of ours is taken over, and
// only at a cut that keeps its head and falls between tags; anything else is refused untouched.
TEST_F(HtmlTest, ReopenTakesOverOnlyAPageOfOursAtASoundCut) {
    const std::string page = (dir / "page.htm").string();
    const auto makePage = [&] {
        CHTMLConvert html(&session);
        html.Begin(page, "h", "s", "t", false);
        html.AppendText("<br>\none<br>\n");
    };
    makePage();
    const std::string pageBytes = ReadWholeFile(page);
    const std::uint32_t bodyEnd = std::uint32_t(pageBytes.find("alink=\"#CCFF00\">") + 16);
    const std::uint32_t end = std::uint32_t(pageBytes.size() - CHTMLConvert::kClosingTags.size());
    const std::string settings = (dir / "Vexal.ini").string();
    std::ofstream(settings, std::ios::binary) << "[Setup]\r\nReplyStr=away\r\n";
    const std::string torn = (dir / "torn.htm").string();
    std::ofstream(torn, std::ios::binary) << pageBytes.substr(0, end);
    const std::string fifo = (dir / "fifo.htm").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        std::uint32_t offset;
        bool taken;
    } const cases[] = {
        {"a foreign file at its start", settings, 0, false},
        {"a foreign file at its end", settings, 20, false},
        {"inside the page's head", page, 12, false},
        {"right after the body tag", page, bodyEnd, true},
        {"inside a tag", page, std::uint32_t(pageBytes.rfind("<br>") + 2), false},
        {"beyond the end", page, end + 100, false},
        {"a page without its closing tags", torn, end - 9, false},
        {"a FIFO", fifo, 0, false},
        {"the recorded end", page, end, true},
    };
    for (const Case& c : cases) {
        makePage();
        const std::string before = c.path == fifo ? std::string() : ReadWholeFile(c.path);
        CHTMLConvert again(&session);
        EXPECT_EQ(again.Reopen(c.path, c.offset, &session), c.taken) << c.what;
        if (!c.taken && c.path != fifo) {
            EXPECT_EQ(ReadWholeFile(c.path), before) << c.what;
        }
    }
    EXPECT_EQ(ReadWholeFile(page), pageBytes) << "the cut at the recorded end keeps the page";
}

TEST(HtmlFragments, HostTextsAreEscapedInLinksAndRows) {
    EXPECT_EQ(HtmlFragments::ListLink(7, "a<b>&"),
              "<a href=\"7.htm\"><font color=\"#FFFFFF\">a&lt;b&gt;&amp;</font></a>");
    EXPECT_NE(HtmlFragments::IndexRow(3, "<x>", "L").find("&lt;x&gt;"), std::string::npos);
    EXPECT_EQ(HtmlEscape("a\x01\x1b\x7f"
                         "b\r\n"),
              "a   b  ");
    EXPECT_EQ(HtmlFragments::IndexTableStart(0).find("#103010") != std::string::npos, true);
    EXPECT_EQ(HtmlFragments::IndexTableStart(3).find("#302010") != std::string::npos, true);
}

// ---- list criteria and record --------------------------------------------------------------

TEST(ListCriteria, PassesByNumberMarkDateAuthorAndKeywords) {
    ListCriteria c;
    c.mark = 'm';
    c.startMonth = 2;
    c.startDay = 9;  // March 10
    c.endMonth = 4;
    c.endDay = 4;  // May 5
    const auto entry = [](int n, char mark, int month, int day, const char* author,
                          const char* title) {
        ArticleListEntry e;
        e.number = n;
        e.mark = mark;
        e.month = std::uint8_t(month);
        e.day = std::uint8_t(day);
        CopyGbkCut(e.author, author, 14);
        CopyGbkCut(e.title, title, 48);
        return e;
    };
    EXPECT_TRUE(c.Passes(entry(1, 'm', 4, 30, "a", "t")));
    EXPECT_TRUE(c.Passes(entry(1, 'M', 4, 30, "a", "t")));
    EXPECT_FALSE(c.Passes(entry(1, ' ', 4, 30, "a", "t")));
    EXPECT_FALSE(c.Passes(entry(1, 'M', 3, 9, "a", "t")));
    EXPECT_FALSE(c.Passes(entry(1, 'M', 5, 6, "a", "t")));
    c.mark = ' ';
    std::strcpy(c.author, "SYSOP");
    EXPECT_TRUE(c.Passes(entry(1, ' ', 4, 1, "sysop", "t")));
    EXPECT_FALSE(c.Passes(entry(1, ' ', 4, 1, "guest", "t")));
    c.author[0] = 0;
    std::strcpy(c.keyword1, "linux");
    std::strcpy(c.keyword2, "kernel");
    c.andOr = 0;
    EXPECT_TRUE(c.Passes(entry(1, ' ', 4, 1, "a", "Linux Kernel")));
    EXPECT_FALSE(c.Passes(entry(1, ' ', 4, 1, "a", "Linux")));
    c.andOr = 1;
    EXPECT_TRUE(c.Passes(entry(1, ' ', 4, 1, "a", "kernel")));
    EXPECT_FALSE(c.Passes(entry(1, ' ', 4, 1, "a", "gcc")));
    c.startNumber = 5;
    EXPECT_FALSE(c.Passes(entry(4, ' ', 4, 1, "a", "linux")));
}

TEST(ListResumeRecord, RoundTripsAndRefusesOrClampsDamage) {
    ListResumeRecord r;
    r.criteria.startNumber = 21;
    r.criteria.mark = 'M';
    std::strcpy(r.criteria.keyword1, "\xB2\xE2\xCA\xD4");
    r.indexEndOffset = 1234;
    r.indexPath = "/tmp/x/index.htm";
    std::string bytes = r.ToBytes();
    ASSERT_EQ(bytes.size(), ListResumeRecord::kSize);  // the first 548 bytes as they always were
    EXPECT_EQ(bytes[8], 'M');
    EXPECT_EQ(bytes.substr(248, 16), "/tmp/x/index.htm");
    ListResumeRecord back;
    std::string error;
    ASSERT_TRUE(back.FromBytes(bytes, error));
    EXPECT_EQ(back.criteria.startNumber, 21);
    EXPECT_STREQ(back.criteria.keyword1, "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(back.indexEndOffset, 1234u);
    EXPECT_EQ(back.indexPath, r.indexPath);

    EXPECT_FALSE(back.FromBytes(bytes.substr(0, 547), error));
    EXPECT_FALSE(error.empty());
    std::string damaged(548, 'x');  // no terminators anywhere, indexes out of range
    ASSERT_TRUE(back.FromBytes(damaged, error));
    EXPECT_EQ(std::strlen(back.criteria.author), ListCriteria::kAuthorSize - 1);
    EXPECT_EQ(std::strlen(back.criteria.keyword2), ListCriteria::kKeywordSize - 1);
    EXPECT_EQ(back.indexPath.size(), ListResumeRecord::kPathSize - 1);
    EXPECT_LE(back.criteria.startMonth, 11);
    EXPECT_LE(back.criteria.endDay, 30);
    EXPECT_GE(back.criteria.andOr, -1);
    EXPECT_LE(back.criteria.andOr, 1);
    std::string noPath = bytes;
    noPath[248] = 0;
    EXPECT_FALSE(back.FromBytes(noPath, error));
}

// ---- the list walk and an instant message --------------------------------------------------

// A Maple host takes the first key after an instant message as the message's own: the number
// typed to open article 2 loses its digit, and its Enter opens the article under the cursor.
// An article that opened while the message was up is left for the list (the leave key again
// when that too goes unanswered) and the one wanted is opened again: on a Maple site it may be
// another article, and on any site the message was over the screen while the article came. A
// list is never left that way (its leave key leaves the board).
TEST_F(AutoRunTest, AnArticleOpenedUnderAMessageIsOpenedAgainFromTheList) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vexal-walk-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Three articles with the cursor on article `at`, in Maple's columns (the date before the
    // author) or in KBS's.
    const auto list = [](int at, bool maple) {
        std::string rows = "\x1b[H\x1b[2J";
        for (int n = 1; n <= 3; ++n) {
            const std::string date =
                maple ? " 1/0" + std::to_string(n) : "Jan  " + std::to_string(n);
            rows += "\x1b[" + std::to_string(3 + n) + ";1H" + (n == at ? ">" : " ") + "     " +
                    std::to_string(n) + "    " + (maple ? date + " alice   " : "alice   " + date) +
                    "     Walk 0" + std::to_string(n);
        }
        // The host parks the cursor on the cursor row: the list is drawn whole.
        return rows + "\x1b[" + std::to_string(3 + at) + ";1H";
    };
    // Article 1's first page, its header as Maple draws it.
    const std::string article1 = "\x1b[H\x1b[2J \xD7\xF7\xD5\xDF  alice\r\n"
                                 " \xB1\xEA\xCC\xE2  Walk 01\r\n\r\nbody of 1";
    struct Case {
        const char* name;
        int siteKind;
        std::string underMessage;
        int stateUnder;
        std::string leave;  // the key that leaves the article to open it again; none: no retake
    } const cases[] = {
        {"an article on a Maple site", SiteMaple, article1, PageArticle, "q"},
        {"the list on a Maple site", SiteMaple, list(1, true), PageList, ""},
        // The article came whole, but the message was over the screen while it did.
        {"an article on a KBS site", SiteKBS, article1, PageArticle, "\x1b[D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        s.m_siteKind = c.siteKind;
        CListDownload walk(&s);
        walk.m_criteria.startNumber = 2;
        ASSERT_TRUE(walk.Start((dir / (std::to_string(&c - cases) + "index.htm")).string()));
        const bool maple = c.siteKind == SiteMaple;
        s.m_emu.Feed(list(2, maple));
        s.m_awaiting = 0;
        walk.Tick();
        ASSERT_EQ(s.m_sent, "2\n2\n\n");
        // The message comes before the keys are answered, then goes, the page under it shown.
        ++s.m_status.m_captureCount;
        s.m_state = PageMessage;
        walk.Tick();
        s.m_emu.Feed(c.underMessage);
        s.m_state = c.stateUnder;
        s.m_awaiting = 0;
        walk.Tick();
        EXPECT_EQ(s.m_sent, "2\n2\n\n" + c.leave);
        if (c.leave.empty()) continue;
        // That key taken as the message's own as well: the stall sends it again.
        g_now += kAutoRunTimeoutMs + 1;
        walk.Tick();
        EXPECT_EQ(s.m_sent, "2\n2\n\n" + c.leave + c.leave);
        s.m_emu.Feed(list(1, maple));
        s.m_state = PageList;
        s.m_awaiting = 0;
        walk.Tick();
        EXPECT_EQ(s.m_sent, "2\n2\n\n" + c.leave + c.leave + "2\n\n");
    }
    std::filesystem::remove_all(dir);
}

// The article download started anywhere in an article takes it from its first page: a page
// with the article's header is copied as it stands; a later page is brought back with the Home
// key, and a first page without a header, which that key may leave as it is, is copied once the
// wait for an answer is over; the pager's end line is left for the list and the article opened
// again from there.
TEST_F(AutoRunTest, TheArticleDownloadStartsAtTheArticlesFirstPage) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("vexal-article-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string header = "\x1b[H\x1b[2J\xB7\xA2\xD0\xC5\xC8\xCB: alice\r\n"  // "发信人: "
                               "\xB1\xEA  \xCC\xE2: Walk\r\n"                      // "标  题: "
                               "\xB7\xA2\xD0\xC5\xD5\xBE: site\r\n\r\nline 1";     // "发信站: "
    const std::string later = "\x1b[H\x1b[2Jline 30";
    const std::string pager = "\x1b[24;1H(50%) more";
    struct Case {
        const char* name;
        std::string screen;
        int state, subState;
        const char* keys;    // sent at the start
        std::string answer;  // the host's answer to them, none when empty
        int answerState;
        const char* firstLine;  // what is copied first
        const char* keysAfter;  // sent by then
    } const cases[] = {
        {"the first page", header + pager, PageArticle, SubNone, "", "", 0, "\xB7\xA2", " "},
        {"a later page", later + pager, PageArticle, SubNone, "\x1b[1~", header + pager,
         PageArticle, "\xB7\xA2", "\x1b[1~ "},
        {"a first page without a header", later + pager, PageArticle, SubNone, "\x1b[1~", "", 0,
         "line 30", "\x1b[1~ "},
        {"the end line", later + "\x1b[24;1H<Space>,", PageArticleEnd, SubEndPager, "q",
         "\x1b[H\x1b[2J\x1b[4;1H>    1  alice", PageList, nullptr, "qr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSession s;
        s.m_emu.Feed(c.screen);
        s.m_state = s.m_status.m_state = c.state;
        s.m_status.m_subState = c.subState;
        s.m_status.m_pageTurned = 1;
        CArticleDownload::s_pageModeBytes = -1;
        CArticleDownload download(&s, dir.string());
        download.Start();
        EXPECT_EQ(s.m_sent, c.keys);
        if (!c.answer.empty()) {
            s.m_emu.Feed(c.answer);
            s.m_state = s.m_status.m_state = c.answerState;
            s.m_pending = 0;
        } else if (s.m_pending) {
            download.Tick();
            EXPECT_EQ(s.m_sent, c.keys) << "copied before the wait for an answer is over";
            g_now += CArticleDownload::kStallMs + 1;
        }
        download.Tick();
        EXPECT_EQ(s.m_sent, c.keysAfter);
        if (c.firstLine) {
            EXPECT_EQ(download.m_plainText.rfind(c.firstLine, 0), 0u) << download.m_plainText;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(DownloadFolder, IsCutAfterTheLastSeparator) {
    EXPECT_EQ(DownloadFolderOf("/a/b/index.htm"), "/a/b/");
    EXPECT_EQ(DownloadFolderOf("index.htm"), "");
    EXPECT_EQ(DownloadFolderOf("/index.htm"), "");
}

}  // namespace
