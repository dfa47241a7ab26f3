// The page-state recognisers of the mouse: menus, lists, articles, chat pages, the editor
// and prompt pages with their hot-topic lists.
#include "session/page/HotAreas.h"

#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/core/UserText.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Maps a mouse cell on the terminal screen to a cursor shape, the bytes a click sends and, for a
// definite target, a rectangle. FindPageHotArea is the way in: it picks one recogniser by
// page.state, which reads screen rows as text and fills the result through Set and SetArea. The
// return value is true just for a definite target; a false result may still carry the action of a
// broad zone such as back or next page. Nothing is remembered between calls. EditorCursorKeys
// stands apart and works from positions alone, without reading the screen.
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kPageDownKey = "\x1b[4~";

// GBK texts the recognisers look for.
constexpr std::string_view kZhuti = "\xD6\xF7\xCC\xE2";      // 主题
constexpr std::string_view kQuanguo = "\xC8\xAB\xB9\xFA";    // 全国
constexpr std::string_view kBang = "\xB0\xF1";               // 榜
constexpr std::string_view kBiao = "\xB1\xEA";               // 标
constexpr std::string_view kTi = "\xCC\xE2";                 // 题
constexpr std::string_view kXinquSp = " \xD0\xC5\xC7\xF8";   // " 信区"
constexpr std::string_view kLBr = "\xA1\xBE";                // 【
constexpr std::string_view kRBr = "\xA1\xBF";                // 】
constexpr std::string_view kBanmian1 = "\xB0\xE5\xC3\xE6";   // 板面
constexpr std::string_view kBanmian2 = "\xB0\xE6\xC3\xE6";   // 版面
constexpr std::string_view kKanbanSp = " \xBF\xB4\xB0\xE5";  // " 看板"
constexpr std::string_view kLBr2 = "\xA1\xBC";               // 〖
constexpr std::string_view kRBr2 = "\xA1\xBD";               // 〗
constexpr std::string_view kShida = "\xCA\xAE\xB4\xF3\xD1\xA7\xCA\xF5\xBB\xB0\xCC\xE2";
constexpr std::string_view kTuijian = "----==== \xCE\xC4\xD5\xC2\xCD\xC6\xBC\xF6\xB0\xF1 ====----";
constexpr std::string_view kZhufu = "\xD6\xD4\xD0\xC4\xD7\xA3\xB8\xA3";  // 衷心祝福
constexpr std::string_view kBugao = "::\xB2\xBC\xB8\xE6\xC0\xB8::";      // ::布告栏::
constexpr std::string_view kBanmianColon = "\xB0\xE6\xC3\xE6\xA3\xBA";   // 版面：
constexpr std::string_view kTuijianTime = "\xCD\xC6\xBC\xF6\xCA\xB1\xBC\xE4: [";
constexpr std::string_view kFaxinTime = "\xB7\xA2\xD0\xC5\xCA\xB1\xBC\xE4:";  // 发信时间:
constexpr std::string_view kDi = "\xB5\xDA";                                  // 第
constexpr std::string_view kMing = "\xC3\xFB";                                // 名
constexpr std::string_view kMingSp = " \xC3\xFB ";                            // " 名 "
constexpr std::string_view kBiaotiColon = "  \xB1\xEA\xCC\xE2:";              // "  标题:"
constexpr std::string_view kRedian = "\xA1\xF3\xBD\xFC\xC6\xDA\xC8\xC8\xB5\xE3\xA1\xF3";
constexpr std::string_view kTongbao =
    "\xBD\xFC\xC6\xDA\xB0\xE6\xC3\xE6\xCA\xC2\xCE\xF1\xC8\xC8\xB5\xE3\xCD\xA8\xB1\xA8";

// The FindGbk used here is the one defined below: text first, 0-based result, npos when absent.
// The overload in EntryParsers.h takes the needle first and returns a 1-based position or 0, so
// the two must not be mixed up.
bool Has(std::string_view text, std::string_view needle) {
    return FindGbk(text, needle) != std::string_view::npos;
}

bool HasAny(std::string_view text, std::initializer_list<std::string_view> needles) {
    for (std::string_view n : needles)
        if (Has(text, n)) return true;
    return false;
}

// A row outside the screen gives an empty string, so callers may ask for the row before or after
// an entry without a range check: Has then finds nothing and BlankAt answers true.
std::string Row(const HotAreaPage& page, int row) {
    if (row < 0 || row >= page.emu->Height()) return {};
    return page.emu->GetRowText(row);
}

