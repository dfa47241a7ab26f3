/*
 * Feeds byte streams to a real CAnsiEmulator wired to a recording host and compares what comes
 * out: cells, cursor, attributes, bytes sent back, beeps, timers and the row range reported for
 * repaint. Most tests build an EmuRig, adjust a copy of its settings, feed one or more chunks and
 * read the screen back. No real time passes: a pause or notice only leaves an entry in the host's
 * timer map, and the test fires it by hand to let the held bytes continue. Plain sequences are
 * covered by tables; chunk splitting, holding, damage ranges and random input have tests of their
 * own.
 */
#include "EmuTestHost.h"
#include "session/view/AnsiCopy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::pair<int, std::string>>;

// Rows and cursor are zero-based while the positions inside a stream count from one: "\x1b[5;10Hx"
// puts the x at column 9 of row 4 and leaves the cursor at 10,4. Only the rows listed are
// compared, so an empty list checks the cursor alone, and "" demands a blank row.
struct StreamCase {
    const char* name;
    int siteType;
    int width;
    std::string stream;
    Rows rows;  // trailing blanks cut
    int col, row;
};

// Needed for streams holding NUL, since building a string from a bare literal stops at the first
// one. The count may take in the literal's own terminator: 11 for the ten bytes of "nul dropped
// alone" feeds one more NUL at the end.
std::string S(const char* s, std::size_t n) { return std::string(s, n); }

class StreamTable : public ::testing::TestWithParam<StreamCase> {};

// Runs once per table entry, on a new 24-line rig, with the whole stream in a single chunk. Site
// type and width decide where a line wraps, so both come from the case.
TEST_P(StreamTable, CellsAndCursor) {
    const StreamCase& c = GetParam();
    EmuRig rig(c.siteType, c.width);
    rig.Feed(c.stream);
    // Row() cuts trailing spaces, so text that should end in blanks can't be told apart here from
    // text without them.
    for (const auto& [row, text] : c.rows)
        EXPECT_EQ(rig.Row(row), text) << c.name << " row " << row;
    EXPECT_EQ(rig.emu.CursorCol(), c.col) << c.name;
    EXPECT_EQ(rig.emu.CursorRow(), c.row) << c.name;
}

// Exactly one telnet row at width 80. It shows that a full row doesn't wrap by itself: k80 and
// then CR LF moves down one row, while k80 and "yz" wraps when the y arrives.
const std::string k80(80, 'x');

