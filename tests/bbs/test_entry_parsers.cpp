// The screen entry parsers over tables of real-looking rows (both layouts, marks, "Mar  9" and
// "12:34" dates, GBK titles, "<" and "&" in titles), and the readers of the recogniser that
// work on a live screen: reading progress, board name, menu items.
#include "SessionFixture.h"
#include "session/page/EntryParsers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace {

// GBK texts used below
#define WELCOME "\xBB\xB6\xD3\xAD\xC0\xB4\xB5\xBD\xB1\xBE\xD5\xBE"  // 欢迎来到本站
// Macros, because only literals join with their neighbours at compile time. Ending the literal
// also ends its last hex escape, which would otherwise swallow a following digit or a letter from
// a to f.
#define TEST_TAG "\xB2\xE2\xCA\xD4 <b> & \xB7\xFB\xBA\xC5"          // 测试 <b> & 符号
#define DOT "\xA1\xF1"                                              // ●
#define DIR_WORD "[\xC4\xBF\xC2\xBC]"                               // [目录]
#define FILE_WORD "[\xCE\xC4\xBC\xFE]"                              // [文件]
#define HAN "\xBA\xBA"                                              // 汉

// 15 December 2026, noon local time: tm_mon counts from 0, and tm_isdst -1 lets mktime work out
// daylight saving. Rows that show a clock time instead of a date take their month and day from it.
std::time_t FixedNow() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::string Padded(std::string row, std::size_t width = 80) {
    // The max() keeps a longer row whole; a plain resize would cut it.
    row.resize(std::max(row.size(), width), ' ');
    return row;
}

// For a refused row (ok is false) the remaining fields are not looked at.
struct ArticleCase {
    const char* row;
    bool ok;
    int number;
    char mark;
    const char* author;
    int month;
    int day;
    const char* title;
};

TEST(ArticleListEntry, CommonLayout) {
    // One blank after the date is dropped and the rest belong to the title: "Mar  9  " leaves one
    // in front, "12:34   " leaves two, "mar 31 " none. Month names match in either case, and the
    // long author is cut to 14 bytes. Day 0 and number 0 are refused.
    const ArticleCase cases[] = {
        {">    1   SYSOP        Mar  9  " DOT " " WELCOME, true, 1, ' ', "SYSOP", 3, 9,
         " " DOT " " WELCOME},
        {"     2 + guest        Dec 15  " TEST_TAG, true, 2, '+', "guest", 12, 15, " " TEST_TAG},
        {"     3 M penguin      12:34   Re: A&B <c>", true, 3, 'M', "penguin", 12, 15,
         "  Re: A&B <c>"},
        {"   104 * averyveryverylongname mar 31 x", true, 104, '*', "averyveryveryl", 3, 31, "x"},
        {"     5   libai        Xyz 31  title", false, 0, 0, "", 0, 0, ""},
        {"     6   libai        Jan  0  title", false, 0, 0, "", 0, 0, ""},
        {"     0   libai        Jan 31  title", false, 0, 0, "", 0, 0, ""},
        {"     7   libai        Jan 31", false, 0, 0, "", 0, 0, ""},  // no title
        {"     8   x  Jan 3 y", false, 0, 0, "", 0, 0, ""},           // shorter than 25
    };
    for (const ArticleCase& c : cases) {
        ArticleListEntry e;
        // A row under 25 bytes goes in unpadded, since padding would hide the length check it is
        // there to test.
        const std::string row = std::strlen(c.row) < 25 ? std::string(c.row) : Padded(c.row);
        EXPECT_EQ(e.Parse(row, FixedNow()), c.ok) << c.row;
        if (!c.ok) continue;
        EXPECT_EQ(e.number, c.number) << c.row;
        EXPECT_EQ(e.mark, c.mark) << c.row;
        EXPECT_STREQ(e.author, c.author) << c.row;
        EXPECT_EQ(e.month, c.month) << c.row;
        EXPECT_EQ(e.day, c.day) << c.row;
        // Padding stays at the end of the title, so only the expected length is compared.
        EXPECT_EQ(std::string(e.title).substr(0, std::strlen(c.title)), c.title) << c.row;
    }
}