// A column outside the text counts as blank. A false result therefore also proves that the column
// is a valid index, which the word scans rely on before they read text at that column.
bool BlankAt(const std::string& text, int column) {
    return column < 0 || column >= int(text.size()) || text[std::size_t(column)] == ' ';
}

// actionSet tells a deliberate empty action from no action at all. A later Set replaces an earlier
// one.
void Set(HotAreaResult& out, int cursor, std::string action) {
    out.cursor = cursor;
    out.action = std::move(action);
    out.actionSet = true;
}

// Both top and bottom rows belong to the area: a one-row target passes the same row twice, a
// two-row entry passes e and e + 1.
void SetArea(HotAreaResult& out, int left, int top, int right, int bottom) {
    out.hasArea = true;
    out.block = true;
    out.rect = TermRect{left, top, right, bottom};
}

// [start, end) of the run of non-blank bytes around the column.
std::pair<int, int> WordAround(const std::string& text, int column) {
    // The caller has checked that the cell is not blank. In "ab cde" with column 4, start walks
    // back to 3 and end forward to 6, giving "cde". Scanning byte by byte is enough, since a space
    // cannot be the second byte of a GBK pair.
    int start = column, end = column;
    while (start > 0 && text[std::size_t(start - 1)] != ' ') --start;
    while (end < int(text.size()) && text[std::size_t(end)] != ' ') ++end;
    return {start, end};
}

// Drops control bytes and zeros as well as spaces. The unsigned cast matters: where char is
// signed, GBK bytes would compare as negative and be trimmed away too.
std::string TrimRight(std::string text) {
    while (!text.empty() && (std::uint8_t(text.back()) <= ' ')) text.pop_back();
    return text;
}

std::string SkipLeadingBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return std::string(text.substr(i));
}

std::string Enter(const HotAreaPage& page) { return std::string(1, page.enter); }

std::string Repeat(const char* key, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += key;
    return out;
}

// ---- list ----

void PrevPageZone(const HotAreaPage& page, HotAreaResult& out) {
    Set(out, kCursorPrevPage, page.siteKind == SiteMaple ? "P" : "\x02");
}

void NextPageZone(const HotAreaPage& page, HotAreaResult& out) {
    Set(out, kCursorNextPage, page.siteKind == SiteMaple ? "N" : " ");
}

// The key a word of the key-hint row stands for, empty when it names none.
std::string HintKey(const HotAreaPage& page, const std::string& original) {
    // Markers are looked up in a lower-cased copy. The original keeps the same offsets, so the
    // letter's real case can still be read from it.
    std::string word = original;
    for (char& ch : word)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    struct Hint {
        const char* marker;
        const char* key;
    };
    static constexpr Hint kHints[] = {
        {"[^p]", "\x10"}, {"[ctrl-p]", "\x10"}, {"[d]", "d"},     {"[tab]", "\t"}, {"[h]", "h"},
        {"[v]", "V"},     {"[y]", "y"},         {"[s]", nullptr}, {"[/]", "/"},    {"[c]", "c"},
        {"[f]", "f"},     {"[a,a]", "a"},       {"[m]", "m"},     {"[b]", "b"},    {"[z]", "z"},
    };
    // Hints that end in a return key are settled before the table, so a word that also holds one
    // of the table's markers still gives Enter.
    if (word.find(",rtn]") != std::string::npos || word.find(",r]") != std::string::npos)
        return Enter(page);
    // The first marker in table order wins. A null key means the character after the bracket is
    // sent as the screen shows it: "[S]" gives "S". The other entries send a fixed key whatever
    // the case on screen.
    for (const Hint& h : kHints) {
        const std::size_t at = word.find(h.marker);
        if (at == std::string::npos) continue;
        // "[S]" and "[s]" are two different keys.
        return h.key ? std::string(h.key) : std::string(1, original[at + 1]);
    }
    return {};
}

// The list cursor's row: the first row from 3 on with a mark in its first cell.
int ListCursorRow(const HotAreaPage& page) {
    // The bottom row is left out: on 24 rows the search covers 3 to 22. When no row there has a
    // mark, the terminal's own cursor row is taken instead.
    const int last = page.emu->Height() - 1;
    for (int row = 3; row < last; ++row)
        if (!BlankAt(Row(page, row), 0)) return row;
    return page.emu->CursorRow();
}