// Type 0 wraps at the terminal width, type 1 only after column 255, whatever the width. A string
// literal is broken in two where a hex escape is followed by a letter or digit that would be read
// as part of it: "\x0e" then "b", never "\x0eb". Keep those breaks when editing a stream.
INSTANTIATE_TEST_SUITE_P(
    Emulator, StreamTable,
    ::testing::Values(
        StreamCase{"crlf", 1, 80, "ab\r\ncd", {{0, "ab"}, {1, "cd"}}, 2, 1},
        StreamCase{"lf keeps column", 1, 80, "ab\ncd", {{0, "ab"}, {1, "  cd"}}, 4, 1},
        StreamCase{"tab at 5", 1, 80, "abcde\tX", {{0, "abcde   X"}}, 9, 0},
        StreamCase{"tab at 8", 1, 80, "abcdefgh\tX", {{0, "abcdefgh        X"}}, 17, 0},
        StreamCase{"backspace", 1, 80, "abc\b\bX", {{0, "aXc"}}, 2, 0},
        StreamCase{"backspace stops at 0", 1, 80, "\b\bX", {{0, "X"}}, 1, 0},
        StreamCase{
            "nul dropped alone", 1, 80, S("ab\0cd\r\n\0ef", 11), {{0, "abcd"}, {1, "ef"}}, 2, 1},
        StreamCase{"SO SI dropped",
                   1,
                   80,
                   "a\x0e"
                   "b\x0f"
                   "c",
                   {{0, "abc"}},
                   3,
                   0},
        StreamCase{"home with one parameter", 1, 80, "\n\nab\x1b[5H", {{2, "ab"}}, 0, 0},
        StreamCase{"position", 1, 80, "\x1b[5;10Hx", {{4, "         x"}}, 10, 4},
        StreamCase{"position bounded", 1, 80, "\x1b[99;300H", {}, 255, 23},
        StreamCase{"up stops at top", 1, 80, "\n\n\x1b[5A", {}, 0, 0},
        StreamCase{"right stops at 255", 1, 80, "\x1b[300C", {}, 255, 0},
        StreamCase{"left", 1, 80, "abcdef\x1b[2Dx", {{0, "abcdxf"}}, 5, 0},
        StreamCase{"down stops at last line", 1, 80, "\x1b[99B", {}, 0, 23},
        StreamCase{"region moves cursor to bottom", 1, 80, "\x1b[3;20r", {}, 0, 19},
        StreamCase{"single-row region ignored", 1, 80, "ab\x1b[5;5r", {}, 2, 0},
        StreamCase{"osc swallowed",
                   1,
                   80,
                   "a\x1b]0;title\x07"
                   "b",
                   {{0, "ab"}},
                   2,
                   0},
        StreamCase{"esc with low byte loses both",
                   1,
                   80,
                   "a\x1b"
                   "1b",
                   {{0, "ab"}},
                   2,
                   0},
        StreamCase{"private csi dropped", 1, 80, "a\x1b[?25hb", {{0, "ab"}}, 2, 0},
        // A sequence with bytes other than digits and ";" among its parameters is dropped whole, up
        // to its final byte: none of it reaches the screen.
        StreamCase{"negative window size dropped", 1, 80, "a\x1b[8;-1;-1tb", {{0, "ab"}}, 2, 0},
        StreamCase{"parameter marks dropped",
                   1,
                   80,
                   "a\x1b[>cb\x1b[=1;2cc\x1b[1:2md",
                   {{0, "abcd"}},
                   4,
                   0},
        StreamCase{
            "intermediates dropped", 1, 80, "a\x1b[1 qb\x1b[!pc\x1b[?1$pd", {{0, "abcd"}}, 4, 0},
        StreamCase{"charset and line designations dropped",
                   1,
                   80,
                   "a\x1b(Bb\x1b)0c\x1b#8d\x1b%Ge",
                   {{0, "abcde"}},
                   5,
                   0},
        StreamCase{"a control byte ends a broken sequence and still acts",
                   1,
                   80,
                   "a\x1b[1\x1b[2;3Hx\x1b[5\r\ny",
                   {{1, "  x"}, {2, "y"}},
                   1,
                   2},
        StreamCase{"text ends a broken sequence and is shown",
                   1,
                   80,
                   "a\x1b[3\xD6\xD0"
                   "b",
                   {{0, "a\xD6\xD0"
                        "b"}},
                   4,
                   0},
        StreamCase{"a bad sequence still leaves the next one",
                   1,
                   80,
                   "a\x1b[-1;5H\x1b[2;3Hx",
                   {{1, "  x"}},
                   3,
                   1},
        StreamCase{"esc run is one esc", 1, 80, "a\x1b\x1b\x1b[Cb", {{0, "a b"}}, 3, 0},
        StreamCase{"delete chars", 1, 80, "abcdef\r\x1b[3P", {{0, "def"}}, 0, 0},
        StreamCase{"erase line", 1, 80, "abcdef\x1b[3D\x1b[K", {{0, "abc"}}, 3, 0},
        StreamCase{"erase below",
                   1,
                   80,
                   "aa\r\nbb\r\ncc\x1b[2;2H\x1b[J",
                   {{0, "aa"}, {1, "b"}, {2, ""}},
                   1,
                   1},
        StreamCase{
            "erase above does nothing", 1, 80, "aa\r\nbb\x1b[1J", {{0, "aa"}, {1, "bb"}}, 2, 1},
        StreamCase{"full clear homes", 1, 80, "aa\r\nbb\x1b[2J", {{0, ""}, {1, ""}}, 0, 0},
        StreamCase{"insert line csi L",
                   1,
                   80,
                   "a\r\nb\r\nc\x1b[2;1H\x1b[L",
                   {{0, "a"}, {1, ""}, {2, "b"}, {3, "c"}},
                   0,
                   1},
        StreamCase{"lone esc M inserts",
                   1,
                   80,
                   "a\r\nb\x1b[2;1H\x1bMx",
                   {{0, "a"}, {1, "x"}, {2, "b"}},
                   1,
                   1},
        StreamCase{"lone esc M on last row", 1, 80, "\x1b[24;1Hz\x1bM", {{23, "z"}}, 1, 23},
        StreamCase{"save and restore", 1, 80, "ab\x1b[s\x1b[5;5H\x1b[uc", {{0, "abc"}}, 3, 0},
        StreamCase{"lf at region bottom scrolls the region",
                   1,
                   80,
                   "top\x1b[24;1Hbottom\x1b[2;4r\x1b[2;1Hr2\r\nr3\r\nr4\r\nr5",
                   {{0, "top"}, {1, "r3"}, {2, "r4"}, {3, "r5"}, {23, "bottom"}},
                   2,
                   3},
        StreamCase{"lf on last row outside region does nothing",
                   1,
                   80,
                   "\x1b[2;4r\x1b[24;1Ha\r\nb",
                   {{23, "b"}, {22, ""}},
                   1,
                   23},
        StreamCase{"telnet: width then crlf is one row",
                   0,
                   80,
                   k80 + "\r\nab",
                   {{0, k80}, {1, "ab"}},
                   2,
                   1},
        StreamCase{"telnet: wrap before storing", 0, 80, k80 + "yz", {{0, k80}, {1, "yz"}}, 2, 1},
        StreamCase{"telnet: wrap at the bottom scrolls",
                   0,
                   80,
                   "\x1b[24;1H" + k80 + "q",
                   {{22, k80}, {23, "q"}},
                   1,
                   23},
        StreamCase{"bbs: no wrap before 255", 1, 80, k80 + "yz", {{0, k80}, {1, ""}}, 82, 0},
        StreamCase{
            "bbs: wraps after column 255", 1, 80, std::string(256, 'a') + "b", {{1, "b"}}, 1, 1}));

// A type 1 row holds 256 cells even when 80 are shown. The 255 a's fill columns 0 to 254, b takes
// column 255, and only c goes to the next row.
TEST(EmulatorTest, BbsLineKeepsHiddenColumns) {
    EmuRig rig(1, 80);
    rig.Feed(std::string(255, 'a') + "bc");
    EXPECT_EQ(rig.Cell(255, 0).Char(), 'b');
    EXPECT_EQ(rig.Row(1), "c");
}

// ---- attributes ----

