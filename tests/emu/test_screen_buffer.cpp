/*
 * Checks the screen's cells, lines and ring of lines by writing through the mutable accessors and
 * reading back through the const ones. The buffer tests share a pattern: size the buffer, label
 * each row, move rows, then see which label ended up where. Steps within a test build on the state
 * left by the earlier ones, so their order matters.
 */
#include "session/emu/ScreenBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The caller must keep n within the line. The default of 30 is exactly the length of the fallback
// text "Oops! Something must be wrong!".
std::string LineChars(const ScreenCell* cells, int n = 30) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(cells[i].Char());
    return s;
}

// Writes the line number's text into column 0.. of each line so moves can be followed.
void Number(CScreenBuffer& b, int rows) {
    // Only the label's own characters are overwritten: "L9" written over "L10" reads "L90".
    // Relabelling is therefore exact only on rows that were blank or held a label no longer than
    // the new one.
    for (int n = 0; n < rows; ++n) {
        const std::string t = "L" + std::to_string(n);
        ScreenCell* c = b.GetLineCells(n);
        for (std::size_t i = 0; i < t.size(); ++i) c[i].SetChar(std::uint8_t(t[i]));
    }
}

// Cuts at the first blank within four cells, so a blank row gives "" and a label may have at most
// two digits for the blank to be found.
std::string Head(const CScreenBuffer& b, int n) {
    std::string s = LineChars(b.GetLineText(n), 4);
    return s.substr(0, s.find(' '));
}

void ClearDirty(CScreenBuffer& b, int rows) {
    for (int n = 0; n < rows; ++n) b.SetLineDirty(n, false);
}

TEST(ScreenCellTest, LayoutAndNamedValues) {
    ScreenCell c = ScreenCell::Blank();
    EXPECT_EQ(c.m_bytes[0], ' ');
    EXPECT_EQ(c.m_bytes[2], 7);
    ScreenCell d;
    InitDefaultCell(d, true);
    EXPECT_EQ(d.Flags(), ScreenCell::kBold);
    ScreenCell u;
    u.SetUnmatchable();
    EXPECT_EQ(u.Flags(), 255);
    EXPECT_EQ(u.Colours(), 255);
    EXPECT_EQ(u.Extra(), 255);
    EXPECT_EQ(u.Link(), 0);

    // The two copies differ in character and link, which the comparison ignores; blink then makes
    // them unequal.
    ScreenCell a = c, b = c;
    a.SetChar('x');
    b.SetLink(9);
    EXPECT_TRUE(ScreenCell::SameAttributes(a, b));
    b.SetBlink(1);
    EXPECT_FALSE(ScreenCell::SameAttributes(a, b));

    ScreenCell tmpl = c;
    tmpl.SetFg(3);
    tmpl.SetLink(4);
    tmpl.SetFont(2);
    ScreenCell::StoreChar(a, tmpl, 'Q');
    EXPECT_EQ(a.Char(), 'Q');
    EXPECT_EQ(a.Fg(), 3);
    EXPECT_EQ(a.Link(), 4);
    EXPECT_EQ(a.Font(), 2);
}

TEST(ScreenLineTest, FromTextInitAndReset) {
    auto line = CScreenLine::FromText("abc", 3);
    EXPECT_EQ(LineChars(line->m_cells, 5), "abc  ");
    EXPECT_TRUE(line->m_dirty);
    ScreenCell def;
    InitDefaultCell(def, true);
    line->m_cells[1].SetFg(2);
    line->ResetCells(1, 2, def);
    EXPECT_EQ(line->m_cells[1], def);
    EXPECT_EQ(line->m_cells[0].Char(), 'a');
    // An end of -1 reaches the last cell, 255, although the line was made from three characters.
    line->ResetCells(0, -1, def);
    EXPECT_EQ(line->m_cells[255], def);
    line->Init(10);
    EXPECT_EQ(line->m_count, 10);
}

