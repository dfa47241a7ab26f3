#include "bbs/download/MessageDetour.h"

#include "bbs/download/AutoRun.h"
#include "bbs/download/DownloadSession.h"
#include "session/page/ViewStatus.h"
#include "session/emu/AnsiEmulator.h"

void CMessageDetour::Attach(CAutoRun& run) {
    m_run = &run;
    if (IDownloadSession* session = run.View()) m_seenCaptures = session->Status().m_captureCount;
    run.m_beforeSend = [this](std::string_view keys) {
        m_keys.assign(keys);
        m_screen = ScreenText();
    };
}

// Every row's text and the cursor: what tells one page of a walk from another.
std::string CMessageDetour::ScreenText() const {
    IDownloadSession* session = m_run ? m_run->View() : nullptr;
    if (!session) return {};
    CAnsiEmulator& emu = session->Emulator();
    std::string text;
    for (int row = 0; row < session->TermHeight(); ++row) text += emu.GetRowText(row) + '\n';
    return text + std::to_string(emu.CursorRow()) + ',' + std::to_string(emu.CursorCol());
}

bool CMessageDetour::Holds() {
    IDownloadSession* session = m_run ? m_run->View() : nullptr;
    if (!session) return false;
    const std::uint32_t captures = session->Status().m_captureCount;
    if (captures != m_seenCaptures) {
        m_seenCaptures = captures;
        if (!m_active) {
            m_active = true;
            m_heldKeys = m_keys;
            m_heldScreen = m_screen;
            m_heldExpected = m_run->m_expectedState;
            m_heldNext = m_run->m_nextStep;
        }
        m_heldSince = CAutoRun::Now();
        if (!session->AnswersMessages()) session->SendKeys(session->MessageDeclineKeys());
        return true;
    }
    if (!m_active) return false;
    const int state = session->EffectiveState();
    if (state == PageList || state == PageArticle || state == PageArticleEnd) {
        m_active = false;
        if (!m_onGone || !m_onGone(m_heldNext)) Resume();
        return true;
    }
    // The message, the reply prompt or a confirmation is still up. No byte may ever come to
    // change that, so the hold ends with the time any wait may take, and the engine (its keys
    // sent before the message) then reports the stall.
    if (CAutoRun::Now() - m_heldSince <= kAutoRunTimeoutMs) return true;
    m_active = false;
    return false;
}

void CMessageDetour::Resume() {
    if (!m_heldKeys.empty() && ScreenText() == m_heldScreen) {
        m_run->Run(m_heldKeys, m_heldExpected, m_heldNext);
        return;
    }
    m_run->m_expectedState = m_heldExpected;
    m_run->m_nextStep = m_heldNext;
    m_run->RestartClock();
    if (m_onOtherPage) m_onOtherPage();
}