struct SgrCase {
    // The last fields are the attributes expected on an X written right after the stream; 7 on 0
    // are the default colours.
    const char* stream;
    int level;
    bool forceHiLight;
    std::uint8_t flags;
    int fg, bg, blink, font;
};

// The level decides which sequences count. At level 0 bold, underline and reverse are taken but
// colour 31 is not; fonts need level 2, and the bright background of 11 needs level 3. With
// forceHiLight an empty "\x1b[m" resets to bold, while an explicit 0 resets to plain.
TEST(EmulatorTest, GraphicRenditionTable) {
    const SgrCase cases[] = {
        {"\x1b[1;31;44m", 3, false, ScreenCell::kBold, 1, 4, 0, 0},
        {"\x1b[39m", 3, false, 0, 7, 0, 0, 0},
        {"\x1b[1;31;44m\x1b[39m", 3, false, ScreenCell::kBold, 7, 4, 0, 0},
        {"\x1b[1;31;44m\x1b[49m", 3, false, ScreenCell::kBold, 1, 0, 0, 0},
        {"\x1b[38m", 3, false, 0, 8, 0, 0, 0},
        {"\x1b[48m", 3, false, 0, 7, 8, 0, 0},
        {"\x1b[1;4;7;31m", 0, false,
         ScreenCell::kBold | ScreenCell::kUnderline | ScreenCell::kReverse, 7, 0, 0, 0},
        {"\x1b[11m", 3, false, ScreenCell::kBrightBg, 7, 0, 0, 0},
        {"\x1b[11m", 2, false, 0, 7, 0, 0, 0},
        {"\x1b[m", 3, true, ScreenCell::kBold, 7, 0, 0, 0},
        {"\x1b[1;32m\x1b[0m", 3, true, 0, 7, 0, 0, 0},
        {"\x1b[5m", 0, false, 0, 7, 0, 1, 0},
        {"\x1b[3I", 2, false, 0, 7, 0, 0, 3},
        {"\x1b[19I", 2, false, 0, 7, 0, 0, 3},
        {"\x1b[3I", 1, false, 0, 7, 0, 0, 0},
        {"\x1b[3I\x1b[I", 3, false, 0, 7, 0, 0, 0},
        {"\x1bm\x1b[33m", 3, false, 0, 3, 0, 0, 0},
        {"\x1b[1;31m\x1bm", 3, false, ScreenCell::kBold, 1, 0, 0, 0},
    };
    for (const SgrCase& c : cases) {
        EmuRig rig;
        EmulatorSettings s = rig.emu.Settings();
        s.forceHiLight = c.forceHiLight;
        rig.emu.SetSettings(s);
        rig.emu.Reset();
        rig.emu.SetLevel(c.level);
        // The X must land in cell 0,0, which also shows that the sequence before it put nothing on
        // the screen.
        rig.Feed(std::string(c.stream) + "X");
        const ScreenCell& x = rig.Cell(0, 0);
        EXPECT_EQ(x.Char(), 'X') << c.stream;
        EXPECT_EQ(x.Flags(), c.flags) << c.stream << " level " << c.level;
        EXPECT_EQ(x.Fg(), c.fg) << c.stream << " level " << c.level;
        EXPECT_EQ(x.Bg(), c.bg) << c.stream << " level " << c.level;
        EXPECT_EQ(x.Blink(), c.blink) << c.stream;
        EXPECT_EQ(x.Font(), c.font) << c.stream << " level " << c.level;
    }
}

// BellRang needs both parts in order: a bell still counted, then SGR 101. The same SGR before any
// bell has no effect, and a bell alone doesn't raise it either.
TEST(EmulatorTest, BellCountsAndLateSgrMarksMessage) {
    EmuRig rig;
    rig.Feed("\x1b[101m");
    EXPECT_FALSE(rig.emu.BellRang());
    rig.Feed("a\a");
    EXPECT_EQ(rig.emu.BellCount(), 1);
    EXPECT_EQ(rig.host.beeps, 1);
    // A captured message takes one bell away; the late SGR still counts while bells are left.
    rig.Feed("\a");
    // Two bells less the one consumed leave a count of 1, which is what lets the next SGR 101
    // raise the mark.
    rig.emu.ConsumeBell();
    EXPECT_FALSE(rig.emu.BellRang());
    rig.Feed("\x1b[101m");
    EXPECT_TRUE(rig.emu.BellRang());
    // A full clear drops the count and the mark together, so a bell from the old screen can't mark
    // a message on the new one.
    rig.Feed("\x1b[2J");
    EXPECT_EQ(rig.emu.BellCount(), 0);
    EXPECT_FALSE(rig.emu.BellRang());
}

TEST(EmulatorTest, EraseUsesCurrentAttributeOnShownColumns) {
    EmuRig rig;
    rig.Feed("abc\x1b[44m\r\x1b[K");
    EXPECT_EQ(rig.Cell(0, 0).Bg(), 4);
    EXPECT_EQ(rig.Cell(79, 0).Bg(), 4);
    EXPECT_EQ(rig.Cell(80, 0).Bg(), 0);  // hidden columns take the default attribute
    EXPECT_EQ(rig.Cell(0, 0).Char(), ' ');
}

