// In-band links and buttons, the replay marker, and the screen readers and writer.
#include "session/emu/AnsiEmulator.h"
#include "session/core/DbcsPairs.h"
#include "session/core/PageStates.h"
#include "session/core/SiteRecord.h"
#include "session/core/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <strings.h>

namespace {

// Sizes are compared first because the views need not end in a zero byte; strncasecmp then stays
// within both.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Words of a markup body: split at spaces outside double quotes, runs of spaces skipped.
std::vector<std::string_view> SplitMarkupWords(std::string_view body) {
    // The words are views into body, so body must outlive them. Quotes stay in the word: reply="a
    // b" color=3 gives two words, the first with its inner space and both quotes.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < body.size()) {
        while (i < body.size() && body[i] == ' ') ++i;
        // Trailing spaces end here and so do not add an empty word.
        if (i >= body.size()) break;
        const std::size_t start = i;
        bool quoted = false;
        while (i < body.size() && (quoted || body[i] != ' ')) {
            if (body[i] == '"') quoted = !quoted;
            ++i;
        }
        words.push_back(body.substr(start, i - start));
    }
    return words;
}

// Makes a marker readable on one status line by spelling out control characters and showing spaces
// as underscores. It cannot be turned back, since a real underscore looks the same as a space.
std::string EscapeMarkerText(std::string_view body) {
    std::string out;
    for (char c : body) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case 27: out += "\\x1b"; break;
        case ' ': out += '_'; break;
        case 12: out += "^L"; break;
        default: out += c; break;
        }
    }
    return out;
}

constexpr int kReplayWaitString = 61241;  // "...: %s", the marker's text in place of "%s"

// What the status line says while a replay waits at a marker, in the active language.
std::string ReplayWaitText(const std::string& markerText) {
    std::string text = LoadLangString(kReplayWaitString);
    const std::size_t at = text.find("%s");
    // Replacing the text by position, not through printf, leaves percent signs in the marker
    // alone. A translation without "%s" gets the marker appended.
    return at == std::string::npos ? text + markerText : text.replace(at, 2, markerText);
}

}  // namespace

// ---- links and buttons ----

void CAnsiEmulator::PutMarkup(const EscapeToken& token) {
    // The body is parsed into a target, a label and a colour, then a link slot is taken and the
    // label is printed with that slot's number in its cells. A missing body or one over 256 bytes
    // prints nothing.
    if (!token.m_hasBody || token.m_bodyLength > 256) return;
    int kind = 0;
    std::string value;
    std::string text;
    bool haveText = false;
    int colour = 12;
    for (std::string_view word :
         SplitMarkupWords({token.m_body, std::size_t(token.m_bodyLength)})) {
        const std::size_t eq = word.find('=');
        // A malformed word ends the parsing but does not cancel the markup: what was read before
        // it is still used.
        if (word.size() < 4 || eq == std::string_view::npos) break;
        const std::string_view key = word.substr(0, eq);
        std::string_view val = word.substr(eq + 1);
        const bool quoted = !val.empty() && val[0] == '"';
        if (quoted) val.remove_suffix(1);  // the closing quote
        const int keyKind = EqualsNoCase(key, "href")      ? 1
                            : EqualsNoCase(key, "reply")   ? 2
                            : EqualsNoCase(key, "command") ? 3
                                                           : 0;
        if (keyKind != 0) {
            // A target must be in quotes; without them parsing stops here.
            if (!quoted) break;
            // Only the opening quote is left to skip. If the value was a single quote character it
            // is empty by now, and the min keeps substr in range.
            value.assign(val.substr(std::min<std::size_t>(1, val.size())));
            // Leaves room for at least one zero byte, which the fill of m_value further down
            // supplies.
            if (value.size() > std::size_t(LinkSlot::kValueSize - 1))
                value.resize(std::size_t(LinkSlot::kValueSize - 1));
            // If several targets are given, the last one decides both kind and value.
            kind = keyKind;
        } else if (val.empty()) {
            continue;
        } else if (EqualsNoCase(key, "color")) {
            // atoi needs a terminated string, which a view into the body is not, hence the copy.
            colour = std::atoi(std::string(val).c_str());
        } else if (EqualsNoCase(key, "text")) {
            text.assign(val.substr(1));
            haveText = true;
        }
    }
    if (kind == 0) return;
    if (!haveText) {
        if (kind == 1)
            text = StartsWithNoCase(value, "mailto:") == 0 ? "[E_Mail]" : "[HyperLink]";
        else
            text = "[Button]";
    }
    colour = std::clamp(colour, 0, 15);
    int slot = 0;
    while (slot < kLinkSlots && m_links[slot].m_inUse) ++slot;
    // With all slots in use, the label is not printed either.
    if (slot == kLinkSlots) return;
    LinkSlot& link = m_links[slot];
    link.m_inUse = 1;
    link.m_kind = std::uint8_t(kind);
    std::fill(std::begin(link.m_value), std::end(link.m_value), 0);
    std::copy(value.begin(), value.end(), link.m_value);

    // PutText writes with m_attr, so colour and link number are put there for the label and taken
    // back afterwards. Without the restore, following text would belong to the link too.
    const ScreenCell saved = m_attr;
    m_attr.SetFg(colour);
    // A cell's link byte names slots 1..255; the last slot's text carries no link.
    m_attr.SetLink(slot + 1 < 256 ? std::uint8_t(slot + 1) : 0);
    PutText(text.data(), int(text.size()));
    m_attr = saved;
}

