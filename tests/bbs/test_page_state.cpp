// The page-state pair for every screen of the test BBS host and every BBS kind, fed through
// the real emulator whole and in split chunks; then the sequences and side effects that depend
// on earlier passes (scroll count and new-row mark, new mail, editor pop-up, upload page,
// messages, script decisions, offline and replay).
#include "SessionFixture.h"
#include "session/core/Charset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

struct Pair {
    int state;
    int sub;
};

struct ScreenCase {
    const char* screen;
    Pair byKind[5];  // FireBird, Maple, KBS, YTHT, LILY
};

#define SAME(s, sub)                                                                               \
    {                                                                                              \
        {s, sub}, {s, sub}, {s, sub}, {s, sub}, { s, sub }                                         \
    }

const ScreenCase kScreens[] = {
    {"login", {{1, 300}, {0, 300}, {1, 300}, {1, 300}, {1, 300}}},
    {"password", {{1, 300}, {0, 300}, {1, 300}, {1, 300}, {1, 300}}},
    {"welcome", SAME(9, 300)},
    {"menu", SAME(1, 300)},
    {"menu_mail", SAME(1, 300)},
    {"menu_mail_steady", SAME(1, 300)},
    {"boards", SAME(2, 101)},
    {"articles", SAME(2, 100)},
    {"digest", SAME(2, 102)},
    {"users", SAME(2, 103)},
    {"article", SAME(3, 300)},
    {"article_p2", SAME(3, 300)},
    {"article_last", {{3, 203}, {3, 300}, {3, 203}, {3, 203}, {3, 203}}},
    {"article_end", SAME(4, 200)},
    {"digest_article_end", SAME(4, 202)},
    {"gprompt", {{4, 201}, {0, 300}, {4, 201}, {4, 201}, {4, 201}}},
    // The Maple title prompt reads as one too: the real PttBBS and DreamBBS servers ask for the
    // title the same way.
    {"title", SAME(8, 300)},
    {"editor", SAME(7, 300)},
    {"savepost", SAME(9, 300)},
    {"talk", SAME(6, 300)},
    {"chat", SAME(5, 300)},
    {"prompt", SAME(9, 300)},
    {"goodbye", SAME(9, 300)},
    {"vote", SAME(9, 300)},
    // a numbered choice with the cursor on row 7 is a prompt on YTHT and LILY only, on row 8
    // on FireBird only
    {"select4", {{1, 300}, {0, 300}, {1, 300}, {9, 300}, {9, 300}}},
    {"select5", {{9, 300}, {0, 300}, {1, 300}, {1, 300}, {1, 300}}},
    {"upload", SAME(9, 300)},
    {"message", SAME(10, 300)},
};

std::string Describe(int kind, const char* screen) {
    return std::string(screen) + " on kind " + std::to_string(kind);
}

TEST(PageStateTable, EveryScreenOfEveryKindFedWhole) {
    for (const ScreenCase& c : kScreens) {
        for (int kind = 1; kind <= 5; ++kind) {
            const std::string bytes = ReadScreenDump(kind, c.screen);
            ASSERT_FALSE(bytes.empty()) << Describe(kind, c.screen) << ": no dump";
            TestSession s(kind);
            s.Feed(bytes);
            const Pair want = c.byKind[kind - 1];
            EXPECT_EQ(s.m_status.State(), want.state) << Describe(kind, c.screen);
            EXPECT_EQ(s.m_status.SubState(), want.sub) << Describe(kind, c.screen);
        }
    }
}

