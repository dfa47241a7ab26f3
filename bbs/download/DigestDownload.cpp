#include "bbs/download/DigestDownload.h"

#include "bbs/download/DownloadSession.h"
#include "bbs/download/ListDownload.h"
#include "session/page/ViewStatus.h"
#include "session/core/SiteRecord.h"
#include "session/emu/AnsiEmulator.h"
#include "session/core/ByteOrder.h"
#include "session/core/Charset.h"
#include "session/core/TextHelpers.h"
#include "session/core/StringIds.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <strings.h>

namespace {

constexpr int kResumeBrokenText = 61471;  // "断点文件损坏"

const char* const kUpWrap = "\x1b[A\f";  // up from entry 1 wraps to the last entry; redraw
const char* const kLeave = "\x1b[D";

void PutText(std::uint8_t* out, const std::string& text, std::size_t size) {
    std::memset(out, 0, size);
    std::memcpy(out, text.data(), std::min(text.size(), size - 1));
}

// A field's text, or false when it has no terminator.
bool GetText(const std::uint8_t* in, std::size_t size, std::string& out) {
    const void* nul = std::memchr(in, 0, size);
    if (!nul) return false;
    out.assign(reinterpret_cast<const char*>(in),
               std::size_t(static_cast<const std::uint8_t*>(nul) - in));
    return true;
}

std::string StripLeadingSpaces(std::string text) {
    text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
    TrimRightInPlace(text);
    return text;
}

}  // namespace

// ---- record --------------------------------------------------------------------------------

std::string DigestResumeRecord::ToBytes() const {
    std::string bytes(kSize, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data());
    PutText(p + kOffRow0, row0, kRowSize);
    PutU32(p + kOffDepth, std::uint32_t(depth));
    // The record is GBK text, paths too; the file system's names are UTF-8.
    PutText(p + kOffFolder, Utf8ToGbk(folder), kPathSize);
    PutText(p + kOffIndexPath, Utf8ToGbk(indexPath), kPathSize);
    for (int i = 0; i < depth && i < kLevels; ++i) {
        PutText(p + kOffParentPaths + std::size_t(i) * kPathSize,
                Utf8ToGbk(parentPaths[std::size_t(i)]), kPathSize);
        PutU32(p + kOffNumbers + std::size_t(i) * 4, std::uint32_t(numbers[std::size_t(i)]));
        PutU32(p + kOffParentEnds + std::size_t(i) * 4, parentEnds[std::size_t(i)]);
    }
    PutU32(p + kOffCurrentNumber, std::uint32_t(currentNumber));
    PutU32(p + kOffCurrentEnd, currentEnd);
    return bytes;
}

bool DigestResumeRecord::FromBytes(const std::string& bytes, std::string& error) {
    const std::string broken = LoadLangString(kResumeBrokenText);
    error = broken;
    if (bytes.size() != kSize) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    depth = std::int32_t(GetU32(p + kOffDepth));
    // The walk keeps one more level open below the recorded ones (the page being written).
    if (depth < 0 || depth >= kLevels) return false;
    if (!GetText(p + kOffRow0, kRowSize, row0) || !GetText(p + kOffFolder, kPathSize, folder) ||
        !GetText(p + kOffIndexPath, kPathSize, indexPath) || indexPath.empty())
        return false;
    folder = GbkToUtf8(folder);
    indexPath = GbkToUtf8(indexPath);
    parentPaths.assign(std::size_t(depth), {});
    numbers.assign(std::size_t(depth), 0);
    parentEnds.assign(std::size_t(depth), 0);
    for (std::size_t i = 0; i < std::size_t(depth); ++i) {
        if (!GetText(p + kOffParentPaths + i * kPathSize, kPathSize, parentPaths[i]) ||
            parentPaths[i].empty())
            return false;
        parentPaths[i] = GbkToUtf8(parentPaths[i]);
        numbers[i] = std::int32_t(GetU32(p + kOffNumbers + i * 4));
        parentEnds[i] = GetU32(p + kOffParentEnds + i * 4);
        std::error_code ec;
        const auto size = std::filesystem::file_size(parentPaths[i], ec);
        if (ec || parentEnds[i] > size || numbers[i] < 1) return false;
    }
    currentNumber = std::int32_t(GetU32(p + kOffCurrentNumber));
    currentEnd = GetU32(p + kOffCurrentEnd);
    error.clear();
    return true;
}