// A click is turned into arrow keys from the marked row to the clicked one, followed by a final
// key that acts on the entry.
bool ListBodyRow(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const std::string text = Row(page, row);
    // Blank rows, and rows from 13 on when the KBS preview is shown in an article list, hold no
    // entry to move to. They get a plain arrow and an empty action.
    if (TrimRight(text).empty() || (page.kbsPreview && page.siteKind == SiteKBS &&
                                    page.subState == SubBoardArticles && row >= 13)) {
        Set(out, kCursorArrow, "");
        return false;
    }
    const bool maple = page.siteKind == SiteMaple;
    std::string finalKey = Enter(page);
    const int width = page.emu->Width();
    SetArea(out, 0, row, width, row);
    // A word of at most 14 bytes in the author's column becomes its own target with a different
    // final key. Position decides: outside Maple it must start before column 15, so a word at 12
    // qualifies and one at 30 does not; on Maple it must start after column 15. Otherwise the
    // whole row stays the target.
    if (page.clickUser && column >= 9 && row < page.emu->Height() - 1 && !BlankAt(text, column) &&
        page.state == PageList && page.subState == SubBoardArticles) {
        auto [start, end] = WordAround(text, column);
        const bool startOk = maple ? start > 15 : start < 15;
        if (end - start <= 14 && startOk) {
            SetArea(out, start, row, end, row);
            finalKey = maple ? "\x11" : "\x01";
        }
    }
    // With the mark on row 5, a click on row 8 gives 3 steps and sends three downs; a click on row
    // 3 gives -2 and sends two ups. On the marked row itself only the final key is sent.
    const int cursorRow = ListCursorRow(page);
    const int steps = row - cursorRow;
    Set(out, kCursorHand, Repeat(steps > 0 ? kDown : kUp, std::abs(steps)) + finalKey);
    return true;
}

// ---- prompt pages ----

bool PromptRow0Options(const HotAreaPage& page, int column, const std::string& row0,
                       HotAreaResult& out) {
    if (BlankAt(row0, column) || !Has(row0, "]:")) return false;
    // The test looks at the byte under start, not the one before it, so the opening bracket stays
    // in the word and markers such as "(L)" can match. In "(L)ist (E)xit [L]:" with column 3,
    // start goes to 0 and end to 6, the word is "(L)ist", and the click sends "L" and Enter.
    int start = column;
    while (start > 0 && row0[std::size_t(start)] != '(' && row0[std::size_t(start)] != '[' &&
           row0[std::size_t(start)] != ' ')
        --start;
    int end = column + 1;
    while (end < int(row0.size()) &&
           std::string_view(",  :?").find(row0[std::size_t(end)]) == std::string_view::npos)
        ++end;
    if (end - start > 20) return false;
    const std::string word = row0.substr(std::size_t(start), std::size_t(end - start));
    struct Opt {
        std::initializer_list<std::string_view> markers;
        char key;
    };
    const Opt opts[] = {{{"(L)", "[L]", "L."}, 'L'},
                        {{"(F)"}, 'F'},
                        {{"(A)", "A."}, 'A'},
                        {{"(T)", "T."}, 'T'},
                        {{"(E)", "E."}, 'E'},
                        {{"(S)", "[S]", "S."}, 'S'},
                        {{"(R)"}, 'R'},
                        {{"[Y]"}, 'Y'},
                        {{"[N]"}, 'N'}};
    // Options are tried in table order and a marker may sit anywhere in the word, so the first
    // entry that fits decides.
    for (const Opt& o : opts) {
        if (!HasAny(word, o.markers)) continue;
        Set(out, kCursorHand, std::string(1, o.key) + Enter(page));
        SetArea(out, start, 0, end, 0);
        return true;
    }
    return false;
}

