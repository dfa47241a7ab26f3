// The colour copy of a screen rectangle: the SGR text of each cell run, the rows' ends as the
// copy options ask, read through the emulator's readers.
#include "session/view/AnsiCopy.h"
#include "tests/emu/EmuTestHost.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Feeds raw terminal bytes to an emulator, copies a rectangle of its screen and compares the
// result byte for byte. Copied rows start with a full SGR that begins with 0 and a font sequence,
// carry just the changes between cell runs, and end with a reset; CR LF stands between rows unless
// an option joins them. A rectangle is left, top, right, bottom, with the right column excluded
// and the bottom row included. Stream mode takes whole rows between its two ends, block mode the
// same columns on each row. The wrapper supplies the defaults that the simpler tests rely on.
std::string Copy(CAnsiEmulator& emu, TermRect rect, bool block = false, bool alwaysBreak = false,
                 const AnsiCopyOptions& options = {}) {
    return AnsiCopyText(emu, rect, block, alwaysBreak, options);
}

TEST(AnsiTextTest, BoldRedWordOnOneRow) {
    EmuRig rig;
    rig.Feed("\x1b[1;31mword\x1b[m");
    // The 76 untouched cells after the word are left out of the copy.
    EXPECT_EQ(Copy(rig.emu, {0, 0, 80, 0}), "\x1b[0;1;31m\x1b[Iword\x1b[m");
}

// The colour set by 38 is written as 30 without a 1. Bold appears first at B, where the flag was
// set, and as a lone 1 because the colour did not change.
TEST(AnsiTextTest, BrightColourKeepsBoldOnlyFromTheFlag) {
    EmuRig rig;
    rig.Feed("\x1b[38mA\x1b[1mB");
    EXPECT_EQ(Copy(rig.emu, {0, 0, 80, 0}), "\x1b[0;30m\x1b[IA\x1b[1mB\x1b[m");
}

TEST(AnsiTextTest, CopiesWhatTheOverlayShows) {
    EmuRig rig;
    rig.Feed("\x1b[32mfrom 10.0.0.1\x1b[m");
    // The overlay text has 10 characters and the row below it 13. The copy shows no leftover tail,
    // while the green of the underlying cells is kept.
    rig.overlay.SetRowText(rig.emu, "from [Lab]", 0);
    EXPECT_EQ(Copy(rig.emu, {0, 0, 80, 0}), "\x1b[0;32m\x1b[Ifrom [Lab]\x1b[m");
}

TEST(AnsiTextTest, EscTextAndFontAndBlink) {
    EmuRig rig;
    AnsiCopyOptions options;
    // Stands in for the ESC byte of each sequence written, font changes included.
    options.escText = "\x15";
    rig.Feed("\x1b[5;44mX\x1b[3IY\x1b[0mZ");
    // From X to Y just the font differs, so no SGR is written. Z drops blink and background, which
    // takes a 0, and returns to the default font, which takes its own sequence.
    EXPECT_EQ(Copy(rig.emu, {0, 0, 80, 0}, false, false, options),
              "\x15[0;5;44m\x15[IX\x15[3IY\x15[0m\x15[IZ\x15[m");
}

TEST(AnsiTextTest, RowsBreaksAndSoftWraps) {
    EmuRig rig(1, 40);
    // Exactly as wide as the screen, which makes the row count as full and lets the no-return
    // option join it to the next.
    const std::string full(40, 'f');
    rig.Feed(full + "\r\nshort\r\nlast");
    const std::string plain = Copy(rig.emu, {0, 0, 40, 2});
    EXPECT_EQ(plain, "\x1b[0m\x1b[I" + full +
                         "\x1b[m\r\n\x1b[0m\x1b[Ishort\x1b[m\r\n\x1b[0m\x1b[Ilast\x1b[m");

    AnsiCopyOptions options;
    // Removes the break after a full row only: "short" leaves columns free and keeps its CR LF.
    options.noReturn = true;
    const std::string joined = Copy(rig.emu, {0, 0, 40, 2}, false, false, options);
    EXPECT_EQ(joined.find(full + "\x1b[m\r\n"), std::string::npos);
    EXPECT_NE(joined.find("short\x1b[m\r\n"), std::string::npos);
    // With alwaysBreak set, the break after the full row is back although noReturn is still on.
    EXPECT_NE(Copy(rig.emu, {0, 0, 40, 2}, false, true, options).find(full + "\x1b[m\r\n"),
              std::string::npos);

    // Block mode: the same columns on every row.
    const std::string block = Copy(rig.emu, {1, 1, 3, 2}, true, false, options);
    // Columns 1 and 2 of rows 1 and 2: "ho" from "short" and "as" from "last".
    EXPECT_EQ(block, "\x1b[0m\x1b[Iho\x1b[m\r\n\x1b[0m\x1b[Ias\x1b[m");

    // An empty selection copies the whole screen, one line per row.
    const std::string all = Copy(rig.emu, {5, 5, 5, 5}, false, false, options);
    int breaks = 0;
    for (std::size_t p = all.find("\r\n"); p != std::string::npos; p = all.find("\r\n", p + 1))
        ++breaks;
    // 24 rows have 23 gaps, and the join removes one.
    EXPECT_EQ(breaks, 22);  // 24 rows, the full first row joined by CopyNoReturn
    // 4 bytes of SGR, 3 of font, 40 letters and 3 of reset make 50, so the last copied row gets no
    // CR LF.
    EXPECT_EQ(Copy(rig.emu, {0, 0, 40, 0}, false, false, options).size(), 50u);
}