// ---- the walk ------------------------------------------------------------------------------

CDigestDownload::CDigestDownload(IDownloadSession* session) : m_view(session) {
    m_run.SetView(session);
    m_detour.Attach(m_run);
    m_detour.m_onGone = [this](int step) { return RetakeCoveredItem(step); };
}

CDigestDownload::~CDigestDownload() = default;

bool CDigestDownload::Maple() const { return m_view->SiteKind() == SiteMaple; }

void CDigestDownload::SendStartKeys(int nextStep) {
    if (Maple()) {
        m_view->SendKeys("1");
        m_run.Run("\n", PageList, nextStep);
    } else {
        m_run.RunMany("1\n\f", PageList, nextStep);
        m_waitForCursor = true;
    }
}

int CDigestDownload::CursorRow(int lastRow) const {
    CAnsiEmulator& emu = m_view->Emulator();
    // PttBBS draws two header rows above its digest list, not three: its first entry stands
    // on row 2, where only the cursor mark is taken for the cursor.
    if (Maple() && emu.GetRowText(2, 1) == ">") return 2;
    for (int row = 3; row <= lastRow; ++row)
        if (emu.GetRowText(row, 1) != " ") return row;
    return -1;
}

std::string CDigestDownload::EntryText(int row) const {
    return m_view->Emulator().GetRowText(row, 50);
}

bool CDigestDownload::ParseEntry(const std::string& text, DigestEntry& entry) const {
    return Maple() ? entry.ParseMaple(text) : entry.Parse(text);
}

bool CDigestDownload::CursorOnFirstEntry() const {
    if (!m_view->IsLive() || m_view->EffectiveState() != PageList) return false;
    const std::string row = EntryText(m_view->Emulator().CursorRow());
    return !row.empty() && row[0] != ' ' && IsFirstDigestEntry(row, Maple());
}

std::unique_ptr<CHTMLConvert> CDigestDownload::NewPage(const std::string& path,
                                                       const std::string& title, int* error) {
    auto page = std::make_unique<CHTMLConvert>(m_view);
    if (!page->Begin(path, m_view->HostName(), m_view->SiteName(), title, false)) {
        if (error) *error = page->WriteError();
        return nullptr;
    }
    return page;
}

std::string CDigestDownload::NumberPath(int lastDelta) const {
    std::string name;
    for (int i = 0; i < m_depth; ++i) {
        if (i) name += '-';
        name += std::to_string(m_numbers[std::size_t(i)] + (i == m_depth - 1 ? lastDelta : 0));
    }
    return name + ".htm";
}

bool CDigestDownload::Start(const std::string& destination) {
    if (destination.empty()) return false;
    m_destination = m_indexPath = destination;
    m_folder = DownloadFolderOf(destination);
    m_depth = 0;
    m_currentNumber = 0;
    m_current = NewPage(m_indexPath, StripLeadingSpaces(m_view->Emulator().GetRowText(0)));
    if (!m_current) return false;
    SendStartKeys(kCountStart);
    return true;
}

void CDigestDownload::Tick() {
    constexpr int kStepsPerLook = 8;
    for (int i = 0; i < kStepsPerLook && TickOnce(); ++i) {}
}

// One look; true when a step ran that only re-armed, so that the next may run at once.
bool CDigestDownload::TickOnce() {
    // Offline, nothing the walk waits for comes: it ends with its pages closed, and no record
    // is offered (the page under way would read as done).
    if (!m_view->IsLive()) {
        m_view->ForgetPendingReply();
        if (m_hooks.connectionLost) m_hooks.connectionLost();
        Finish();
        return false;
    }
    if (!m_busy && m_detour.Holds()) return false;
    if (!m_busy && m_currentIsArticle && m_run.m_currentStep == kArticlePage && m_current) {
        using Move = CCopiedPageRows::PagerMove;
        const Move move = m_current->PageRows().MoveAfterKey(*m_view);
        if (move != Move::None && RetakeIfMessageCame()) return false;
        if (move == Move::ScrolledToEnd) {
            if (m_current->AppendScreen(true))
                LeavePage(kLeave);
            else
                FailCurrentPage(true);
            return false;
        }
        if (move == Move::LeftArticle) {
            // The classic pager left the item's last page by itself, for the next item or for
            // the list: that page's row above the pager line is all that is left to take.
            if (!m_current->AppendHeldRow()) {
                FailCurrentPage(true);
                return false;
            }
            LeavePage(m_view->EffectiveState() == PageList ? nullptr : kLeave);
            return m_run.RearmedOnly() && m_current;
        }
    }
    m_stillPager.Note(*m_view);
    const int result = m_run.Tick(m_busy);
    if (result == AutoRunBusy && !m_busy && m_run.m_currentStep == kArticlePage &&
        m_stillPager.StoodStill(*m_view)) {
        if (RetakeIfMessageCame()) return false;
        // The classic pager's last page: what it does not repeat of the page before.
        if (m_current->AppendScreen(true))
            LeavePage(kLeave);
        else
            FailCurrentPage(true);
    } else if (result == AutoRunReached) {
        m_dispatched = true;
        if (m_waitForCursor) {
            if (!CursorOnFirstEntry()) return false;
            m_waitForCursor = false;
        }
        RunStep(m_run.m_currentStep);
        return m_run.RearmedOnly() && m_current;
    } else if (result == AutoRunTimedOut) {
        OnTimeOut();
    }
    return false;
}