TEST(ScreenBufferTest, FallbackBeforeResizeAndOutside) {
    CScreenBuffer b;
    EXPECT_EQ(LineChars(b.GetLineText(0)), "Oops! Something must be wrong!");
    // A write through the fallback must not show up in later reads.
    b.GetLineCells(0)[0].SetChar('X');
    EXPECT_EQ(LineChars(b.GetLineText(0)), "Oops! Something must be wrong!");
    b.Resize(24, 24);
    EXPECT_EQ(b.GetLineText(0)[0].Char(), ' ');
    EXPECT_EQ(LineChars(b.GetLineText(-1)), "Oops! Something must be wrong!");
    EXPECT_EQ(LineChars(b.GetLineText(24)), "Oops! Something must be wrong!");
    b.SetLineDirty(99, true);  // no effect, no crash
    EXPECT_FALSE(b.IsLineDirty(99));
}

TEST(ScreenBufferTest, ScrollUpMovesAndRecycles) {
    CScreenBuffer b;
    b.Resize(24, 24);
    Number(b, 24);
    // Without this, the flags checked below could stem from the labelling instead of the scroll.
    ClearDirty(b, 24);
    b.ScrollUp(0, 23, 1);
    EXPECT_EQ(Head(b, 0), "L1");
    EXPECT_EQ(Head(b, 22), "L23");
    EXPECT_EQ(Head(b, 23), "");
    for (int n = 0; n < 24; ++n) EXPECT_TRUE(b.IsLineDirty(n)) << n;

    Number(b, 24);
    b.ScrollUp(0, 23, 30);  // cut to 23 lines
    EXPECT_EQ(Head(b, 0), "L23");
    for (int n = 1; n < 24; ++n) EXPECT_EQ(Head(b, n), "") << n;

    Number(b, 24);
    b.ScrollUp(5, 5, 1);  // one-line range: nothing moves
    EXPECT_EQ(Head(b, 5), "L5");
}

TEST(ScreenBufferTest, InsertLines) {
    CScreenBuffer b;
    b.Resize(24, 24);
    Number(b, 24);
    b.InsertLines(23, 23, 1);
    EXPECT_EQ(Head(b, 23), "L23");
    // Old row 5 lands on 7 and old row 21 on 23; old rows 22 and 23 drop out of the range.
    b.InsertLines(5, 23, 2);
    EXPECT_EQ(Head(b, 4), "L4");
    EXPECT_EQ(Head(b, 5), "");
    EXPECT_EQ(Head(b, 6), "");
    EXPECT_EQ(Head(b, 7), "L5");
    EXPECT_EQ(Head(b, 23), "L21");
}

TEST(ScreenBufferTest, BusyScreenStopsAllocating) {
    CScreenBuffer b;
    b.Resize(24, 24);
    auto busy = [&b] {
        for (int i = 0; i < 1000; ++i) {
            b.ScrollUp(2, 20, 1 + i % 5);
            b.InsertLines(3, 23, 1 + i % 4);
        }
    };
    busy();  // the first screenful may still grow the free stack
    const std::size_t after = b.MemoryBytes();
    busy();
    EXPECT_EQ(b.MemoryBytes(), after);
}

TEST(ScreenBufferTest, LargeRingMakesOnlyScreenLines) {
    CScreenBuffer b;
    b.Resize(24, 65535);
    EXPECT_EQ(b.m_capacity, 65535);
    // The bound allows 24 lines plus less than one line's size of bookkeeping, however large the
    // ring's capacity.
    EXPECT_LT(b.MemoryBytes(), std::size_t(25 * sizeof(CScreenLine)));
    for (int i = 0; i < 500; ++i) b.ScrollUp(0, 23, 1);
    EXPECT_LT(b.MemoryBytes(), std::size_t(25 * sizeof(CScreenLine)));
    // A second reset blanks the lines it already has.
    b.GetLineCells(3)[0].SetChar('Z');
    b.Resize(24, 65535);
    EXPECT_EQ(b.GetLineText(3)[0].Char(), ' ');
    b.Clear();
    EXPECT_EQ(b.MemoryBytes(), 0u);
}

}  // namespace