// 1 for a word handled, 0 for "go to the fallback" (too long), -1 for "try the next rule".
int PromptBottomOptions(const HotAreaPage& page, int column, int r, const std::string& text,
                        HotAreaResult& out) {
    const int rows = page.emu->Height();
    if ((r != rows - 2 && r != rows - 1) || BlankAt(text, column)) return -1;
    // The second-last row takes part only when it shows a numbered item. Returning 0 here also
    // sends the caller straight to the fallback, so the hot-topic rules are not tried for this
    // row.
    if (r == rows - 2 && !HasAny(text, {"0)", "1)", "2)", "3)", "4)", "5)"})) return 0;
    int start = column, end = column + 1;
    // When all seven markers are present, an item runs from its "(" up to the next ":" or "(", so
    // items need no blank between them: in "(d)elete(n)ext" column 5 selects "(d)elete". In every
    // other row a word ends at a blank, and a ":" also separates it from what stands before.
    const bool parenMenu = Has(text, "(d)") && Has(text, "(n)") && Has(text, "(u)") &&
                           Has(text, "(m)") && Has(text, "(c)") && Has(text, "(o)") &&
                           Has(text, "(q)");
    if (parenMenu) {
        while (start > 0 && text[std::size_t(start)] != '(') --start;
        while (end < int(text.size()) && text[std::size_t(end)] != ':' &&
               text[std::size_t(end)] != '(')
            ++end;
    } else {
        while (start > 0 && text[std::size_t(start - 1)] != ' ' &&
               text[std::size_t(start - 1)] != ':')
            --start;
        while (end < int(text.size()) && text[std::size_t(end)] != ' ') ++end;
    }
    if (end - start > 20) return 0;
    std::string word = text.substr(std::size_t(start), std::size_t(end - start));
    // This shortens only the text that is matched; the area set at the end still covers start to
    // end.
    if ((Has(word, "[1]:") || Has(word, "[0]:")) && word.size() >= 4) word.resize(word.size() - 4);

    struct Opt {
        std::initializer_list<std::string_view> markers;
        const char* key;
    };
    // These letters are sent without Enter, unlike the bracketed ones further down. They are tried
    // first, and the action.empty() test keeps the first match.
    static const Opt kAlone[] = {{{"(a)", "(A)", "A."}, "a"},
                                 {{"(d)", "(D)"}, "d"},
                                 {{"(n)"}, "n"},
                                 {{"(G)"}, "g"},
                                 {{"(u)"}, "u"},
                                 {{"(m)"}, "m"},
                                 {{"(c)"}, "c"},
                                 {{"(o)"}, "o"},
                                 {{"(q)", "(Q)"}, "q"},
                                 {{"(r)", "(R)"}, "r"},
                                 {{"<H>"}, "H"}};
    std::string action;
    for (const Opt& o : kAlone)
        if (action.empty() && HasAny(word, o.markers)) action = o.key;
    if (action.empty()) {
        const std::string row0 = Row(page, 0);
        const bool framed = Has(row0, "----====") || Has(row0, "::::::::::");
        // Two-digit items first, so that "10)" is not read as "0)".
        for (const char* two : {"10)", "11)", "12)"})
            if (action.empty() && Has(word, two)) action = std::string(two, 2) + Enter(page);
        for (char d = '0'; d <= '9' && action.empty(); ++d) {
            const char item[3] = {d, ')', 0};
            if (!Has(word, item)) continue;
            // On framed pages the items 1 to 3 act on the digit alone, while other digits need
            // Enter. So "2)" sends just "2" on a framed page and "2" with Enter elsewhere; "4)"
            // gets Enter on both.
            const bool alone = framed && d >= '1' && d <= '3';
            action = std::string(1, d) + (alone ? std::string() : Enter(page));
        }
        for (const char* k : {"[t]", "[s]", "[m]", "[c]", "[f]", "[h]", "[o]", "[d]", "[x]"})
            if (action.empty() && Has(word, k)) action = std::string(1, k[1]) + Enter(page);
    }
    // No known item in the word: the caller goes on to the hot-topic rules rather than the
    // fallback.
    if (action.empty()) return -1;
    Set(out, kCursorHand, action);
    SetArea(out, start, r, end, r);
    return 1;
}

// The prefix, selection keys, tail, search key and title of a jump to a topic's board.
std::string BoardJumpMacro(const HotAreaPage& page, const std::string& board,
                           const std::string& title, const std::string* selectKeys = nullptr,
                           const std::string* tail = nullptr) {
    // For YTHT, board "Linux" and title "Help", the result is a newline, two spaces, five lefts
    // and a space, then "n\n/" and "Linux", the default tail, "\x14", page down and "?Help\n=".
    // Callers whose lists need other selection keys pass their own; a null pointer means the
    // default for the site.
    std::string out = "\n  " + Repeat(kLeft, 5) + " ";
    std::string keys = "b\n/";
    if (page.siteKind == SiteYTHT) keys = "n\n/";
    if (page.siteKind == SiteLILY) keys = "a\n/";
    const std::string defaultTail = std::string("\n\n  ") + kPageDownKey;
    out += selectKeys ? *selectKeys : keys;
    out += board;
    out += tail ? *tail : defaultTail;
    // The literal is split on purpose: a hex escape takes every hex digit that follows, so "\x072"
    // would be one byte and the "2" would be lost.
    out += page.siteKind == SiteKBS ? std::string("\x07"
                                                  "2\x0A")
                                    : std::string("\x14");
    out += kPageDownKey;
    out += "?" + title + "\n=";
    return out;
}