// Splitting a screen anywhere changes nothing once the last piece is in; a message is captured
// on exactly one of the passes.
TEST(PageStateTable, EveryScreenOfEveryKindFedInPieces) {
    std::mt19937 random(20261215);
    for (const ScreenCase& c : kScreens) {
        for (int kind = 1; kind <= 5; ++kind) {
            const std::string bytes = ReadScreenDump(kind, c.screen);
            const Pair want = c.byKind[kind - 1];
            std::vector<std::size_t> cuts;
            for (int i = 0; i < 12; ++i) cuts.push_back(random() % bytes.size());
            std::sort(cuts.begin(), cuts.end());
            for (int mode = 0; mode < 3; ++mode) {
                TestSession s(kind);
                const std::vector<int> states = mode == 0   ? s.Feed(bytes, 1)
                                                : mode == 1 ? s.Feed(bytes, 7)
                                                            : s.FeedAt(bytes, cuts);
                const std::string what =
                    Describe(kind, c.screen) + " split mode " + std::to_string(mode);
                if (want.state == PageMessage) {
                    EXPECT_EQ(std::count(states.begin(), states.end(), int(PageMessage)), 1)
                        << what;
                    continue;
                }
                EXPECT_EQ(s.m_status.m_state, want.state) << what;
                EXPECT_EQ(s.m_status.m_subState, want.sub) << what;
            }
        }
    }
}

TEST(PageState, StatusPaneShowsThePair) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "boards"));
    ASSERT_FALSE(s.m_statusTexts.empty());
    EXPECT_EQ(s.m_statusTexts.back(), "ST: 2/101");
}

TEST(PageState, PlainTelnetAndSiteStatusOffNeverRecognise) {
    TestSession telnet(0);
    telnet.Feed(ReadScreenDump(1, "boards"));
    EXPECT_EQ(telnet.m_status.State(), 0);
    EXPECT_TRUE(telnet.m_statusTexts.empty());

    TestSession off(1);
    off.m_status.m_options.siteStatus = false;
    off.Feed(ReadScreenDump(1, "boards"));
    EXPECT_EQ(off.m_status.State(), 0);
    EXPECT_TRUE(off.m_statusTexts.empty());
}

TEST(PageState, OfflineAndReplayingSessionsReadZero) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "articles"));
    ASSERT_EQ(s.m_status.State(), 2);
    s.m_replay = 2;
    EXPECT_EQ(s.m_status.State(), 0);
    EXPECT_EQ(s.m_status.SubState(), 0);
    s.m_replay = 0;
    s.m_online = false;
    EXPECT_EQ(s.m_status.State(), 0);
    EXPECT_EQ(s.m_status.m_state, 2);  // the field keeps what the last pass found
}

TEST(PageState, AttachResetsTheStateAndTakesTheSiteKind) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "articles"));
    s.m_kind = 2;
    s.m_status.Attach(&s.m_emu, &s);
    EXPECT_EQ(s.m_status.m_state, 0);
    EXPECT_EQ(s.m_status.m_siteKind, 2);
    s.m_status.Attach(nullptr, &s);  // nothing happens
    EXPECT_EQ(s.m_status.m_siteKind, 2);
}

// The board article list of the brief: bars on rows 0 and 2, "[Ctrl-P]" on row 1.
std::string BoardListWithCursor(int column) {
    std::string bar = "\x1b[1;44m" + std::string(80, ' ') + "\x1b[m";
    return "\x1b[2J\x1b[1;1H" + bar + "\x1b[2;1H[Ctrl-P] post" + "\x1b[3;1H" + bar + "\x1b[6;" +
           std::to_string(column + 1) + "H";
}

TEST(PageState, ListGivesUpWhenTheCursorIsRightOfTheListColumn) {
    TestSession s(1);
    s.Feed(BoardListWithCursor(1));
    EXPECT_EQ(s.m_status.State(), 2);
    EXPECT_EQ(s.m_status.SubState(), 100);
    s.Feed(BoardListWithCursor(10));
    EXPECT_EQ(s.m_status.State(), 1);
    EXPECT_EQ(s.m_status.SubState(), 300);
}