// The shift runs over all 256 cells, not the 80 shown, so the two freed cells are 254 and 255 and
// they take the red background. Column 253 now holds what was in 255 and keeps the default.
TEST(EmulatorTest, DeleteCharsFillsWithCurrentAttribute) {
    EmuRig rig;
    rig.Feed("abcdef\r\x1b[41m\x1b[2P");
    EXPECT_EQ(rig.Row(0), "cdef");
    EXPECT_EQ(rig.Cell(254, 0).Bg(), 1);
    EXPECT_EQ(rig.Cell(255, 0).Bg(), 1);
    EXPECT_EQ(rig.Cell(253, 0).Bg(), 0);
}

// ---- chunks ----

TEST(EmulatorTest, SplitSequenceIsCarriedOnce) {
    // The unfinished "\x1b[3" is kept back and shows nothing; "1m" completes it to 31, so the r in
    // column 2 is red.
    EmuRig rig;
    rig.Feed("ab\x1b[3");
    EXPECT_EQ(rig.Row(0), "ab");
    rig.Feed("1mred");
    EXPECT_EQ(rig.Row(0), "abred");
    EXPECT_EQ(rig.Cell(2, 0).Fg(), 1);
    // One more chunk shows that the carried bytes were used up: if they were put in front again,
    // they would disturb this text.
    rig.Feed("!");
    EXPECT_EQ(rig.Row(0), "abred!");
}

// The title sequence has no end in the first chunk, so it is carried over with the NUL and the y
// behind it. The BEL in the second chunk closes it, and only a, b and c reach the screen.
TEST(EmulatorTest, NulInsideCarriedSequenceKeepsTheRest) {
    EmuRig rig;
    rig.Feed(S("a\x1b]0;x\0y", 8));
    rig.Feed("z\x07"
             "bc");
    EXPECT_EQ(rig.Row(0), "abc");
}

// Conversion 4 turns UTF-8 into GBK. E4 alone is an incomplete character and waits; with B8 AD it
// becomes the two bytes D6 D0, so b follows in column 3.
TEST(EmulatorTest, Utf8CharacterSplitAcrossChunks) {
    EmuRig rig;
    EmulatorSettings s = rig.emu.Settings();
    s.displayConversion = 4;
    rig.emu.SetSettings(s);
    rig.Feed("a\xE4");
    rig.Feed("\xB8\xAD"
             "b");
    EXPECT_EQ(rig.Row(0), "a\xD6\xD0"
                          "b");
    // Bytes that are not UTF-8 become one "?" each rather than vanishing.
    rig.Feed("\r\n\xFF"
             "c");
    EXPECT_EQ(rig.Row(1), "?c");
    // Offline the bytes are shown as they come.
    rig.host.online = false;
    rig.Feed("\r\n\xE4\xB8\xAD");
    EXPECT_EQ(rig.Row(2), "\xE4\xB8\xAD");
}

// Conversion 1 turns Big5 into GB. The trail byte may be plain ASCII such as 5C, and a colour
// sequence may stand between the two halves: A5 and 5C still pair up into B9 A6, and each half
// keeps the colour it was sent in.
TEST(EmulatorTest, Big5ShownInGbWithTwoColourCharacters) {
    EmuRig rig;
    EmulatorSettings s = rig.emu.Settings();
    s.displayConversion = 1;
    rig.emu.SetSettings(s);
    // 功 (A5 5C) with its halves in red and green, 許 (B3 5C), "：" (A1 47), 測試 (B4 FA B8 D5).
    rig.Feed("\x1b[31m\xA5\x1b[32m\x5C\x1b[m\xB3\x5C\xA1\x47\xB4\xFA\xB8\xD5");
    EXPECT_EQ(rig.Row(0), "\xB9\xA6\xD0\xED\xA3\xBA\xB2\xE2\xCA\xD4");  // 功许：测试
    EXPECT_EQ(rig.Cell(0, 0).Fg(), 1);
    EXPECT_EQ(rig.Cell(1, 0).Fg(), 2);
    // A lead byte at the end of a chunk waits for its trail in the next.
    rig.Feed("\r\n\xB3");
    rig.Feed("\x5C!");
    EXPECT_EQ(rig.Row(1), "\xD0\xED!");
    // A lead whose next byte is no trail stays as it came.
    rig.Feed("\r\n\xB3\r\n");
    // The CR LF after the lone lead must still act as a line end and not be taken for its trail.
    // That is why the next text is looked for on row 3.
    EXPECT_EQ(rig.Row(2), "\xB3");
    // Offline nothing is converted.
    rig.host.online = false;
    rig.Feed("\xA5\x5C");
    EXPECT_EQ(rig.Row(3), "\xA5\x5C");
}

struct ChunkCase {
    const char* name;
    int siteType;
    // Goes into displayConversion: 0 for streams that need none, 1 for Big5 to GB, 2 for GB to
    // Big5, 4 for UTF-8 to GB.
    int conversion;
    std::string stream;
};

// Feed returns false while an earlier chunk is held, so streams given here must contain no pause
// and no ZMODEM header. A failed ASSERT leaves only this helper, and the caller goes on. The chunk
// size must not be 0, or the loop never advances.
void FeedInChunks(CAnsiEmulator& emu, const std::string& s, std::size_t chunk) {
    for (std::size_t i = 0; i < s.size(); i += chunk)
        ASSERT_TRUE(emu.Feed(std::string_view(s).substr(i, chunk)));
}