TEST(ArticleListEntry, TitleKeepsAtMost48BytesAndNoHalfCharacter) {
    // The three single bytes " xy" make each pair end on an odd length, so the 48-byte limit falls
    // inside a pair. With an even start whole pairs would fill it exactly and the half-character
    // rule would go untested.
    std::string row = "     1   SYSOP        Mar  9  xy";
    for (int i = 0; i < 30; ++i) row += HAN;
    ArticleListEntry e;
    ASSERT_TRUE(e.Parse(row, FixedNow()));
    EXPECT_EQ(std::strlen(e.title), 47u);  // " xy" and 22 whole pairs; a 23rd pair would pass 48
    EXPECT_EQ(e.title[0], ' ');
}

TEST(ArticleListEntry, MapleLayout) {
    // Unlike the common layout, blanks between author and title are not kept. The date stands in
    // the row as month/day, so ParseMaple() needs no current time; a month or day of 0 refuses the
    // row.
    const ArticleCase cases[] = {
        {">    1    3/09 SYSOP        " DOT " " WELCOME, true, 1, ' ', "SYSOP", 3, 9,
         DOT " " WELCOME},
        {"     2 + 12/15 guest        " TEST_TAG, true, 2, '+', "guest", 12, 15, TEST_TAG},
        {"     3   12/15 penguin", false, 0, 0, "", 0, 0, ""},  // nothing after the author
        {"     4    0/15 someone      title", false, 0, 0, "", 0, 0, ""},
        {"     5 ~ 12/00 someone      title", false, 0, 0, "", 0, 0, ""},
        // PttBBS pads a one-digit month with a space: the token begins with the month.
        {"     19 +   9/20 alice01      title", true, 19, '+', "alice01", 9, 20, "title"},
        {"     13     3/14 bob02        title", true, 13, ' ', "bob02", 3, 14, "title"},
    };
    for (const ArticleCase& c : cases) {
        ArticleListEntry e;
        EXPECT_EQ(e.ParseMaple(Padded(c.row)), c.ok) << c.row;
        if (!c.ok) continue;
        EXPECT_EQ(e.number, c.number) << c.row;
        EXPECT_EQ(e.mark, c.mark) << c.row;
        EXPECT_STREQ(e.author, c.author) << c.row;
        EXPECT_EQ(e.month, c.month) << c.row;
        EXPECT_EQ(e.day, c.day) << c.row;
        EXPECT_EQ(std::string(e.title).substr(0, std::strlen(c.title)), c.title) << c.row;
    }
}

// isFile is 0 for a directory and 1 for a file. hadParen is compared in the Maple test alone.
struct DigestCase {
    const char* row;
    bool ok;
    int number;
    int isFile;
    int hadParen;
    const char* title;
};

TEST(DigestEntry, CommonLayout) {
    // An "@" before the type word is skipped. The "[link]" and "x" rows are long enough, so their
    // type word and missing number are what refuse them; the last row has just 13 bytes.
    const DigestCase cases[] = {
        {"    1  " DIR_WORD " " WELCOME "   SYSOP", true, 1, 0, 0, WELCOME "   SYSOP"},
        {"->  2  " FILE_WORD " A&B <c>", true, 2, 1, 0, "A&B <c>"},
        {"    3  @" FILE_WORD " x <y> & z", true, 3, 1, 0, "x <y> & z"},
        {"    4  [link] x            pad", false, 0, 0, 0, ""},
        {"    x  " DIR_WORD " abc        pad", false, 0, 0, 0, ""},
        {"    5  " DIR_WORD, false, 0, 0, 0, ""},  // shorter than 15
    };
    for (const DigestCase& c : cases) {
        DigestEntry e;
        EXPECT_EQ(e.Parse(c.row), c.ok) << c.row;
        if (!c.ok) continue;
        EXPECT_EQ(e.number, c.number) << c.row;
        EXPECT_EQ(e.isFile, c.isFile) << c.row;
        EXPECT_STREQ(e.title, c.title) << c.row;
    }
    DigestEntry e;
    // The title starts at byte 14 and could run for 106 bytes, but is cut to 59. The count also
    // shows that trailing blanks are kept.
    ASSERT_TRUE(e.Parse(Padded("    9  " FILE_WORD " t", 120)));
    EXPECT_EQ(std::strlen(e.title), 59u);
}