TEST(PageState, BottomLinePromptsAndPercentages) {
    struct Case {
        const char* bottom;
        int state;
        int sub;
    } cases[] = {
        {"Reading (100%) q quit", 3, 203},
        {"Reading (45%) Name: x", 3, 300},  // "%)" is never a prompt, even with ":"
        {"<Space> next, Name: x", 0, 300},
        {"Really delete? [N]", 9, 300},
        {"Your choice: ", 9, 300},
        {"(R)eply or quit:", 0, 300},
        {"ok :) bye", 0, 300},
        {"wait ..", 9, 300},
    };
    for (const Case& c : cases) {
        TestSession s(3);
        s.Feed(std::string("\x1b[2J\x1b[3;1Hsome text\x1b[24;1H") + c.bottom);
        EXPECT_EQ(s.m_status.State(), c.state) << c.bottom;
        EXPECT_EQ(s.m_status.SubState(), c.sub) << c.bottom;
    }
}

// The classic pager of a PttBBS site draws the article header as its labels in blue on white,
// each followed by its field in the same colours in reverse video up to column 77.
std::string PttHeaderRow(int row, const char* label, const std::string& field) {
    std::string padded = field;
    padded.resize(72, ' ');
    return "\x1b[" + std::to_string(row + 1) + ";1H\x1b[34;47m " + label + " \x1b[7m" + padded +
           "\x1b[m";
}

std::string PttArticlePage(bool withHeader) {
    std::string s = "\x1b[2J";
    if (withHeader) {
        s += PttHeaderRow(0, "\xD7\xF7\xD5\xDF", " bob02 (Tester bob02)");         // "作者"
        s += "\x1b[1;63H\x1b[0;34;47m \xBF\xB4\xB0\xE5 \x1b[7m VxWalk    \x1b[m";  // "看板"
        s += PttHeaderRow(1, "\xB1\xEA\xCC\xE2", " Walk 05");                      // "标题"
        s += PttHeaderRow(2, "\xCA\xB1\xBC\xE4", " Sat Jun  6 05:35:00 2026");     // "时间"
    }
    for (int r = 4; r < 23; ++r)
        s += "\x1b[" + std::to_string(r + 1) + ";1HA05-L0" + std::to_string(r);
    s +=
        "\x1b[24;1H\x1b[34;46m  \xE4\xAF\xC0\xC0 P.1  \x1b[31;47m (\xA1\xFA\xA1\xFD"  // "浏览", "→↓"
        "[PgUp][PgDn][Home][End])\xD3\xCE\xB1\xEA\xD2\xC6\xB6\xAF  (\xA1\xFB/q)\xBD\xE1\xCA\xF8"
        "\x1b[m\x1b[24;80H";  // "游标移动", "←", "结束"
    return s;
}

TEST(PageState, PttArticleHeaderIsNoBar) {
    for (bool header : {false, true}) {
        TestSession s(2);
        s.Feed(PttArticlePage(header));
        EXPECT_EQ(s.m_status.State(), 3) << "header " << header;
        EXPECT_EQ(s.m_status.SubState(), 300) << "header " << header;
    }
}

// A screen drawn row by row, its texts in UTF-8 as a site shows them after the display
// conversion; a row given the width 80 is padded with blanks in its colours.
struct DrawnRow {
    int row;
    const char* sgr;
    const char* utf8;
    bool fullWidth = false;
};

std::string Draw(std::initializer_list<DrawnRow> rows, int cursorRow, int cursorCol) {
    std::string s = "\x1b[2J";
    for (const DrawnRow& r : rows) {
        std::string text = Utf8ToGbk(r.utf8);
        if (r.fullWidth) text.resize(80, ' ');
        s += "\x1b[" + std::to_string(r.row + 1) + ";1H\x1b[0;" + r.sgr + "m" + text + "\x1b[m";
    }
    return s + "\x1b[" + std::to_string(cursorRow + 1) + ";" + std::to_string(cursorCol + 1) + "H";
}