TEST(EmulatorTest, SameCellsWhateverTheChunking) {
    // Long enough that chunks of 7 cut the link target more than ten times, so the carry has to
    // grow over many feeds.
    std::string longMarkup =
        "\x1b[U<href=\"http://example.org/" + std::string(80, 'p') + "\" text=\"link\">";
    // Every stream has something that can be cut in the middle: escape sequences, link markup or
    // characters of several bytes. A new kind of sequence should get a case here as well as one in
    // the table above.
    const ChunkCase cases[] = {
        {"colours and gbk", 1, 0,
         "\x1b[1;33;44m\xD6\xD0\xCE\xC4 text\x1b[m\r\n\x1b[31mred\x1b[0m plain"},
        {"cursor and erase", 1, 0, "abcdef\x1b[2;5Hxy\x1b[K\x1b[1;3H\x1b[2P\x1b[3;1H\x1b[J"},
        {"tabs and backspace", 1, 0, "a\tb\t\tc\b\bd\ae\x1b[5G\tf"},
        {"region and scroll", 1, 0,
         "\x1b[5;10r\x1b[5;1H1\n2\n3\n4\n5\n6\n7\n8\n9\x1b[r\x1b[24;1H\x1bM\x1b[L"},
        {"telnet wrap", 0, 0, std::string(200, 'w') + "\t\x1b[10;75H" + std::string(20, 'v')},
        {"osc private and junk", 1, 0,
         "a\x1b]2;title\x07"
         "b\x1b[?1049h"
         "c\x1b"
         "1d\x1b\x1b[32me"},
        {"malformed sequences", 1, 0, "a\x1b[8;-1;-1tb\x1b(Bc\x1b[1 qd\x1b#8e\x1b[>0cf"},
        {"links", 1, 0,
         "\x1b[U<command=\"go\" text=\"\xB0\xB4\" color=14>x\x1b[U<href=\"mailto:a\">" +
             longMarkup},
        {"nul and si", 1, 0,
         S("x\0y\x0fz\x1b[3\0"
           "1mw",
           13)},
        {"utf8", 1, 4,
         "\xE4\xB8\xAD\xE6\x96\x87 ok \x1b[32m\xE5\xAD\x97\xC2\xB7\r\n\xF0\x9F\x98\x80!"},
        {"save restore and clear", 1, 0, "ab\x1b[s\x1b[10;10Hcd\x1b[u!\x1b[2Jnew\x1b[39;49m"},
        // BIG5 pairs with trails below 0x80, one of them in two colours.
        {"big5 to gb", 1, 1,
         "\x1b[1;31m\xA5\x1b[1;32m\x5C\xB3\x5C\xA1\x47 \xB4\xFA\xB8\xD5\x1b[m\r\n\xA5\x5C"},
        {"gb to big5", 1, 2, "\x1b[33m\xD0\x1b[34m\xED\xB9\xA6\xA3\xBA\r\n\xB2\xE2"},
    };
    for (const ChunkCase& c : cases) {
        // The rigs are held by pointer because each emulator points at the host and overlay beside
        // it in its rig; a rig must stay where it was built.
        std::vector<std::unique_ptr<EmuRig>> rigs;
        // The whole stream in one piece comes first and is the reference; single bytes cut at
        // every possible place, and sevens cut at shifting ones.
        for (std::size_t chunk : {c.stream.size(), std::size_t(1), std::size_t(7)}) {
            auto rig = std::make_unique<EmuRig>(c.siteType);
            EmulatorSettings s = rig->emu.Settings();
            s.displayConversion = c.conversion;
            rig->emu.SetSettings(s);
            FeedInChunks(rig->emu, c.stream, chunk);
            rigs.push_back(std::move(rig));
        }
        // All 256 columns are compared, so differences in hidden cells count too. The ASSERT stops
        // at the first differing cell instead of reporting up to 6144 of them.
        for (std::size_t k = 1; k < rigs.size(); ++k) {
            const CAnsiEmulator& a = rigs[0]->emu;
            const CAnsiEmulator& b = rigs[k]->emu;
            for (int row = 0; row < 24; ++row)
                for (int col = 0; col < 256; ++col)
                    ASSERT_EQ(a.Cell(col, row), b.Cell(col, row))
                        << c.name << " chunking " << k << " at " << col << "," << row;
            EXPECT_EQ(a.CursorCol(), b.CursorCol()) << c.name;
            EXPECT_EQ(a.CursorRow(), b.CursorRow()) << c.name;
            EXPECT_EQ(a.Attribute(), b.Attribute()) << c.name;
            // Link targets are kept apart from the cells, so one cut short at a chunk edge would
            // not show in the comparison above.
            for (int i = 0; i < CAnsiEmulator::kLinkSlots; ++i)
                EXPECT_EQ(std::string(a.Link(i).m_value), std::string(b.Link(i).m_value)) << c.name;
        }
    }
}

// ---- pause, ZMODEM, dirty range ----

