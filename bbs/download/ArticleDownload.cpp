#include "bbs/download/ArticleDownload.h"

#include "bbs/download/AutoRun.h"
#include "bbs/download/DownloadSession.h"
#include "session/page/ViewStatus.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "session/emu/AnsiEmulator.h"
#include "session/view/AnsiCopy.h"
#include "session/core/TextHelpers.h"

#include <cstdio>
#include <filesystem>

std::int64_t CArticleDownload::s_pageModeBytes = -1;
std::int64_t CArticleDownload::s_lineModeBytes = -1;

std::string ArticleFileName(std::string_view title) {
    if (title.empty()) return "\xCE\xDE\xB1\xEA\xCC\xE2";  // "无标题"
    std::string name(title);
    const auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (isLead(static_cast<unsigned char>(name[i])) && i + 1 < name.size()) {
            ++i;  // a GBK pair is one character, whatever its trail byte
            continue;
        }
        if (std::string_view("<>|:*?/\\\"").find(name[i]) != std::string_view::npos) name[i] = '-';
    }
    return name;
}

CArticleDownload::CArticleDownload(IDownloadSession* session, std::string programDir)
    : m_view(session), m_programDir(std::move(programDir)) {}

void CArticleDownload::SendKey(std::string_view keys) {
    m_turned = false;
    m_view->ReplyPending() = 1;
    m_view->SendKeys(keys);
}

void CArticleDownload::Start() {
    m_html = std::make_unique<CHTMLConvert>(m_view);
    m_html->Begin(m_programDir, m_view->HostName(), m_view->SiteName(), {}, true);
    m_lastTicks = CAutoRun::Now();
    m_done = false;
    m_firstCopy = true;
    m_firstPage = true;
    m_pageKeySent = false;
    m_pageRows.Clear();
    m_heldRow.clear();
    m_plainText.clear();
    m_ansiText.clear();
    m_rewinding = false;
    m_reopening = false;
    if (m_hooks.textChanged) m_hooks.textChanged();
    if (m_view->IsLive()) {
        if (m_view->EffectiveState() == PageList)
            SendKey("r");
        else
            GoToArticleStart();
    }
    m_title.clear();
}

// A user asking for the article wants all of it, wherever its pager stands. A page past the
// first goes back to the top with the Home key, which the pager of every kind takes; the
// pager's end line has left the pager, so the article is left and opened again from the list.
// Only a page that shows the article's header is known to be its first.
void CArticleDownload::GoToArticleStart() {
    if (m_view->Status().ShowsArticleHeader()) return;
    const int state = m_view->EffectiveState();
    if (state == PageArticle) {
        m_rewinding = true;
        SendKey("\x1b[1~");
    } else if (state == PageArticleEnd && m_view->Status().m_subState == SubEndPager) {
        m_reopening = true;
        SendKey("q");
    }
}

bool CArticleDownload::Tick() {
    if (m_done) return false;
    // Offline, no reply comes and no page turns: the download ends with what it has copied.
    if (!m_view->IsLive()) {
        m_view->ForgetPendingReply();
        if (m_hooks.connectionLost) m_hooks.connectionLost();
        Finish();
        return false;
    }
    m_stillPager.Note(*m_view);
    // A first page without a header stays as it is under the Home key, and may not be drawn
    // again: it is taken as it stands.
    if (m_rewinding && m_view->ReplyPending() && CAutoRun::Now() - m_lastTicks > kStallMs)
        m_view->ReplyPending() = 0;
    if (!m_view->ReplyPending() && m_view->ReceiveIdle()) {
        if (m_reopening && m_view->EffectiveState() == PageList) {
            m_reopening = false;
            SendKey("r");
        } else if (m_lineByLine)
            CopyLine();
        else
            CopyPage();
    }
    return true;
}

void CArticleDownload::NoteChunk() {
    if (m_view->Status().m_pageTurned) m_turned = true;
}

bool CArticleDownload::PageTurned() const { return m_turned || m_view->Status().m_pageTurned; }