// Notes that the replay waits for a key and shows the marker in the status line. A token without a
// body counts as empty text.
void CAnsiEmulator::ReplayMarker(const EscapeToken& token) {
    m_waitingForKey = 1;
    const std::string_view body(token.m_body,
                                token.m_hasBody ? std::size_t(token.m_bodyLength) : 0);
    m_observer->SetStatusText(0, ReplayWaitText(EscapeMarkerText(body)));
}

// ---- readers ----

std::uint8_t CAnsiEmulator::CharAt(int column, int row) const {
    if (column < 0 || column >= CScreenLine::kCells) return ' ';
    return ShownCells(row)[column].Char();
}

// Copies visible characters and a zero byte, and returns the length without that byte. A count of
// 0 or less means up to the right edge. The end is worked out before a negative start is raised,
// so start -2 with count 5 gives the 3 characters of columns 0 to 2.
int CAnsiEmulator::GetRowText(char* out, int row, int count, int start) const {
    if (count <= 0) count = Width();
    const int end = std::min(start + count, Width());
    if (start < 0) start = 0;
    if (start >= end) {
        out[0] = 0;
        return 0;
    }
    const ScreenCell* cells = ShownCells(row);
    for (int i = start; i < end; ++i) out[i - start] = char(cells[i].Char());
    out[end - start] = 0;
    return end - start;
}

std::string CAnsiEmulator::GetRowText(int row, int count, int start) const {
    char buf[CScreenLine::kCells + 1];
    const int n = GetRowText(buf, row, count, start);
    return std::string(buf, std::size_t(n));
}

// Rows are joined by CR LF with none after the last, so two rows of 80 give 162 characters plus
// the zero byte. A last of -1 means just the first row. All rows are checked before anything is
// written, so on a return of 0 the buffer is untouched.
int CAnsiEmulator::GetRowsText(char* out, int first, int last) const {
    if (last == -1) last = first;
    if (first > last) return 0;
    for (int row = first; row <= last; ++row)
        if (!m_buffer.InBuffer(row)) return 0;
    const int width = Width();
    char* p = out;
    for (int row = first; row <= last; ++row) {
        const ScreenCell* cells = ShownCells(row);
        for (int i = 0; i < width; ++i) *p++ = char(cells[i].Char());
        if (row != last) {
            *p++ = '\r';
            *p++ = '\n';
        }
    }
    *p = 0;
    return int(p - out);
}

std::string CAnsiEmulator::GetRowsText(int first, int last) const {
    const int l = last == -1 ? first : last;
    if (l < first) return {};
    // Three extra bytes a row cover CR LF and one spare, and the final one the zero byte: 167 for
    // two rows of 80, where 163 are used. The resize then cuts the string to the real length, or
    // to empty on failure.
    std::string buf(std::size_t((Width() + 3) * (l - first + 1) + 1), '\0');
    const int n = GetRowsText(buf.data(), first, last);
    buf.resize(std::size_t(n));
    return buf;
}

int CAnsiEmulator::GetLineChars(char* out, int row, bool trim) const {
    const ScreenCell* cells = ShownCells(row);
    for (int i = 0; i < CScreenLine::kCells; ++i) out[i] = char(cells[i].Char());
    out[CScreenLine::kCells] = 0;
    if (!trim) return CScreenLine::kCells - 1;
    // Trimming starts from the full line of kCells, not the visible width, and gives 0 for a line
    // of spaces.
    int n = CScreenLine::kCells;
    while (n > 0 && out[n - 1] == ' ') --n;
    out[n] = 0;
    return n;
}

// Looks at visible characters alone, so a row of spaces with a coloured background still counts as
// blank.
bool CAnsiEmulator::IsRowBlank(int row) const {
    const ScreenCell* cells = ShownCells(row);
    for (int i = 0; i < Width(); ++i)
        if (cells[i].Char() != ' ') return false;
    return true;
}

int CAnsiEmulator::GetDbcsPart(int column, int row) const {
    if (column < 0 || column >= CScreenLine::kCells) return 0;
    const ScreenCell* cells = ShownCells(row);
    // Spaces and digits are answered here without the scan from the start of the row.
    if (cells[column].Char() < 0x40) return 0;  // neither a lead nor a trail byte
    // The row is read from its start: a trail byte may be below 0x80 (GBK 0x40..0x7E), and
    // only what comes before it tells it from a character of its own.
    return DbcsPartOf([cells](std::size_t i) { return cells[i].Char(); }, CScreenLine::kCells,
                      std::size_t(column));
}

