// The key table alone: key x site kind x page state (and the cells around the cursor).
#include "session/view/ViewKeyTable.h"

#include <gtest/gtest.h>

namespace {

// A row "a中b" at columns 10..13: 10 'a', 11 lead, 12 trail, 13 'b'; the row above has a
// pair at 14/15 so Up from column 15 lands on a trail byte.
int FakeDbcs(int column, int row) {
    // The result says which half of a two-byte character a cell holds: 1 for the lead, 2 for the
    // trail, 0 for a single-byte cell. Cells outside the two pairs fall through to 0.
    if (row == 5 && column == 11) return 1;
    if (row == 5 && column == 12) return 2;
    if (row == 4 && column == 14) return 1;
    if (row == 4 && column == 15) return 2;
    return 0;
}

TermKeyContext Ctx(int kind, int state, int col = 13) {
    TermKeyContext c;
    c.siteKind = kind;
    c.pageState = state;
    c.cursorCol = col;
    // Must stay 5: FakeDbcs has its pairs only on this row and the one above, so on another row
    // the pair cases would see single bytes alone.
    c.cursorRow = 5;
    c.dbcsPart = FakeDbcs;
    // Leftward the boundary is fixed at column 4, so from column 13 a word left is 13 - 4 = 9
    // cursor moves. Rightward it depends on the column passed in, and the table expects six moves
    // from column 13.
    c.wordBoundary = [](int column, int, bool leftward) { return leftward ? 4 : column + 5; };
    return c;
}

}  // namespace

TEST(KeyTable, FunctionKeys) {
    // Written out because the final letters follow no run: F7 ends in v, F8 in l and F9 in w.
    const char* telnet[] = {"\033OP", "\033OQ", "\033OR", "\033OS", "\033Ot", "\033Ou",
                            "\033Ov", "\033Ol", "\033Ow", "\033Ox", "\033Oy", "\033Oz"};
    // The numbers skip 16 between F5 and F6, so they can't be computed as 11 + i.
    const char* bbs[] = {"\033[11~", "\033[12~", "\033[13~", "\033[14~", "\033[15~", "\033[17~",
                         "\033[18~", "\033[19~", "\033[20~", "\033[21~", "\033[22~", "\033[23~"};
    for (int i = 0; i < 12; ++i) {
        // Needs F1 to F12 to be consecutive values in TermKey.
        const auto key = static_cast<TermKey>(static_cast<int>(TermKey::F1) + i);
        EXPECT_EQ(TermKeyBytes(key, Ctx(0, 0)), telnet[i]) << "F" << i + 1;
        for (int kind = 1; kind <= 5; ++kind)
            EXPECT_EQ(TermKeyBytes(key, Ctx(kind, 0)), bbs[i]) << "F" << i + 1;
    }
}