// Text after the first ":" of a row (after ": " when that lies within the first 19 bytes).
std::string AfterColon(const std::string& text, bool preferColonBlank) {
    // When ": " is missing or starts at byte 19 or later, the first plain ":" is used. A row
    // without a colon gives an empty string. A byte search is enough, as ":" cannot be the second
    // byte of a GBK pair.
    std::size_t at = preferColonBlank ? text.find(": ") : std::string::npos;
    if (at != std::string::npos && at < 19) return text.substr(at + 2);
    at = text.find(':');
    return at == std::string::npos ? std::string() : text.substr(at + 1);
}

std::string UpToBlank(std::string text, std::size_t max) {
    text = SkipLeadingBlanks(text);
    const std::size_t blank = text.find(' ');
    if (blank != std::string::npos) text.resize(blank);
    if (text.size() > max) text.resize(max);
    return text;
}

bool FramedHotTopics(const HotAreaPage& page, int r, const std::string& row0, HotAreaResult& out) {
    const int width = page.emu->Width();
    const std::string row = Row(page, r);
    // An entry takes two rows, the board line and the title line below it. A row that looks like a
    // title line belongs to the entry one row up, so e is the entry's first row whichever of the
    // two the mouse is on.
    const int e = (Has(row, kBiao) && Has(row, kTi) && Has(row, ":")) ? r - 1 : r;
    const std::string entry = Row(page, e);
    const std::string last = Row(page, page.emu->Height() - 1);
    (void)row0;
    // Here the page takes a number, so the entry's place in the list is enough. Entries start on
    // even rows from 2: a click on row 5, a title line, gives e = 4, sends "2" and marks rows 4
    // and 5. The sum for top needs this even layout.
    if (Has(entry, kXinquSp) && Has(entry, kLBr) && Has(entry, kRBr) &&
        ((Has(last, "[1") && Has(last, "0]")) || Has(last, "<H>"))) {
        Set(out, kCursorHand, std::to_string(e / 2) + "\n");
        const int top = ((r - 2) / 2) * 2 + 2;
        SetArea(out, 0, top, width - 1, top + 1);
        return true;
    }
    const bool boardEntry = (Has(entry, kLBr) && Has(entry, kRBr) &&
                             HasAny(entry, {kBanmian1, kBanmian2, kXinquSp, kKanbanSp})) ||
                            (Has(entry, kXinquSp) && Has(entry, kLBr2) && Has(entry, kRBr2));
    if (!boardEntry) return false;
    // Without a number to type, the board name is read from the first line and the title from the
    // second, and the macro goes to the board and searches for the title.
    const std::string board = UpToBlank(AfterColon(entry, true), 16);
    const std::string title = TrimRight(SkipLeadingBlanks(AfterColon(Row(page, e + 1), false)));
    Set(out, kCursorHand, BoardJumpMacro(page, board, title));
    SetArea(out, 0, e, width - 1, e + 1);
    return true;
}