std::string CArticleDownload::CopyRows(int first, int last) const {
    return AnsiCopyText(m_view->Emulator(), TermRect{0, first, CScreenLine::kCells, last}, false,
                        false, m_view->CopyOptions());
}

bool CArticleDownload::StalledSinceLastCopy(std::int64_t& remembered) const {
    const std::int64_t total = m_view->BytesReceived();
    if (total == remembered && CAutoRun::Now() - m_lastTicks < kStallMs) return true;
    remembered = total;
    return false;
}

void CArticleDownload::AddCopied(const std::string& rows) {
    if (m_title.empty()) {
        m_title = m_view->Emulator().GetArticleTitle();
        TrimRightInPlace(m_title);
    }
    m_plainText += StripAnsi(rows) + "\r\n";
    m_ansiText += rows + "\r\n";
    if (m_hooks.textChanged) m_hooks.textChanged();
    m_lastTicks = CAutoRun::Now();
    if (m_ansiText.size() > s_maxTextBytes && !m_done) {
        SendKey("q");
        Finish();
        if (m_hooks.tooLong) m_hooks.tooLong();
    }
}

void CArticleDownload::Finish() {
    m_done = true;
    if (m_hooks.finished) m_hooks.finished();
}

void CArticleDownload::AskWhetherToStop() {
    if (CAutoRun::Now() - m_lastTicks <= kStallMs || m_done) return;
    m_lastTicks = CAutoRun::Now();
    if (m_asking) return;
    m_asking = true;
    const bool stop = m_hooks.askStop && m_hooks.askStop();
    m_asking = false;
    if (stop) {
        SendKey("q");
        Finish();
    } else {
        m_lastTicks = CAutoRun::Now();
    }
}

void CArticleDownload::CopyPage() {
    const int state = m_view->EffectiveState();
    using Move = CCopiedPageRows::PagerMove;
    const Move move = m_pageKeySent ? m_pageRows.MoveAfterKey(*m_view) : Move::None;
    if (move == Move::ScrolledToEnd) return TakeLastPage();
    if (move == Move::LeftArticle) return TakeHeldRow(state);
    if (state == PageList || !PageTurned()) {
        // A page that never comes is said, not waited for in silence.
        if (PagerStoodStill(state))
            TakeLastPage();
        else
            AskWhetherToStop();
        return;
    }
    const int p = m_view->Status().GetReadPercent();
    if (p < 0 || p > 100) return;
    if (StalledSinceLastCopy(s_pageModeBytes)) return;
    if (p > 0 && m_hooks.progress) m_hooks.progress(p);
    m_rewinding = false;
    if (m_firstCopy) {
        m_firstCopy = false;
        m_plainText.clear();
        m_ansiText.clear();
    }
    const int h = m_view->TermHeight();
    std::string rows;
    // A pager page that reaches 100 % is the article's last page even where the end line comes
    // only after another key: it is copied as the end page, so that its bottom row is kept and
    // the rows it repeats from the page before are not copied twice.
    const bool lastPage =
        state == PageArticleEnd || state == PagePrompt || (state == PageArticle && p == 100);
    if (lastPage) {
        const int top = m_firstPage ? 0 : m_view->Status().m_scrolledLines;
        rows = CopyRows(top, h - 2);
        // The same rows as the text, the bottom one above the pager included: an article that
        // fills the screen exactly ends on that row.
        if (m_withHtml) m_html->AppendRows(top, h - 2);
        SendKey("q");
        Finish();
    } else if (state == PageArticle) {
        rows = CopyRows(0, h - 3);
        m_pageRows.Keep(*m_view);
        m_heldRow = CopyRows(h - 2, h - 2);
        if (m_withHtml) m_html->AppendScreen(false);
        SendKey(" ");
        m_pageKeySent = true;
        m_lastTicks = CAutoRun::Now();
        m_firstPage = false;
    } else {
        AskWhetherToStop();
        return;
    }
    AddCopied(rows);
}