// A wait lasted too long. Steps 404 and 408 are rescued through the stall choice; a wait of
// another step goes on. Either way the stalls are counted: a walk whose keys never again bring
// the page it waits for (a screen of another kind where its list should be) stops with a word.
void CDigestDownload::OnTimeOut() {
    const bool rescuable = m_run.m_currentStep == kNextEntry || m_run.m_currentStep == kArticlePage;
    if (m_run.StallBoundReached() && GivesUpOnStalls(m_askDlg, rescuable)) {
        if (m_hooks.gaveUp) m_hooks.gaveUp();
        Finish();
        return;
    }
    if (rescuable) return OnStall();
    m_run.RestartClock();
}

void CDigestDownload::RunStep(int step) {
    switch (step) {
    case kCheckResumedRow:
        m_busy = 1;
        CheckResumedRow();
        m_busy = 0;
        break;
    case kNextEntry: NextEntry(); break;
    case kCountStart: m_run.RunMany(kUpWrap, PageList, kCountEntries); break;
    case kCountEntries: CountEntries(); break;
    case kArticlePage: ArticlePage(); break;
    case kAfterDown: CheckAfterDown(); break;
    case kJudgeAgain: Retry(); break;
    default: break;
    }
}

void CDigestDownload::OnStall() {
    ResolveStallChoice(m_run, m_askDlg, m_hooks.askStall, m_busy,
                       [this](int choice) { ApplyStallChoice(choice); });
}

void CDigestDownload::ApplyStallChoice(int choice) {
    switch (choice) {
    case StallArticleEnd: LeavePage(kLeave); break;
    case StallInArticle: m_run.Run(" ", PageArticle, kArticlePage); break;
    case StallIsList: m_run.Rearm(kNextEntry); break;
    case StallJudge: Retry(); break;
    default: break;
    }
}

void CDigestDownload::Retry() {
    switch (m_view->EffectiveState()) {
    case PageList: m_run.Rearm(kNextEntry); break;
    case PageArticle:
        // The key that leaves an item to open it again may itself have been lost: it goes again.
        if (m_retakingItem) {
            m_run.Run(kLeave, PageList, kNextEntry);
        } else {
            m_run.Rearm(kArticlePage);
            m_run.RestartClock();  // a page that does not turn stalls again a whole wait later
        }
        break;
    case PageArticleEnd: LeavePage(kLeave); break;
    default: m_run.Run("j", kExpectListOrArticle, kJudgeAgain); break;
    }
}

void CDigestDownload::CountEntries() {
    // The list's rows reach down to the row above the status line.
    const int row = CursorRow(m_view->TermHeight() - 2);
    if (row < 0) return;
    DigestEntry entry;
    if (ParseEntry(EntryText(row), entry)) {
        m_counts[std::size_t(m_depth)] = entry.number;
        m_countUnknown[std::size_t(m_depth)] = false;
        SendStartKeys(kNextEntry);
    } else {
        if (!m_current->AppendText(HtmlFragments::kEmptyDirText)) {
            FailCurrentPage(true);
            return;
        }
        m_counts[std::size_t(m_depth)] = 0;
        m_countUnknown[std::size_t(m_depth)] = false;
        LeavePage(kLeave);
    }
}

