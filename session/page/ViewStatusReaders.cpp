// The recogniser's screen readers: instant messages on screen, the reading progress, the
// board name and the menu item under the mouse.
#include "session/page/EntryParsers.h"
#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// ASCII ranges only, so a byte of a double-byte character is never taken for a letter or digit,
// whatever the locale or the sign of char.
bool IsAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// NUL bytes count as blanks too; a string of nothing but blanks becomes empty.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
    return s;
}

// With equal lengths, a match at position 1 covers the whole string. The empty case is settled
// first, without a search.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || FindGbk(a, b, true) == 1);
}

}  // namespace

// ---- instant messages ----------------------------------------------------------------------

bool CViewSTatus::CaptureMessage() {
    // Tries to read a message from the top rows into m_message. False means nothing complete was
    // recognised there.
    if (!m_emu) return false;
    if (m_siteKind == SiteMaple) return CaptureMapleMessage();
    const Row r0 = ReadRow(0);
    const std::string_view t = r0.View();
    if (t.empty() || t[0] == ' ') return false;
    std::size_t end = 0;
    // The sender's name runs from column 0 to the first blank or "(". A name of 20 or more
    // characters is taken as ordinary screen text.
    while (end < t.size() && t[end] != ' ' && t[end] != '(') {
        if (++end >= 20) return false;
    }
    m_message.SetSender(t.substr(0, end));

    std::string text;
    if (FindGbk("^Z", t, true)) {
        m_multiLineReply = 0;
        const ScreenRowView cells = m_emu->RowCells(0);
        int c = 0;
        while (c < m_cols && (cells[c].Fg() & 7) != 7) ++c;
        // The one-line form takes its text from the first run of cells whose low three foreground
        // bits are 7. The run must end before the right edge, or the row is rejected.
        int e = c;
        while (e < m_cols && (cells[e].Fg() & 7) == 7) ++e;
        if (c >= m_cols || e >= m_cols) return false;
        text.assign(t.substr(std::size_t(c), std::size_t(e - c)));
    } else {
        const std::string_view rest = t.substr(end);
        const std::size_t open = FindGbk("(", rest, false);
        // FindGbk counts from 1 and returns 0 for no match, so each substr starts just after the
        // previous hit. For " (12:30)", open is 2, colon is 3 in "12:30)", and close is 3 in
        // "30)", which sets m_multiLineReply.
        const std::size_t colon = open ? FindGbk(":", rest.substr(open), false) : 0;
        const std::size_t close = colon ? FindGbk(")", rest.substr(open + colon), false) : 0;
        m_multiLineReply = close != 0;
        text.assign(TrimRight(ReadRow(1).View()));
        bool complete = false;
        // The body starts on row 1 and continues until the footer row, which is not part of the
        // text. Without a footer by row 12 nothing is captured, so a partly drawn message has to
        // wait for a later call.
        for (int j = 2; j <= 12 && j < m_rows && !complete; ++j) {
            const Row row = ReadRow(j);
            if (FindGbk("\xCC\xF5\xCF\xFB\xCF\xA2", row.View(), true))  // "条消息"
                complete = true;
            else
                text.append("\r\n").append(TrimRight(row.View()));
        }
        if (!complete) return false;
        if (text.size() > 960) text.resize(960);
    }
    m_message.SetText(text);
    m_message.m_direction = 0;
    // This is the local time of capture, not a time read from the screen.
    m_message.m_time = std::uint32_t(std::time(nullptr));
    return true;
}