// The classic pager went on from the page copied last to the next article, or back to the
// list: that page was the article's last, and its row above the pager line is all it still
// gives. The reader of the next article is left for the list.
void CArticleDownload::TakeHeldRow(int state) {
    if (m_withHtml) m_html->AppendHeldRow();
    if (state == PageArticle) SendKey("q");
    Finish();
    AddCopied(m_heldRow);
}

bool CArticleDownload::PagerStoodStill(int state) const {
    return state == PageArticle && m_pageKeySent && m_stillPager.StoodStill(*m_view);
}

// The pager stays on its page number: the last page was copied as a middle one, all but the
// row above the pager line, or the pager scrolled it back to end on the article's last line,
// under the same number, so that its leading rows repeat the page copied before.
void CArticleDownload::TakeLastPage() {
    const int h = m_view->TermHeight();
    const int top = m_pageRows.RepeatedAtTop(m_view->Emulator());
    const std::string rows = CopyRows(top, h - 2);
    if (m_withHtml) m_html->AppendRows(top, h - 2);
    SendKey("q");
    Finish();
    AddCopied(rows);
}

void CArticleDownload::CopyLine() {
    const int state = m_view->EffectiveState();
    if (state == PageList) return;
    if (StalledSinceLastCopy(s_lineModeBytes)) return;
    const int h = m_view->TermHeight();
    if (state == PageArticle || state == PageArticleEnd || state == PagePrompt) {
        const int p = m_view->Status().GetReadPercent();
        if (p != 0 && m_hooks.progress) m_hooks.progress(p);
        std::string rows;
        m_rewinding = false;
        if (m_firstPage) {
            rows = CopyRows(0, h - 2);
            m_html->AppendRows(0, h - 2);
        } else {
            rows = CopyRows(h - 2, h - 2);
            m_html->AppendRows(h - 2, -1);
        }
        m_firstPage = false;
        if (state == PageArticle) {
            SendKey("\x1b[B");
        } else {
            SendKey("q");
            Finish();
        }
        AddCopied(rows);
    } else if (CAutoRun::Now() - m_lastTicks > kStallMs && !m_done) {
        SendKey("\x1b[B");
    }
    m_lastTicks = CAutoRun::Now();
}

bool CArticleDownload::StartNeighbour(bool next) {
    const int state = m_view->EffectiveState();
    if (m_view->ReplyPending() || state == PageArticle || state == PageArticleEnd ||
        state == PagePrompt)
        return false;
    SendKey(next ? "j" : "k");
    Start();
    return true;
}

namespace {

// The temporary page holds one article; anything larger is not what this download wrote.
constexpr std::size_t kMaxSavedPageBytes = 256u << 20;

std::string LowerExt(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

}  // namespace

std::string CArticleDownload::Save(const std::string& path, std::string& savedExt) const {
    const std::string ext = LowerExt(path);
    const char* const failed =
        "\xB1\xA3\xB4\xE6\xCE\xC4\xBC\xFE\xCA\xA7\xB0\xDC!";  // "保存文件失败!"
    if (ext == "vxt") {
        savedExt = "vxt";
        return WriteFileWhole(path, m_ansiText) ? std::string() : failed;
    }
    if (ext == "htm" || ext == "html") {
        savedExt = "htm";
        if (!m_withHtml || !m_html)
            return "\xB6\xD4\xB2\xBB\xC6\xF0\xA3\xAChtml\xC3\xBB\xD3\xD0\xB1\xBB\xCF\xC2\xD4\xD8"
                   "\xA1\xA3"
                   "\xCE\xDE\xB7\xA8\xB1\xA3\xB4\xE6:(";  // "对不起，html没有被下载。无法保存:("
        std::string page;
        return ReadRegularFile(m_html->GetPath(), page, kMaxSavedPageBytes) &&
                       WriteFileWhole(path, page)
                   ? std::string()
                   : failed;
    }
    savedExt = "txt";
    return WriteFileWhole(path, m_plainText) ? std::string() : failed;
}