// Pages as the real servers draw them (PttBBS and DreamBBS as Maple sites, KBS, and the FireBird
// digest list), each in the few rows that decide it.
TEST(PageState, RealServerScreens) {
    const DrawnRow dreamBar{0, "37;44", "【看板列表】                       梦之大地", true};
    const DrawnRow dreamHead{2, "30;47", "  编号     日 期 作  者       文  章  标  题", true};
    struct Case {
        const char* page;
        int kind;
        std::string screen;
        int state;
        int sub;
    } cases[] = {
        {"DreamBBS board list", 2,
         Draw({dreamBar,
               {1, "", "  [←]主选单 [→]阅读 [↑↓]选择 [c]篇数 [y]载入 [/]搜寻 [s]看板 [h]说明"},
               dreamHead,
               {3, "", ">    1☆ SYSOP        站务 ◎ 站长的家"}},
              3, 1),
         2, 101},
        {"DreamBBS article list", 2,
         Draw({dreamBar,
               {1, "", "  [←]离开 [→]阅读 [^P]发表 [b]备忘录 [d]删除 [TAB]精华区 [h]说明"},
               dreamHead,
               {14, "", ">   32 +   11/06 bob02        ◇ Walk 32"},
               {23, "34;46",
                " 文章选读  (y)回应 (=\\[]<>-+;'`jk)相关主题 (/?)搜寻标题 (aA)搜寻作者", true}},
              14, 1),
         2, 100},
        {"DreamBBS digest list", 2,
         Draw({dreamBar,
               {1, "", "  [←]离开 [→]浏览 [f]模式 [C]暂存 [h]说明"},
               dreamHead,
               {3, "", ">    1  ◇ Item 1"},
               {23, "34;46", " 阅读精华  (=\\[]<>-+jk)相关主题 (/?aA)搜寻标题作者 (↑↓)上下 (←)离开",
                true}},
              3, 1),
         2, 102},
        {"DreamBBS end of article", 2,
         Draw({{0, "34;47", " 作者  bob02 (Tester bob02)", true},
               {1, "34;47", " 标题  Walk 06", true},
               {12, "", "A06-END last line"},
               {23, "34;46",
                " 文章选读  (ry)回应 (=\\[]<>-+;'`)主题 (|?QA)搜寻标题作者 (kj)上下篇 (C)暂存",
                true}},
              23, 79),
         4, 200},
        {"DreamBBS editor", 2,
         Draw(
             {{1, "", "~"},
              {23, "34;46",
               "  编辑文章    (Ctrl-Z) 操作说明  (^w, ^x) 档案处理 ║插入│一般│双║    1:  1", true}},
             0, 0),
         7, 300},
        {"DreamBBS title prompt", 2,
         Draw({{0, "33", "【 本机测试站 】 post"},
               {20, "", "发表文章于【 VxWalk 】看板"},
               {21, "", "标题："}},
              21, 6),
         8, 300},
        {"DreamBBS signature question", 2,
         Draw({{21, "", "标题：Vx pages"}, {23, "", "选择签名档 (1/2/3, 0=不加)[0]："}}, 23, 31), 9,
         300},
        {"PttBBS title prompt", 2,
         Draw({{19, "", "发表文章于【 VxWalk 】 本地 Walk 看板 看板"},
               {21, "", "种类：1.问题 2.建议 3.讨论 (1-8或不选)1"},
               {22, "", "标题：[问题]"}},
              22, 13),
         8, 300},
        {"PttBBS class root", 2,
         Draw({{0, "37;46", "【分类看板】                      本机测试站", true},
               {1, "", "                                                              ◣  ╭—●"},
               {2, "33", "                                                    ╬—   ◢█⊙██◣╤"},
               {3, "44", "     ︿︿︿︿︿︿︿︿                               ║ ◣◢███▼▼▼║"},
               {7, "", "          >     1   市民广场     报告  站长"}},
              7, 10),
         2, 103},
        {"KBS title prompt", 3,
         Draw({{20, "", "发表文章于 VxWalk 讨论区"},
               {21, "", "使用标题: [正在设定主题]"},
               {23, "", "标题: "}},
              23, 6),
         8, 300},
        {"FireBird title prompt", 1, Draw({{23, "", "标题: "}}, 23, 6), 8, 300},
        // a question that merely names the title stays a question
        {"KBS template question", 3,
         Draw({{21, "", "使用标题: Vx pages"},
               {23, "", "P使用模板，b回复到信箱，T改标题，Q放弃, Enter继续:"}},
              23, 51),
         9, 300},
        {"FireBird digest list", 1,
         Draw({{0, "1;33;44", "[精华区]                         测试火鸟站", true},
               {1, "", "当前精华区目录 x"},
               {2, "1;37;44", " 编号  [类别] 标    题                  整  理     编辑日期", true},
               {3, "", "->  1  [文件] Item 1"},
               {23, "", "[功能键] 说明 h│离开 q,←│移动游标 k,↑,j,↓│读取资料 Rtn,→"}},
              3, 2),
         2, 102},
    };
    for (const Case& c : cases) {
        TestSession s(c.kind);
        s.Feed(c.screen);
        EXPECT_EQ(s.m_status.State(), c.state) << c.page;
        EXPECT_EQ(s.m_status.SubState(), c.sub) << c.page;
    }
}