void CDigestDownload::NextEntry() {
    if (m_retakingItem) return OpenItemAgain();
    // A level taken over from a resume record has no count yet: count it first, from entry 1
    // as a fresh level is counted.
    if (m_countUnknown[std::size_t(m_depth)]) {
        SendStartKeys(kCountStart);
        return;
    }
    if (m_currentNumber >= m_counts[std::size_t(m_depth)]) {
        LeavePage(kLeave);
        return;
    }
    const int last = m_view->TermHeight() - 2;
    const int cursor = CursorRow(last);
    if (cursor < 0) return;
    for (int row = cursor; row <= last; ++row) {
        std::string text = EntryText(row);
        TrimRightInPlace(text);
        if (text.size() < 5) return;
        DigestEntry entry;
        if (ParseEntry(text, entry) && entry.number > m_currentNumber) {
            m_entry = entry;
            m_currentNumber = entry.number;
            EnterEntry(std::to_string(entry.number) + "\n\n", entry.isFile != 0);
            return;
        }
    }
    m_run.Run("j", PageList, kAfterDown);
}

void CDigestDownload::EnterEntry(const std::string& keys, bool isFile) {
    if (m_depth + 1 >= kLevels) {
        // The level tables are full: this entry is not entered, the walk goes on beside it.
        m_stopReason = "\xC4\xBF\xC2\xBC\xB2\xE3\xB4\xCE\xCC\xAB\xC9\xEE";  // "目录层次太深"
        if (m_hooks.error) m_hooks.error(m_stopReason);
        m_run.Rearm(kNextEntry);
        return;
    }
    m_numbers[std::size_t(m_depth)] = m_currentNumber;
    ++m_depth;
    m_pageName = NumberPath(0);
    m_pagePath = m_folder + m_pageName;
    int error = 0;
    auto page = NewPage(m_pagePath, m_entry.title, &error);
    if (!page) {
        --m_depth;
        StopOnWriteFailure(m_pagePath, error);
        return;
    }
    m_rowStarts[std::size_t(m_depth - 1)] = m_current->GetEndOffset();
    // The row in one write: a full disk never leaves half a table in the page above.
    if (!m_current->AppendText(
            HtmlFragments::IndexTableStart(m_currentNumber) +
            HtmlFragments::IndexRow(m_currentNumber, isFile ? "" : "[\xC4\xBF\xC2\xBC]",
                                    HtmlFragments::DigestLink(m_pageName, m_entry.title)) +
            HtmlFragments::kTableEnd)) {
        page->Remove();
        --m_depth;
        StopOnWriteFailure(m_current->GetPath(), m_current->WriteError());
        return;
    }
    m_parents[std::size_t(m_depth - 1)] = std::move(m_current);
    m_current = std::move(page);
    m_currentIsArticle = isFile;
    if (isFile) {
        m_capturesAtOpen = m_view->Status().m_captureCount;
        m_retakes = 0;
        m_run.RunMany(keys, PageArticle, kArticlePage);
    } else {
        m_run.RunMany(keys, PageList, kCountStart);
        m_currentNumber = 0;
    }
    if (m_hooks.status) m_hooks.status(m_pageName + " - " + m_entry.title);
}

void CDigestDownload::ArticlePage() {
    const int state = m_view->EffectiveState();
    if (state == PageList) {
        m_run.Rearm(kNextEntry);
    } else if (state == PageArticle) {
        if (!m_current->AppendScreen(false)) return FailCurrentPage(true);
        m_run.Run(" ", PageArticle, kArticlePage);
    } else {
        if (RetakeIfMessageCame()) return;
        if (!m_current->AppendScreen(true)) return FailCurrentPage(true);
        LeavePage(kLeave);
    }
}

// How many times one item is taken again for messages that came during it; past that it is
// kept as it came (a user who keeps sending messages must not hold the walk for ever).
constexpr int kMostRetakes = 3;

// A message over an item may come between a key and its answer, over rows the walk is copying,
// or where the pager is about to go on by itself: neither the page under it nor the rows taken
// so far can be trusted, wherever it landed. Once the message has gone, an item the walk was in
// is opened again from its head, its page begun anew.
bool CDigestDownload::RetakeCoveredItem(int interruptedStep) {
    if (!m_current || !m_currentIsArticle || interruptedStep != kArticlePage ||
        m_retakes >= kMostRetakes)
        return false;
    RetakeItem();
    return true;
}

