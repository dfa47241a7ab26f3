#include "bbs/download/ListDownload.h"

#include "bbs/download/DownloadSession.h"
#include "session/page/EntryParsers.h"
#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"
#include "session/core/ByteOrder.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int kResumeIncompleteText = 61469;  // "断点文件不完整"
constexpr int kResumeNoIndexText = 61470;     // "断点文件没有索引页面"

const char* const kIndexTitle =
    "\xCC\xD6\xC2\xDB\xC7\xF8\xCE\xC4\xD5\xC2\xC1\xD0\xB1\xED";  // "讨论区文章列表"

void PutText(std::uint8_t* out, const char* text, std::size_t size) {
    std::memset(out, 0, size);
    std::memcpy(out, text, std::min(std::strlen(text), size - 1));
}

void GetText(char* out, const std::uint8_t* in, std::size_t size) {
    std::memcpy(out, in, size);
    out[size - 1] = '\0';
}

std::uint8_t Clamp(std::uint8_t v, std::uint8_t max) { return v > max ? max : v; }

}  // namespace

std::string DownloadFolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    if (cut == std::string::npos || cut == 0) return {};
    return path.substr(0, cut + 1);
}

// ---- criteria and record -------------------------------------------------------------------

void ListCriteria::ToBytes(std::uint8_t* out) const {
    std::memset(out, 0, kSize);
    PutU32(out + kOffStart, std::uint32_t(startNumber));
    PutU32(out + kOffEnd, std::uint32_t(endNumber));
    out[kOffMark] = std::uint8_t(mark);
    PutText(out + kOffAuthor, author, kAuthorSize);
    PutText(out + kOffKeyword1, keyword1, kKeywordSize);
    PutText(out + kOffKeyword2, keyword2, kKeywordSize);
    PutU32(out + kOffAndOr, std::uint32_t(andOr));
    out[kOffStartMonth] = startMonth;
    out[kOffStartDay] = startDay;
    out[kOffEndMonth] = endMonth;
    out[kOffEndDay] = endDay;
    PutU32(out + kOffFirst, std::uint32_t(firstNumber));
}

void ListCriteria::FromBytes(const std::uint8_t* in) {
    startNumber = std::max<std::int32_t>(0, std::int32_t(GetU32(in + kOffStart)));
    endNumber = std::max<std::int32_t>(0, std::int32_t(GetU32(in + kOffEnd)));
    mark = in[kOffMark] ? char(in[kOffMark]) : ' ';
    GetText(author, in + kOffAuthor, kAuthorSize);
    GetText(keyword1, in + kOffKeyword1, kKeywordSize);
    GetText(keyword2, in + kOffKeyword2, kKeywordSize);
    andOr = std::clamp<std::int32_t>(std::int32_t(GetU32(in + kOffAndOr)), -1, 1);
    startMonth = Clamp(in[kOffStartMonth], 11);
    startDay = Clamp(in[kOffStartDay], 30);
    endMonth = Clamp(in[kOffEndMonth], 11);
    endDay = Clamp(in[kOffEndDay], 30);
    firstNumber = std::max<std::int32_t>(1, std::int32_t(GetU32(in + kOffFirst)));
}

bool ListCriteria::Passes(const ArticleListEntry& e) const {
    const int month = e.month - 1, day = e.day - 1;
    if (startNumber != 0 && e.number < startNumber) return false;
    if (month < startMonth || (month == startMonth && day < startDay)) return false;
    if ((endMonth != 0 && month > endMonth) || (month == endMonth && day > endDay)) return false;
    if (mark != ' ' && e.mark != mark && e.mark != (mark ^ 32)) return false;
    if (author[0] && strcasecmp(author, e.author) != 0) return false;
    const auto has = [&e](const char* k) { return FindNoCase(k, e.title) != 0; };
    if (andOr == 0) return (!keyword1[0] || has(keyword1)) && (!keyword2[0] || has(keyword2));
    return !keyword1[0] || has(keyword1) || (keyword2[0] && has(keyword2));
}

