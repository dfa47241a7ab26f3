#include "bbs/download/AutoRun.h"

#include "bbs/download/DownloadSession.h"
#include "session/emu/AnsiEmulator.h"
#include "session/page/ViewStatus.h"

#include <chrono>

std::function<std::int32_t()> CAutoRun::s_clock;

std::int32_t CAutoRun::Now() {
    if (s_clock) return s_clock();
    using namespace std::chrono;
    // Only differences are compared, so wrapping at 32 bits does no harm.
    return std::int32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CAutoRun::Run(std::string_view keys, int expectedState, int nextStep, int /*timeLimitMs*/) {
    if (!m_view) return;
    if (m_beforeSend) m_beforeSend(keys);
    m_bottomMark = m_view->BottomRowPasses();
    m_view->SendKeys(keys);
    m_view->AwaitingData() = 1;
    m_armed = 1;
    m_armSent = true;
    m_manyAnswers = false;
    m_turned = false;
    m_expectedState = expectedState;
    m_nextStep = nextStep;
    m_startTicks = Now();
}

void CAutoRun::RunMany(std::string_view keys, int expectedState, int nextStep) {
    Run(keys, expectedState, nextStep);
    m_manyAnswers = true;
}

void CAutoRun::Rearm(int nextStep) {
    m_expectedState = m_view ? m_view->EffectiveState() : PageNone;
    m_nextStep = nextStep;
    m_armSent = false;
    m_manyAnswers = false;
}

void CAutoRun::NoteChunk() {
    if (m_view && m_view->Status().m_pageTurned) m_turned = true;
}

void CAutoRun::FollowBytes() {
    if (!m_view || m_view->BytesReceived() == m_seenBytes) return;
    m_seenBytes = m_view->BytesReceived();
    m_quietSince = Now();
}

bool BottomRowDrawnSince(IDownloadSession& session, std::uint32_t bottomMark) {
    const std::string bottom = session.Emulator().GetRowText(session.TermHeight() - 1);
    return session.BottomRowPasses() != bottomMark &&
           bottom.find_first_not_of(' ') != std::string::npos;
}

bool ListPageWhole(IDownloadSession& session, std::uint32_t bottomMark) {
    CAnsiEmulator& emu = session.Emulator();
    const int h = session.TermHeight();
    const int row = emu.CursorRow();
    if (row >= 2 && row <= h - 2 && emu.CursorCol() < 2 && emu.GetRowText(row, 1) != " " &&
        !emu.GetRowText(row, 1).empty())
        return true;
    return BottomRowDrawnSince(session, bottomMark);
}

// Whether the page that answers the keys is whole: every byte received is parsed, and the page
// has its last element drawn (a list's cursor or footer, an article page's pager line), or has
// been quiet long enough to say it has none. A host that sends a page in pieces is idle between
// them, with the page half drawn. A re-armed expectation names the page shown already.
bool CAutoRun::PageWhole() const {
    if (!m_view->ReceiveIdle()) return false;
    if (m_armSent && m_manyAnswers && Now() - m_quietSince < kAnswersSettleMs) return false;
    if (!m_armSent) return true;
    const bool settled = Now() - m_quietSince >= kPageSettleMs;
    switch (m_view->EffectiveState()) {
    case PageList: return ListPageWhole(*m_view, m_bottomMark) || settled;
    case PageArticle:
    case PageArticleEnd: return BottomRowDrawnSince(*m_view, m_bottomMark) || settled;
    default: return true;
    }
}

void CAutoRun::RestartClock() { m_startTicks = Now(); }

int CAutoRun::Poll() const {
    if (!m_armed) return AutoRunIdle;
    if (!m_view) return AutoRunWaiting;
    const std::int32_t elapsed = std::int32_t(std::uint32_t(Now()) - std::uint32_t(m_startTicks));
    // A host that never answers the keys holds the engine no longer than any wait may last.
    if (m_view->AwaitingData()) return elapsed > kAutoRunTimeoutMs ? AutoRunTimedOut : AutoRunBusy;
    const int s = m_view->EffectiveState();
    const int e = m_expectedState;
    const bool timedOut = elapsed > kAutoRunTimeoutMs;
    const bool articleLike = s == PageArticle || s == PageArticleEnd || s == PagePrompt;
    // An article page that has not turned holds the wait, but no longer than any wait.
    if (e == PageArticle && articleLike && !(m_turned || m_view->Status().m_pageTurned))
        return timedOut ? AutoRunTimedOut : AutoRunBusy;
    const bool reached = (e == PageArticle && articleLike) || s == e ||
                         (e == kExpectListOrArticle && (s == PageList || articleLike)) ||
                         e == kExpectAnything;
    if (reached) {
        if (PageWhole()) return AutoRunReached;
        return timedOut ? AutoRunTimedOut : AutoRunBusy;
    }
    return timedOut ? AutoRunTimedOut : AutoRunWaiting;
}

int CAutoRun::Tick(int busy) {
    FollowBytes();
    if (busy) return AutoRunBusy;
    const int result = Poll();
    if (result == AutoRunReached) {
        m_currentStep = m_nextStep;
        // Keys answered with what they waited for: the walk is on its track again.
        if (m_armSent) m_stalls = 0;
    }
    return result;
}

namespace {

int StallAnswer(CAutoRun& run, int answer) {
    if (answer >= StallArticleEnd && answer <= StallJudge) return answer;
    run.RestartClock();
    return StallKeepWaiting;
}

}  // namespace

void ResolveStallChoice(CAutoRun& run, int askDlgOption, const StallQuestion& ask, int& busy,
                        const std::function<void(int)>& apply) {
    if (askDlgOption != -1 || !ask) {
        apply(StallAnswer(run, askDlgOption == -1 ? StallKeepWaiting : askDlgOption));
        return;
    }
    busy = 1;
    ask([&run, &busy, apply](int answer) {
        busy = 0;
        apply(StallAnswer(run, answer));
    });
}

bool GivesUpOnStalls(int askDlgOption, bool questionOffered) {
    if (askDlgOption == -1) return !questionOffered;
    return askDlgOption >= StallArticleEnd && askDlgOption <= StallJudge;
}

void StillPagerWatch::Note(const IDownloadSession& session) {
    if (session.BytesReceived() != m_seenBytes) {
        m_seenBytes = session.BytesReceived();
        m_since = CAutoRun::Now();
    }
}

bool StillPagerWatch::StoodStill(IDownloadSession& session) const {
    return !session.AwaitingData() && !session.ReplyPending() &&
           session.EffectiveState() == PageArticle && !session.Status().m_pageTurned &&
           session.Status().ShowsClassicPager() && CAutoRun::Now() - m_since >= kSettleMs;
}