bool OtherHotLists(const HotAreaPage& page, int r, const std::string& row0, HotAreaResult& out) {
    const int width = page.emu->Width();
    const std::string row = Row(page, r);
    // These page titles head lists with two-row entries. Once one of them matches, the function
    // ends in this block: a row that yields no title returns false and the one-row board lists
    // below are not tried.
    if (Has(row0, kShida) || Has(row0, kTuijian) || Has(row0, kZhufu) || Has(row0, kBugao)) {
        const bool second = HasAny(row, {kBanmianColon, kTuijianTime, kFaxinTime}) ||
                            (Has(row, kDi) && Has(row, kMing));
        const int e = second ? r - 1 : r;
        const std::string entry = Row(page, e), n = Row(page, e + 1);
        std::string board, keys, title;
        if (Has(entry, kBiaotiColon)) {
            if (Has(n, kBanmian2)) {
                board = UpToBlank(n.size() > 36 ? n.substr(36, 16) : std::string(), 16);
                keys = "b\n/";
            } else {
                // The length test must come first, as it makes both fixed offsets valid. The board
                // name is taken from between the brackets, at most 16 bytes from offset 15; a line
                // without brackets in these places gets the board "Notice".
                const bool bracketed = n.size() > 33 && n[14] == '[' && n[33] == ']';
                board = bracketed ? UpToBlank(n.substr(15, 16), 16) : std::string("Notice");
                keys = "e\nb\n/";
            }
            title = TrimRight(SkipLeadingBlanks(AfterColon(entry, false)));
            // Only a "[" past byte 39 is taken as the start of a trailing note: one at 45 cuts the
            // title there, while one at 10 stays part of the title.
            const std::size_t bracket = title.rfind('[');
            if (bracket != std::string::npos && bracket > 39)
                title = TrimRight(title.substr(0, bracket));
        } else if (Has(n, kDi) && Has(n, kMingSp)) {
            board = "Bless";
            keys = "e\nb\n/";
            title = TrimRight(n.size() > 9 ? n.substr(9, 50) : std::string());
        }
        // Neither entry form matched, or the title was blank. Without a title there is nothing for
        // the macro to search for.
        if (title.empty()) return false;
        const std::string tail = std::string("\n\n  ") + kPageDownKey;
        Set(out, kCursorHand, BoardJumpMacro(page, board, title, &keys, &tail));
        SetArea(out, 0, e, width - 1, e + 1);
        return true;
    }
    const std::string row1 = Row(page, 1);
    if (Has(row1, kRedian) || Has(row1, kTongbao)) {
        // The last blank-separated word of the row is the board name: "3  Linux" gives "Linux".
        // Blank rows and single bytes are refused just below.
        std::string trimmed = TrimRight(row);
        const std::size_t blank = trimmed.rfind(' ');
        const std::string board = blank == std::string::npos ? trimmed : trimmed.substr(blank + 1);
        if (board.size() <= 1) return false;
        Set(out, kCursorHand, "\n  " + Repeat(kLeft, 5) + " s\n" + board + "\n   " + kPageDownKey);
        SetArea(out, 0, r, width - 1, r);
        return true;
    }
    return false;
}

// The bottom row decides between going back and pressing Enter. "[o,d]" makes only the columns
// before 8 a back zone; the other two hints make the whole page one.
void PromptFallback(const HotAreaPage& page, int column, HotAreaResult& out) {
    const std::string last = Row(page, page.emu->Height() - 1);
    if ((Has(last, "[o,d]") && column < 8) || (Has(last, "[1]") && Has(last, "0]")) ||
        Has(last, "<H>"))
        Set(out, kCursorBack, kLeft);
    else
        Set(out, kCursorEnter, Enter(page));
}

}  // namespace

std::size_t FindGbk(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.empty() || needle.size() > haystack.size()) return std::string_view::npos;
    // The walk begins at 0 even when from is larger, because character boundaries can only be
    // known by stepping from the start; from merely holds back earlier matches. With text D6 F7 CC
    // E2 the needle F7 CC is not found, since only offsets 0 and 2 are tested. A lone lead byte at
    // the end counts as one byte.
    for (std::size_t i = 0; i + needle.size() <= haystack.size();) {
        if (i >= from && haystack.compare(i, needle.size(), needle) == 0) return i;
        i += std::uint8_t(haystack[i]) >= 0x81 && i + 1 < haystack.size() ? 2 : 1;
    }
    return std::string_view::npos;
}

bool FindMenuHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    if (column < 8) {
        Set(out, kCursorBack, kLeft);
        return false;
    }
    TermRect rect;
    char keys[4] = {};
    // keys starts as all zeros and is read as a C string. Without a status object, or with no item
    // under the mouse, the cell gets a text cursor and an empty action.
    if (!page.status || !page.status->GetMenuItemKeys(column, row, rect, keys)) {
        Set(out, kCursorIBeam, "");
        return false;
    }
    Set(out, kCursorHand, keys + Enter(page));
    SetArea(out, rect.left, rect.top, rect.right, rect.bottom);
    return true;
}

