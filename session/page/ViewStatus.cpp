#include "session/page/ViewStatus.h"

#include "session/page/EntryParsers.h"
#include "platform/Messages.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"
#include "session/core/StatusText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

PageStateHooks g_pageStateHooks;

namespace {

constexpr std::uint8_t kMarkFlags = ScreenCell::kUnderline | ScreenCell::kBrightBg;

bool Has(std::string_view text, std::string_view needle) {
    return FindGbk(needle, text, true) != 0;
}
bool HasExact(std::string_view text, std::string_view needle) {
    return FindGbk(needle, text, false) != 0;
}
// A colon in ASCII or full width: the Big5 sites ask their questions with the latter.
bool HasColon(std::string_view text) {
    return HasExact(text, ":") || HasExact(text, "\xA3\xBA");  // "："
}
bool IsSpaceOnBlack(const ScreenCell& c) { return c.Char() == ' ' && c.Bg() == 0; }
bool IsReverse(const ScreenCell& c) { return (c.Flags() & ScreenCell::kReverse) != 0; }

// A bar stands out from the row beside it. A reverse cell over a reverse cell of the same colours
// does not: the article header of the classic Maple pager is three such rows, no bar.
bool LookAlike(const ScreenCell& cell, const ScreenCell& neighbour) {
    if (IsReverse(cell) && !IsReverse(neighbour)) return false;
    return cell.Bg() == neighbour.Bg();
}

// A board's manager reads the digest with the editing keys (new article, new folder, edit) in
// place of "(enter/"; only their ASCII is matched, as the words come in either script.
bool ShowsManagersDigestKeys(std::string_view lastRow) {
    return HasExact(lastRow, "(n)") && HasExact(lastRow, "(g)") && HasExact(lastRow, "(e)");
}

// The Maple line names its digest reading so on the digest's last row, in a list or a pager.
constexpr std::string_view kReadDigest = "\xD4\xC4\xB6\xC1\xBE\xAB\xBB\xAA";  // "阅读精华"

// The thread keys of the Maple line's article lists and pager: "=" and then "[]<>", as
// "(=[]<>)", "[=[]<>]" or escaped among more keys, "(=\[]<>-+;'`jk)".
bool ShowsThreadKeys(std::string_view row) {
    return HasExact(row, "=[]<>") || HasExact(row, "=\\[]<>");
}

// The digest list of the FireBird line keeps its key help on the last row: leave with "q,←",
// read with "Rtn,→".
bool ShowsDigestKeyHelp(std::string_view lastRow) {
    return HasExact(lastRow, "q,\xA1\xFB") && HasExact(lastRow, "Rtn,\xA1\xFA");  // "←", "→"
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

std::string_view TrimBlanks(std::string_view text) {
    text = SkipBlanks(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

// A title prompt asks for the title first thing on its row: "标题" and a colon, ASCII or full
// width (the article header's "标  题:" and " 标题  " are no prompt).
bool IsTitlePromptRow(std::string_view row) {
    constexpr std::string_view kTitle = "\xB1\xEA\xCC\xE2";  // "标题"
    row = SkipBlanks(row);
    if (row.substr(0, kTitle.size()) != kTitle) return false;
    row = SkipBlanks(row.substr(kTitle.size()));
    return row.substr(0, 1) == ":" || row.substr(0, 2) == "\xA3\xBA";  // "："
}

// YTHT's end line under its lists: the clock, the users online and the user's status,
// "时间:[...] 在线/朋友:[...] 状态:[...] 使用者:[...]". It asks nothing, though its colons look
// like a question's: after a search YTHT draws it again and puts the cursor back where the
// search prompt's input ended, on that row, and leaves it there until a key moves it.
bool IsStatusEndLine(std::string_view row) {
    constexpr std::string_view kClock = "\xCA\xB1\xBC\xE4:[";  // "时间:["
    row = SkipBlanks(row);
    return row.substr(0, kClock.size()) == kClock &&
           HasExact(row, "\xCA\xB9\xD3\xC3\xD5\xDF:");  // "使用者:"
}

std::size_t SkipDigits(std::string_view text, std::size_t p) {
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p;
    return p;
}

// The Maple line's editor ends its bottom row with its mode block between two "║" and the
// cursor's line and column: "║插入│aipr║  1:  1".
bool ShowsEditorStatus(std::string_view lastRow) {
    constexpr std::string_view kFrame = "\xA8\x55";  // "║"
    std::size_t frames = 0;
    std::size_t after = 0;
    for (std::size_t at; (at = FindGbk(kFrame, lastRow.substr(after), false)) != 0;) {
        after += at - 1 + kFrame.size();
        ++frames;
    }
    if (frames < 2) return false;
    const std::string_view tail = TrimBlanks(lastRow.substr(after));
    std::size_t p = SkipDigits(tail, 0);
    if (p == 0) return false;
    const std::string_view rest = SkipBlanks(tail.substr(p));
    if (rest.substr(0, 1) != ":") return false;
    const std::string_view column = SkipBlanks(rest.substr(1));
    p = SkipDigits(column, 0);
    return p != 0 && p == column.size();
}

}  // namespace

void IPageStateHost::SetStatusText(int pane, const std::string& gbkText) {
    ::SetStatusText(pane, gbkText);
}

void IPageStateHost::NotifyNewMail(bool on) {
    SendMessage(g_pageStateHooks.mainFrame, WM_NEW_MAIL, ViewHandle(), on ? 1 : 0);
}

CViewSTatus::CViewSTatus() = default;
CViewSTatus::~CViewSTatus() = default;

void CViewSTatus::Attach(CAnsiEmulator* emulator, IPageStateHost* owner) {
    if (!emulator || !owner) return;
    m_emu = emulator;
    m_view = owner;
    m_owner = owner;
    m_siteKind = owner->SiteKind();
    // Never more than the emulator's own screen, so that every row text holds m_cols bytes.
    m_cols = std::int16_t(std::clamp(std::min(owner->TermWidth(), emulator->Width()), 1, 256));
    m_rows = std::int16_t(std::clamp(std::min(owner->TermHeight(), emulator->Height()), 3, kSlots));
    m_state = 0;
    if (!m_snapshot) m_snapshot = std::make_unique<char[]>(kSlots * kSlotSize);
    std::memset(m_snapshot.get(), 0, kSlots * kSlotSize);
}

int CViewSTatus::State() const {
    if (!m_view || !m_view->IsOnline() || m_view->ReplayMode() != 0) return 0;
    return m_state;
}

int CViewSTatus::SubState() const {
    if (!m_view || !m_view->IsOnline() || m_view->ReplayMode() != 0) return 0;
    return m_subState;
}

// ---- screen access -------------------------------------------------------------------------

int CViewSTatus::CursorRow() const { return std::clamp(m_emu->CursorRow(), 0, m_rows - 1); }

int CViewSTatus::CursorCol() const { return m_emu->CursorCol(); }

CViewSTatus::Row CViewSTatus::ReadRow(int row) const {
    Row r;
    r.length = m_emu->GetRowText(r.text, row, m_cols, 0);
    return r;
}

char CViewSTatus::CharAt(int column, int line) const {
    if (column < 0 || column >= CScreenLine::kCells) return '\0';
    return char(m_emu->RowCells(line)[column].Char());
}

// ---- the pass ------------------------------------------------------------------------------

void CViewSTatus::AfterChunk() {
    if (!m_emu || !m_view || !m_options.siteStatus || !m_view->IsOnline() ||
        m_view->ReplayMode() != 0 || m_siteKind == SiteTelnet)
        return;
    Recognize();
    const int a = State();
    if (a == PageEditor && m_prevState != PageEditor && m_view->PopEditDlg() &&
        !m_view->EditDlgShown())
        m_view->ShowEditDlg(true);
    else if (a != PageEditor && m_prevState == PageEditor && m_view->EditDlgShown())
        m_view->ShowEditDlg(false);
    else if (a == PageList)
        m_view->SetPopEditDlg(m_options.popEditDlgWhenEdit);

    const bool hadMail = m_newMail != 0;
    const bool hasMail = CheckNewMail() != 0;
    if (hasMail != hadMail) m_view->NotifyNewMail(hasMail);

    if (m_view->HttpUpload() && m_options.httpUploadDlg && a == PagePrompt && m_uploadPage)
        m_view->OpenUploadDlg();
}

void CViewSTatus::ClearMark() {
    if (m_markedLine < 0) return;
    if (CScreenOverlay* overlay = m_emu->Overlay())
        for (int i = 0; i < 2; ++i)
            overlay->SetCellFlags(*m_emu, i, m_markedLine, kMarkFlags, false);
    m_markedLine = -1;
}

void CViewSTatus::SetMark(int line) {
    m_markedLine = line;
    CScreenOverlay* overlay = m_emu->Overlay();
    if (!overlay) return;  // an emulator shown without one has nowhere to mark
    overlay->SetCellFlags(*m_emu, 0, line, kMarkFlags, true);
    if (m_emu->Cell(0, line).Char() >= 0x80)
        overlay->SetCellFlags(*m_emu, 1, line, kMarkFlags, true);
}

int CViewSTatus::Recognize() {
    if (!m_emu || !m_view) return 0;
    m_prevState = m_state;
    m_prevSubState = m_subState;
    m_uploadPage = 0;
    ClearMark();
    m_subState = SubNone;
    if (m_siteKind == SiteTelnet) return 0;

    if (m_emu->BellRang()) {
        bool captured = false;
        if (g_pageStateHooks.getMessage &&
            g_pageStateHooks.getMessage(m_view->SessionId(), m_message)) {
            m_message.m_direction = 0;
            m_message.m_time = std::uint32_t(std::time(nullptr));
            captured = true;
        } else {
            captured = CaptureMessage();
        }
        if (captured) {
            ++m_captureCount;
            m_emu->ConsumeBell();
            m_state = PageMessage;
            return PageMessage;
        }
    }

    int state = 0;
    if (m_options.enablePython && m_options.pythonStatus && g_pageStateHooks.scriptModuleLoaded &&
        g_pageStateHooks.scriptModuleLoaded()) {
        int s = 0;
        int sub = 0;
        if (!g_pageStateHooks.getStatus ||
            !g_pageStateHooks.getStatus(m_view->SessionId(), s, sub)) {
            s = 0;
            sub = 0;
        }
        state = s;
        m_subState = sub;
    } else {
        state = m_siteKind == SiteMaple ? RecognizeMaple() : RecognizeGeneric();
    }

    char status[64];
    std::snprintf(status, sizeof status, "ST: %d/%d", state, m_subState);
    m_state = state;
    std::string statusText = status;
    FollowUps(statusText);
    m_view->SetStatusText(kPaneConnection, statusText);
    return state;
}

bool CViewSTatus::LastRowDiffersFromSnapshot() const {
    const Row last = ReadRow(LastRow());
    const char* slot = Slot(LastRow());
    return std::strlen(slot) != std::size_t(last.length) ||
           std::memcmp(slot, last.text, std::size_t(last.length)) != 0;
}

void CViewSTatus::FollowUps(std::string& statusText) {
    if (m_state == PageList) {
        if (m_subState == SubDigest) {
            const Row row = ReadRow(CursorRow());
            DigestEntry entry;
            const std::string_view text = row.View().substr(0, 50);
            if (m_siteKind == SiteMaple ? entry.ParseMaple(text) : entry.Parse(text))
                m_digestEntryIsFile = entry.isFile;
        }
        if (m_subState == SubBoardArticles && m_siteKind == SiteKBS && m_rows > 13)
            m_kbsPreview =
                ReadRow(13).View().substr(0, 6) == "\xB7\xA2\xD0\xC5\xC8\xCB";  // "发信人"
        Slot(LastRow())[0] = '\0';
    }
    if (m_state == PageArticle || m_state == PageArticleEnd) {
        m_pageTurned = 0;
        if (LastRowDiffersFromSnapshot()) {
            m_pageTurned = 1;
            if (m_state == PageArticle) Snapshot(false);
        }
    }
    if (m_state == PageArticleEnd || (m_state == PageArticle && m_subState == SubLastPage)) {
        m_scrolledLines = CountScrolledLines();
        statusText += "(" + std::to_string(m_scrolledLines + 1) + ")";
    }
    if (m_state != PageArticle) Slot(LastRow())[0] = '\0';
}

// ---- the rule sets -------------------------------------------------------------------------

int CViewSTatus::RecognizeGeneric() {
    const int cr = CursorRow();
    const int cc = CursorCol();
    const int last = LastRow();
    if (IsBarRow(0) && !ScrolledUpFromSnapshot()) {
        if (IsBarRow(2) && IsListPage() == PageList) return PageList;
        if (IsPromptLine()) return PagePrompt;
        if (IsChatRoom()) return PageChatRoom;
    } else {
        if (m_view->HttpUpload()) {
            const Row r0 = ReadRow(0);
            const Row r1 = ReadRow(1);
            const Row rl = ReadRow(last);
            if (HasExact(r0.View(),
                         "\xB8\xBD\xBC\xFE\xC9\xCF\xB4\xAB\xB5\xD8\xD6\xB7")  // "附件上传地址"
                && HasExact(r1.View(), "http:") && HasExact(rl.View(), "Enter") &&
                HasExact(rl.View(), "u") && HasExact(rl.View(), "Q"))
                m_uploadPage = 1;
        }
        if (cr == last && IsTitlePromptRow(ReadRow(cr).View())) return PageTitleInput;
        if (IsPromptLine()) return PagePrompt;
        const int article = GetArticleState();
        if (article == PageArticle || article == PageArticleEnd) return article;
        if (IsEditorPage()) return PageEditor;
        if (IsTalkPage()) return PageTalk;
        const Row rl = ReadRow(last);
        if (cr == last && Has(rl.View(), "\xB1\xEA\xCC\xE2"))  // "标题"
            return PageTitleInput;
        const std::size_t g = FindGbk("[G]:", rl.View().substr(0, 50), true);
        if (g != 0 && int(g) > cc - 5 && cc > 5) {
            m_subState = SubEndGPrompt;
            return PageArticleEnd;
        }
    }
    // the menu tail
    if (cc > 60 && cr == 0) {
        const Row r0 = ReadRow(0);
        if (Has(r0.View(), "[") && Has(r0.View(), "]")) return PageMenu;
    }
    if (cc <= 60 && cr != last) return PageMenu;
    return PageNone;
}

int CViewSTatus::RecognizeMaple() {
    // The title prompt stands on one of the last three rows, under whatever the post page drew.
    const int cr = CursorRow();
    if (cr >= m_rows - 3 && IsTitlePromptRow(ReadRow(cr).View())) return PageTitleInput;
    if (IsPromptLine()) return PagePrompt;
    if (IsBarRow(0) && !ScrolledUpFromSnapshot()) {
        if (GetMapleListKind() == PageList) return PageList;
        if (IsMapleMenu()) return PageMenu;
        if (IsChatRoom()) return PageChatRoom;
        if (ShowsBarredListLayout()) return PageList;
        if (CursorOnNumberedEntry()) {
            m_subState = SubOtherList;
            return PageList;
        }
        return PageNone;
    }
    const int article = GetArticleState();
    if (article == PageArticle || article == PageArticleEnd) return article;
    if (IsEditorPage()) return PageEditor;
    if (IsBarRow(11)) return PageTalk;
    const Row r1 = ReadRow(1);
    if (CountGbkChar(r1.View(), '[') >= 2 && Has(r1.View(), "TAB")) return PageList;
    return PageNone;
}

bool CViewSTatus::IsBarRow(int k) const {
    if (k < 0 || k >= m_rows) return false;
    const int cr = CursorRow();
    if (k == 0 && cr == 0) {
        const Row r0 = ReadRow(0);
        if (CountGbkChar(r0.View(), ' ') > 30 && Has(r0.View(), "[") && Has(r0.View(), "]"))
            return true;
    }
    if (cr == k) {
        for (int r = k + 1; r < m_rows; ++r) {
            const ScreenRowView cells = m_emu->RowCells(r);
            for (int c = 0; c < m_cols; ++c)
                if (!IsSpaceOnBlack(cells[c])) return false;
        }
    }
    const ScreenRowView row = m_emu->RowCells(k);
    const ScreenRowView neighbour = m_emu->RowCells(k == 0 ? 1 : k - 1);
    int same = 0;
    for (int c = 0; c < 60; ++c) {
        if (row[c].Bg() == 0 && !IsReverse(row[c])) return false;
        if (LookAlike(row[c], neighbour[c])) ++same;
    }
    return same <= 20;
}

int CViewSTatus::IsListPage() {
    const int cr = CursorRow();
    const int cc = CursorCol();
    const int last = LastRow();
    const bool onEndLine = cr == last && IsStatusEndLine(ReadRow(last).View());
    if ((cc > 3 && cr != last) || cr < 3 || (cr == last && cc < 78 && !onEndLine)) return 0;
    const Row r1 = ReadRow(1);
    const std::string_view t = r1.View();
    if (Has(t, "[t]") && Has(t, "[o,d]"))
        m_subState = SubOtherList;
    else if (Has(t, "[y]") || Has(t, "[a,A]") || Has(t, "[s]"))
        m_subState = SubBoardList;
    else if (Has(t, "[Ctrl-P]") || Has(t, "[TAB]") || Has(t, "[d,D]") ||
             Has(t, "\xCA\xAE\xB4\xF3"))  // "十大"
        m_subState = SubBoardArticles;
    else if (
        Has(t, "F \xBC\xC4\xBB\xD8\xD7\xD4\xBC\xBA\xB5\xC4\xD0\xC5\xCF\xE4")  // "F 寄回自己的信箱"
        || Has(t, "F \xBC\xC4\xBB\xD8\xD0\xC5\xCF\xE4")                       // "F 寄回信箱"
        || ShowsDigestKeyHelp(ReadRow(last).View()))
        m_subState = SubDigest;
    else
        m_subState = SubOtherList;
    if (cr != last) return cc < 10 ? PageList : 0;
    return cc > m_cols / 2 || onEndLine ? PageList : 0;
}

bool CViewSTatus::IsPromptLine() const {
    const int cr = CursorRow();
    const int last = LastRow();
    const Row row = ReadRow(cr);
    const std::string_view t = row.View();
    if (cr == last && !HasExact(t, "<Space>") && !HasExact(t, "%)")) {
        if (HasExact(t, "..") || (HasColon(t) && !HasExact(t, "(R)") && !HasExact(t, ":)")) ||
            HasExact(t, "[Y]") || HasExact(t, "[N]") || HasExact(t, "[Q]") || HasExact(t, "[P]") ||
            HasExact(t, "\xA1\xF4"
                        "Enter"
                        "\xA1\xF4"))  // "◆Enter◆"
            return true;
    }
    if (cr == m_rows - 2 &&
        ((HasExact(t, "1-9") && HasExact(t, "X=")) || (HasExact(t, "1") && HasExact(t, "]:"))))
        return true;
    if (cr == 7 && (m_siteKind == SiteYTHT || m_siteKind == SiteLILY) && HasExact(t, "[4]") &&
        m_emu->IsRowBlank(last))
        return true;
    if (cr == 8 && m_siteKind == SiteFireBird && HasExact(t, "[5]") && m_emu->IsRowBlank(last))
        return true;
    const Row r0 = cr == 0 ? row : ReadRow(0);
    if (HasExact(r0.View(), "----====") && HasExact(r0.View(), "====----")) {
        const Row rl = ReadRow(last);
        const std::string_view l = rl.View();
        return HasExact(l, "<H>") || (HasExact(l, "1") && HasExact(l, "0"));
    }
    return false;
}

int CViewSTatus::GetArticleState() {
    if (CursorRow() < 6) return 0;
    const Row rl = ReadRow(LastRow());
    const std::string_view t = rl.View();
    if (m_siteKind == SiteMaple) {
        if (Has(t, "%)")) return PageArticle;
        if (ShowsClassicPager()) return PageArticle;
        if (Has(t, "[=[]<>]")) {
            m_subState = SubEndPager;
            return PageArticleEnd;
        }
        if (Has(t, kReadDigest)) {
            m_subState = SubEndDigest;
            return PageArticleEnd;
        }
        // The pager's command line at the end offers the thread keys, the cursor after it.
        if (CursorRow() == LastRow() && ShowsThreadKeys(t)) {
            m_subState = SubEndPager;
            return PageArticleEnd;
        }
        return 0;
    }
    if (Has(t, "100%)") || (Has(t, ":)") && Has(t, "/ ?") && Has(t, "s w"))) {
        m_subState = SubLastPage;
        return PageArticle;
    }
    if (Has(t, "%)")) return PageArticle;
    if (Has(t, "Q,") && Has(t, "U,") && Has(t, "<Enter>,<Space>,")) {
        m_subState = SubEndDigest;
        return PageArticleEnd;
    }
    if (Has(t, "<Space>,") || Has(t, "^R") || Has(t, "x p")) {
        m_subState = SubEndPager;
        return PageArticleEnd;
    }
    return 0;
}

bool CViewSTatus::IsEditorPage() const {
    const int last = LastRow();
    if (IsBarRow(2) || m_emu->IsRowBlank(last)) return false;
    const Row rl = ReadRow(last);
    const std::string_view t = rl.View();
    if (m_siteKind == SiteMaple)
        return (Has(t, "^G") && Has(t, "(^X") && Has(t, "^Q)")) || ShowsEditorStatus(t);
    return Has(t, "Ctrl") && Has(t, "Q") && CountGbkChar(t, '[') >= 2;
}

bool CViewSTatus::IsChatRoom() const {
    const int cr = CursorRow();
    if (cr < 21) return false;
    const ScreenRowView r1 = m_emu->RowCells(1);
    const ScreenRowView above = m_emu->RowCells(cr - 1);
    for (int c = 0; c < 78; ++c)
        if (r1[c].Char() != above[c].Char()) return false;
    for (int r = 2; r <= m_rows - 3; ++r) {
        const Row row = ReadRow(r);
        const std::size_t pos = FindGbk("\xA1\xFA", row.View(), true);  // "→"
        if (pos >= 1 && pos <= 4) return true;
    }
    return false;
}

bool CViewSTatus::IsTalkPage() const {
    const ScreenRowView row = m_emu->RowCells(11);
    int spaces = 0;
    for (int c = 0; c < m_cols; ++c) {
        if (row[c].Colours() != 15 && row[c].Colours() != 7) return false;
        spaces += row[c].Char() == ' ';
    }
    const int cr = CursorRow();
    const int last = LastRow();
    if (spaces < 6 || spaces > 10 || cr == 11 || cr == last) return false;
    if (IsBarRow(last)) return true;
    const ScreenRowView lastCells = m_emu->RowCells(last);
    for (int c = 0; c < m_cols; ++c)
        if (lastCells[c].Char() != ' ') return false;
    return true;
}

int CViewSTatus::GetMapleListKind() {
    const Row rl = ReadRow(LastRow());
    const std::string_view t = rl.View();
    if (CountGbkChar(t, '(') < 3) return 0;
    if (Has(t, "(v/V)") || Has(t, "(0~9)"))
        m_subState = SubBoardList;
    else if (Has(t, "(=[]<>)") || Has(t, "[g]"))
        m_subState = SubBoardArticles;
    else if (Has(t, "(enter/") || ShowsManagersDigestKeys(t) || Has(t, kReadDigest))
        m_subState = SubDigest;
    else if (ShowsThreadKeys(t))
        m_subState = SubBoardArticles;
    else if (Has(t, "(TAB/f)"))
        m_subState = SubOtherList;
    return PageList;
}

// Some Maple sites draw their lists the FireBird way: bars on rows 0 and 2, the key help on row 1
// and nothing on the last row. The generic list test reads them.
bool CViewSTatus::ShowsBarredListLayout() {
    if (IsBarRow(2) && IsListPage() == PageList) return true;
    m_subState = SubNone;
    return false;
}

// The cursor stands on a list's mark, ">" before an entry number (a list with no key help at
// all, as the class root of a PttBBS site).
bool CViewSTatus::CursorOnNumberedEntry() const {
    const Row row = ReadRow(CursorRow());
    const std::string_view t = row.View();
    const std::size_t cc = std::size_t(std::max(CursorCol(), 0));
    const auto isMark = [&](std::size_t at) { return at < t.size() && t[at] == '>'; };
    std::size_t mark = cc;
    if (!isMark(mark)) {
        if (cc == 0 || !isMark(cc - 1)) return false;
        mark = cc - 1;
    }
    std::size_t p = mark + 1;
    while (p < t.size() && t[p] == ' ') ++p;
    return SkipDigits(t, p) > p;
}

bool CViewSTatus::IsMapleMenu() const {
    const Row rl = ReadRow(LastRow());
    const std::string_view t = rl.View();
    if (CountGbkChar(t, '[') >= 2 && CountGbkChar(t, ':') >= 1 && CountGbkChar(t, '/') >= 1)
        return true;
    return m_emu->IsRowBlank(1) && m_emu->IsRowBlank(m_rows - 2);
}

int CViewSTatus::CheckNewMail() {
    m_newMail = 0;
    if (!m_emu) return 0;
    const Row r0 = ReadRow(0);
    const char* mark = m_siteKind == SiteMaple
                           ? "\xD3\xCA\xB2\xEE\xC0\xB4\xB0\xB4\xC1\xE5\xC1\xCB"  // "邮差来按铃了"
                           : "[\xC4\xFA\xD3\xD0\xD0\xC5\xBC\xFE";                // "[您有信件"
    const std::size_t pos = FindGbk(mark, r0.View(), true);
    if (pos != 0 && m_emu->RowCells(0)[pos - 1].Blink() == 1) m_newMail = 1;
    return m_newMail;
}

// ---- article pages -------------------------------------------------------------------------

void CViewSTatus::Snapshot(bool clear) {
    if (!m_snapshot || !m_emu) return;
    for (int i = 0; i < m_rows; ++i) {
        if (i == m_rows - 2) continue;
        if (clear) {
            Slot(i)[0] = '\0';
        } else {
            const Row row = ReadRow(i);
            const int n = std::min(row.length, kSlotSize - 1);
            std::memcpy(Slot(i), row.text, std::size_t(n));
            Slot(i)[n] = '\0';
        }
    }
}

bool CViewSTatus::ShowsClassicPager() const {
    if (!m_emu) return false;
    // Only its ASCII is matched: the words around it come simplified, traditional or as BIG5
    // bytes by the site's display conversion.
    const Row rl = ReadRow(LastRow());
    const std::string_view t = rl.View();
    return HasExact(t, " P.") && HasExact(t, "[PgUp][PgDn][Home][End]") && HasExact(t, "/q)");
}

int CViewSTatus::ClassicPagerPage() const {
    if (!ShowsClassicPager()) return 0;
    const Row rl = ReadRow(LastRow());
    const std::string_view t = rl.View();
    const std::size_t at = t.find(" P.");
    int page = 0;
    for (std::size_t i = at + 3; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]));
         ++i)
        page = std::min(page * 10 + (t[i] - '0'), 99999);
    return page;
}

