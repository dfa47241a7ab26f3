// Cell metrics, caret geometry, centring and the grey palette of the terminal view.
#include "session/view/CellColours.h"
#include "session/view/ReplyQueue.h"
#include "session/view/TermSelection.h"
#include "session/view/ViewLayout.h"

#include <gtest/gtest.h>

namespace {

struct MetricCase {
    const char* name;
    CellMetricsInput in;
    int cellWidth, lineHeight;  // as computed, before the 2-pixel floor
};

CellMetricsInput Size(int cx, int cy, int ratio = 2, bool full = false) {
    CellMetricsInput in;
    in.cx = cx;
    in.cy = cy;
    in.hwRatio = ratio;
    in.tryFullScreenWhenMax = full;
    return in;
}

}  // namespace

TEST(CellMetrics, Table) {
    CellMetricsInput fixedsys = Size(800, 600);
    fixedsys.fixedsys = true;
    CellMetricsInput fixedsysProp = fixedsys;
    fixedsysProp.monospace = false;
    fixedsysProp.fixedSysSize = 20;
    CellMetricsInput fixFont = Size(800, 600);
    fixFont.fixFont = true;
    fixFont.fixFontSize = 18;
    CellMetricsInput wide = Size(1000, 480, 2);
    wide.termWidth = 100;
    const MetricCase cases[] = {
        // 640/80 = 8 columns wide -> rows 16; 384/24 = 16: both agree.
        {"exact fit", Size(640, 384), 16, 16},
        // Width allows 10x2 = 20, height only 600/24 = 25 -> 20; column 10.
        {"width bound", Size(800, 600), 20, 20},
        // Height bound: 1600/80*2 = 40 against 480/24 = 20.
        {"height bound", Size(1600, 480), 20, 20},
        {"100 columns", wide, 20, 20},
        // Ratio 0: independent, truncated.
        {"ratio 0", Size(800, 600, 0), 20, 25},
        {"ratio 10", Size(850, 610, 10), 20, 25},
        // Rounded when the full-screen option is on: 850/80 = 10.6 -> 11, 610/24 = 25.4 -> 25.
        {"ratio 0 rounded", Size(850, 610, 0, true), 22, 25},
        // Ratio 3 keeps rows three times the column: min(8*3, 20) = 20, column 6.
        {"ratio 3", Size(640, 480, 3), 12, 20},
        // Full screen: hw = 2*round(820/80)=20, hh = round(500/24)=21;
        // eh = |820-80*10|/21 = 0.95, ew = |500-24*20|/20 = 1.0 -> hh = 21, column 10.
        {"full screen misfit", Size(820, 500, 2, true), 20, 21},
        {"fixedsys monospace", fixedsys, 16, 16},
        {"fixedsys proportional", fixedsysProp, 20, 20},
        {"fixed font", fixFont, 18, 18},
        // A minimised window: both sides 0. The misfit test must not divide by zero.
        {"0x0", Size(0, 0), 0, 0},
        {"0x0 full screen", Size(0, 0, 2, true), 0, 0},
        {"0 wide full screen", Size(0, 500, 2, true), 0, 0},
        {"tiny", Size(30, 10), 0, 0},
        // hw = 2, hh = 1; the height misfit of hh (45) outweighs that of hw (17.5).
        {"tiny full screen", Size(45, 13, 2, true), 2, 2},
        {"tiny ratio 0", Size(30, 10, 0), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CellMetrics m = ComputeCellMetrics(c.in);
        EXPECT_EQ(m.cellWidth, c.cellWidth);
        EXPECT_EQ(m.lineHeight, c.lineHeight);
        const CellMetrics kept = ClampCellMetrics(m);
        EXPECT_GE(kept.cellWidth, 2);
        EXPECT_GE(kept.lineHeight, 2);
        if (m.cellWidth >= 2) {
            EXPECT_EQ(kept.cellWidth, m.cellWidth);
        }
    }
}

TEST(CellMetrics, CaretSizeAndRectangle) {
    const CellMetrics m{16, 20};
    EXPECT_EQ(ComputeCaretSize(2, -5, m).height, 2);
    EXPECT_EQ(ComputeCaretSize(2, -5, m).width, 8);     // half the two-column width
    EXPECT_EQ(ComputeCaretSize(-10, 3, m).height, 20);  // the whole row
    const CaretSize c{2, 8};
    const PixelRect bottom = CaretRectFor(3, 2, m, c, false);
    EXPECT_EQ(bottom.left, 24);
    EXPECT_EQ(bottom.right, 32);
    EXPECT_EQ(bottom.top, 58);
    EXPECT_EQ(bottom.bottom, 60);
    const PixelRect centre = CaretRectFor(3, 2, m, c, true);
    EXPECT_EQ(centre.top, 49);
    EXPECT_EQ(centre.bottom, 51);
    EXPECT_TRUE(CaretRectFor(0, 0, m, CaretSize{0, 8}, false).Empty());
}

TEST(CellMetrics, OriginCentresOrSticksToTheCorner) {
    const CellMetrics m{16, 16};
    const ViewOrigin c = ComputeViewOrigin(true, 700, 400, 80, 24, m);
    EXPECT_EQ(c.x, 30);
    EXPECT_EQ(c.y, 8);
    const ViewOrigin corner = ComputeViewOrigin(false, 700, 400, 80, 24, m);
    EXPECT_EQ(corner.x, 0);
    EXPECT_EQ(corner.y, 0);
}

TEST(GreyPalette, ComplementedGrey) {
    EXPECT_EQ(GreyOfColour(0x000000), 0xFFFFFFu);
    EXPECT_EQ(GreyOfColour(0xFFFFFF), 0x000000u);
    // Red 128: 255 - 384/10 = 217.
    EXPECT_EQ(GreyOfColour(0x000080), 0xD9D9D9u);
}

#include "session/view/ViewGlyphs.h"

TEST(CellGlyphs, PairsAndSingleBytes) {
    EXPECT_EQ(PairToChar(0xD6, 0xD0, CellCodePage::Gbk), U'中');
    EXPECT_EQ(PairToChar(0xA1, 0xF1, CellCodePage::Gbk), U'●');
    EXPECT_EQ(PairToChar(0xA4, 0xA4, CellCodePage::Big5), U'中');
    EXPECT_EQ(PairToChar(0xB0, 0x41, CellCodePage::Gbk), U'癆');  // trail bytes below 0x80
    EXPECT_EQ(PairToChar(0x41, 0xD0, CellCodePage::Gbk), 0u);     // not a lead byte
    EXPECT_EQ(PairToChar(0xD6, 0x20, CellCodePage::Gbk), 0u);
    EXPECT_EQ(SingleByteChar('A'), U'A');
    EXPECT_EQ(SingleByteChar(0x07), U' ');
    EXPECT_EQ(SingleByteChar(0xD6), U' ');
}

TEST(CellColoursTest, PaletteIndexesOfCellsTable) {
    struct Case {
        std::uint8_t flags, colours;
        bool selected, link;
        int mouseMenu;
        bool selBackHi;
        int fg, bg;
    } cases[] = {
        {ScreenCell::kBold, 0x07, false, false, 0, false, 15, 0},
        {ScreenCell::kBold, 0x07, true, false, 0, false, 8, 7},
        {ScreenCell::kBold | ScreenCell::kReverse, 0x07, false, false, 0, false, 8, 7},
        {0, 0x07, true, false, 0, true, 8, 15},
        {0, 0x07, false, true, 0, false, 7, 8},   // style 0: bright background
        {0, 0x07, false, true, 1, false, 15, 0},  // style 1: bright foreground
        {0, 0x07, false, true, 2, false, 7, 0},
        {0, 0x07, false, true, 4, false, 15, 8},
        {ScreenCell::kBold, 0x07, false, true, 1, false, 7, 0},  // bold and bright cancel
        {ScreenCell::kBrightBg, 0x41, false, false, 0, false, 1, 12},
    };
    for (const Case& k : cases) {
        ScreenCell c = ScreenCell::Blank();
        c.SetFlags(k.flags);
        c.SetColours(k.colours);
        const CellColours r = CCellColours::Of(c, k.selected, k.link, k.mouseMenu, k.selBackHi);
        EXPECT_EQ(r.fg, k.fg) << int(k.flags) << " " << int(k.colours) << " style " << k.mouseMenu;
        EXPECT_EQ(r.bg, k.bg) << int(k.flags) << " " << int(k.colours) << " style " << k.mouseMenu;
    }
}

// The reply dialog's turn: a message queued while others wait does not open it again, the
// messages come out in their order, and a capture count seen already is not taken twice.
TEST(ReplyQueueTest, MessagesWaitTheirTurnAndCapturesAreTakenOnce) {
    CReplyQueue<std::string> queue;
    EXPECT_TRUE(queue.Push("first", false));
    EXPECT_FALSE(queue.Push("second", true));
    auto next = queue.Pop();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->message, "first");
    EXPECT_FALSE(next->multiLine);
    EXPECT_FALSE(queue.Push("third", false));  // "second" still waits
    next = queue.Pop();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->message, "second");
    EXPECT_TRUE(next->multiLine);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Pop());
    EXPECT_TRUE(queue.Push("fourth", false));  // the only one again

    const struct {
        std::uint32_t count;
        bool taken;
    } captures[] = {{0, false}, {1, true}, {1, false}, {3, true}, {3, false}, {2, true}};
    for (const auto& c : captures) EXPECT_EQ(queue.TakeCapture(c.count), c.taken) << c.count;
}