// Needs a bound emulator; CaptureMessage checks that before it hands over.
bool CViewSTatus::CaptureMapleMessage() {
    const int last = LastRow();
    const ScreenRowView cells = m_emu->RowCells(last);
    int c = 0;
    // Each call continues at the column where the previous one stopped, so the calls must follow
    // the left-to-right order of the row.
    const auto run = [&](std::uint8_t colour) {
        const int begin = c;
        while (c < m_cols && cells[c].Colours() == colour) ++c;
        return c - begin;
    };
    const int senderCells = run(0x63);
    const int textCells = run(0x57);
    run(0x07);
    // The three runs must fill the row exactly, e.g. 12 + 60 + 8 cells of 80. Only the last run
    // may be empty.
    if (senderCells == 0 || textCells == 0 || c != m_cols) return false;
    const Row row = ReadRow(last);
    const std::string_view sender = TrimRight(row.View().substr(0, std::size_t(senderCells)));
    std::string_view text = row.View().substr(std::size_t(senderCells), std::size_t(textCells));
    // Drops the first and last cell of the text run, then the trailing blanks.
    text = text.size() >= 2 ? TrimRight(text.substr(1, text.size() - 2)) : std::string_view();
    char senderCut[CMessage::kSenderSize];
    // The name is cut before the comparison because the cut form is what gets stored; an uncut
    // long name could differ from it on every pass.
    CopyGbkCut(senderCut, sender, CMessage::kSenderSize - 1);
    // The message stays on the last row over many chunks, so one equal to the stored message is
    // not reported again.
    if (EqualNoCase(senderCut, m_message.Sender()) && EqualNoCase(text, m_message.Text()))
        return false;
    m_message.SetSender(senderCut);
    m_message.SetText(text);
    m_message.m_direction = 0;
    m_message.m_time = std::uint32_t(std::time(nullptr));
    return true;
}

// ---- reading progress and board name -------------------------------------------------------

int CViewSTatus::GetReadPercent() const {
    if (m_state == PageArticleEnd || m_state == PagePrompt) return 100;
    // The percentage is read only while the cursor rests on the bottom row; elsewhere the progress
    // is unknown.
    if (m_state != PageArticle || !m_emu || CursorRow() != LastRow()) return -1;
    const Row row = ReadRow(CursorRow());
    const std::string_view t = row.View();
    const std::size_t open = t.substr(0, 20).find('(');
    if (open == std::string_view::npos) return 0;
    // Three characters hold the longest value: "(7%)" gives 7, "(45%)" gives 45 and "(100%)" gives
    // 100. Text without leading digits gives 0.
    std::string_view digits = t.substr(open + 1, 3);
    if (digits.size() >= 2 && digits[1] == '%')
        digits = digits.substr(0, 1);
    else if (digits.size() >= 3 && digits[2] == '%')
        digits = digits.substr(0, 2);
    const std::string number(digits);
    return std::atoi(number.c_str());
}

std::string CViewSTatus::GetBoardName() const {
    if (!m_emu) return {};
    const Row r0 = ReadRow(0);
    const std::string_view t = r0.View();
    // The last "[" wins, so "x [A] [Board]" yields "Board". Column 0 is not tested, but bracket
    // starts at 0, so a row beginning "[Board]" works too.
    std::size_t bracket = 0;
    for (std::size_t c = 1; c <= 100 && c < t.size(); ++c)
        if (t[c] == '[') bracket = c;
    const std::size_t close = t.find(']', bracket + 1);
    if (close == std::string_view::npos) return {};
    return std::string(t.substr(bracket + 1, close - bracket - 1));
}

// ---- menu items ----------------------------------------------------------------------------

int CViewSTatus::FindItemLabel(int startColumn, int line) const {
    if (!m_emu) return 0;
    // The first and last rows are excluded because the test below reads both neighbouring rows.
    if (line <= 0 || line >= LastRow() || startColumn > 77) return 0;
    static constexpr std::string_view kMarks = "(){}[]<>- .";
    const auto isMark = [](char ch) {
        return kMarks.find(ch) != std::string_view::npos || static_cast<unsigned char>(ch) == 0xF4;
    };
    for (int c = startColumn; c >= 1; --c) {
        const char ch = CharAt(c, line);
        if (!IsAlnum(ch) && !(ch >= 'A' && ch <= 'z')) continue;
        const char next = CharAt(c + 1, line);
        if (!isMark(next) || !isMark(CharAt(c - 1, line))) continue;
        const char above = CharAt(c, line - 1);
        const char below = CharAt(c, line + 1);
        // A lone letter between marks is not enough. It needs a neighbour row with a letter or
        // digit in the same column and the same mark after it, as "(B)" under "(A)", or blanks
        // both above and below.
        if ((IsAlnum(above) && CharAt(c + 1, line - 1) == next) ||
            (IsAlnum(below) && CharAt(c + 1, line + 1) == next) || (above == ' ' && below == ' '))
            return c;
    }
    return 0;
}