bool CViewSTatus::ShowsArticleHeader() const {
    if (!m_emu) return false;
    const Row r0 = ReadRow(0);
    const Row r1 = ReadRow(1);
    const Row r2 = ReadRow(2);
    const auto begins = [](const Row& r, std::string_view prefix) {
        return r.View().substr(0, prefix.size()) == prefix;
    };
    return m_siteKind == SiteMaple
               ? begins(r0, " \xD7\xF7\xD5\xDF  ") &&
                     begins(r1, " \xB1\xEA\xCC\xE2  ")     // " 作者  ", " 标题  "
                     && begins(r2, " \xCA\xB1\xBC\xE4  ")  // " 时间  "
               : (begins(r0, "\xB7\xA2\xD0\xC5\xC8\xCB: ") ||
                  begins(r0, "\xBC\xC4\xD0\xC5\xC8\xCB: "))  // "发信人: ", "寄信人: "
                     && begins(r1, "\xB1\xEA  \xCC\xE2: ") &&
                     begins(r2, "\xB7\xA2\xD0\xC5\xD5\xBE: ");  // "标  题: ", "发信站: "
}

bool CViewSTatus::SameAsSlot(const Row& row, int slot) const {
    return Slot(slot)[0] != '\0' && std::strlen(Slot(slot)) == std::size_t(row.length) &&
           std::memcmp(Slot(slot), row.text, std::size_t(row.length)) == 0;
}

