// The terminal view as the downloaders see it.
#pragma once

#include "bbs/download/DownloadSession.h"

class CVexalView;

// Forwards the downloaders' questions to one view and its session. It holds no copy of their
// state, so each answer is the value at the time of the call.
class CViewDownloadSession : public IDownloadSession {
public:
    explicit CViewDownloadSession(CVexalView* view) : m_view(view) {}

    CAnsiEmulator& Emulator() override;
    CViewSTatus& Status() override;
    int EffectiveState() const override;
    bool IsLive() const override;
    int Send(const char* bytes, int length) override;
    std::string ProgramText(std::string_view keys) const override;
    // A reference to the session's own flag, as with ReplyPending: a write through it changes what
    // the session sees.
    std::uint8_t& AwaitingData() override;
    std::uint8_t& ReplyPending() override;
    std::int64_t BytesReceived() const override;
    bool ReceiveIdle() const override;
    std::uint32_t BottomRowPasses() const override;
    int TermWidth() const override;
    int TermHeight() const override;
    int SiteKind() const override;
    std::string HostName() const override;
    std::string SiteName() const override;
    std::string FontFace() const override;
    const std::uint32_t* Palette() const override;
    AnsiCopyOptions CopyOptions() const override;
    void SetDownloadRunning(bool on) override;
    bool AnswersMessages() const override;
    std::string MessageDeclineKeys() const override;

    CVexalView* View() const { return m_view; }

private:
    // Not owned. The forwarding methods use it without a null check, so the view must be there for
    // as long as they are called.
    CVexalView* m_view;
};
