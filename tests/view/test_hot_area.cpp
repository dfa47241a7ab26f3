// The hot area as a value: which cells it paints, which cells keep the mouse inside, what its
// action says and when the tracker takes a cell as new.
#include "session/view/HotArea.h"

#include <gtest/gtest.h>

#include <string>

TEST(HotArea, CellsOfBlockAndStreamAreas) {
    // A block from column 2 of row 1 to column 6 of row 3 holds the columns between; a stream
    // from column 5 of row 1 to column 2 of row 3 holds the text from its first cell to its last.
    struct Case {
        int column, row;
        bool block, stream;
    } const cells[] = {
        {5, 1, true, true},  {9, 1, false, true},  {4, 1, true, false},
        {0, 2, false, true}, {6, 2, false, true},  {2, 3, true, false},
        {1, 3, false, true}, {3, 0, false, false}, {3, 4, false, false},
    };
    CHotArea block, stream;
    EXPECT_TRUE(block.Mark(TermRect{2, 1, 6, 3}, CHotArea::kOther, true));
    EXPECT_TRUE(stream.Mark(TermRect{5, 1, 2, 3}, CHotArea::kOther, false));
    for (const Case& c : cells) {
        EXPECT_EQ(block.Contains(c.column, c.row), c.block) << c.column << "," << c.row;
        EXPECT_EQ(stream.Contains(c.column, c.row), c.stream) << c.column << "," << c.row;
    }
    // One row is read as a block whatever the mode; an empty area has no cells.
    CHotArea row;
    row.Mark(TermRect{3, 2, 8, 2}, CHotArea::kLink, false);
    EXPECT_TRUE(row.Contains(3, 2));
    EXPECT_TRUE(row.Contains(7, 2));
    EXPECT_FALSE(row.Contains(8, 2));
    EXPECT_FALSE(CHotArea().Contains(0, 0));
    // The mouse stays inside from the first cell up to the last, the screen read as text.
    EXPECT_TRUE(stream.Covers(5, 1, 80));
    EXPECT_TRUE(stream.Covers(0, 3, 80));
    EXPECT_FALSE(stream.Covers(2, 3, 80));
    EXPECT_FALSE(stream.Covers(4, 1, 80));
}

TEST(HotArea, MarkTakesTheKindAndTellsWhetherTheCellsChanged) {
    CHotArea area;
    EXPECT_FALSE(area.Mark(TermRect{}, CHotArea::kOther, true));  // as it starts
    EXPECT_TRUE(area.Mark(TermRect{1, 1, 4, 1}, CHotArea::kOther, true));
    EXPECT_FALSE(area.Mark(TermRect{1, 1, 4, 1}, CHotArea::kLink, true));
    EXPECT_EQ(area.GetKind(), CHotArea::kLink);  // taken though nothing else changed
    EXPECT_TRUE(area.Mark(TermRect{1, 1, 4, 1}, CHotArea::kLink, false));
    EXPECT_FALSE(area.Block());
    EXPECT_EQ(area.Rect(), (TermRect{1, 1, 4, 1}));
}

TEST(HotArea, ActionsAndTheirLinks) {
    struct Case {
        std::string action;
        CHotArea::Kind kind;
        std::string kept, link;
    } const cases[] = {
        {"\xFF\x03http://a.cn/", CHotArea::kLink, "\xFF\x03http://a.cn/", "http://a.cn/"},
        {"\xFF\x01", CHotArea::kLink, "\xFF\x01", ""},
        {"\xFF\x03http://a.cn/", CHotArea::kOther, "\xFF\x03http://a.cn/", ""},  // no link area
        {"B\r", CHotArea::kLink, "B\r", ""},
        {std::string("s\0t", 3), CHotArea::kOther, "s", ""},  // text: it ends at a NUL
        {std::string(700, 'x'), CHotArea::kOther, std::string(CHotArea::kMaxAction, 'x'), ""},
    };
    for (const Case& c : cases) {
        CHotArea area;
        area.Mark(TermRect{0, 0, 4, 0}, c.kind, true);
        area.SetAction(c.action);
        EXPECT_EQ(area.Action(), c.kept);
        EXPECT_EQ(area.LinkTarget(), c.link) << c.kept;
        area.ClearAction();
        EXPECT_TRUE(area.Action().empty());
        EXPECT_FALSE(area.HoldsLink());
    }
}

TEST(HotArea, TrackerTakesOnlyAnotherCellAsNew) {
    CHotArea area;
    EXPECT_EQ(area.LastColumn(), -1);
    EXPECT_TRUE(area.MoveTo(4, 2));
    EXPECT_FALSE(area.MoveTo(4, 2));
    EXPECT_TRUE(area.MoveTo(5, 2));
    EXPECT_EQ(area.LastColumn(), 5);
    EXPECT_EQ(area.LastRow(), 2);
    area.ForgetCell();  // back on the same cell, it is new again
    EXPECT_TRUE(area.MoveTo(5, 2));
    EXPECT_EQ(area.AddHoverTime(100), 100);
    EXPECT_EQ(area.AddHoverTime(100), 200);
    area.ResetHoverTime();
    EXPECT_EQ(area.AddHoverTime(100), 100);
}