// The smallest offset d from `from` on such that rows 0.. of the screen are the snapshot's rows
// d.. in their order, up to its last stored body row; -1 when there is none.
int CViewSTatus::SnapshotShift(int from) const {
    if (!m_snapshot) return -1;
    const int last = m_rows - 3;
    const Row r0 = ReadRow(0);
    for (int d = from; d <= last; ++d) {
        if (!SameAsSlot(r0, d)) continue;
        bool all = true;
        for (int j = d + 1; j <= last && all; ++j) all = SameAsSlot(ReadRow(j - d), j);
        if (all) return d;
    }
    return -1;
}

// A pager that scrolls an article's last page by fewer rows than a page leaves the rows of the
// page before at the top: right after the first page, a row of the article's header, which
// stands out from the blank row under it as a list's title bar does. Such a screen is the
// article page of the snapshot moved up, and its pager line tells what it is.
bool CViewSTatus::ScrolledUpFromSnapshot() const { return SnapshotShift(1) > 0; }

int CViewSTatus::CountScrolledLines() {
    if (m_state == PageArticleEnd && m_prevState == PageArticle && m_prevSubState == SubLastPage)
        return m_rows;
    if (ShowsArticleHeader()) {
        Snapshot(true);
        return 0;
    }
    const int found = SnapshotShift(0);
    Snapshot(true);
    if (found < 0) return 0;
    const int n = m_rows - 3 - found + 1;
    if (n != 0 && n < m_rows - 2 && m_options.readflag) SetMark(n + 1);
    return n;
}