// An article whose last page the pager scrolls by two rows after its first page, as the real
// servers send it (Big5, shown through the display conversion): the header's last row left at
// the top stands out from the blank row under it as a list's title bar does, yet the page is
// the article's, and the rows it keeps of the first page are counted.
TEST(PageState, ALastPageTwoRowsOnReadsAsTheArticle) {
    struct Case {
        const char* server;
        Pair last;
        int kept;  // the rows counted on an end page
    } const cases[] = {{"ptt", {3, 300}, 0}, {"dream", {4, 200}, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        TestSession s(2);
        for (const char* page : {"first", "last"}) {
            std::string bytes = ReadWholeFile(std::string(VEXAL_TEST_DATA) + "/bbs/screens/" +
                                              c.server + "_short_" + page + ".big5");
            ASSERT_FALSE(bytes.empty()) << page;
            Big5ToGb(bytes);
            s.Feed(bytes);
        }
        EXPECT_EQ(s.m_status.State(), c.last.state);
        EXPECT_EQ(s.m_status.SubState(), c.last.sub);
        if (c.kept) {
            EXPECT_EQ(s.m_status.m_scrolledLines, c.kept);
        }
    }
}

TEST(PageState, PagingMarksTheFirstNewRowAndCountsTheRowsKept) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "article"));
    s.Feed(ReadScreenDump(1, "article_p2"));
    EXPECT_EQ(s.m_status.m_pageTurned, 1);
    EXPECT_EQ(s.m_status.m_markedLine, -1);
    s.Feed(ReadScreenDump(1, "article_end"));  // the rest of the article with the end line
    EXPECT_EQ(s.m_status.State(), 4);
    EXPECT_EQ(s.m_status.m_scrolledLines, 2);
    EXPECT_EQ(s.m_status.m_markedLine, 3);
    EXPECT_EQ(s.m_statusTexts.back(), "ST: 4/200(3)");
    const ScreenRowView row3 = s.m_emu.RowCells(3);
    EXPECT_EQ(row3[0].Flags() & 10, 10);
    EXPECT_EQ(row3[1].Flags() & 10, 10);  // the trail byte of the GBK pair too
    EXPECT_EQ(row3[2].Flags() & 10, 0);

    s.Feed("\x1b[24;80H");  // the next pass takes the mark away
    EXPECT_EQ(s.m_status.m_markedLine, -1);
    const ScreenRowView row3After = s.m_emu.RowCells(3);
    EXPECT_EQ(row3After[0].Flags() & 10, 0);
    EXPECT_EQ(row3After[1].Flags() & 10, 0);
}

TEST(PageState, NoMarkWhenReadflagIsOff) {
    TestSession s(1);
    s.m_status.m_options.readflag = false;
    s.Feed(ReadScreenDump(1, "article_p2"));
    s.Feed(ReadScreenDump(1, "article_end"));
    EXPECT_EQ(s.m_status.m_scrolledLines, 2);
    EXPECT_EQ(s.m_status.m_markedLine, -1);
}

TEST(PageState, FromTheLastPageToTheEndAllRowsCount) {
    TestSession s(3);
    s.Feed(ReadScreenDump(3, "article_last"));
    EXPECT_EQ(s.m_status.SubState(), 203);
    s.Feed(ReadScreenDump(3, "article_end"));
    EXPECT_EQ(s.m_status.m_scrolledLines, 24);
}

