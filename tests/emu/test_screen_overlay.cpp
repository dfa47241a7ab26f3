// What the program writes over the host's screen: the readers show it while the host leaves the
// line alone, the line carries it when it scrolls, and the host's own cells stay underneath.
#include "EmuTestHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ScreenOverlayTest, EveryReaderShowsTheAnnotatedTextAndTheHostsStaysUnderneath) {
    EmuRig rig;
    rig.Feed("\x1b[1;1H\x1b[32mfrom 10.0.0.1\x1b[m\r\n\x1b[4mnext");
    rig.overlay.SetRowText(rig.emu, "from [Lab]", 0);
    rig.overlay.SetCellFlags(rig.emu, 0, 1, ScreenCell::kBrightBg, true);

    EXPECT_EQ(rig.Row(0), "from [Lab]");
    EXPECT_EQ(rig.emu.GetRowsText(0, 1).substr(0, 10), "from [Lab]");
    char line[CScreenLine::kCells + 1];
    EXPECT_EQ(rig.emu.GetLineChars(line, 0, true), 10);
    EXPECT_EQ(rig.emu.Cell(5, 0).Char(), '[');
    EXPECT_EQ(rig.emu.Cell(5, 0).Fg(), 2);  // the host's colour kept
    EXPECT_EQ(rig.Cell(0, 1).Flags(), ScreenCell::kUnderline | ScreenCell::kBrightBg);

    rig.emu.SetOverlay(nullptr);
    EXPECT_EQ(rig.Row(0), "from 10.0.0.1");
    EXPECT_EQ(rig.Cell(0, 1).Flags(), ScreenCell::kUnderline);
}

TEST(ScreenOverlayTest, AnnotationLastsUntilTheHostWritesItsLineAndMovesWithTheLine) {
    struct Case {
        const char* name;
        const char* host;  // sent after row 5 was annotated
        int row;           // where the annotation is then expected (-1: gone)
    } cases[] = {
        {"another row written", "\x1b[10;1Hother", 5},
        {"its own row written", "\x1b[6;20Hx", -1},
        {"its row erased", "\x1b[6;1H\x1b[K", -1},
        {"screen cleared", "\x1b[2J", -1},
        {"scrolled up one row", "\x1b[24;1H\n", 4},
        {"scrolled off the top", "\x1b[24;1H\n\n\n\n\n\n", -1},
    };
    for (const Case& c : cases) {
        EmuRig rig;
        rig.Feed("\x1b[6;1Hhost row");
        rig.overlay.SetRowText(rig.emu, "annotated", 5);
        rig.Feed(c.host);
        for (int row = 0; row < rig.emu.Height(); ++row)
            EXPECT_EQ(rig.Row(row) == "annotated", row == c.row) << c.name << ", row " << row;
        // What the host undid is forgotten when the next chunk begins.
        rig.Feed("\x1b[24;80H");
        EXPECT_EQ(rig.overlay.IsEmpty(), c.row < 0) << c.name;
    }
}

TEST(ScreenOverlayTest, KeptRowsComeBackAtTheNextChunkLeavingNothingToConsult) {
    EmuRig rig;
    rig.Feed("\x1b[3;1Hseen at 10.0.0.1");
    rig.overlay.KeepIpRow(rig.emu, 2);
    rig.overlay.SetRowText(rig.emu, "seen at [Lab]", 2);
    rig.overlay.KeepIpRow(rig.emu, 2);  // kept already: the host's text stays the one kept
    rig.overlay.SetRowText(rig.emu, "seen twice", 2);
    rig.Feed("\x1b[20;1Hz");
    EXPECT_EQ(rig.Row(2), "seen at 10.0.0.1");
    EXPECT_TRUE(rig.overlay.IsEmpty());
}

}  // namespace