TEST(EmulatorTest, PauseHoldsTheRestUntilTheTimer) {
    EmuRig rig;
    // Two pauses in one chunk: the emulator stops after a, then again after b, and keeps the
    // remaining bytes itself.
    rig.Feed("a\x1b[200Mb\x1b[Mc");
    EXPECT_TRUE(rig.host.paused);
    EXPECT_EQ(rig.host.timers[ID_TIMER_RESUME], 200);
    EXPECT_EQ(rig.Row(0), "a");
    // A refused chunk is not queued. "later" never appears below, so a caller has to offer the
    // same bytes again.
    EXPECT_FALSE(rig.emu.Feed("later"));  // the chunk is still pending
    // Fire removes the timer entry before it calls the emulator. The second pause is set from
    // inside that call, and removing the entry afterwards would lose it.
    ASSERT_TRUE(rig.host.Fire(rig.emu, ID_TIMER_RESUME));
    EXPECT_EQ(rig.Row(0), "ab");
    EXPECT_EQ(rig.host.timers[ID_TIMER_RESUME], 10);  // an empty parameter waits 10 ms
    ASSERT_TRUE(rig.host.Fire(rig.emu, ID_TIMER_RESUME));
    EXPECT_EQ(rig.Row(0), "abc");
    EXPECT_FALSE(rig.host.paused);
    EXPECT_TRUE(rig.emu.IsReady());
    EXPECT_TRUE(rig.emu.Feed("d"));
    EXPECT_EQ(rig.Row(0), "abcd");
}

// An ignored pause is still consumed: its bytes don't show, and the text behind it appears at
// once. The full level is restored before the second half so that only enableM can be the reason
// there.
TEST(EmulatorTest, PauseIgnoredBelowLevelTwoOrWhenDisabled) {
    EmuRig rig;
    rig.emu.SetLevel(1);
    rig.Feed("a\x1b[200Mb");
    EXPECT_FALSE(rig.host.paused);
    EXPECT_EQ(rig.Row(0), "ab");
    EmulatorSettings s = rig.emu.Settings();
    s.enableM = false;
    rig.emu.SetSettings(s);
    rig.emu.UseFullLevel();
    rig.Feed("\x1b[200Mc");
    EXPECT_FALSE(rig.host.paused);
    EXPECT_EQ(rig.Row(0), "abc");
}

// A ZMODEM hex header: two asterisks, CAN, B, hex digits, then CR, LF with its high bit set and
// XON. The literal is split so that B isn't read as part of the hex escape.
const std::string kZmodemHeader = "**\x18"
                                  "B00000000000000\r\x8a\x11";

// The split run cuts between the two asterisks, so the header has to be recognised across chunks
// as well.
TEST(EmulatorTest, ZmodemRefusedWithoutSleeping) {
    for (bool split : {false, true}) {
        EmuRig rig;
        const std::string stream = "rz\r" + kZmodemHeader + "after";
        if (split) {
            rig.Feed(stream.substr(0, 4));  // "rz\r*"
            rig.Feed(stream.substr(4));
        } else {
            rig.Feed(stream);
        }
        EXPECT_EQ(rig.host.sent, std::string(8, '\x18')) << split;
        EXPECT_NE(rig.Row(0).find(" ZModem not supported yet."), std::string::npos) << rig.Row(0);
        EXPECT_EQ(rig.host.timers.count(ID_TIMER_ZMODEM), 1u);
        EXPECT_EQ(rig.Row(0).find("after"), std::string::npos);  // held until the notice was seen
        const int col = rig.emu.CursorCol();
        ASSERT_TRUE(rig.host.Fire(rig.emu, ID_TIMER_ZMODEM));
        // The notice is 26 characters long. When its timer fires the cursor goes back over it and
        // the held text overwrites its start: from column 26 to 0, then 5 after "after". Counting
        // from the notice's end keeps the check independent of where it began.
        EXPECT_EQ(rig.emu.CursorCol(), col - 26 + 5) << split;
        EXPECT_NE(rig.Row(0).find("after"), std::string::npos) << rig.Row(0);
        EXPECT_TRUE(rig.emu.IsReady());
    }
}

// The host is still online here, so the replay mode alone keeps the eight CAN bytes from being
// sent.
TEST(EmulatorTest, ZmodemNotSentWhileReplaying) {
    EmuRig rig;
    rig.host.replayMode = 2;
    rig.Feed(kZmodemHeader);
    EXPECT_TRUE(rig.host.sent.empty());
}

// Moving the cursor changes no cell, and the range reported is 0 to 0. The line feed then scrolls
// the whole region because setting 5;12 has already put the cursor on its bottom row, 11. CSI J
// repaints all 24 rows and is the one erase the host hears of.
TEST(EmulatorTest, DirtyRangeFollowsChanges) {
    EmuRig rig;
    rig.Feed("\x1b[10;1H");
    ASSERT_FALSE(rig.host.repaints.empty());
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(0, 0));
    rig.Feed("abc");
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(9, 9));
    rig.Feed("\x1b[5;12r\n");
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(4, 11));
    rig.Feed("\x1b[J");
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(0, 23));
    EXPECT_EQ(rig.host.erased, 1);
    EXPECT_EQ(rig.host.chunksDone, 4);
}

TEST(EmulatorTest, ResetDropsAPendingChunk) {
    EmuRig rig;
    rig.Feed("a\x1b[5000Mhidden");
    EXPECT_FALSE(rig.emu.IsReady());
    // The flag belongs to the host, so the test clears it itself; readiness after the reset then
    // depends on the chunk being dropped.
    rig.host.paused = false;
    rig.emu.Reset();
    EXPECT_TRUE(rig.emu.IsReady());
    // "new" stands alone from column 0, so the reset also cleared the a and sent the cursor home.
    rig.Feed("new");
    EXPECT_EQ(rig.Row(0), "new");
}

