/*
 * Drives a terminal emulator with raw byte strings and checks what ends up in its cells, its link
 * table and the text its reader functions return. A test builds an EmuRig, feeds it escape
 * sequences or text, then inspects rows and cells through the rig or calls the emulator directly.
 * State carries over between feeds on one rig, including cursor, colour, link slots and pending
 * input, so the table tests build a new rig per case. Rows and columns are zero-based in the
 * checks, while the cursor sequences in the fed text count from one.
 */
#include "EmuTestHost.h"
#include "session/core/Charset.h"

#include <gtest/gtest.h>

#include <vector>

#include <string>

namespace {

// ---- in-band links and buttons ----

struct MarkupCase {
    const char* body;
    const char* shown;  // "" shows nothing
    int colour;
    // 0 marks markup that must be rejected: the loop then checks only that nothing is shown and
    // slot 0 stays free, so colour and value are ignored.
    int kind;
    const char* value;
};

TEST(MarkupTest, Table) {
    // 12 is the colour when none is given. Numbers are clamped to 0..15, so 99 becomes 15 and -4
    // becomes 0, while a quoted number reads as 0. An unquoted text value loses its first
    // character, so plain shows as lain.
    const MarkupCase cases[] = {
        {"href=\"mailto:a@b.c\"", "[E_Mail]", 12, 1, "mailto:a@b.c"},
        {"HREF=\"MailTo:x\"", "[E_Mail]", 12, 1, "MailTo:x"},
        {"href=\"http://h/\"", "[HyperLink]", 12, 1, "http://h/"},
        {"reply=\"y\\r\"", "[Button]", 12, 2, "y\\r"},
        {"command=\"run it\" text=\"Go now\" color=14", "Go now", 14, 3, "run it"},
        {"text=\"ab\"  command=\"c\"", "ab", 12, 3, "c"},
        {"href=\"x\" text=plain", "lain", 12, 1, "x"},
        {"href=\"x\" color=99", "[HyperLink]", 15, 1, "x"},
        {"href=\"x\" color=-4", "[HyperLink]", 0, 1, "x"},
        {"href=\"x\" color=\"3\"", "[HyperLink]", 0, 1, "x"},
        {"href=\"a\" command=\"b\"", "[Button]", 12, 3, "b"},
        {"href=http://h/", "", 0, 0, ""},
        {"text=\"only\"", "", 0, 0, ""},
        {"a=b href=\"x\"", "", 0, 0, ""},
        {"hrefx", "", 0, 0, ""},
    };
    for (const MarkupCase& c : cases) {
        EmuRig rig;
        rig.Feed(std::string("\x1b[U<") + c.body + ">");
        EXPECT_EQ(rig.Row(0), c.shown) << c.body;
        if (c.kind == 0) {
            EXPECT_EQ(rig.emu.Link(0).m_inUse, 0) << c.body;
            continue;
        }
        EXPECT_EQ(rig.emu.Link(0).m_inUse, 1) << c.body;
        EXPECT_EQ(rig.emu.Link(0).m_kind, c.kind) << c.body;
        EXPECT_STREQ(rig.emu.Link(0).m_value, c.value) << c.body;
        EXPECT_EQ(rig.Cell(0, 0).Fg(), c.colour) << c.body;
        // A cell stores the slot number plus one, leaving 0 to mean no link; slot 0 therefore
        // appears as 1.
        EXPECT_EQ(rig.Cell(0, 0).Link(), 1) << c.body;
        // The attribute is restored afterwards.
        rig.Feed("z");
        // The z lands right behind the shown text, so the length of that text is its column.
        const int z = int(std::string(c.shown).size());
        EXPECT_EQ(rig.Cell(z, 0).Link(), 0) << c.body;
        EXPECT_EQ(rig.Cell(z, 0).Fg(), 7) << c.body;
    }
}

TEST(MarkupTest, LongValueIsCut) {
    EmuRig rig;
    rig.Feed("\x1b[U<href=\"" + std::string(150, 'v') + "\">");
    EXPECT_EQ(std::string(rig.emu.Link(0).m_value), std::string(99, 'v'));
}

TEST(MarkupTest, SlotsRunOutAndFullClearFreesThem) {
    EmuRig rig;
    // Every link is drawn over the same cell, yet overwriting does not release a slot: 255 rounds
    // fill slots 0 to 254 and leave index 255 in the cell.
    for (int i = 0; i < 255; ++i) rig.Feed("\x1b[1;1H\x1b[U<href=\"x\" text=\"L\">");
    EXPECT_EQ(rig.Cell(0, 0).Link(), 255);
    rig.Feed("\x1b[1;1H\x1b[U<href=\"x\" text=\"M\">");
    EXPECT_EQ(rig.Row(0), "M");
    EXPECT_EQ(rig.Cell(0, 0).Link(), 0);  // the 256th slot has no cell index
    EXPECT_EQ(rig.Cell(0, 0).Fg(), 12);
    EXPECT_EQ(rig.emu.Link(255).m_inUse, 1);
    rig.Feed("\x1b[1;1H\x1b[U<href=\"x\" text=\"N\">");
    EXPECT_EQ(rig.Row(0), "M");  // no slot left: nothing shown
    // Clearing the screen empties the whole table, so the new link takes slot 0 again and slot 1
    // reads as free.
    rig.Feed("\x1b[2J\x1b[U<href=\"y\" text=\"O\">");
    EXPECT_EQ(rig.Row(0), "O");
    EXPECT_EQ(rig.Cell(0, 0).Link(), 1);
    EXPECT_EQ(rig.emu.Link(1).m_inUse, 0);
}

TEST(MarkupTest, OnlyAtFullLevel) {
    EmuRig rig;
    rig.emu.SetLevel(2);
    // Below the level that supports it, the sequence is still swallowed, so a and b end up
    // adjacent.
    rig.Feed("a\x1b[U<href=\"x\">b");
    EXPECT_EQ(rig.Row(0), "ab");
    EXPECT_EQ(rig.emu.Link(0).m_inUse, 0);
}

TEST(MarkupTest, OverlongBodyShowsAsText) {
    EmuRig rig;
    rig.Feed("\x1b[U<" + std::string(300, 'b') + ">");
    EXPECT_EQ(rig.Row(0).substr(0, 5), "[U<bb");
}

// ---- replay marker ----

TEST(ReplayMarkerTest, WaitsForKeyOnlyWhileReplaying) {
    EmuRig rig;
    rig.host.replayMode = 2;
    // The marker body mixes a space, a carriage return, an escape and a form feed to cover the
    // ways the status line makes them visible: underscore, \r, \x1b and ^L.
    rig.Feed("ab\x1b[6k<a b\r\x1b\x0c>cd");
    EXPECT_EQ(rig.Row(0), "ab");
    EXPECT_TRUE(rig.emu.IsWaitingForKey());
    // The marker's text, as the status line's words of the active language frame it.
    EXPECT_EQ(rig.host.status, Utf8ToGbk("按任意键继续，此处曾发送: ") + "a_b\\r\\x1b^L");
    // Input offered during the wait is refused, not queued: later never reaches the row, whereas
    // the cd held back from the first feed appears on resuming.
    EXPECT_FALSE(rig.emu.Feed("later"));
    rig.emu.ResumeAfterKey();
    EXPECT_EQ(rig.Row(0), "abcd");
    EXPECT_TRUE(rig.emu.IsReady());

    EmuRig live;
    live.Feed("ab\x1b[3k<xyz>cd");
    EXPECT_EQ(live.Row(0), "abcd");
    EXPECT_FALSE(live.emu.IsWaitingForKey());
}

// ---- readers ----

TEST(ReaderTest, RowTextAndLineChars) {
    EmuRig rig;
    rig.Feed("abc\x1b[2;1H0123456789xyz");
    char buf[300];
    // The arguments after the buffer are row, count and start column. A count of 0 means up to the
    // row's end, here 80 - 10 = 70 characters.
    EXPECT_EQ(rig.emu.GetRowText(buf, 1, 0, 10), 70);
    EXPECT_EQ(std::string(buf, 3), "xyz");
    EXPECT_EQ(rig.emu.GetRowText(buf, 1, 5, 2), 5);
    EXPECT_STREQ(buf, "23456");
    EXPECT_EQ(rig.emu.GetRowText(buf, 1, 5, 80), 0);
    EXPECT_STREQ(buf, "");

    EXPECT_EQ(rig.emu.GetLineChars(buf, 0, true), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(rig.emu.GetLineChars(buf, 5, true), 0);
    // Untrimmed, the line comes back as 256 characters, so the buffer must hold at least 257 bytes
    // with the terminator.
    EXPECT_EQ(rig.emu.GetLineChars(buf, 0, false), 255);
    EXPECT_EQ(std::string(buf).size(), 256u);

    EXPECT_FALSE(rig.emu.IsRowBlank(0));
    EXPECT_TRUE(rig.emu.IsRowBlank(2));
    EXPECT_EQ(rig.emu.GetRowText(24).substr(0, 30), "Oops! Something must be wrong!");
}

TEST(ReaderTest, RowsText) {
    EmuRig rig(1, 40, 24);
    rig.Feed("one\r\ntwo");
    char buf[200];
    std::fill(std::begin(buf), std::end(buf), '#');
    // Both row numbers are inclusive, and a line break is put between rows but not after the last:
    // 40 + 2 + 40 = 82.
    EXPECT_EQ(rig.emu.GetRowsText(buf, 0, 1), 82);
    EXPECT_EQ(std::string(buf, 5), "one  ");
    EXPECT_EQ(std::string(buf + 40, 5), "\r\ntwo");
    EXPECT_EQ(buf[82], 0);
    // Refilling the buffer shows that a range reaching past the last row leaves it untouched,
    // without even a terminator.
    std::fill(std::begin(buf), std::end(buf), '#');
    EXPECT_EQ(rig.emu.GetRowsText(buf, 23, 24), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(rig.emu.GetRowsText(1).substr(0, 3), "two");
}

TEST(ReaderTest, SetRowTextKeepsAttributes) {
    EmuRig rig;
    rig.Feed("\x1b[32mgreen text");
    // Taken before the call so that the final dirty check speaks for SetRowText and not for the
    // feed.
    rig.emu.TakeRowDirty(0);
    rig.overlay.SetRowText(rig.emu, "new", 0);
    EXPECT_EQ(rig.Row(0), "new");
    EXPECT_EQ(rig.Cell(0, 0).Fg(), 2);
    EXPECT_EQ(rig.Cell(5, 0).Char(), ' ');
    EXPECT_EQ(rig.Cell(5, 0).Fg(), 2);
    EXPECT_TRUE(rig.emu.IsRowDirty(0));
}

TEST(ReaderTest, DbcsPart) {
    EmuRig rig;
    rig.Feed("a\xD6\xD0\xCE\xC4z");
    EXPECT_EQ(rig.emu.GetDbcsPart(0, 0), 0);
    EXPECT_EQ(rig.emu.GetDbcsPart(1, 0), 1);
    EXPECT_EQ(rig.emu.GetDbcsPart(2, 0), 2);
    EXPECT_EQ(rig.emu.GetDbcsPart(3, 0), 1);
    EXPECT_EQ(rig.emu.GetDbcsPart(4, 0), 2);
    EXPECT_EQ(rig.emu.GetDbcsPart(5, 0), 0);
    EXPECT_EQ(rig.emu.GetDbcsPart(-1, 0), 0);
    EXPECT_EQ(rig.emu.GetDbcsPart(256, 0), 0);
}

// A trail byte may fall in the ASCII range, such as 0x40, so a byte cannot be classified alone and
// pairs are counted from the row start. In B9 40 41 the 40 closes the pair and the A stands
// single. A lead does not guarantee a trail: B0 before a space still reads as 1, followed by 0.
TEST(ReaderTest, DbcsPartReadsGbkPairsFromTheRowStart) {
    // Rows and the parts of their first bytes (1 lead, 2 trail, 0 single).
    struct Case {
        const char* name;
        std::string row;
        std::vector<int> parts;
    } cases[] = {
        {"extension characters", "\x81\x40\x81\x41", {1, 2, 1, 2}},
        {"double-line frame", "\xA8\x58\xA8\x54\xA8\x5B", {1, 2, 1, 2, 1, 2}},
        {"letter after a pair with a low trail",
         "\xB9\x40"
         "A",
         {1, 2, 0}},
        {"low trail then an ordinary pair", "x\xA8\x54\xD6\xD0", {0, 1, 2, 1, 2}},
        {"high run keeps its odd/even reading", "\x80\xA1\xA1 ", {1, 2, 1, 0}},
        {"lone lead before a space", "\xB0 a", {1, 0, 0}},
        {"0xFF pairs with a high byte only", "\xFF\x41\xFF\xA1", {1, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        EmuRig rig;
        rig.Feed(c.row);
        for (std::size_t i = 0; i < c.parts.size(); ++i)
            EXPECT_EQ(rig.emu.GetDbcsPart(int(i), 0), c.parts[i]) << c.name << " at " << i;
    }
}

TEST(ReaderTest, ArticleTitle) {
    const std::string fireBird = "\xB1\xEA  \xCC\xE2: ";
    const std::string maple = "\xB1\xEA\xCC\xE2  ";
    struct Case {
        int siteType;
        // State 3 gives a title for site types 1 and 2, state 4 for type 3; being offline or in
        // the list state 2 gives an empty one.
        int page;
        bool online;
        std::string row1;
        std::string title;
    } cases[] = {
        {1, 3, true, fireBird + "Hello", "Hello"}, {3, 4, true, fireBird + "Hi", "Hi"},
        {2, 3, true, maple + "Maple", "Maple"},    {2, 3, true, fireBird + "Wrong label", ""},
        {1, 2, true, fireBird + "List", ""},       {1, 3, false, fireBird + "Offline", ""},
    };
    for (const Case& c : cases) {
        EmuRig rig(c.siteType);
        rig.Feed("\x1b[2;1H" + c.row1);
        rig.host.pageState = c.page;
        rig.host.online = c.online;
        std::string got = rig.emu.GetArticleTitle();
        if (c.title.empty()) {
            EXPECT_EQ(got, "") << c.row1;
        } else {
            // The title runs from the end of the label to column 80: for Hello the label takes 13
            // - 5 = 8 bytes, leaving 72.
            EXPECT_EQ(got.size(), 80 - (c.row1.size() - c.title.size())) << c.row1;  // blanks kept
            EXPECT_EQ(got.substr(0, c.title.size()), c.title);
        }
    }
}

TEST(ReaderTest, WordBoundary) {
    EmuRig rig;
    // The literal is split before ab because those letters are hex digits and would otherwise
    // extend the \xC4 escape. Row 1 then holds pairs at columns 0 and 2 and single letters from
    // column 4.
    rig.Feed("hello world_1 foo\r\n\xD6\xD0\xCE\xC4"
             "ab");
    struct Case {
        int col, row;
        bool left;
        int mode;
        // A column for valid positions. Out of range, leftward results stick to the nearest edge,
        // 0 or 79, while rightward ones give 1, as does a blank row.
        int result;
    } cases[] = {
        {0, 0, false, 0, 6},  // to the next word
        {8, 0, true, 0, 6},   // back to the word start
        {2, 0, false, 1, 5},  // mode 1 rightward: to the word end
        {-1, 0, true, 0, 0},  {80, 0, true, 0, 79},
        {80, 0, false, 0, 1}, {3, 5, false, 0, 1},  // blank row
        {0, 1, false, 0, 2},                        // lead byte rightward
        {1, 1, false, 0, 2},                        // trail byte rightward
        {1, 1, true, 0, 0},                         // trail byte leftward: its lead byte
        {2, 1, true, 0, 0},                         // lead byte after a pair: the pair before
    };
    for (const Case& c : cases)
        EXPECT_EQ(rig.emu.FindWordBoundary(c.col, c.row, c.left, c.mode), c.result)
            << c.col << "," << c.row << (c.left ? " left" : " right") << " mode " << c.mode;
}

}  // namespace