// The item's end, after a message came during it: what was copied may hold the message, or miss
// rows it covered.
bool CDigestDownload::RetakeIfMessageCame() {
    if (!m_current || !m_currentIsArticle || m_retakes >= kMostRetakes ||
        m_view->Status().m_captureCount == m_capturesAtOpen)
        return false;
    RetakeItem();
    return true;
}

// The item's page begins anew; the walk goes back to the folder's list (unless the pager went
// there by itself) and opens the item again. It is out of the item meanwhile, so nothing reads
// its pager.
void CDigestDownload::RetakeItem() {
    ++m_retakes;
    const std::string path = m_current->GetPath(), title = m_current->GetTitle();
    if (!m_current->Begin(path, m_view->HostName(), m_view->SiteName(), title, false))
        return FailCurrentPage(true);
    m_retakingItem = true;
    m_run.m_currentStep = kNextEntry;
    if (m_view->EffectiveState() == PageList)
        OpenItemAgain();
    else
        m_run.Run(kLeave, PageList, kNextEntry);
}

void CDigestDownload::OpenItemAgain() {
    m_retakingItem = false;
    m_capturesAtOpen = m_view->Status().m_captureCount;
    m_run.Run(std::to_string(m_numbers[std::size_t(m_depth - 1)]) + "\n\n", PageArticle,
              kArticlePage);
}

void CDigestDownload::CheckAfterDown() {
    const int row = CursorRow(m_view->TermHeight() - 2);
    if (row < 0) return;
    std::string text = EntryText(row);
    TrimRightInPlace(text);
    DigestEntry entry;
    if (text.size() > 4 && ParseEntry(text, entry) && entry.number != 1)
        m_run.Rearm(kNextEntry);
    else
        LeavePage(kLeave);
}

bool CDigestDownload::WriteNavBar() {
    if (m_depth == 0) return m_current->AppendText(HtmlFragments::NavBar({}, {}, {}, {}, {}));
    const std::string index = m_indexPath.substr(m_folder.size());
    std::string up = index;
    if (m_depth > 1) {
        up.clear();
        for (int i = 0; i < m_depth - 1; ++i)
            up += (i ? "-" : "") + std::to_string(m_numbers[std::size_t(i)]);
        up += ".htm";
    }
    const int number = m_numbers[std::size_t(m_depth - 1)];
    const std::string previous = number > 1 ? NumberPath(-1) : std::string();
    const std::string next =
        number != m_counts[std::size_t(m_depth - 1)] ? NumberPath(1) : std::string();
    return m_current->AppendText(HtmlFragments::NavBar(index, {}, up, previous, next));
}

void CDigestDownload::LeavePage(const char* keys) {
    // A directory page that cannot take its navigation still lists the pages written below it.
    if (!WriteNavBar()) {
        FailCurrentPage(m_currentIsArticle);
        return;
    }
    m_current.reset();
    if (m_depth > 0) {
        m_currentNumber = m_numbers[std::size_t(m_depth - 1)];
        --m_depth;
        m_current = std::move(m_parents[std::size_t(m_depth)]);
        m_currentIsArticle = false;
        if (keys)
            m_run.Run(keys, PageList, kNextEntry);
        else
            m_run.Rearm(kNextEntry);  // the list is up already
        if (m_hooks.status && m_current) m_hooks.status(m_pageName + " - " + m_current->GetTitle());
        return;
    }
    Finish();
}

// The page under way could not be written whole: it goes (when asked), and its row in the page
// above with it (the index itself stays, whole up to there), and the walk stops.
void CDigestDownload::FailCurrentPage(bool removePage) {
    const std::string path = m_current->GetPath();
    const int error = m_current->WriteError();
    const std::uint32_t row = m_depth > 0 ? m_rowStarts[std::size_t(m_depth - 1)] : kRowUnknown;
    if (removePage && row != kRowUnknown) {
        m_current->Remove();
        m_current.reset();
        m_parents[std::size_t(m_depth - 1)]->CutBack(row);
    }
    StopOnWriteFailure(path, error);
}

// The walk stops and says why; the pages above the one that failed stay as a cancelled walk
// leaves them, each whole, listing the pages written before.
void CDigestDownload::StopOnWriteFailure(const std::string& path, int error) {
    if (m_hooks.writeFailed) m_hooks.writeFailed(path, error);
    Finish();
}