TEST(DigestEntry, FirstEntryOfAList) {
    EXPECT_TRUE(IsFirstDigestEntry("    1  " DIR_WORD " " WELCOME, false));
    EXPECT_FALSE(IsFirstDigestEntry("    2  " DIR_WORD " " WELCOME, false));
    // The flag selects the Maple layout: the same row is a first entry with true and none with
    // false.
    EXPECT_TRUE(IsFirstDigestEntry("     1. \xA1\xF4 " WELCOME, true));
    EXPECT_FALSE(IsFirstDigestEntry("     1. \xA1\xF4 " WELCOME, false));
}

TEST(DigestEntry, MapleLayout) {
    // The symbol decides the type: the filled diamond is a directory, the hollow diamond and the
    // dot are files. "12)" sets numberHadParen and "3." leaves it 0.
    const DigestCase cases[] = {
        {">    1. \xA1\xF4 " WELCOME, true, 1, 0, 0, WELCOME},    // ◆
        {"    12) \xA1\xF3 A&B <c>", true, 12, 1, 1, "A&B <c>"},  // ◇
        {"     3. \xA1\xF1 x", true, 3, 1, 0, "x"},               // ●
        {"     4. \xA1\xEF x", false, 0, 0, 0, ""},               // ★ is no kind
        {"     0. \xA1\xF4 x", false, 0, 0, 0, ""},
    };
    for (const DigestCase& c : cases) {
        DigestEntry e;
        EXPECT_EQ(e.ParseMaple(c.row), c.ok) << c.row;
        if (!c.ok) continue;
        EXPECT_EQ(e.number, c.number) << c.row;
        EXPECT_EQ(e.isFile, c.isFile) << c.row;
        EXPECT_EQ(e.numberHadParen, c.hadParen) << c.row;
        EXPECT_STREQ(e.title, c.title) << c.row;
    }
}

TEST(ScreenReaders, ReadPercent) {
    struct Case {
        int kind;
        const char* bottom;
        int percent;
    } cases[] = {
        {1, "\xCF\xC2\xC3\xE6\xBB\xB9\xD3\xD0\xE0\xB8 (5%)", 5},  // 下面还有喔 (5%)
        {1, "\xCF\xC2\xC3\xE6\xBB\xB9\xD3\xD0\xE0\xB8 (45%)", 45},
        {1, "Reading this article now  (45%)", 0},  // no "(" in 20 bytes
        {3, "(100%) end", 100},
        {2, " \xE4\xAF\xC0\xC0 ( 33%) more", 33},
    };
    for (const Case& c : cases) {
        // A new session for each case, so no percentage or state carries over from the one before.
        TestSession s(c.kind);
        s.Feed(std::string("\x1b[2J\x1b[5;1Harticle text\x1b[24;1H") + c.bottom);
        // The percentage is only meaningful if the recogniser took the page for an article, so a
        // wrong state stops the test here.
        ASSERT_EQ(s.m_status.State(), 3) << c.bottom;
        EXPECT_EQ(s.m_status.GetReadPercent(), c.percent) << c.bottom;
    }
    // One session takes three screens in turn. The value stays 100 on the prompt after the
    // article's end and turns to -1 on the menu, which differs from the 0 of an article whose
    // percentage could not be read.
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "article_end"));
    EXPECT_EQ(s.m_status.GetReadPercent(), 100);
    s.Feed(ReadScreenDump(1, "prompt"));
    EXPECT_EQ(s.m_status.GetReadPercent(), 100);
    s.Feed(ReadScreenDump(1, "menu"));
    EXPECT_EQ(s.m_status.GetReadPercent(), -1);
}

