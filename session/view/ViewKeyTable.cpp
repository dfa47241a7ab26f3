/*
 * Turns one key press into the escape sequence or control byte the host expects. TermKeyBytes
 * chooses by key, then by modifiers, page and the cells beside the cursor, and hands the function
 * keys on to FunctionKeyBytes. Cells and word ends are read through the context's callbacks;
 * nothing is sent or remembered here.
 */
#include "session/view/ViewKeyTable.h"
#include "session/core/PageStates.h"
#include "session/core/SiteRecord.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

bool InEditorPages(int state) { return state >= PageChatRoom && state <= PageTitleInput; }

// Zero or negative times gives an empty string, so a word move with nowhere to go sends nothing.
std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += s;
    return out;
}

// Cell tests only hold for a cursor on the screen and a column away from both edges; the
// limit 78 is kept whatever the terminal width, as the hosts expect it.
bool CellTestable(const TermKeyContext& c, int column) {
    return c.cursorRow >= 0 && c.cursorRow <= c.lastLine && column >= 1 && column <= 78;
}

bool IsTrailAt(const TermKeyContext& c, int column, int rowOffset) {
    if (!CellTestable(c, column) || !c.dbcsPart) return false;
    return c.dbcsPart(column, c.cursorRow + rowOffset) == 2;
}

// Without a callback the answer is the cursor's own column, which makes the caller's distance 0.
int WordBoundary(const TermKeyContext& c, int column, bool leftward) {
    if (!c.wordBoundary) return c.cursorCol;
    return c.wordBoundary(column, c.cursorRow, leftward);
}

// The prefix must be lower case, since only the characters of s are lowered.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i])
            return false;
    return true;
}

}  // namespace

std::string FunctionKeyBytes(int number, int siteKind) {
    if (number < 1 || number > 12) return {};
    if (siteKind == SiteTelnet) {
        static const char kLetters[] = "PQRStuvlwxyz";
        return std::string("\033O") + kLetters[number - 1];
    }
    // Code 16 is skipped: F5 gives 15, F6 gives 17.
    const int code = number <= 5 ? 10 + number : 11 + number;
    char buf[16];
    std::snprintf(buf, sizeof buf, "\033[%2u~", static_cast<unsigned>(code));
    return buf;
}

std::string TermKeyBytes(TermKey key, const TermKeyContext& c) {
    const int col = c.cursorCol;
    const bool editor = c.pageState == PageEditor;
    switch (key) {
    case TermKey::None: return {};
    case TermKey::PageUp: return "\033[5~";
    case TermKey::PageDown: return "\033[6~";
    case TermKey::End:
        // Ctrl is tested before Shift, so Ctrl+Shift+End in the editor sends this single byte, not
        // twenty page-downs.
        if (c.ctrl && c.pageState != PageArticle) return "\x14";
        if (c.shift && editor) return Repeat("\033[6~", 20);
        return "\033[4~";
    case TermKey::Home:
        if (c.ctrl && c.pageState != PageArticle) return "\x13";
        if (c.shift && editor) return Repeat("\033[5~", 20);
        return "\033[1~";
    case TermKey::Left:
        // One step per column up to the word boundary: from column 10 with the boundary at 6, four
        // go out.
        if (c.ctrl && editor) return Repeat("\033[D", col - WordBoundary(c, col - 1, true));
        // With a pair in columns 4 and 5 and the cursor at 6, column 5 is a trail, so two steps
        // land on the lead at 4. Shift keeps the single step.
        if (c.dbcsAware && !c.shift && InEditorPages(c.pageState) && IsTrailAt(c, col - 1, 0))
            return "\033[D\033[D";
        return "\033OD";
    case TermKey::Right:
        if (c.ctrl && editor) return Repeat("\033[C", WordBoundary(c, col + 1, false) - col);
        if (c.dbcsAware && !c.shift && InEditorPages(c.pageState) && IsTrailAt(c, col + 1, 0))
            return "\033[C\033[C";
        return "\033OC";
    case TermKey::Up:
        // The cell straight above is the second half of a pair, so one step left follows to land
        // on its lead.
        if (!c.shift && InEditorPages(c.pageState) && IsTrailAt(c, col, -1)) return "\033[A\033[D";
        return "\033OA";
    case TermKey::Down:
        if (!c.shift && InEditorPages(c.pageState) && IsTrailAt(c, col, 1)) return "\033[B\033[D";
        return "\033OB";
    case TermKey::Insert: return "\033[2~";
    case TermKey::Delete:
        if (c.ctrl && editor) return Repeat("\033[3~", WordBoundary(c, col + 1, false) - col);
        if (c.dbcsAware && !c.shift && InEditorPages(c.pageState) && IsTrailAt(c, col + 1, 0))
            return "\033[3~\033[3~";
        // Plain telnet gets this form only for xterm types; others, such as the default vt100, get
        // the DEL byte.
        if (c.siteKind != SiteTelnet || StartsWithNoCase(c.termType, "xterm")) return "\033[3~";
        return "\x7f";
    default: break;
    }
    // Only F1 to F12 get here, and they must stay consecutive in TermKey for this subtraction.
    const int number = static_cast<int>(key) - static_cast<int>(TermKey::F1) + 1;
    return FunctionKeyBytes(number, c.siteKind);
}