// Columns 2 and 3 were sent in the default colour between two bold yellow runs. After the call
// they carry the attribute of their neighbours, and the row is one run instead of three.
TEST(EmulatorTest, NormalizeBlankCellsJoinsBlankRuns) {
    EmuRig rig;
    rig.Feed("\x1b[1;33mab\x1b[0m  \x1b[1;33mcd");
    rig.emu.NormalizeBlankCells();
    EXPECT_EQ(rig.Cell(2, 0).Fg(), 3);
    EXPECT_EQ(rig.Cell(2, 0).Flags(), ScreenCell::kBold);
    EXPECT_EQ(rig.Cell(3, 0).Fg(), 3);
}

// Reading the page needs all four: a BBS site type, online, siteStatus on and no replay. Each
// later row breaks just one of them. Settled is weaker, and in this table only the replay takes it
// away.
TEST(EmulatorTest, PageIsReadOnlyOnlineOnABbsWithTheOption) {
    struct Case {
        int siteType;
        bool online;
        bool siteStatus;
        int replay;
        bool readPage;
        bool settled;
    } cases[] = {
        {1, true, true, 0, true, true},
        {0, true, true, 0, false, true},  // plain telnet: no recogniser, the pointer still follows
        {1, false, true, 0, false, true},
        {1, true, false, 0, false, true},
        {1, true, true, 2, false, false},  // replaying: no page step at all
    };
    for (const Case& c : cases) {
        EmuRig rig(c.siteType);
        EmulatorSettings s = rig.emu.Settings();
        s.siteStatus = c.siteStatus;
        rig.emu.SetSettings(s);
        rig.host.online = c.online;
        rig.host.replayMode = c.replay;
        rig.Feed("text");
        ASSERT_EQ(rig.host.damages.size(), 1u);
        EXPECT_EQ(rig.host.damages[0].readPage, c.readPage)
            << c.siteType << c.online << c.siteStatus << c.replay;
        EXPECT_EQ(rig.host.damages[0].settled, c.settled)
            << c.siteType << c.online << c.siteStatus << c.replay;
    }
}

TEST(EmulatorTest, APausedPassIsNotSettledUntilTheResumeTimer) {
    EmuRig rig;
    rig.Feed("a\x1b[20Mb");
    ASSERT_EQ(rig.host.damages.size(), 1u);
    EXPECT_FALSE(rig.host.damages[0].settled);
    // The one pass the timer runs is settled although the host is still paused.
    ASSERT_TRUE(rig.host.Fire(rig.emu, ID_TIMER_RESUME));
    ASSERT_EQ(rig.host.damages.size(), 2u);
    EXPECT_TRUE(rig.host.damages[1].settled);
    EXPECT_FALSE(rig.host.paused);
}

TEST(EmulatorTest, RowsTheHostsStepAddsAreRepainted) {
    EmuRig rig;
    // The view widens the damage by a hot area that moved and a selection it dropped.
    rig.host.afterPass = [](ScreenDamage& d) {
        d.Add(5, 3);
        d.Add(8, 8);
    };
    rig.Feed("x");
    EXPECT_EQ(rig.host.damages.back().from, 0);
    EXPECT_EQ(rig.host.damages.back().to, 0);  // as reported, before the step
    // Damage is one continuous range, not a set of rows: 0, 3 to 5 and 8 merge into 0 to 8, so the
    // rows between are repainted too.
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(0, 8));
    rig.host.afterPass = nullptr;
    rig.Feed("\x1b[12;1H");
    // Sent apart from the cursor move so that this pass reports row 11 alone. It also shows that
    // the widened range doesn't carry over into later passes.
    rig.Feed("y");
    EXPECT_EQ(rig.host.repaints.back(), std::make_pair(11, 11));
}

TEST(EmulatorTest, DamageWidensToAtMostOneScreenKeepingTheNewestRows) {
    struct Case {
        int from, to, addFirst, addLast;
        int wantFrom, wantTo;
    } cases[] = {
        {4, 6, 5, 5, 4, 6},      // inside: unchanged
        {4, 6, 9, 1, 1, 9},      // either order
        {4, 6, 10, 40, 17, 40},  // more than a screen: the newest 24 rows stay
    };
    for (const Case& c : cases) {
        ScreenDamage d{c.from, c.to, 24};
        d.Add(c.addFirst, c.addLast);
        EXPECT_EQ(std::make_pair(d.from, d.to), std::make_pair(c.wantFrom, c.wantTo))
            << c.from << ".." << c.to << " + " << c.addFirst << ".." << c.addLast;
    }
}

TEST(EmulatorTest, IpMarkedRowsComeBackBeforeTheNextChunk) {
    EmuRig rig;
    rig.host.afterPass = [&rig](ScreenDamage& d) {
        // The row must be kept before it is overwritten, otherwise the label itself would be what
        // comes back.
        rig.overlay.KeepIpRow(rig.emu, d.from);
        rig.overlay.SetRowText(rig.emu, "[ip location]", d.from);
    };
    rig.Feed("from 10.0.0.1");
    EXPECT_EQ(rig.Row(0), "[ip location]");
    rig.host.afterPass = nullptr;
    // This chunk writes only to row 2, yet row 0 shows the host's own text again: the restore
    // comes from a new chunk arriving, not from the row being written.
    rig.Feed("\x1b[3;1Hz");
    EXPECT_EQ(rig.Row(0), "from 10.0.0.1");
    int restoredFrom = -1, restoredTo = -1;
    EXPECT_TRUE(rig.overlay.RestoredRows(restoredFrom, restoredTo));
    EXPECT_EQ(restoredFrom, 0);
    EXPECT_EQ(restoredTo, 0);
}