bool CViewSTatus::GetMenuItemKeys(int mouseColumn, int line, TermRect& rect, char keys[4]) const {
    if (!m_emu) return false;
    const int last = std::min(int(m_cols), CScreenLine::kCells) - 1;
    if (m_siteKind != SiteMaple) {
        if (line < 3 || line > m_rows - 2) return false;
        const int a = FindItemLabel(mouseColumn, line);
        if (a == 0) return false;
        // keys is filled before the remaining checks, so callers may use it only when the result
        // is true.
        keys[0] = CharAt(a, line);
        keys[1] = '\0';
        const char before = CharAt(a - 1, line);
        // Includes a printable ASCII mark such as "(" in the highlighted span.
        const int start = (before > ' ' && before < 127) ? a - 1 : a;
        const int r = FindItemLabel(76, line);
        if (r != a && r < a + 4) return false;
        // With 80 columns, a label at column 10 starts the search for its end at 28, while one at
        // 45 takes the row up to 79.
        int e = a + 40 > last ? last : a + 18;
        while (e < last && CharAt(e, line) != ' ') ++e;
        // Trims blanks from the right, along with a tail of one character after a blank or two
        // characters after two blanks.
        while (e > a + 6) {
            if (CharAt(e, line) == ' ')
                e -= 1;
            else if (CharAt(e - 1, line) == ' ')
                e -= 2;
            else if (CharAt(e - 2, line) == ' ' && CharAt(e - 3, line) == ' ')
                e -= 3;
            else
                break;
        }
        if (e <= a + 4 || mouseColumn > e) return false;
        rect = TermRect{start, line, e + 1, line};
        return true;
    }
    // Maple: the item is where the cursor stands, on a line of the screen (a line outside it
    // reads as the buffer's placeholder text, whose letters would be sent as the item's keys).
    if (line < 0 || line >= m_rows) return false;
    const int cursorLine = m_emu->CursorRow();
    // The item text is expected one to three columns right of the cursor.
    int c = m_emu->CursorCol() + 1;
    for (int i = 0; i < 2 && CharAt(c, cursorLine) == ' '; ++i) ++c;
    int s = c;
    // For another line, the indent of the cursor's row stands in for the item's start; the check
    // below requires it to lie within two columns of c.
    if (line != cursorLine) {
        s = 0;
        if (CharAt(0, cursorLine) == ' ') {
            while (s < last && CharAt(s, cursorLine) == ' ') ++s;
        }
    }
    if (std::abs(s - c) > 2 || s > mouseColumn) return false;
    int e = std::min(s < 10 ? s + 30 : s + 40, last);
    while (e < last && CharAt(e, line) != ' ') ++e;
    while (e > s && CharAt(e, line) == ' ') --e;
    if (e < s || e < mouseColumn) return false;
    rect = TermRect{s, line, e + 1, line};
    int p = s;
    // The label must begin within the first five columns of the item, which leaves room for a
    // bracket or padding.
    while (p <= last && !IsAlnum(CharAt(p, line))) {
        if (++p - s > 4) return false;
    }
    if (p > last) return false;
    const char label = CharAt(p, line);
    const char next = CharAt(p + 1, line);
    // A two-character label such as "12" is sent with Enter, filling the three key bytes. A single
    // digit gets Enter only when row 20 has a letter or digit just left of the item column; other
    // labels go alone.
    if (IsAlnum(next)) {
        keys[0] = label;
        keys[1] = next;
        keys[2] = '\r';
        keys[3] = '\0';
    } else if (label >= '0' && label <= '9' && 20 < m_rows && IsAlnum(CharAt(s - 1, 20))) {
        keys[0] = label;
        keys[1] = '\r';
        keys[2] = '\0';
    } else {
        keys[0] = label;
        keys[1] = '\0';
    }
    return true;
}
