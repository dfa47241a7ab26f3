#include "bbs/download/AutoRun.h"

#include "bbs/download/DownloadSession.h"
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
    m_view->SendKeys(keys);
    m_view->AwaitingData() = 1;
    m_armed = 1;
    m_expectedState = expectedState;
    m_nextStep = nextStep;
    m_startTicks = Now();
}

void CAutoRun::Rearm(int nextStep) {
    m_expectedState = m_view ? m_view->EffectiveState() : PageNone;
    m_nextStep = nextStep;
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
    const bool articleLike = s == PageArticle || s == PageArticleEnd || s == PagePrompt;
    if (e == PageArticle && articleLike)
        return m_view->Status().m_pageTurned ? AutoRunReached : AutoRunBusy;
    if (s == e) return AutoRunReached;
    if (e == kExpectListOrArticle && (s == PageList || articleLike)) return AutoRunReached;
    if (e == kExpectAnything) return AutoRunReached;
    return elapsed > kAutoRunTimeoutMs ? AutoRunTimedOut : AutoRunWaiting;
}

int CAutoRun::Tick(int busy) {
    if (busy) return AutoRunBusy;
    const int result = Poll();
    if (result == AutoRunReached) m_currentStep = m_nextStep;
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