std::string CAnsiEmulator::GetArticleTitle() const {
    if (m_host->ReplayMode() != 0 || !m_host->IsOnline()) return {};
    // m_pageState may be unset; the state is then 0.
    const int state = m_pageState ? m_pageState() : 0;
    if (state != PageArticle && state != PageArticleEnd) return {};
    const std::string row = GetRowText(1);
    // The title labels in GBK: "标题  " on Maple sites, "标  题: " on the others.
    const std::string_view label =
        m_settings.siteType == SiteMaple ? "\xB1\xEA\xCC\xE2  " : "\xB1\xEA  \xCC\xE2: ";
    // Comparing from position 0 is valid for a row shorter than the label too; it simply does not
    // match.
    if (row.compare(0, label.size(), label) != 0) return {};
    // GetRowText does not trim, so the title keeps the spaces that pad the row.
    return row.substr(label.size());
}

bool CAnsiEmulator::IsWordChar(int column, int row) const {
    const std::uint8_t c = CharAt(column, row);
    // The range test keeps bytes of double-byte characters out, and out of isalnum, whose answer
    // for them depends on the locale.
    return c < 0x80 && (std::isalnum(c) || c == '_');
}

// Finds where a word-wise cursor move ends. In "foo bar", going left from column 6 gives 4 in mode
// 0, the start of "bar", and 3 in mode 1, just after "foo". Going right from column 0 gives 4 in
// mode 0, the next word's start, and 3 in mode 1. Double-byte characters are stepped over as
// units.
int CAnsiEmulator::FindWordBoundary(int column, int row, bool leftward, int mode) const {
    const int width = Width();
    for (;;) {
        if (column == -1) return 0;
        if (column >= width) return leftward ? width - 1 : 1;
        if (column < -1) return 0;
        int end = width;
        // Going right, the row ends after its last non-space character, so the move does not run
        // into the padding. A blank row gives 1.
        if (!leftward) {
            end = 0;
            for (int i = 0; i < width; ++i)
                if (CharAt(i, row) != ' ') end = i + 1;
            if (end == 0) return 1;
        }
        bool w = IsWordChar(column, row);
        const int step = leftward ? -1 : 1;
        int r = column + step;
        if (const int part = GetDbcsPart(column, row); part != 0) {
            // Part 2 is the second half of a character: leftward this returns its first half,
            // rightward the cell after it.
            if (part == 2) return r;
            if (!leftward) return column + 2;
            if (column > 0 && GetDbcsPart(column - 1, row) == 2) return column - 2;
            --column;  // the whole procedure again from the cell before
            continue;
        }
        // One case stops when a word is left, the other when one is entered. The loop compares
        // each cell with the one before it, so w must follow along.
        const bool stopOnLeave = (mode == 0 && leftward) || (mode != 0 && !leftward);
        while (r >= 0 && r < end) {
            if (GetDbcsPart(r, row) != 0) break;
            const bool w2 = IsWordChar(r, row);
            if (stopOnLeave ? (w && !w2) : (!w && w2)) break;
            w = w2;
            r += step;
        }
        // Going left, r has passed the boundary by one cell, or is -1 at the row start, so one is
        // added back.
        return leftward ? r + 1 : r;
    }
}

// ---- blank runs, which the colour copy evens out first ----

void CAnsiEmulator::NormalizeBlankCells() {
    // prev is not reset for each row, so a blank at the start of a row is compared with the last
    // cell of the row before.
    ScreenCell prev = DefaultCell();
    // Underline and reverse show the foreground colour even on a space, so a blank that differs in
    // them is not changed.
    constexpr std::uint8_t kShapeFlags = ScreenCell::kUnderline | ScreenCell::kReverse;
    for (int row = 0; row <= m_lastLine; ++row) {
        if (!m_buffer.InBuffer(row)) continue;
        // Written through the reading pointer so that only changed lines are marked dirty; an
        // annotated line is cleaned where it is shown.
        ScreenCell* cells = m_overlay ? m_overlay->ShownForUpdate(m_buffer.Line(row)) : nullptr;
        if (!cells) cells = const_cast<ScreenCell*>(m_buffer.GetLineText(row));
        for (int i = 0; i < CScreenLine::kCells; ++i) {
            ScreenCell& c = cells[i];
            // On a plain space only the background is seen, so the foreground, bold and extra can
            // follow the cell before. A grey space after a red letter on the same background
            // becomes red, which saves a colour change in the copy.
            if (c.Char() == ' ' && !ScreenCell::SameAttributes(c, prev) && c.Bg() == prev.Bg() &&
                (c.Flags() & kShapeFlags) == (prev.Flags() & kShapeFlags)) {
                m_buffer.SetLineDirty(row, true);
                c.SetColours(prev.Colours());
                c.SetFlags(std::uint8_t((c.Flags() & ~ScreenCell::kBold) |
                                        (prev.Flags() & ScreenCell::kBold)));
                c.SetExtra(prev.Extra());
            }
            // Taken after the change, so the attributes pass along the whole run of blanks.
            prev = c;
        }
    }
}