// While replaying, the three lines give three repaints, so the drawing can be watched as it
// happens; the same bytes live give one repaint for the whole chunk.
TEST(EmulatorTest, VxtDrawRepaintsEveryRunWhileReplaying) {
    EmuRig rig;
    EmulatorSettings s = rig.emu.Settings();
    s.vxtDraw = true;
    rig.emu.SetSettings(s);
    rig.host.replayMode = 2;
    rig.Feed("a\r\nb\r\nc");
    EXPECT_EQ(rig.host.repaints.size(), 3u);
    rig.host.replayMode = 0;
    rig.host.repaints.clear();
    rig.Feed("a\r\nb\r\nc");
    EXPECT_EQ(rig.host.repaints.size(), 1u);
}

// CSI G beeps without being counted as a bell. With beepWhenMsg off it is the other way round: the
// BEL is silent but still counted, so the final count of 1 comes from it alone.
TEST(EmulatorTest, BeepSequenceNeedsLevelTwo) {
    EmuRig rig;
    rig.Feed("\x1b[G");
    EXPECT_EQ(rig.host.beeps, 1);
    rig.emu.SetLevel(1);
    rig.Feed("\x1b[G");
    EXPECT_EQ(rig.host.beeps, 1);
    EmulatorSettings s = rig.emu.Settings();
    s.beepWhenMsg = false;
    rig.emu.SetSettings(s);
    rig.Feed("\a");
    EXPECT_EQ(rig.host.beeps, 1);
    EXPECT_EQ(rig.emu.BellCount(), 1);
}

// Here the terminal is as wide as the buffer, so wrapping must happen before b is stored: column
// 255 keeps its a, and b starts the next row.
TEST(EmulatorTest, FullWidthTelnetLosesNothing) {
    EmuRig rig(0, 256);
    rig.Feed(std::string(256, 'a') + "bc");
    EXPECT_EQ(rig.Cell(255, 0).Char(), 'a');
    EXPECT_EQ(rig.Row(1), "bc");
}

// Calls the handlers directly, as if a timer came late. With nothing held, no pass may be counted,
// and the notice handler must not move the cursor back its 26 columns.
TEST(EmulatorTest, TimersWithoutAPendingChunkDoNothingHarmful) {
    EmuRig rig;
    rig.Feed("abc");
    const int done = rig.host.chunksDone;
    rig.emu.OnResumeTimer();
    rig.emu.OnZmodemTimer();
    rig.emu.ProcessData();
    EXPECT_EQ(rig.host.chunksDone, done);
    EXPECT_EQ(rig.emu.CursorCol(), 3);
}

// Hostile streams: random bytes rich in the bytes that start or end sequences, in random
// chunks, on every site kind and size; the cursor stays inside the screen and nothing reads
// or writes outside the buffer (the sanitizers watch).
TEST(EmulatorTest, RandomStreamsStayInBounds) {
    // The fixed seed gives the same streams on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    const char alphabet[] =
        "\x1b[];?0123456789<>\"=*\x18"
        "B\x8a\x11\r\n\t\b\a\0\x0e\x0fmHJKLMPUkrsuACDGIfghref textcolor\xd6\xd0";
    for (int round = 0; round < 60; ++round) {
        // Widths run from 40 to 256 and heights from 12 to 48: round 1 is 77 by 13. The asserts
        // below repeat the height expression, so change both together.
        EmuRig rig(round % 6, 40 + (round * 37) % 217, 12 + round % 37);
        rig.host.replayMode = round % 5 == 0 ? 2 : 0;
        std::string s;
        // Three bytes in four come from the alphabet, so that sequences really form; the fourth
        // may be anything. The size less one leaves out the literal's terminator, while the NUL
        // written inside it stays in.
        for (int i = 0; i < 4000; ++i)
            s += rng() % 4 ? alphabet[rng() % (sizeof alphabet - 1)] : char(rng() % 256);
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = 1 + rng() % 300;
            if (!rig.emu.Feed(std::string_view(s).substr(i, n))) {
                // Held (pause, notice, replay wait): let it go on as the view would.
                rig.host.paused = false;
                // Every way of holding is released in turn, since the test doesn't know which one
                // applies; Fire does nothing for a timer that isn't set. The position stays where
                // it is, because the refused bytes were not taken.
                rig.emu.ResumeAfterKey();
                rig.host.Fire(rig.emu, ID_TIMER_ZMODEM);
                rig.host.Fire(rig.emu, ID_TIMER_RESUME);
                rig.emu.ProcessData();
                continue;
            }
            i += n;
            ASSERT_GE(rig.emu.CursorRow(), 0);
            ASSERT_LT(rig.emu.CursorRow(), 12 + round % 37);
            ASSERT_GE(rig.emu.CursorCol(), 0);
            // 256 is allowed although the last cell is 255: a full row leaves the cursor one past
            // its end until the next character wraps it.
            ASSERT_LE(rig.emu.CursorCol(), 256);
        }
        char out[300 * 30];
        // Asks for rows -1, 16, 33 and 50. The first and last lie outside every height used here,
        // and 33 outside many, so reading a missing row must be harmless too.
        for (int row = -1; row <= 50; row += 17) rig.emu.GetRowText(out, row, 0, 0);
        const std::string ansi = AnsiCopyText(rig.emu, {0, 0, 0, 0}, false, false, {});
        EXPECT_FALSE(ansi.empty());
    }
}

}  // namespace