TEST(PageState, HeaderPageCountsNoRows) {
    TestSession s(1);
    // a one-page article: its header on top, the 100% line at the bottom
    s.Feed(
        std::string("\x1b[2J\x1b[1;1H\xB7\xA2\xD0\xC5\xC8\xCB: SYSOP\r\n\xB1\xEA  \xCC\xE2: hi\r\n"
                    "\xB7\xA2\xD0\xC5\xD5\xBE: test\r\nbody\x1b[24;1H(100%)"));
    EXPECT_EQ(s.m_status.SubState(), 203);
    EXPECT_EQ(s.m_status.m_scrolledLines, 0);
}

TEST(PageState, NewMailNoticeOnlyForABlinkingMark) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "menu"));
    EXPECT_TRUE(s.m_mailNotices.empty());
    s.Feed(ReadScreenDump(1, "menu_mail_steady"));
    EXPECT_TRUE(s.m_mailNotices.empty());
    s.Feed(ReadScreenDump(1, "menu_mail"));
    EXPECT_EQ(s.m_mailNotices, std::vector<bool>{true});
    s.Feed(ReadScreenDump(1, "menu_mail"));
    s.Feed(ReadScreenDump(1, "menu"));
    EXPECT_EQ(s.m_mailNotices, (std::vector<bool>{true, false}));

    TestSession maple(2);
    maple.Feed(ReadScreenDump(2, "menu_mail"));
    EXPECT_EQ(maple.m_status.m_newMail, 1);
}

TEST(PageState, EditorPopsUpOnlyAfterAListArmedIt) {
    TestSession direct(1);
    direct.Feed(ReadScreenDump(1, "editor"));
    EXPECT_TRUE(direct.m_editShows.empty());

    TestSession s(1);
    s.Feed(ReadScreenDump(1, "articles"));
    EXPECT_TRUE(s.m_popEdit);
    s.Feed(ReadScreenDump(1, "title"));
    s.Feed(ReadScreenDump(1, "editor"));
    s.Feed(ReadScreenDump(1, "editor"));
    s.Feed(ReadScreenDump(1, "savepost"));
    EXPECT_EQ(s.m_editShows, (std::vector<bool>{true, false}));
}

TEST(PageState, UploadPageOpensTheUploadDialogOnlyForUploadSites) {
    TestSession plain(1);
    plain.Feed(ReadScreenDump(1, "upload"));
    EXPECT_EQ(plain.m_status.m_uploadPage, 0);
    EXPECT_EQ(plain.m_uploadsOpened, 0);

    TestSession site(1);
    site.m_httpUpload = true;
    site.Feed(ReadScreenDump(1, "upload"));
    EXPECT_EQ(site.m_status.State(), 9);
    EXPECT_EQ(site.m_status.m_uploadPage, 1);
    EXPECT_EQ(site.m_uploadsOpened, 1);
    site.m_status.m_options.httpUploadDlg = false;
    site.Feed(ReadScreenDump(1, "upload"));
    EXPECT_EQ(site.m_uploadsOpened, 1);
}

TEST(PageState, DigestCursorRowTellsFilesFromDirectories) {
    for (int kind : {1, 2}) {
        TestSession s(kind);
        s.Feed(ReadScreenDump(kind, "digest"));
        EXPECT_EQ(s.m_status.m_digestEntryIsFile, 0) << kind;
        s.Feed("\x1b[B\x1b[5;2H");  // the cursor to the second entry, a file
        EXPECT_EQ(s.m_status.m_digestEntryIsFile, 1) << kind;
    }
}

TEST(PageState, KbsPreviewFollowsRow13) {
    TestSession s(3);
    s.Feed(ReadScreenDump(3, "articles"));
    EXPECT_EQ(s.m_status.m_kbsPreview, 0);
    s.Feed("\x1b[14;1H\xB7\xA2\xD0\xC5\xC8\xCB: SYSOP\x1b[4;2H");  // "发信人"
    EXPECT_EQ(s.m_status.SubState(), 100);
    EXPECT_EQ(s.m_status.m_kbsPreview, 1);
}