// One small screen, 20 columns: a bold red GBK pair and a word, a full row that begins with an
// in-band link, an underlined word and two blue blanks.
TEST(AnsiTextTest, RectanglesLinksWideCharactersAndRowEnds) {
    // Row 0 fills 7 columns: four bytes of GBK, a blank and "ab". Row 1 shows the link as
    // [HyperLink], 11 columns, plus nine x, exactly 20. Row 2 fills 5. Row 3 holds two blanks that
    // are copied because their background is coloured.
    const char* const screen =
        "\x1b[1;31m\xd6\xd0\xce\xc4\x1b[m ab\r\n\x1b[U<href=\"http://h/\">xxxxxxxxx\r\n"
        "\x1b[4;32mshort\x1b[m\r\n\x1b[44m  \x1b[m";
    const struct {
        const char* what;
        // Starting at column 1 splits the first GBK pair, and its trail byte \xd0 is copied alone.
        // In the stream case, {3, 0, 5, 2} runs from column 3 of row 0 to column 4 of row 2, with
        // row 1 whole.
        TermRect rect;
        bool block;
        bool alwaysBreak;
        // Filled by position: the text for ESC, joining of full stream rows, joining of filled
        // block rows, and the wrap width. A width of 0 or one above the 20 columns acts as 20.
        // With 7, row 0 counts as full and joins too, while row 2 with its 5 columns still breaks.
        // The block from column 1 to 13 is filled by row 1, 10 columns of link text and three x,
        // so that row joins under the block option.
        AnsiCopyOptions options;
        // The blank after the GBK text was sent after the reset but stays in the bold red run: the
        // change is written just before "ab", as a blank without background or underline looks the
        // same in both.
        const char* expected;
    } cases[] = {
        {"every row ends",
         {0, 0, 20, 3},
         false,
         false,
         {"\x1b", false, false, 0},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\r\n\x1b[0;4;"
         "32m\x1b[Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
        {"the full row joins the next",
         {0, 0, 20, 3},
         false,
         false,
         {"\x1b", true, false, 0},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\x1b[0;4;32m\x1b["
         "Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
        {"a wrap width of 7 joins the first row too",
         {0, 0, 20, 3},
         false,
         false,
         {"\x1b", true, false, 7},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\x1b[0;4;32m\x1b["
         "Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
        {"a wrap width over the screen is the screen",
         {0, 0, 20, 3},
         false,
         false,
         {"\x1b", true, false, 30},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\x1b[0;4;32m\x1b["
         "Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
        {"always breaking overrides the option",
         {0, 0, 20, 3},
         false,
         true,
         {"\x1b", true, false, 0},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\r\n\x1b[0;4;"
         "32m\x1b[Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
        {"a block from a trail byte",
         {1, 0, 14, 3},
         true,
         false,
         {"\x1b", false, false, 0},
         "\x1b[0;1;31m\x1b[I\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[IHyperLink]\x1b[37mxxx\x1b[m\r\n\x1b[0;4;32m\x1b["
         "Ihort\x1b[m\r\n\x1b[0;44m\x1b[I \x1b[m"},
        {"a block row filled to its end joins",
         {1, 0, 14, 3},
         true,
         false,
         {"\x1b", false, true, 0},
         "\x1b[0;1;31m\x1b[I\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[IHyperLink]\x1b[37mxxx\x1b[m\x1b[0;4;32m\x1b[Ihort\x1b["
         "m\r\n\x1b[0;44m\x1b[I \x1b[m"},
        {"the stream option leaves blocks alone",
         {1, 0, 14, 3},
         true,
         false,
         {"\x1b", true, false, 0},
         "\x1b[0;1;31m\x1b[I\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[IHyperLink]\x1b[37mxxx\x1b[m\r\n\x1b[0;4;32m\x1b["
         "Ihort\x1b[m\r\n\x1b[0;44m\x1b[I \x1b[m"},
        {"a stream from mid row, ESC ESC",
         {3, 0, 5, 2},
         false,
         false,
         {"\x1b\x1b", false, false, 0},
         "\x1b\x1b[0;1;31m\x1b\x1b[I\xc4 "
         "\x1b\x1b[0mab\x1b\x1b[m\r\n\x1b\x1b[0;34m\x1b\x1b[I[HyperLink]\x1b\x1b["
         "37mxxxxxxxxx\x1b\x1b[m\r\n\x1b\x1b[0;4;32m\x1b\x1b[Ishort\x1b\x1b[m"},
        {"an empty rectangle is the screen",
         {5, 2, 5, 2},
         false,
         false,
         {"\x1b", true, false, 0},
         "\x1b[0;1;31m\x1b[I\xd6\xd0\xce\xc4 "
         "\x1b[0mab\x1b[m\r\n\x1b[0;34m\x1b[I[HyperLink]\x1b[37mxxxxxxxxx\x1b[m\x1b[0;4;32m\x1b["
         "Ishort\x1b[m\r\n\x1b[0;44m\x1b[I  \x1b[m"},
    };
    for (const auto& c : cases) {
        // A new rig for each case keeps modes and cells from carrying over. With 4 rows the text
        // fills the screen, so the empty rectangle must give the same bytes as {0, 0, 20, 3} with
        // the same options.
        EmuRig rig(1, 20, 4);
        rig.Feed(screen);
        EXPECT_EQ(Copy(rig.emu, c.rect, c.block, c.alwaysBreak, c.options), c.expected) << c.what;
    }
}

}  // namespace