void CDigestDownload::Finish() {
    CloseAll();
    if (m_hooks.finished) m_hooks.finished();
}

void CDigestDownload::CloseAll() {
    for (auto& page : m_parents) page.reset();
    m_current.reset();
}

std::string CDigestDownload::ResumeBytes() const {
    DigestResumeRecord r;
    r.row0 = m_view->Emulator().GetRowText(0).substr(0, 255);
    r.depth = m_depth;
    r.folder = m_folder;
    r.indexPath = m_indexPath;
    for (int i = 0; i < m_depth; ++i) {
        const CHTMLConvert* parent = m_parents[std::size_t(i)].get();
        r.parentPaths.push_back(parent ? parent->GetPath() : "");
        r.numbers.push_back(m_numbers[std::size_t(i)]);
        r.parentEnds.push_back(parent ? parent->GetEndOffset() : 0);
    }
    r.currentNumber = m_currentNumber;
    r.currentEnd = m_current ? m_current->GetEndOffset() : 0;
    return r.ToBytes();
}

std::string CDigestDownload::Resume(const std::string& recordBytes) {
    DigestResumeRecord r;
    std::string error;
    if (!r.FromBytes(recordBytes, error)) return error;
    m_folder = r.folder;
    m_indexPath = m_destination = r.indexPath;
    m_depth = 0;
    std::string keys;
    for (int i = 0; i < r.depth; ++i) {
        auto page = std::make_unique<CHTMLConvert>(m_view);
        if (!page->Reopen(r.parentPaths[std::size_t(i)], r.parentEnds[std::size_t(i)], m_view)) {
            CloseAll();
            return LoadLangString(kCannotOpenPageText);
        }
        m_numbers[std::size_t(m_depth)] = r.numbers[std::size_t(i)];
        m_parents[std::size_t(m_depth)] = std::move(page);
        m_countUnknown[std::size_t(m_depth)] = true;
        ++m_depth;
        keys += std::to_string(r.numbers[std::size_t(i)]) + "\n\n";
    }
    m_currentNumber = 0;
    m_pageName = m_depth ? NumberPath(0) : m_indexPath.substr(m_folder.size());
    m_pagePath = m_folder + m_pageName;
    m_current = CHTMLConvert::MayRewrite(m_pagePath) ? NewPage(m_pagePath, {}) : nullptr;
    if (!m_current) {
        CloseAll();
        return LoadLangString(kCannotOpenTargetText);
    }
    m_countUnknown[std::size_t(m_depth)] = true;
    if (m_depth > 0)
        m_rowStarts[std::size_t(m_depth - 1)] =
            kRowUnknown;  // its row was written before the record
    m_recordedRow0 = r.row0;
    if (keys.empty())
        m_run.Rearm(kCheckResumedRow);
    else
        m_run.RunMany(keys, kExpectListOrArticle, kCheckResumedRow);
    m_run.m_armed = 1;
    return {};
}

void CDigestDownload::CheckResumedRow() {
    std::string row0 = m_view->Emulator().GetRowText(0).substr(0, 255);
    std::string recorded = m_recordedRow0;
    TrimRightInPlace(row0);
    TrimRightInPlace(recorded);
    const bool list = m_view->EffectiveState() == PageList;
    if (strcasecmp(row0.c_str(), recorded.c_str()) != 0) {
        if (list) {
            if (m_hooks.error)
                m_hooks.error("\xC4\xE3\xD1\xA1\xD4\xF1\xB5\xC4\xCF\xC2\xD4\xD8\xD0\xF8\xB4\xAB\xCE"
                              "\xC4\xBC\xFE"
                              "\xB2\xBB\xCA\xC7\xB6\xD4\xD3\xA6\xB5\xC4\xD5\xE2\xB8\xF6\xC4\xBF\xC2"
                              "\xBC\xA3\xA1");
            Finish();
        } else {
            m_run.Rearm(kArticlePage);
        }
        return;
    }
    if (list && m_view->Status().SubState() == SubDigest) {
        m_currentNumber = 0;
        m_run.Rearm(kNextEntry);
    } else if (list) {
        if (!m_current->AppendText(HtmlFragments::kEmptyDirText)) return FailCurrentPage(true);
        LeavePage(kLeave);
    } else {
        m_run.Rearm(kArticlePage);
    }
}