TEST(PageState, MessagesAreCapturedFromTheScreen) {
    struct Case {
        int kind;
        const char* sender;
        const char* text;
        int multiLine;
    } cases[] = {
        {1, "sysop",
         " \xC4\xE3\xBA\xC3\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xCC\xF5\xB2\xE2\xCA\xD4\xD1\xB6\xCF\xA2"
         " ",
         0},
        {2, "\xA1\xEFsysop",
         "\xC4\xE3\xBA\xC3\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xCC\xF5\xB2\xE2\xCA\xD4\xD1\xB6\xCF\xA2",
         0},
        {3, "sysop",
         "\xC4\xE3\xBA\xC3\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xCC\xF5\xB2\xE2\xCA\xD4\xD1\xB6\xCF\xA2"
         "\r\n\xB5\xDA\xB6\xFE\xD0\xD0\xD1\xB6\xCF\xA2",
         1},
    };
    for (const Case& c : cases) {
        TestSession s(c.kind);
        s.Feed(ReadScreenDump(c.kind, "menu"));
        s.Feed(ReadScreenDump(c.kind, "message"));
        EXPECT_EQ(s.m_status.m_state, 10) << c.kind;
        EXPECT_EQ(s.m_status.m_message.Sender(), c.sender) << c.kind;
        EXPECT_EQ(s.m_status.m_message.Text(), c.text) << c.kind;
        EXPECT_EQ(s.m_status.m_multiLineReply, c.multiLine) << c.kind;
        EXPECT_FALSE(s.m_emu.BellRang()) << c.kind;
        s.Feed("\x1b[5;8H");  // the bell is spent: the next pass sees the page again
        EXPECT_EQ(s.m_status.m_state, 1) << c.kind;
    }
}

TEST(PageState, MapleMessageRedrawnIsCapturedOnce) {
    TestSession s(2);
    const std::string dump = ReadScreenDump(2, "message");
    s.Feed(dump);
    EXPECT_EQ(s.m_status.m_state, 10);
    s.Feed(dump);
    EXPECT_NE(s.m_status.m_state, 10);
    EXPECT_TRUE(s.m_emu.BellRang());  // the bell stays until a pass captures a message
}

TEST(PageState, BellWithoutAMessageFormLeavesTheBellSet) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "menu"));
    s.Feed(" \a");
    EXPECT_EQ(s.m_status.m_state, 1);
    EXPECT_TRUE(s.m_emu.BellRang());
}

class ScriptHooks : public ::testing::Test {
protected:
    void TearDown() override { g_pageStateHooks = PageStateHooks(); }
};

TEST_F(ScriptHooks, ScriptDecidesThePairWhenPythonStatusIsOn) {
    g_pageStateHooks.scriptModuleLoaded = [] { return true; };
    int seenSession = -1;
    g_pageStateHooks.getStatus = [&](int id, int& state, int& sub) {
        seenSession = id;
        state = 13;
        sub = 201;
        return true;
    };
    TestSession s(1);
    s.m_status.m_options.enablePython = true;
    s.m_status.m_options.pythonStatus = true;
    s.Feed(ReadScreenDump(1, "boards"));
    EXPECT_EQ(s.m_status.State(), 13);
    EXPECT_EQ(s.m_status.SubState(), 201);
    EXPECT_EQ(seenSession, 7);

    g_pageStateHooks.getStatus = [](int, int&, int&) { return false; };  // a failing hook
    s.Feed(ReadScreenDump(1, "boards"));
    EXPECT_EQ(s.m_status.State(), 0);
    EXPECT_EQ(s.m_status.SubState(), 0);

    s.Feed(ReadScreenDump(1, "message"));  // a message still wins over the script
    EXPECT_EQ(s.m_status.State(), 10);
}

