// What a click sends on each page: the hot-area recognisers over the test host's screens,
// fed through the real emulator and page-state recogniser.
#include "session/page/HotAreas.h"
#include "session/core/Charset.h"

#include "../bbs/SessionFixture.h"

#include <gtest/gtest.h>

namespace {

// One row of the click table. Columns and rows count from 0, while the escape sequences fed to the
// screen count from 1, so "\x1b[6;1H" addresses row 5.
struct Click {
    const char* what;
    // Chooses both the dump that is read and the kind of session it is fed to, so one spot can
    // expect different keys: column 70, row 15 of the list gives a blank for kind 1 and "N" for
    // kind 2.
    int kind;
    const char* screen;  // dump name; empty: extra only
    std::string extra;   // fed after the dump
    int column, row;
    std::string bytes;  // what the click sends
    // The expected return value of FindPageHotArea. False does not mean that the click sends
    // nothing: the edge and body zones return false and still fill in the action.
    bool area;
};

// Asks the page rules about one cell, using the state the session reached from the bytes fed so
// far, so Feed must come first. The result is returned even when the search gives false, because
// the zone keys arrive that way. The page holds pointers into s and lives only for this call.
HotAreaResult ClickOn(TestSession& s, int column, int row, bool* area = nullptr) {
    HotAreaPage page;
    page.emu = &s.m_emu;
    page.status = &s.m_status;
    page.state = s.m_status.m_state;
    page.subState = s.m_status.m_subState;
    page.siteKind = s.m_kind;
    HotAreaResult out;
    const bool set = FindPageHotArea(page, column, row, out);
    if (area) *area = set;
    return out;
}

// Makes control and GBK bytes readable in failure messages: ESC [ B CR comes out as \x1B[B\x0D.
std::string Printable(const std::string& bytes) {
    std::string out;
    // Unsigned, because a negative char would be widened and print as more than two hex digits.
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Blanks the first cell of row 3 and puts the marker on row 5. The expected keys count from there:
// row 7 takes two downs and Enter, row 4 one up and Enter.
const std::string kMarkerToRow5 = "\x1b[4;1H \x1b[6;1H>";

}  // namespace

TEST(HotAreas, ClickTablePerKindAndPage) {
    const Click clicks[] = {
        {"board row 7, marker on row 5", 1, "articles", kMarkerToRow5, 40, 7, "\x1b[B\x1b[B\r",
         true},
        {"board row 4, marker on row 5", 1, "articles", kMarkerToRow5, 40, 4, "\x1b[A\r", true},
        {"user id on a board row", 1, "articles", kMarkerToRow5, 15, 5, "\x01", true},
        {"[Ctrl-P] hint", 1, "articles", "", 46, 1, "\x10", true},
        {"[TAB] hint", 1, "articles", "", 68, 1, "\t", true},
        {"list: back zone", 1, "articles", "", 3, 10, "\x1b[D", false},
        {"list: right column, upper half", 1, "articles", "", 70, 5, "\x02", false},
        {"list: right column, lower half", 1, "articles", "", 70, 15, " ", false},
        {"list: top row", 1, "articles", "", 30, 0, "1\r", false},
        {"list: below the screen", 1, "articles", "", 30, 24, "$", false},
        {"Maple list: next page", 2, "articles", "", 70, 15, "N", false},
        {"Maple list: previous page", 2, "articles", "", 70, 5, "P", false},
        {"menu item (B)oards", 1, "menu", "", 10, 5, "B\r", true},
        {"menu: back", 1, "menu", "", 2, 5, "\x1b[D", false},
        {"article: right edge up", 1, "article", "", 78, 5, "l", false},
        {"article: right edge down", 1, "article", "", 78, 15, "n", false},
        {"article: lower body", 1, "article", "", 40, 15, "\x06", false},
        {"article: upper body", 1, "article", "", 40, 5, "\x02", false},
        {"article: last row", 1, "article", "", 40, 23, "\x1b[4~", false},
        {"Maple article: lower body", 2, "article", "", 40, 15, " ", false},
        {"article end: up", 1, "article_end", "", 40, 5, "\x1b[A", false},
        {"Maple chat: leave", 2, "chat", "", 3, 10, "/bye\r\r", false},
        {"Maple talk: leave", 2, "talk", "", 3, 10, "\x03\x03\r\r", false},
        {"FireBird chat: leave", 1, "chat", "", 3, 10, "\x04", false},
    };
    // Each row gets a fresh session, so no screen, marker or page state carries over from the row
    // before.
    for (const Click& c : clicks) {
        TestSession s(c.kind);
        s.Feed(ReadScreenDump(c.kind, c.screen) + c.extra);
        bool area = false;
        const HotAreaResult r = ClickOn(s, c.column, c.row, &area);
        // The row below the screen is clicked as 24, which has no text to show, so the message
        // falls back to row 23.
        EXPECT_EQ(Printable(r.action), Printable(c.bytes))
            << c.what << " (state " << s.m_status.m_state << "/" << s.m_status.m_subState << ")\n"
            << GbkToUtf8(s.m_emu.GetRowText(c.row < 24 ? c.row : 23));
        EXPECT_EQ(area, c.area) << c.what;
    }
}

// The x's touch "[Ctrl-P]" without a blank and so make one word with it. Column 45 lies among
// them.
TEST(HotAreas, HintWordsLongerThanTwentyBytesAreNotClickable) {
    TestSession s(1);
    s.Feed(ReadScreenDump(1, "articles") + "\x1b[2;40H"
                                           "xxxxxxxxxxxxxxxxx[Ctrl-P]");
    // The recogniser no longer takes the page for a list; the click is asked of the list rules.
    HotAreaPage page;
    page.emu = &s.m_emu;
    // Set by hand, since the session's own status cannot supply the list state here.
    page.state = 2;
    HotAreaResult r;
    const bool area = FindListHotArea(page, 45, 1, r);
    EXPECT_FALSE(area);
    EXPECT_EQ(r.action, "\x02");  // the previous-page zone
}

TEST(HotAreas, EditorCursorMoves) {
    // Two rows down at column 10: line start, two downs, ten rights.
    EXPECT_EQ(EditorCursorKeys(10, 6, 3, 4, 80, 24, false),
              "\x01\x1b[B\x1b[B" +
                  std::string("\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C"));
    // On the cursor's own row the keys are relative: from column 3 to column 1 is two lefts, with
    // no jump to the line start.
    EXPECT_EQ(EditorCursorKeys(1, 4, 3, 4, 80, 24, false), "\x1b[D\x1b[D");
    EXPECT_EQ(EditorCursorKeys(3, 4, 3, 4, 80, 24, false), "");
    EXPECT_EQ(EditorCursorKeys(3, 23, 3, 4, 80, 24, false), "");  // the status row
    // With the last argument true, the single right from column 3 to 4 is enclosed in "\x12\x10"
    // on both sides.
    EXPECT_EQ(EditorCursorKeys(4, 4, 3, 4, 80, 24, true), "\x12\x10\x1b[C\x12\x10");
}

TEST(HotAreas, PromptPagesAndHotTopicLists) {
    // Runs the prompt rules alone on a cleared screen, with the state fixed at 9 instead of
    // recognised. Only the action is returned; a caller that also wants the verdict passes area.
    auto prompt = [](const std::string& screen, int column, int row, bool* area = nullptr) {
        TestSession s(1);
        s.Feed("\x1b[H\x1b[2J" + screen);
        HotAreaPage page;
        page.emu = &s.m_emu;
        page.state = 9;
        HotAreaResult out;
        const bool set = FindPromptHotArea(page, column, row, out);
        if (area) *area = set;
        return out.action;
    };
    const std::string parenMenu =
        "\x1b[24;1H(d)Delete (n)Next (u)Up (m)Mail (c)Clear (o)Old (q)Quit:";
    EXPECT_EQ(prompt(parenMenu, 1, 23), "d");
    // Column 12 is the ")" of "(n)Next", which starts at column 10. These letters go without
    // Enter.
    EXPECT_EQ(prompt(parenMenu, 12, 23), "n");
    EXPECT_EQ(prompt(parenMenu, 50, 23), "q");
    // Column 10 is the "0" of "10": the whole number is sent, not just the digit under the mouse.
    EXPECT_EQ(prompt("\x1b[24;1H 9) nine 10) ten", 10, 23), "10\r");
    EXPECT_EQ(prompt("\x1b[24;1H 1) one 3) three", 9, 23), "3\r");
    // The same prompt and cell as the case before, but with the framed heading on row 0 the number
    // goes without Enter.
    EXPECT_EQ(prompt("\x1b[1;1H----==== top ====----\x1b[24;1H 1) one 3) three", 9, 23), "3");
    EXPECT_EQ(prompt("\x1b[1;1HSave [Y]: (A)bort (S)ave]:", 19, 0), "S\r");
    // A word of more than 20 bytes falls back to Enter.
    EXPECT_EQ(prompt("\x1b[24;1H abcdefghijklmnopqrstuvwxyz1)", 5, 23), "\r");
    // A framed top-ten entry on rows 4 and 5 selects topic 2.
    const std::string topTen = "\x1b[1;1H----==== " + Utf8ToGbk("十大热门话题") + " ====----" +
                               "\x1b[5;1H " + Utf8ToGbk("第 2 名 信区 : 【Test】") +
                               "\x1b[6;1H    " + Utf8ToGbk("标题 : 一个话题") + "\x1b[24;1H[1-10]";
    bool area = false;
    EXPECT_EQ(prompt(topTen, 20, 4, &area), "2\n");
    EXPECT_TRUE(area);
    // The title row has no number of its own, so the 2 has to come from the entry's first row
    // above it.
    EXPECT_EQ(prompt(topTen, 20, 5), "2\n");
}