// A selection made either way round covers the same cells: a block between its two corners,
// a stream of text from the earlier cell up to (not into) the later one.
TEST(TermSelectionTest, CellsInBlockAndStreamSelectionsTable) {
    const TermRect forward{2, 1, 5, 3}, backward{5, 3, 2, 1};
    const struct {
        int column, row;
        bool block, stream;
    } cells[] = {
        {2, 1, true, true},   {4, 1, true, true},  {5, 1, false, true},  {1, 1, false, false},
        {0, 2, false, true},  {3, 2, true, true},  {79, 2, false, true}, {4, 3, true, true},
        {5, 3, false, false}, {1, 3, false, true}, {3, 0, false, false}, {3, 4, false, false},
    };
    for (const TermRect& span : {forward, backward}) {
        CTermSelection selection;
        selection.SetSpan(span);
        EXPECT_EQ(selection.TopRow(), 1);
        EXPECT_EQ(selection.BottomRow(), 3);
        for (const auto& c : cells) {
            EXPECT_EQ(selection.Contains(c.column, c.row, true), c.block)
                << c.column << "," << c.row;
            EXPECT_EQ(selection.Contains(c.column, c.row, false), c.stream)
                << c.column << "," << c.row;
        }
    }
    CTermSelection one;
    one.SetSpan(TermRect{6, 2, 3, 2});  // one row, dragged leftwards
    EXPECT_TRUE(one.Contains(3, 2, false));
    EXPECT_TRUE(one.Contains(5, 2, true));
    EXPECT_FALSE(one.Contains(6, 2, false));
    CTermSelection none;
    EXPECT_TRUE(none.Cleared());
    none.SetSpan(TermRect{4, 2, 4, 2});
    EXPECT_TRUE(none.Empty());
    EXPECT_FALSE(none.Cleared());  // empty, but away from the corner
    EXPECT_FALSE(none.Contains(4, 2, false));
}