TEST_F(ScriptHooks, MessageHookFillsTheMessageFirst) {
    g_pageStateHooks.getMessage = [](int, CMessage& m) {
        m.SetSender("script");
        m.SetText("hello");
        m.m_direction = 1;
        return true;
    };
    TestSession s(1);
    ASSERT_EQ(s.m_emu.BellCount(), 0);
    s.Feed(ReadScreenDump(1, "message"));
    EXPECT_EQ(s.m_status.m_state, 10);
    EXPECT_EQ(s.m_status.m_message.Sender(), "script");
    EXPECT_EQ(s.m_status.m_message.m_direction, 0);
    EXPECT_NE(s.m_status.m_message.m_time, 0u);
}

// A hostile stream: random text, cursor moves, colours, bells and GBK lead bytes everywhere;
// every pass and every reader stays inside the screen.
// Each round draws the kind's own main menu and then random noise over it, so that the reader
// meets menus in every state of damage; what it finds must lie on the screen, and on every
// kind it must find some.
TEST(PageState, RandomStreamsNeverLeaveTheScreen) {
    std::mt19937 random(7);
    const char* const pieces[] = {
        "\x1b[",    ";", "H", "m",           "J",         "K",     "\a",      "\r\n",
        "[",        "]", "(", "%)",          "\xA1\xFA",  "\xB1",  "\x1b[5m", "\x1b[7m",
        "\x1b[44m", " ", "x", "\x1b[24;80H", "\x1b[1;1H", "100%)", "^Z",      "[G]:"};
    for (int kind = 1; kind <= 5; ++kind) {
        TestSession s(kind, kind == 3 ? 40 : 80, kind == 4 ? 12 : 24);
        const std::string menu = ReadScreenDump(kind, "menu");
        ASSERT_FALSE(menu.empty()) << "kind " << kind << ": no menu dump";
        const int width = kind == 3 ? 40 : 80, height = kind == 4 ? 12 : 24;
        int found = 0;
        for (int round = 0; round < 20; ++round) {
            std::string bytes = menu;
            for (int i = 0; i < 300; ++i) {
                bytes += pieces[random() % std::size(pieces)];
                if (random() % 4 == 0) bytes += std::to_string(random() % 60);
                if (random() % 50 == 0) bytes.push_back('\0');
            }
            s.Feed(bytes, 13);
            for (int line = -1; line <= 25; ++line)
                for (int col = -1; col <= 80; col += 3) {
                    TermRect rect{-99, -99, -99, -99};
                    char keys[4] = {};
                    if (!s.m_status.GetMenuItemKeys(col, line, rect, keys)) continue;
                    ++found;
                    // A found item lies on the screen, on the line asked about, under the mouse,
                    // and its keys are terminated.
                    EXPECT_TRUE(rect.left >= 0 && rect.left < rect.right && rect.right <= width)
                        << "kind " << kind << " at " << col << "," << line << ": columns "
                        << rect.left << ".." << rect.right;
                    EXPECT_TRUE(rect.top == line && rect.bottom == line && line >= 0 &&
                                line < height)
                        << "kind " << kind << " at " << col << "," << line << ": lines " << rect.top
                        << ".." << rect.bottom;
                    EXPECT_TRUE(col >= rect.left && col < rect.right)
                        << "kind " << kind << " at " << col;
                    EXPECT_NE(std::memchr(keys, '\0', sizeof keys), nullptr);
                }
            s.m_status.GetReadPercent();
            s.m_status.GetBoardName();
        }
        EXPECT_GT(found, 0) << "kind " << kind << ": no menu item found on its own menus";
        RecordProperty("items_kind_" + std::to_string(kind), found);
    }
}

TEST(PageState, LargerScreensKeepToTheirRows) {
    TestSession s(1, 120, 48);
    std::string bytes = "\x1b[2J";
    for (int r = 1; r <= 47; ++r)
        bytes += "\x1b[" + std::to_string(r) + ";1Hline " + std::to_string(r);
    bytes += "\x1b[48;1HReading (50%)";
    s.Feed(bytes);
    EXPECT_EQ(s.m_status.State(), 3);
    EXPECT_EQ(s.m_status.GetReadPercent(), 50);
}

}  // namespace