bool FindListHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const int rows = page.emu->Height();
    // The order of the tests sets which zone wins where they overlap. Row 1 comes before the
    // column bands, so hint words near either edge still work; the bands come before the row
    // rules, so row 0 at column 70 means previous page, while at column 20 it jumps to the first
    // entry.
    if (row == 1) {
        const std::string text = Row(page, 1);
        if (!BlankAt(text, column)) {
            auto [start, end] = WordAround(text, column);
            if (end - start <= 20) {
                const std::string key =
                    HintKey(page, text.substr(std::size_t(start), std::size_t(end - start)));
                if (!key.empty()) {
                    Set(out, kCursorHand, key);
                    SetArea(out, start, 1, end, 1);
                    return true;
                }
            }
        }
        PrevPageZone(page, out);
        return false;
    }
    if (column < 8) {
        Set(out, kCursorBack, kLeft);
        return false;
    }
    if (column > 65) {
        if (row <= 12)
            PrevPageZone(page, out);
        else
            NextPageZone(page, out);
        return false;
    }
    if (row == 0) {
        Set(out, kCursorFirst, "1" + Enter(page));
        return false;
    }
    if (row == rows) {
        Set(out, kCursorLast, "$");
        return false;
    }
    if (row == 2) {
        PrevPageZone(page, out);
        return false;
    }
    if (row == rows - 1) {
        NextPageZone(page, out);
        return false;
    }
    // What is left is columns 8 to 65 between row 2 and the bottom row: the entries themselves.
    return ListBodyRow(page, column, row, out);
}

bool FindArticleHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const int rows = page.emu->Height(), width = page.emu->Width();
    const bool maple = page.siteKind == SiteMaple;
    // The last four columns, 76 to 79 at width 80. They are tested before the bottom row, so the
    // lower right corner sends "n" rather than a page down.
    const bool rightEdge = column >= width - 4;
    if (column <= 9) {
        // Outside Maple the upper two thirds send left twice and the rest once: on 24 rows the
        // limit is 16, so row 15 sends two and row 16 sends one.
        Set(out, kCursorBack, maple || row >= rows * 2 / 3 ? std::string(kLeft) : Repeat(kLeft, 2));
    } else if (row <= 10) {
        if (rightEdge)
            Set(out, kCursorUp, "l");
        else
            Set(out, kCursorPrevPage, maple ? "P" : "\x02");
    } else if (rightEdge) {
        Set(out, kCursorDown, "n");
    } else if (row == rows - 1) {
        Set(out, kCursorNextPage, kPageDownKey);
    } else if (maple) {
        // On the last page there is no further page to show, so the click sends the same "n" as
        // the right edge.
        Set(out, kCursorNextPage, " ");
    } else if (page.subState == SubLastPage) {
        Set(out, kCursorDown, "n");
    } else {
        Set(out, kCursorNextPage, "\x06");
    }
    return false;
}

bool FindArticleEndHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const int rows = page.emu->Height();
    if (column <= 9) {
        Set(out, kCursorBack, kLeft);
        return false;
    }
    if (row <= 10) {
        Set(out, kCursorUp, kUp);
        return false;
    }
    if (row == rows - 1) {
        const std::string text = Row(page, row);
        const std::size_t zhuti = FindGbk(text, kZhuti);
        const int cursorCol = page.emu->CursorCol();
        // The length test guards substr, which throws when the offset lies past the end. The hint
        // must be found in these 14 bytes, yet the marked area begins where the word itself was
        // found and ends at the terminal cursor.
        const std::string hint = text.size() > 64 ? text.substr(64, 14) : std::string();
        if (zhuti != std::string::npos && column >= 64 && column <= cursorCol &&
            ((Has(hint, "^x") && Has(hint, "P")) || Has(hint, "x p"))) {
            Set(out, kCursorHand, "p");
            SetArea(out, int(zhuti), row, cursorCol, row);
            return true;
        }
    }
    Set(out, kCursorDown, kDown);
    return false;
}