TEST(KeyTable, KeysBySiteKindPageStateAndCells) {
    struct Case {
        const char* name;
        TermKey key;
        int kind, state, col;
        bool shift, ctrl, dbcsAware;
        const char* term;
        std::string bytes;
    };
    // Pair cases, traced through FakeDbcs: Left from 13 meets the trail at 12, so two moves reach
    // the lead at 11; Right and Delete at 11 stand on a lead and are sent twice. Up from 15 lands
    // on the trail at 15 of row 4, and one Left brings it to the lead at 14, even with dbcsAware
    // off. Where no pair is handled, a single arrow goes out in the \033O form, not \033[.
    const Case cases[] = {
        {"page up", TermKey::PageUp, 1, 0, 13, false, false, false, "vt100", "\033[5~"},
        {"page down", TermKey::PageDown, 0, 7, 13, false, false, false, "vt100", "\033[6~"},
        {"ctrl end", TermKey::End, 1, 2, 13, false, true, false, "vt100", "\x14"},
        {"ctrl end in article", TermKey::End, 1, 3, 13, false, true, false, "vt100", "\033[4~"},
        {"shift end editor", TermKey::End, 1, 7, 13, true, false, false, "vt100",
         [] {
             // Twenty times the bytes of the "page down" case.
             std::string s;
             for (int i = 0; i < 20; ++i) s += "\033[6~";
             return s;
         }()},
        {"shift end list", TermKey::End, 1, 2, 13, true, false, false, "vt100", "\033[4~"},
        {"ctrl home", TermKey::Home, 1, 0, 13, false, true, false, "vt100", "\x13"},
        {"home", TermKey::Home, 1, 0, 13, false, false, false, "vt100", "\033[1~"},
        {"left over pair", TermKey::Left, 1, 7, 13, false, false, true, "vt100", "\033[D\033[D"},
        {"left over pair shift", TermKey::Left, 1, 7, 13, true, false, true, "vt100", "\033OD"},
        {"left host handles pairs", TermKey::Left, 1, 7, 13, false, false, false, "vt100",
         "\033OD"},
        {"left outside editor pages", TermKey::Left, 1, 2, 13, false, false, true, "vt100",
         "\033OD"},
        {"left word", TermKey::Left, 1, 7, 13, false, true, false, "vt100",
         "\033[D\033[D\033[D\033[D\033[D\033[D\033[D\033[D\033[D"},
        {"right onto pair", TermKey::Right, 1, 6, 11, false, false, true, "vt100", "\033[C\033[C"},
        {"right plain", TermKey::Right, 1, 6, 13, false, false, true, "vt100", "\033OC"},
        {"right word", TermKey::Right, 1, 7, 13, false, true, false, "vt100",
         "\033[C\033[C\033[C\033[C\033[C\033[C"},
        {"up onto trail", TermKey::Up, 1, 5, 15, false, false, false, "vt100", "\033[A\033[D"},
        {"up shift", TermKey::Up, 1, 5, 15, true, false, false, "vt100", "\033OA"},
        {"down", TermKey::Down, 1, 5, 15, false, false, false, "vt100", "\033OB"},
        {"insert", TermKey::Insert, 0, 0, 13, false, false, false, "vt100", "\033[2~"},
        {"delete pair", TermKey::Delete, 1, 8, 11, false, false, true, "vt100", "\033[3~\033[3~"},
        {"delete bbs", TermKey::Delete, 3, 0, 13, false, false, false, "vt100", "\033[3~"},
        {"delete telnet", TermKey::Delete, 0, 0, 13, false, false, false, "vt100", "\x7f"},
        {"delete telnet xterm", TermKey::Delete, 0, 0, 13, false, false, false, "XTerm-256",
         "\033[3~"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so no modifier carries over from the case before.
        TermKeyContext ctx = Ctx(c.kind, c.state, c.col);
        ctx.shift = c.shift;
        ctx.ctrl = c.ctrl;
        ctx.dbcsAware = c.dbcsAware;
        // Decides the telnet Delete cases: "vt100" gives \x7f, while "XTerm-256", in mixed case
        // and with a suffix, gives \033[3~.
        ctx.termType = c.term;
        EXPECT_EQ(TermKeyBytes(c.key, ctx), c.bytes);
    }
}

TEST(KeyTable, CellTestsNeedTheCursorOnScreenAndAnInnerColumn) {
    TermKeyContext ctx = Ctx(1, 7, 13);
    ctx.dbcsAware = true;
    ctx.cursorRow = 30;  // below the newest line
    ctx.lastLine = 23;
    EXPECT_EQ(TermKeyBytes(TermKey::Left, ctx), "\033OD");
    // Replaces the whole context, so the row is 5 again and dbcsAware has to be set once more.
    ctx = Ctx(1, 7, 80);
    ctx.dbcsAware = true;
    // Each cell claims to be a trail byte, so only the column limit can keep Left from being
    // doubled.
    ctx.dbcsPart = [](int, int) { return 2; };
    EXPECT_EQ(TermKeyBytes(TermKey::Left, ctx), "\033OD");  // column 79 is past 78
}