TEST(ScreenReaders, BoardName) {
    struct Case {
        const char* row0;
        const char* name;
    } cases[] = {
        {"Moderator: SYSOP      Test BBS      Board [Test]", "Test"},
        {"[Main]  Test BBS  [Linux] more", "Linux"},
        {"[Main]  Test BBS  [Linux more", ""},
        {"Board]", "oard"},  // without "[" the text starts after column 0
    };
    for (const Case& c : cases) {
        TestSession s(1);
        s.Feed(std::string("\x1b[2J\x1b[1;1H") + c.row0);
        EXPECT_EQ(s.m_status.GetBoardName(), c.name) << c.row0;
    }
    TestSession live(3);
    live.Feed(ReadScreenDump(3, "articles"));
    EXPECT_EQ(live.m_status.GetBoardName(), "Test");
}

TEST(ScreenReaders, MenuItemUnderTheMouse) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "menu"));  // "(E)Group  ..." from column 8 on rows 4 to 12
    // Arguments are column, then row, both from 0. The result is the column of the key letter: the
    // "(" is at 8, so "E" is at 9. 0 means no item there.
    EXPECT_EQ(s.m_status.FindItemLabel(15, 4), 9);
    EXPECT_EQ(s.m_status.FindItemLabel(15, 0), 0);
    EXPECT_EQ(s.m_status.FindItemLabel(78, 4), 0);
    TermRect rect;
    // Room for the longest key text used here, two letters and a carriage return, plus the
    // terminator.
    char keys[4] = {};
    ASSERT_TRUE(s.m_status.GetMenuItemKeys(15, 4, rect, keys));
    EXPECT_STREQ(keys, "E");
    // The item covers a single row, so row 4 is both its top and its bottom.
    EXPECT_EQ(rect, (TermRect{8, 4, 32, 4}));
    ASSERT_TRUE(s.m_status.GetMenuItemKeys(12, 5, rect, keys));
    EXPECT_STREQ(keys, "B");
    EXPECT_FALSE(s.m_status.GetMenuItemKeys(40, 4, rect, keys));  // right of the item
    EXPECT_FALSE(s.m_status.GetMenuItemKeys(5, 2, rect, keys));   // above the menu area
}

TEST(ScreenReaders, MapleMenuItemFollowsTheCursor) {
    TestSession s(2);
    s.Feed(ReadScreenDump(2, "menu"));  // cursor at row 4, column 7
    TermRect rect;
    char keys[4] = {};
    ASSERT_TRUE(s.m_status.GetMenuItemKeys(12, 4, rect, keys));
    EXPECT_STREQ(keys, "E");
    // The cursor is at column 7 and the item starts right after it; on row 6, away from the
    // cursor, the item starts at column 6.
    EXPECT_EQ(rect, (TermRect{8, 4, 32, 4}));
    ASSERT_TRUE(s.m_status.GetMenuItemKeys(12, 6, rect, keys));
    EXPECT_STREQ(keys, "S");
    EXPECT_EQ(rect.left, 6);

    TestSession two(2);
    // Escape positions count from 1, so the cursor ends at row 5, column 2, just left of "ab)",
    // and the mouse at column 5 is on the ")".
    two.Feed("\x1b[2J\x1b[6;1H   ab) item text\x1b[6;3H");
    ASSERT_TRUE(two.m_status.GetMenuItemKeys(5, 5, rect, keys));
    // A two-letter key is followed by Enter, while the one-letter keys above come back alone.
    EXPECT_STREQ(keys, "ab\r");
}

}  // namespace