bool FindPromptHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const int rows = page.emu->Height();
    if (row < 0 || row >= rows) return false;
    const std::string row0 = Row(page, 0), text = Row(page, row);
    bool tooLong = false;
    if (row == 0 && PromptRow0Options(page, column, row0, out)) return true;
    // PromptRow0Options answers false both for an unknown word and for one that is too long, so
    // the word is measured again here to tell the two apart. Only the long one skips the remaining
    // rules.
    if (row == 0 && !BlankAt(row0, column) && Has(row0, "]:")) {
        // A word longer than 20 bytes goes straight to the fallback.
        int start = column;
        while (start > 0 &&
               std::string_view("([ ").find(row0[std::size_t(start)]) == std::string_view::npos)
            --start;
        int end = column + 1;
        while (end < int(row0.size()) &&
               std::string_view(", :?").find(row0[std::size_t(end)]) == std::string_view::npos)
            ++end;
        tooLong = end - start > 20;
    }
    if (!tooLong) {
        const int bottom = PromptBottomOptions(page, column, row, text, out);
        if (bottom == 1) return true;
        tooLong = bottom == 0;
    }
    if (!tooLong) {
        // Framed pages try the two-row topics first and then the other lists. A title with one of
        // the two excluded words takes the second branch, which is how the kTuijian title, framed
        // but containing kBang, reaches OtherHotLists directly. Both branches limit that call to
        // columns 6 to 71 and keep it off the top two rows and the bottom one.
        if (column < 74 && Has(row0, "----====") && Has(row0, "====----") && !Has(row0, kQuanguo) &&
            !Has(row0, kBang)) {
            if (FramedHotTopics(page, row, row0, out)) return true;
            if (row != rows - 1 && column > 5 && column < 72 && row > 1 &&
                OtherHotLists(page, row, row0, out))
                return true;
        } else if (row != rows - 1 && column > 5 && column < 72 && row > 1 &&
                   OtherHotLists(page, row, row0, out)) {
            return true;
        }
    }
    PromptFallback(page, column, out);
    return false;
}

static bool FindHotAreaOfPage(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    switch (page.state) {
    case PageMenu: return FindMenuHotArea(page, column, row, out);
    case PageList: return FindListHotArea(page, column, row, out);
    case PageArticle: return FindArticleHotArea(page, column, row, out);
    case PageArticleEnd: return FindArticleEndHotArea(page, column, row, out);
    case PagePrompt: return FindPromptHotArea(page, column, row, out);
    case PageChatRoom:
    case PageTalk:
        if (column < 10) {
            if (page.siteKind == SiteMaple)
                Set(out, kCursorBack, page.state == PageChatRoom ? "/bye\n\n" : "\x03\x03\n\n");
            else
                Set(out, kCursorBack, "\x04");
        } else {
            // Only the cursor is set and actionSet is left alone, so FindPageHotArea does not
            // touch the action.
            out.cursor = kCursorIBeam;
        }
        return false;
    case PageEditor: Set(out, kCursorIBeam, ""); return false;
    case 13:
        if (row >= 2 && row <= 21) {
            Set(out, kCursorHand, "");
            SetArea(out, 0, row, page.emu->Width(), row);
            return true;
        }
        Set(out, kCursorEnter, Enter(page));
        return false;
    default: Set(out, kCursorArrow, kLeft); return false;
    }
}

// The line-end conversion happens in this one place. Code that calls a single recogniser directly
// gets an action in which "\n" may still stand for Enter.
bool FindPageHotArea(const HotAreaPage& page, int column, int row, HotAreaResult& out) {
    const bool found = FindHotAreaOfPage(page, column, row, out);
    // The keys end their lines with "\n"; a click sends the site's Enter, as a key press does
    // (some sites ignore a bare LF).
    if (out.actionSet) out.action = WithEnterKey(out.action, page.enter);
    return found;
}

std::string EditorCursorKeys(int column, int row, int cursorCol, int cursorRow, int cols, int rows,
                             bool dbcsWrap) {
    // The bottom row is refused as well: on 24 rows the last valid row is 22.
    if (column < 0 || column >= cols || row < 0 || row > rows - 2) return {};
    std::string keys;
    if (row == cursorRow) {
        keys = Repeat(column > cursorCol ? kRight : kLeft, std::abs(column - cursorCol));
    } else {
        // The number of rights is counted from column 0, so "\x01" must have put the cursor at the
        // start of the line first. From column 10, row 5 to column 3, row 7 the keys are "\x01",
        // two downs and three rights.
        keys = "\x01" + Repeat(row > cursorRow ? kDown : kUp, std::abs(row - cursorRow)) +
               Repeat(kRight, column);
    }
    // A click on the cursor's own cell returns here with nothing, so the wrapping bytes are not
    // sent around an empty move.
    if (keys.empty() || !dbcsWrap) return keys;
    return "\x12\x10" + keys + "\x12\x10";
}