std::string ListResumeRecord::ToBytes() const {
    std::string bytes(kSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    criteria.ToBytes(p);
    PutU32(p + kOffEndOffset, indexEndOffset);
    // The record is GBK text, its paths too; the file system's names are UTF-8.
    PutText(p + kOffIndexPath, Utf8ToGbk(indexPath).c_str(), kPathSize);
    PutText(p + kOffPreviousPath, Utf8ToGbk(previousPath).c_str(), kPathSize);
    PutU32(p + kOffPreviousEnd, previousEnd);
    PutU32(p + kOffPreviousRow, previousRow);
    PutText(p + kOffPreviousName, previousName.c_str(), kNameSize);
    return bytes;
}

bool ListResumeRecord::FromBytes(const std::string& bytes, std::string& error) {
    if (bytes.size() != kSize && bytes.size() != kBaseSize) {
        error = LoadLangString(kResumeIncompleteText);
        return false;
    }
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    criteria.FromBytes(p);
    indexEndOffset = GetU32(p + kOffEndOffset);
    char path[kPathSize];
    GetText(path, p + kOffIndexPath, kPathSize);
    indexPath = GbkToUtf8(path);
    if (indexPath.empty()) {
        error = LoadLangString(kResumeNoIndexText);
        return false;
    }
    previousPath.clear();
    previousName.clear();
    previousEnd = previousRow = 0;
    if (bytes.size() == kSize) {
        GetText(path, p + kOffPreviousPath, kPathSize);
        previousPath = GbkToUtf8(path);
        previousEnd = GetU32(p + kOffPreviousEnd);
        previousRow = GetU32(p + kOffPreviousRow);
        GetText(path, p + kOffPreviousName, kNameSize);
        previousName = path;
    }
    return true;
}

// ---- the walk ------------------------------------------------------------------------------

CListDownload::CListDownload(IDownloadSession* session) : m_view(session) {
    m_run.SetView(session);
    m_detour.Attach(m_run);
    m_detour.m_onOtherPage = [this] { RetakeArticleOpenedUnderMessage(); };
    m_detour.m_onGone = [this](int step) { return RetakeCoveredArticle(step); };
}

std::string CListDownload::NameOf(const CHTMLConvert* page) const {
    if (!page) return {};
    const std::string path = page->GetPath();
    return path.compare(0, m_folder.size(), m_folder) == 0 ? path.substr(m_folder.size()) : path;
}

bool CListDownload::CreateIndex() {
    m_index = std::make_unique<CHTMLConvert>(m_view);
    if (!m_index->Begin(m_destination, m_view->HostName(), m_view->SiteName(), kIndexTitle, false))
        return false;
    m_folder = DownloadFolderOf(m_destination);
    if (m_folder.empty()) return false;
    m_index->AppendText(HtmlFragments::kListParagraphOpen);
    return true;
}

void CListDownload::SendStartKeys() {
    if (m_criteria.firstNumber < 1) m_criteria.firstNumber = 1;
    if (m_criteria.startNumber == 0) m_criteria.startNumber = 1;
    m_startJump = true;
    m_pagedFrom = 0;
    m_run.Run(std::to_string(m_criteria.startNumber) + "\n", PageList, kStepFindNext);
}

// The keys that go to the start number left a line on the bottom row, with the cursor on it,
// that still holds the number, and the host has been quiet a while: a "go to" that did not
// take it.
bool CListDownload::StartPromptLeftUp() const {
    CAnsiEmulator& emu = m_view->Emulator();
    const int bottom = m_view->TermHeight() - 1;
    return !m_view->AwaitingData() && m_view->ReceiveIdle() && m_run.QuietMs() >= kPageSettleMs &&
           m_view->EffectiveState() != PageList && emu.CursorRow() == bottom &&
           emu.GetRowText(bottom).find(std::to_string(m_criteria.startNumber)) != std::string::npos;
}

// KBS rings and keeps its "go to" prompt up, the number in it, when no article has that number:
// the start lies past the last article, and no article is left to take. The run ends at once.
// The number is taken back, which closes the prompt, and the list is drawn again; Enter would
// read the article under the cursor.
void CListDownload::ClosePastTheEndPrompt() {
    m_startJump = false;
    const std::string digits = std::to_string(m_criteria.startNumber);
    m_view->SendKeys(std::string(digits.size(), '\b') + "\f");
    EndList();
}

bool CListDownload::Start(const std::string& destination) {
    m_destination = destination;
    if (!CreateIndex()) return false;
    m_criteria.firstNumber = m_criteria.startNumber > 0 ? m_criteria.startNumber : 1;
    SendStartKeys();
    return true;
}

std::string CListDownload::Resume(const std::string& recordBytes) {
    ListResumeRecord record;
    std::string error;
    if (!record.FromBytes(recordBytes, error)) return error;
    m_criteria = record.criteria;
    if (!m_index) m_index = std::make_unique<CHTMLConvert>(m_view);
    if (!m_index->Reopen(record.indexPath, record.indexEndOffset, m_view))
        return LoadLangString(kCannotOpenPageText);
    m_destination = record.indexPath;
    m_folder = DownloadFolderOf(m_destination);
    if (m_folder.empty()) return LoadLangString(kCannotOpenTargetText);
    ReopenPrevious(record);
    SendStartKeys();
    return {};
}

// The page written last before the cancel gets its navigation once the next one is taken, as
// in a run that was never cancelled. A page that is gone, or lies outside the index's folder
// (where a run writes every page), simply stays without it.
void CListDownload::ReopenPrevious(const ListResumeRecord& record) {
    m_previous.reset();
    m_previousName = record.previousName;
    if (record.previousPath.empty() || DownloadFolderOf(record.previousPath) != m_folder) return;
    auto page = std::make_unique<CHTMLConvert>(m_view);
    if (!page->Reopen(record.previousPath, record.previousEnd, m_view)) return;
    m_previous = std::move(page);
    m_previousNavStart = record.previousEnd;
    m_previousRow = std::min(record.previousRow, record.indexEndOffset);
}

// The article under way is not done: the record starts it again from its head, with its row
// in the index taken back, and the page before it waits for its navigation again.
std::string CListDownload::ResumeBytes() const {
    ListResumeRecord record;
    record.criteria = m_criteria;
    record.indexEndOffset = m_index ? (m_current ? m_currentRow : m_index->GetEndOffset()) : 0;
    record.indexPath = m_destination;
    if (m_previous) {
        record.previousPath = m_previous->GetPath();
        record.previousEnd = m_previousNavStart;
        record.previousRow = m_previousRow;
        record.previousName = m_previousName;
    }
    return record.ToBytes();
}

void CListDownload::Tick() {
    constexpr int kStepsPerLook = 8;
    for (int i = 0; i < kStepsPerLook && TickOnce(); ++i) {}
}

// One look; true when a step ran that only re-armed, so that the next may run at once.
bool CListDownload::TickOnce() {
    // Offline, nothing the run waits for comes: it ends with its pages closed, and no record
    // is offered (the article under way would read as done).
    if (!m_view->IsLive()) {
        m_view->ForgetPendingReply();
        if (m_hooks.connectionLost) m_hooks.connectionLost();
        EndList();
        return false;
    }
    if (!m_busy && m_detour.Holds()) return false;
    if (!m_busy && m_run.m_currentStep == kStepArticlePage && m_current) {
        using Move = CCopiedPageRows::PagerMove;
        const Move move = m_current->PageRows().MoveAfterKey(*m_view);
        if (move != Move::None) {
            LeaveArticle(move == Move::LeftArticle);
            return m_run.RearmedOnly();
        }
    }
    m_stillPager.Note(*m_view);
    const int result = m_run.Tick(m_busy);
    if (!m_busy && m_startJump && StartPromptLeftUp()) {
        ClosePastTheEndPrompt();
    } else if (result == AutoRunBusy && !m_busy && m_run.m_currentStep == kStepArticlePage &&
               m_stillPager.StoodStill(*m_view)) {
        LeaveArticle(false);
    } else if (result == AutoRunReached) {
        m_dispatched = true;
        if (m_run.m_currentStep == kStepFindNext)
            FindNextArticle();
        else if (m_run.m_currentStep == kStepArticlePage)
            ArticlePage();
        return m_run.RearmedOnly() && m_index;
    } else if (result == AutoRunTimedOut) {
        OnTimeOut();
    }
    return false;
}

// A wait lasted too long. The walk's own steps are rescued through the stall choice; a wait of
// another step goes on. Either way the stalls are counted: a walk whose keys never again bring
// the page it waits for (a screen of another kind where its list should be) stops with a word.
void CListDownload::OnTimeOut() {
    const bool rescuable =
        m_run.m_currentStep == kStepFindNext || m_run.m_currentStep == kStepArticlePage;
    if (m_run.StallBoundReached() && GivesUpOnStalls(m_askDlg, rescuable)) return GiveUp();
    if (rescuable) return OnStall();
    m_run.RestartClock();
}

void CListDownload::GiveUp() {
    if (m_hooks.gaveUp) m_hooks.gaveUp();
    DropUnfinished();
    FinishList();
}

void CListDownload::OnStall() {
    ResolveStallChoice(m_run, m_askDlg, m_hooks.askStall, m_busy,
                       [this](int choice) { ApplyStallChoice(choice); });
}

void CListDownload::ApplyStallChoice(int choice) {
    if (choice == StallJudge) {
        switch (m_view->EffectiveState()) {
        case PageList: choice = StallIsList; break;
        case PageArticle:
            // The key that leaves an article opened under a message may itself have been taken
            // as the message's own: it goes again.
            if (m_leavingForRetake) {
                m_run.Run(RetakeLeaveKey(), PageList, kStepFindNext);
                return;
            }
            m_run.Rearm(kStepArticlePage);
            m_run.RestartClock();  // the next stall comes a whole wait later
            return;
        case PageArticleEnd: choice = StallArticleEnd; break;
        default:
            if (LeavesCoveredArticle()) return;
            m_run.Run("j", PageNone, kStepNone);
            return;
        }
    }
    switch (choice) {
    case StallArticleEnd: m_run.Run("\x1b[D", PageList, kStepFindNext); break;
    case StallInArticle: m_run.Run(" ", PageArticle, kStepArticlePage); break;
    case StallIsList: m_run.Run("\f", PageList, kStepFindNext); break;
    default: break;
    }
}

// A Maple host (PttBBS) leaves an instant message drawn over the screen's last row until it
// draws the screen again, so the page under it reads as no known page, and a key to move a
// pager could read on into the next article. An article's first page, told by its header, or
// an article a message came over while the walk read it, is left for the list (which draws
// itself anew), and the article is taken again from its head. Anything else is first asked to
// redraw itself, twice (a list does; a pager keeps the message), and left at the stall after
// that. The pager may let the first key after a reply go unanswered: then the next stall sends
// the key again.
bool CListDownload::LeavesCoveredArticle() {
    if (!m_current || m_view->SiteKind() != SiteMaple) return false;
    if (m_view->Status().ShowsArticleHeader() || m_coveredStalls >= 2 ||
        MessageCameDuringArticle()) {
        m_run.Run("q", PageList, kStepFindNext);
    } else {
        m_run.Run("\f", PageList, kStepFindNext);
    }
    ++m_coveredStalls;
    return true;
}

// A Maple host (PttBBS) takes the first key after an instant message as the message's own, so
// the number typed to open an article may have lost a digit ("11" opened article 1). An article
// that opened while a message was up is left for the list and taken again from its head. A list
// is not left that way (its leave key leaves the board): the wait for the article stalls, and
// the stall reads the list again.
void CListDownload::RetakeArticleOpenedUnderMessage() {
    if (!m_current || m_view->SiteKind() != SiteMaple) return;
    if (m_run.m_currentStep != kStepFindNext || m_run.m_nextStep != kStepArticlePage) return;
    const int state = m_view->EffectiveState();
    if (state != PageArticle && state != PageArticleEnd) return;
    m_leavingForRetake = true;
    m_run.Run("q", PageList, kStepFindNext);
}

// How many times one article is taken again for messages that came during it; past that it is
// kept as it came (a user who keeps sending messages must not hold the walk for ever).
constexpr int kMostRetakes = 3;

// A message over an article may come between a key and its answer, over rows the walk is
// copying, or where the pager is about to go on by itself: neither the page under it nor the
// rows taken so far can be trusted, wherever it landed. Once the message has gone, an article
// the walk was in is left for the list and taken again from its head (its start number moves
// on only once it is whole). A message that came before the article showed leaves the walk to
// the detour, which sends the keys again when they were lost.
bool CListDownload::RetakeCoveredArticle(int interruptedStep) {
    if (!m_current || interruptedStep != kStepArticlePage || m_retakes >= kMostRetakes)
        return false;
    const int state = m_view->EffectiveState();
    if (state == PageArticle || state == PageArticleEnd) {
        LeaveForRetake();
        return true;
    }
    if (state != PageList || !m_articleShown) return false;
    LeaveForRetake();  // the pager went back to the list by itself
    return true;
}

// A message came after the article was taken: what was copied of it may hold the message, or
// miss rows the message covered.
bool CListDownload::MessageCameDuringArticle() const {
    return m_current && m_retakes < kMostRetakes &&
           m_view->Status().m_captureCount != m_capturesAtTake;
}

// Back to the list, where the article is found again; the walk is out of the article, so
// nothing reads its pager any more.
void CListDownload::LeaveForRetake() {
    ++m_retakes;
    m_run.m_currentStep = kStepFindNext;
    if (m_view->EffectiveState() == PageList) return m_run.Rearm(kStepFindNext);
    m_leavingForRetake = true;
    m_run.Run(RetakeLeaveKey(), PageList, kStepFindNext);
}

// A Maple host may take a key of several bytes after a message only in part: its one-byte
// leave key goes there (again on a stall); elsewhere the key every walk leaves an article with.
const char* CListDownload::RetakeLeaveKey() const {
    return m_view->SiteKind() == SiteMaple ? "q" : "\x1b[D";
}

void CListDownload::FindNextArticle() {
    m_startJump = false;
    m_leavingForRetake = false;
    m_coveredStalls = 0;
    CAnsiEmulator& emu = m_view->Emulator();
    const int h = m_view->TermHeight();
    int cursor = -1;
    for (int row = 3; row <= h - 2 && cursor < 0; ++row)
        if (emu.GetRowText(row, 1) != " ") cursor = row;
    if (cursor < 0) return;
    // The whole page is read, not only from the cursor down: a page key moves some lists'
    // cursor a page on from where it stood (DreamBBS), past the rows the next page begins
    // with. The numbers tell which entries are done.
    const bool maple = m_view->SiteKind() == SiteMaple;
    int lastOnPage = 0;
    for (int row = 3; row <= h - 2; ++row) {
        std::string text = emu.GetRowText(row);
        TrimRightInPlace(text);
        if (text.size() < 5) {
            if (row <= cursor) continue;
            EndList();
            return;
        }
        ArticleListEntry entry;
        if (!(maple ? entry.ParseMaple(text) : entry.Parse(text))) continue;
        lastOnPage = entry.number;
        if (m_criteria.endNumber != 0 && m_criteria.endNumber < entry.number) {
            EndList();
            return;
        }
        if (!m_criteria.Passes(entry)) continue;
        m_pagedFrom = 0;
        TakeArticle(entry);
        return;
    }
    // A page key that leaves the list on the page it showed (PttBBS only redraws its cursor)
    // means the list has ended.
    if (lastOnPage != 0 && lastOnPage == m_pagedFrom) {
        EndList();
        return;
    }
    m_pagedFrom = lastOnPage;
    m_run.Run(" ", PageList, kStepFindNext);
}

void CListDownload::TakeArticle(const ArticleListEntry& entry) {
    const std::string path = m_folder + std::to_string(entry.number) + ".htm";
    if (m_current && m_currentNumber == entry.number) {
        // The article under way, taken again (the walk lost its place in it): its page starts
        // anew; its row and the navigation before it are written already.
        if (!m_current->Begin(path, m_view->HostName(), m_view->SiteName(), entry.title, false))
            return StopOnWriteFailure(*m_current);
        OpenArticle(entry.number);
        return;
    }
    m_currentNumber = entry.number;
    m_retakes = 0;
    m_current = std::make_unique<CHTMLConvert>(
        m_view);  // a leftover page (a stalled article) stays as it is
    m_currentRow = m_index->GetEndOffset();
    // The row in one write: a full disk never leaves half a table in the index.
    if (!m_index->AppendText(
            HtmlFragments::IndexTableStart(entry.number) +
            HtmlFragments::IndexRow(entry.number, entry.author,
                                    HtmlFragments::ListLink(entry.number, entry.title)) +
            HtmlFragments::kTableEnd)) {
        StopOnWriteFailure(*m_index);
        return;
    }
    if (!m_current->Begin(path, m_view->HostName(), m_view->SiteName(), entry.title, false)) {
        StopOnWriteFailure(*m_current);
        return;
    }
    if (!WriteNavBar(true)) {
        StopOnWriteFailure(*m_previous);
        return;
    }
    OpenArticle(entry.number);
    if (m_criteria.endNumber != 0 && m_hooks.totalProgress) {
        const int n = std::max(1, m_criteria.endNumber - m_criteria.firstNumber + 1);
        m_hooks.totalProgress((entry.number - m_criteria.firstNumber) * 100 / n);
    }
    if (m_hooks.currentNumber) m_hooks.currentNumber(entry.number);
}

void CListDownload::OpenArticle(int number) {
    m_capturesAtTake = m_view->Status().m_captureCount;
    m_articleShown = false;
    m_run.Run(std::to_string(number) + "\n\n", PageArticle, kStepArticlePage);
}

void CListDownload::ArticlePage() {
    m_articleShown = true;
    if (m_view->IsLive() && m_view->EffectiveState() == PageArticleEnd) {
        LeaveArticle(false);
        return;
    }
    const int p = m_view->Status().GetReadPercent();
    if (m_current) {
        if (!m_current->AppendScreen(false)) {
            StopOnWriteFailure(*m_current);
            return;
        }
        if (m_hooks.articleProgress) m_hooks.articleProgress(p);
    }
    if (p >= 0 && p <= 100) m_run.Run(" ", PageArticle, kStepArticlePage);
}

// The article's end: its last rows go to its page, and the walk goes back to the list. Those
// of its last screen that repeat the page before are left out: all but the row above the pager
// line where the classic pager stayed on its last page. Where the pager left the article by
// itself (for the next one, or for the list), that row is all that is left to take. An article
// a message came over is not done: it is taken again.
void CListDownload::LeaveArticle(bool pagerLeft) {
    if (MessageCameDuringArticle()) return LeaveForRetake();
    if (m_view->EffectiveState() == PageList)
        m_run.Rearm(kStepFindNext);
    else
        m_run.Run("\x1b[D", PageList, kStepFindNext);
    if (m_current) {
        if (!(pagerLeft ? m_current->AppendHeldRow() : m_current->AppendScreen(true))) {
            StopOnWriteFailure(*m_current);
            return;
        }
        m_criteria.startNumber = m_currentNumber + 1;  // done only now that it is whole
        m_previousName = NameOf(m_previous.get());
        m_previous = std::move(m_current);
        m_previousRow = m_currentRow;
        m_previousNavStart = m_previous->GetEndOffset();
    }
    if (m_hooks.articleProgress) m_hooks.articleProgress(0);
}

bool CListDownload::WriteNavBar(bool withNext) {
    if (!m_previous) return true;
    return m_previous->AppendText(
        HtmlFragments::NavBar({}, NameOf(m_index.get()), {}, m_previousName,
                              withNext ? NameOf(m_current.get()) : std::string()));
}

// The list or the range has ended: the last article gets its navigation, without a next link.
void CListDownload::EndList() {
    if (WriteNavBar(false))
        FinishList();
    else
        StopOnWriteFailure(*m_previous);
}

// A page could not be written whole: the run stops and says why.
void CListDownload::StopOnWriteFailure(const CHTMLConvert& failed) {
    TellWriteFailure(failed);
    DropUnfinished();
    FinishList();
}

// The article under way goes, and its row in the index with it; the article before it takes
// back its link to it and gets its navigation without one, or goes as well when even that
// cannot be written. Every page the index lists is then whole.
void CListDownload::DropUnfinished() {
    if (m_current) {
        m_current->Remove();
        m_current.reset();
        m_index->CutBack(m_currentRow);
        m_criteria.startNumber = m_currentNumber;  // not taken after all
    }
    if (m_previous && !(m_previous->CutBack(m_previousNavStart) && WriteNavBar(false))) {
        m_previous->Remove();
        m_previous.reset();
        m_index->CutBack(m_previousRow);
    }
}

void CListDownload::TellWriteFailure(const CHTMLConvert& failed) {
    if (m_toldWriteFailure) return;
    m_toldWriteFailure = true;
    if (m_hooks.writeFailed) m_hooks.writeFailed(failed.GetPath(), failed.WriteError());
}

void CListDownload::FinishList() {
    if (m_index && !m_index->AppendText(HtmlFragments::kListParagraphClose))
        TellWriteFailure(*m_index);
    m_current.reset();
    m_previous.reset();
    m_index.reset();
    if (m_hooks.finished) m_hooks.finished();
}
